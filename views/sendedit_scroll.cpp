// The send pane's scrolling: the bar over the rows its layout counts, the rows on screen,
// and the offsets at points and the points of offsets.
#include "views/sendedit.h"

#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

qreal CSendEdit::TextWidth() const { return std::max(viewport()->width(), 1); }

void CSendEdit::ScheduleAdjust()
{
    if (m_bAdjustPending)
        return;
    m_bAdjustPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_bAdjustPending)
            AdjustScrollBar();
    });
}

void CSendEdit::AdjustScrollBar()
{
    m_bAdjustPending = false;
    // The bar ends where the last rows fill the pane, counted as a plain text editor counts
    // them: whole pixels a line (a piece of a long one), the pane's height less one, and of
    // the line that no longer fits the rows that start below the rest.
    const qreal visible = viewport()->height() - 1;
    qreal y = 0;
    int fromBottom = 0;
    bool filled = false;
    for (int line = GetLineCount() - 1; line >= 0 && !filled; --line) {
        for (int piece = m_layout.PieceCount(line) - 1; piece >= 0; --piece) {
            Piece &l = m_layout.Layout(line, piece);
            y += int(l.height);
            const int rows = l.layout->lineCount();
            if (y > visible) {
                int first = 0;
                while (first < rows && l.layout->lineAt(first).naturalTextRect().top() < y - visible)
                    ++first;
                fromBottom += rows - first;
                filled = true;
                break;
            }
            fromBottom += rows;
        }
    }
    const int max = std::max(0, m_layout.TotalRows() - fromBottom);
    m_top = m_layout.Settle(m_top);
    int top = m_layout.RowNumber(m_top);
    if (top > max) {
        top = max;
        m_top = m_layout.Settle(m_layout.RowAt(max));
        viewport()->update();
    }
    m_bSettingBar = true;
    verticalScrollBar()->setRange(0, max);
    verticalScrollBar()->setPageStep(std::max(fromBottom, 1));
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setValue(top);
    m_bSettingBar = false;
}

void CSendEdit::scrollContentsBy(int, int)
{
    if (m_bSettingBar)
        return;
    m_top = m_layout.Settle(m_layout.RowAt(verticalScrollBar()->value()));
    viewport()->update();
}

void CSendEdit::ScrollToRow(RowPos p)
{
    m_top = m_layout.Settle(p);
    AdjustScrollBar();
    viewport()->update();
}

void CSendEdit::ScrollRows(int rows)
{
    RowPos p = m_top;
    for (; rows > 0; --rows)
        p = m_layout.NextRow(p);
    for (; rows < 0; ++rows)
        p = m_layout.PrevRow(p);
    ScrollToRow(p);
}

int CSendEdit::RowCount(int line)
{
    if (m_layout.PieceCount(line) == 1)
        return m_layout.Layout(line, 0).layout->lineCount();
    return m_layout.RowsOf(line);
}

void CSendEdit::ScrollCaret()
{
    const RowPos caret = m_layout.CaretRow(m_nCaret);
    const auto before = [](RowPos a, RowPos b) {
        return std::tie(a.line, a.piece, a.row) < std::tie(b.line, b.piece, b.row);
    };
    if (before(caret, m_top)) {
        ScrollToRow(caret);
        return;
    }
    // Below the pane: walk from the top no further than the pane's height.
    const qreal height = viewport()->height();
    RowPos p = m_top;
    qreal y = 0;
    while (true) {
        y += m_layout.RowHeight(p);
        if (p == caret) {
            if (y <= height)
                return;
            break;
        }
        if (y > height)
            break;
        const RowPos next = m_layout.NextRow(p);
        if (next == p)
            return;
        p = next;
    }
    // The caret's row goes on the bottom row.
    RowPos top = caret;
    qreal used = m_layout.RowHeight(caret);
    while (true) {
        const RowPos prev = m_layout.PrevRow(top);
        if (prev == top)
            break;
        const qreal h = m_layout.RowHeight(prev);
        if (used + h > height)
            break;
        used += h;
        top = prev;
    }
    ScrollToRow(top);
}

int CSendEdit::OffsetAt(QPoint point)
{
    RowPos p = m_layout.Settle(m_top);
    Piece *l = &m_layout.Layout(p.line, p.piece);
    qreal top = -l->layout->lineAt(p.row).y();
    if (point.y() >= 0) {
        while (point.y() >= top + l->height && m_layout.NextPiece(p)) {
            top += l->height;
            l = &m_layout.Layout(p.line, p.piece);
        }
    }
    const qreal y = std::max<qreal>(point.y() - top, 0);
    // Below the last row, the end of the line, as a plain editor has it.
    QTextLine row;
    for (int i = 0; i < l->layout->lineCount(); ++i) {
        const QTextLine r = l->layout->lineAt(i);
        if (y < r.y() + r.height()) {
            row = r;
            break;
        }
    }
    if (point.y() < 0)
        row = l->layout->lineAt(p.row);
    return m_layout.OffsetOf(p.line, *l, row.isValid() ? row.xToCursor(point.x()) : int(l->text.size()));
}

void CSendEdit::VisitScreen(const std::function<bool(int, Piece &, qreal)> &visit)
{
    RowPos p = m_layout.Settle(m_top);
    qreal y = 0;
    bool first = true;
    while (y < viewport()->height()) {
        Piece &l = m_layout.Layout(p.line, p.piece);
        qreal top = y;
        if (first)
            top -= l.layout->lineAt(p.row).y();
        first = false;
        if (!visit(p.line, l, top))
            return;
        y = top + l.height;
        if (!m_layout.NextPiece(p))
            return;
    }
}

QRect CSendEdit::CaretRect(int offset)
{
    const RowPos caret = m_layout.CaretRow(offset);
    const Piece *at = &m_layout.Layout(caret.line, caret.piece);
    QRect rect;
    VisitScreen([&](int line, Piece &l, qreal top) {
        if (&l != at)
            return true;
        const QTextLine row = l.layout->lineAt(caret.row);
        rect = QRectF(row.cursorToX(m_layout.CaretIndex(l, line, offset)), top + row.y(), 1, row.height())
                   .toAlignedRect();
        return false;
    });
    return rect;
}
