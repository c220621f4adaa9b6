// Painting, selection and user input of CByteTextView.
#include "views/bytetextview.h"

#include "platform/cp932.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QScrollBar>

#include <algorithm>
#include <climits>

// ---- selection ----

void CByteTextView::GetSel(qint64 &start, qint64 &end) const
{
    // The anchor lies after the caret when the selection was made backwards, so the two are put in
    // order here and callers need not care.
    start = std::min(m_selAnchor, m_caret);
    end = std::max(m_selAnchor, m_caret);
}

void CByteTextView::GetSel(int &start, int &end) const
{
    qint64 s, e;
    GetSel(s, e);
    start = int(std::min<qint64>(s, INT_MAX));
    end = int(std::min<qint64>(e, INT_MAX));
}

void CByteTextView::SetSel(qint64 start, qint64 end)
{
    SyncSize();
    m_selAnchor = Snap(start);
    m_caret = Snap(end);
    // -1 means that no column is kept; the next up or down move then measures from the caret.
    m_goalCol = -1;
    viewport()->update();
}

// Unlike MoveCaret, this does not scroll: the caret goes to the end of the text while the view
// stays where it is.
void CByteTextView::SelectAll()
{
    SyncSize();
    m_selAnchor = 0;
    m_caret = TextLength();
    viewport()->update();
}

QString CByteTextView::Decode(qint64 start, qint64 end) const
{
    std::string bytes;
    m_src->Read(start, end - start, bytes);
    QString s = DecodeCp932(bytes.data(), qint64(bytes.size()));
    // Pairs must go before single CRs. The other way round, the CR of a pair would become a line
    // break of its own and each CR LF would count as two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString CByteTextView::SelectedText() const
{
    qint64 s, e;
    GetSel(s, e);
    // The source may have been emptied since the selection was made. Capping the end leaves s >= e
    // if nothing of the selection remains, and the result is then empty.
    e = std::min(e, TextLength());
    return s < e ? Decode(s, e) : QString();
}

// Takes pos as it is, without Snap, so callers pass a unit boundary. It leaves m_goalCol alone
// too; the callers decide whether the kept column survives the move.
void CByteTextView::MoveCaret(qint64 pos, bool extend)
{
    m_caret = pos;
    if (!extend)
        m_selAnchor = pos;
    ScrollCaret();
    viewport()->update();
}

void CByteTextView::paintEvent(QPaintEvent *)
{
    SyncSize();
    // Each paint restarts the clock, whatever caused it, so the interval between repaints for
    // appends counts from the latest one.
    m_sincePaint.start();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().base());
    p.setFont(font());
    qint64 selStart, selEnd;
    GetSel(selStart, selEnd);
    const qint64 size = TextLength();
    // One row more than Rows(), for a line cut off by the bottom edge.
    const int rows = Rows() + 1;
    int y = kTopMargin;
    qint64 start = m_top;
    for (int i = 0; i < rows && start >= 0; ++i) {
        const Line l = LayoutLine(start, RegionEnd(BlockOf(start)));
        const qint64 following = FollowingStart(l);
        PaintLine(p, l, y, selStart, selEnd);
        // A caret at a wrap point belongs to the line that starts there, since next is excluded.
        // At the very end of the text no line may contain it, so the last line, which has none
        // following, takes it.
        const bool caretHere = (m_caret >= l.start && m_caret < l.next)
                               || (m_caret == size && following < 0);
        if (caretHere && hasFocus()) {
            const qreal x = kMargin + ColumnOf(l.start, m_caret) * m_cellWidth;
            p.fillRect(QRectF(x, y, 1, m_lineHeight), palette().text());
        }
        y += m_lineHeight;
        start = following;
    }
}

// Runs of characters are drawn at their cell positions; control bytes and bytes that
// are not CP932 become dim dots, one per byte, so nothing after them shifts.
void CByteTextView::PaintLine(QPainter &p, const Line &l, int y, qint64 selStart, qint64 selEnd) const
{
    // The bytes of a hard line break are not drawn as text; a selected break is handled after the
    // loop.
    const qint64 limit = l.hard ? l.contentEnd : l.next;
    const QString text = limit > l.start
                             ? DecodeCp932(reinterpret_cast<const char *>(Bytes(l.start)), limit - l.start)
                             : QString();
    struct Run {
        int col;
        QString text;
        bool header;
    };
    std::vector<Run> runs;
    // Lines about the data (time stamps) are drawn dimmer than the data.
    std::vector<std::pair<int64_t, int64_t>> headers;
    // The loop below only moves forward through these ranges, so they have to come in ascending
    // order. Each one includes its first offset and excludes its second.
    m_src->HeaderRanges(l.start, limit, headers);
    size_t nextHeader = 0;
    bool wasHeader = false;
    std::vector<int> dots;
    int col = 0;
    int selFrom = -1, selTo = -1;
    qsizetype idx = 0;
    bool inRun = false;
    // Advances in bytes and in decoded characters at once, which relies on decoding giving one
    // QChar per unit. A double-byte character moves q by 2 and idx by 1.
    for (qint64 q = l.start; q < limit && idx < text.size(); ++idx) {
        const Unit u = UnitAt(q, limit);
        // A tab's width depends on where it stands: at column 3 it takes 8 - 3 = 5 cells, and the
        // next character starts at column 8.
        const int cells = u.CellsAt(col);
        const QChar c = text.at(idx);
        if (q >= selStart && q < selEnd) {
            if (selFrom < 0)
                selFrom = col;
            selTo = col + cells;
        }
        // U+FFFD is what decoding leaves for bytes it cannot map, so such a unit is drawn as dots
        // even when its kind is Normal.
        const bool shown = u.kind == Unit::Space
                           || (u.kind == Unit::Normal && c.unicode() != 0xFFFD);
        if (u.kind == Unit::Tab) {
            inRun = false; // blank up to the tab stop
        } else if (shown) {
            while (nextHeader < headers.size() && headers[nextHeader].second <= q)
                ++nextHeader;
            const bool header = nextHeader < headers.size() && headers[nextHeader].first <= q;
            // A run ends at a tab, at dots or where header text begins or ends. The next one
            // starts at its own column, so differences between glyph widths and cells do not build
            // up across the gap.
            if (!inRun || header != wasHeader)
                runs.push_back({col, QString(), header});
            inRun = true;
            wasHeader = header;
            runs.back().text += u.kind == Unit::Space ? QChar(u' ') : c;
        } else {
            inRun = false;
            for (int i = 0; i < cells; ++i)
                dots.push_back(col + i);
        }
        col += cells;
        q += u.len;
    }
    // The break counts as selected only if the selection goes past contentEnd. On an empty line
    // this gives columns 0 to 1, so a selected blank line is visible.
    if (l.hard && l.contentEnd >= selStart && l.contentEnd < selEnd) {
        if (selFrom < 0)
            selFrom = col;
        selTo = col + 1; // the selected line break shows as one cell
    }

    const QColor dim = palette().color(QPalette::PlaceholderText);
    auto drawAll = [&](const QColor &ink) {
        QColor faint = ink;
        faint.setAlphaF(0.55f);
        for (const Run &r : runs) {
            if (r.text.isEmpty())
                continue;
            p.setPen(r.header ? faint : ink);
            p.drawText(QPointF(kMargin + r.col * m_cellWidth, y + m_ascent), r.text);
        }
    };
    QRectF hl;
    if (selFrom >= 0) {
        // Keeps the highlight out of the right margin. With 8-pixel cells, selTo 11 would reach
        // 98, but a viewport 100 wide stops it at 90. The width is then held at 0 or more.
        const qreal right = std::min<qreal>(kMargin + selTo * m_cellWidth, viewport()->width() - kMargin);
        hl = QRectF(kMargin + selFrom * m_cellWidth, y, std::max<qreal>(0, right - kMargin - selFrom * m_cellWidth),
                    m_lineHeight);
        p.fillRect(hl, palette().highlight());
    }
    drawAll(palette().color(QPalette::Text));
    for (int d : dots) {
        const QPointF c(kMargin + (d + 0.5) * m_cellWidth, y + m_lineHeight / 2.0);
        p.fillRect(QRectF(c.x() - 1, c.y() - 1, 2, 2), dim);
    }
    // The whole line is drawn again in the highlight colours, clipped to the selection. Partly
    // selected runs thus change colour at the exact cell edge without being split, and the second
    // fill covers the normal ink beneath. Restoring the painter lifts the clip for the caret and
    // the lines that follow.
    if (!hl.isEmpty()) {
        p.save();
        p.setClipRect(hl);
        p.fillRect(hl, palette().highlight());
        drawAll(palette().color(QPalette::HighlightedText));
        for (int d : dots) {
            const QPointF c(kMargin + (d + 0.5) * m_cellWidth, y + m_lineHeight / 2.0);
            p.fillRect(QRectF(c.x() - 1, c.y() - 1, 2, 2), palette().color(QPalette::HighlightedText));
        }
        p.restore();
    }
}

void CByteTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The largest top as it was, to tell whether the view follows the end.
    const bool atEnd = m_maxTopSize == TextLength() && m_top >= m_maxTop && m_top > 0;
    SyncSize();
    m_maxTopSize = -1;
    const int cols = Columns();
    std::erase_if(m_blocks, [cols](const Block &b) { return b.cols != cols; });
    // The new width wraps lines elsewhere, so the old top may fall inside a line and is moved to
    // that line's start.
    m_top = atEnd ? MaxTop() : std::min(LineStartOf(m_top), MaxTop());
    UpdateScrollBar();
    viewport()->update();
}

void CByteTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The cell size comes first, as the layout made after the reset depends on it.
        UpdateMetrics();
        ResetLayout();
        m_top = std::min(LineStartOf(m_top), MaxTop());
        UpdateScrollBar();
        viewport()->update();
    }
}

void CByteTextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CByteTextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void CByteTextView::keyPressEvent(QKeyEvent *event)
{
    SyncSize();
    if (event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const qint64 line = LineStartOf(m_caret);
    // Keeps the column over a series of vertical moves: going from column 30 through a line of 5
    // characters brings the caret back to 30 on the next long one.
    const int col = m_goalCol >= 0 ? m_goalCol : ColumnOf(line, m_caret);
    // Steps n lines down, or up when n is negative, and stops at the first or last line when the
    // text runs out.
    auto walk = [this](qint64 l, int n) {
        for (; n > 0; --n) {
            const qint64 next = NextLineStart(l);
            if (next < 0)
                break;
            l = next;
        }
        for (; n < 0; ++n) {
            const qint64 prev = PrevLineStart(l);
            if (prev < 0)
                break;
            l = prev;
        }
        return l;
    };
    auto toLine = [&](qint64 l) {
        // Past the end of a wrapped line, stay on that line.
        const Line info = LayoutLine(l, RegionEnd(BlockOf(l)));
        qint64 pos = OffsetAtColumn(l, col);
        // The offset next already belongs to the following line, so the caret steps back one unit
        // to stay on the line asked for.
        if (!info.hard && pos == info.next && pos > l)
            pos = PrevBoundary(pos);
        MoveCaret(pos, extend);
        m_goalCol = col;
    };
    // A page move keeps the caret on its screen row, or puts it on the top row when it
    // was off screen; at either end of the text it moves the caret alone.
    auto pageMove = [&](int n) {
        // Finds the caret's row by walking down from the top. It stays -1 when the caret is above
        // the view or below its last full row.
        int row = -1;
        qint64 t = m_top;
        for (int i = 0; i < Rows() && t >= 0 && t <= line; ++i, t = NextLineStart(t)) {
            if (t == line) {
                row = i;
                break;
            }
        }
        const qint64 oldTop = m_top;
        ScrollLines(n);
        if (row < 0)
            toLine(m_top);
        else
            toLine(m_top == oldTop ? walk(line, n) : walk(m_top, row));
    };
    // One line of the old page stays in view, and a very low pane still moves by one.
    const int page = std::max(1, Rows() - 1);
    switch (event->key()) {
    case Qt::Key_Left:
        MoveCaret(PrevBoundary(m_caret), extend);
        break;
    case Qt::Key_Right:
        MoveCaret(NextBoundary(m_caret), extend);
        break;
    case Qt::Key_Up:
        toLine(walk(line, -1));
        break;
    case Qt::Key_Down:
        toLine(walk(line, 1));
        break;
    case Qt::Key_PageUp:
        pageMove(-page);
        break;
    case Qt::Key_PageDown:
        pageMove(page);
        break;
    case Qt::Key_Home:
        MoveCaret(ctrl ? 0 : line, extend);
        break;
    case Qt::Key_End:
        if (ctrl) {
            MoveCaret(TextLength(), extend);
        } else {
            const Line l = LayoutLine(line, RegionEnd(BlockOf(line)));
            MoveCaret(l.hard ? l.contentEnd : l.next, extend);
        }
        break;
    default:
        // The key is left to the parent widget. Returning here also skips the reset below, so
        // pressing Shift alone does not lose the kept column.
        event->ignore();
        return;
    }
    // The vertical moves have just stored their column through toLine; each other handled move
    // forgets it.
    if (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down && event->key() != Qt::Key_PageUp
        && event->key() != Qt::Key_PageDown)
        m_goalCol = -1;
}

bool CByteTextView::Copy()
{
    qint64 s, e;
    GetSel(s, e);
    e = std::min(e, TextLength());
    // With nothing selected the clipboard keeps its contents, and the result is still true, as
    // false stands for a cancelled copy.
    if (s >= e)
        return true;
    constexpr qint64 kPiece = 1 << 20;
    constexpr qint64 kQuiet = 8 * kPiece;
    if (e - s <= kQuiet) {
        QGuiApplication::clipboard()->setText(Decode(s, e));
        return true;
    }
    // The number of steps is rounded up, so a last partial piece has its own: 8 MiB and one byte
    // make 9.
    QProgressDialog progress(tr("クリップボードにコピーしています..."), tr("ｷｬﾝｾﾙ"), 0, int((e - s + kPiece - 1) / kPiece), this);
    progress.setObjectName(QStringLiteral("copyProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    QString text;
    text.reserve(qsizetype(std::min<qint64>(e - s, INT_MAX / 2)));
    for (qint64 p = s; p < e;) {
        // Pieces end on a unit boundary, so that no double-byte character is split.
        qint64 to = std::min(e, p + kPiece);
        // Snap may move the end back, so at least one byte is taken to keep the loop going. Ending
        // on a boundary also keeps CR LF pairs whole; split between two pieces, one would decode
        // to two line breaks.
        if (to < e)
            to = std::max(p + 1, Snap(to));
        text += Decode(p, to);
        p = to;
        // On a window-modal dialog setValue also processes events, which lets a click on the
        // cancel button arrive before wasCanceled is asked.
        progress.setValue(int((p - s + kPiece - 1) / kPiece));
        if (progress.wasCanceled())
            return false;
    }
    QGuiApplication::clipboard()->setText(text);
    return true;
}

void CByteTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    SyncSize();
    setFocus(Qt::MouseFocusReason);
    m_goalCol = -1;
    m_dragging = true;
    MoveCaret(OffsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void CByteTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    SyncSize();
    QPoint pos = event->position().toPoint();
    // Dragging beyond an edge scrolls one line per move event, so a mouse held still there does
    // not scroll on. The point is then brought back inside, and the caret follows the row at the
    // edge.
    if (pos.y() < 0)
        ScrollLines(-1);
    else if (pos.y() >= viewport()->height())
        ScrollLines(1);
    pos.setY(std::clamp(pos.y(), 0, std::max(0, viewport()->height() - 1)));
    // Set directly and not through MoveCaret: the anchor has to stay where the press put it, and
    // the scrolling is already done above.
    m_caret = OffsetAt(pos);
    viewport()->update();
}

void CByteTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    else
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void CByteTextView::wheelEvent(QWheelEvent *event)
{
    m_wheelRemainder += event->angleDelta().y();
    // A notch is 120 units. Finer wheels send less, so the rest is carried over: 50 gives one line
    // and leaves 10. Division rounds toward zero, so -50 gives -1 and leaves -10.
    const int lines = m_wheelRemainder / 40; // three lines a notch
    m_wheelRemainder -= lines * 40;
    if (lines != 0) {
        SyncSize();
        // Turning the wheel away from the user gives a positive delta, which has to move towards
        // the start of the text.
        ScrollLines(-lines);
    }
    event->accept();
}
