// Where the send pane's lines go on screen: their layouts, the rows the scroll bar counts,
// and the offsets at points and the points of offsets.
#include "views/byteedit.h"

#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {

// The tab stops a plain text editor has by default.
constexpr qreal kTabStopDistance = 80;

} // namespace

// The floor of 1 keeps the wrap width positive while the viewport has no width yet.
qreal CByteEdit::TextWidth() const
{
    return std::max(viewport()->width(), 1);
}

// Layout checks only the text's revision and the width. Preedit text, its formats, the font and a
// caret moved during preedit go unnoticed by it, so a change of those needs this call before lines
// are laid out anew.
void CByteEdit::DropLayouts() { m_layouts.clear(); }

// Lays a line out on first use and keeps it until the text's revision or the pane's width changes.
// The next call after such a change clears the map, so a returned reference must not be held
// across one.
CByteEdit::LineLayout &CByteEdit::Layout(int line)
{
    const qreal width = TextWidth();
    if (m_layoutRevision != m_pText->Revision() || m_layoutWidth != width) {
        m_layouts.clear();
        m_layoutRevision = m_pText->Revision();
        // A new width can change the row count of lines not laid out yet, so the recorded counts
        // go too. A new revision alone leaves them in place.
        if (m_layoutWidth != width) {
            m_layoutWidth = width;
            ResetRows();
        }
    }
    if (const auto it = m_layouts.find(line); it != m_layouts.end())
        return it->second;
    LineLayout &l = m_layouts[line];
    const int start = m_pText->LineStart(line);
    const std::string_view bytes = m_pText->LineBytes(line);
    // The offsets map a character index to its byte offset in the line. OffsetAt also reads the
    // entry at text.size(), so there must be one more entry than there are characters.
    l.text = DecodeLine(bytes.data(), int(bytes.size()), &l.offsets);
    l.layout = std::make_unique<QTextLayout>(l.text, font(), viewport());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(kTabStopDistance);
    l.layout->setTextOption(option);
    l.layout->setCacheEnabled(true);
    if (!m_strPreedit.isEmpty() && m_pText->LineOf(m_nCaret) == line) {
        const int at = CharIndex(l, m_nCaret - start);
        l.layout->setPreeditArea(at, m_strPreedit);
        QList<QTextLayout::FormatRange> formats = m_preeditFormats;
        // Format ranges count characters of the line with the preedit text in it, while the stored
        // ones count from the preedit's own start. With the preedit at 5, a range starting at 2
        // moves to 7.
        for (QTextLayout::FormatRange &f : formats)
            f.start += at;
        l.layout->setFormats(formats);
    }
    l.layout->beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine row = l.layout->createLine();
        if (!row.isValid())
            break;
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    l.layout->endLayout();
    l.height = y;
    // The measured count replaces whatever the row index held for this line, and a difference
    // brings a later adjustment of the scroll bar.
    NoteRows(line, l.layout->lineCount());
    return l;
}

int CByteEdit::CharIndex(const LineLayout &l, int offsetInLine) const
{
    // An offset inside a double-byte character goes to the character after it. With offsets 0, 2,
    // 3, both offset 1 and offset 2 give index 1. Offsets past the end give the text's length.
    const auto it = std::lower_bound(l.offsets.begin(), l.offsets.end(), offsetInLine);
    return int(std::min<qsizetype>(it - l.offsets.begin(), l.text.size()));
}

void CByteEdit::ResetRows()
{
    m_rowIndex.Reset(GetLineCount());
    ScheduleAdjust();
}

void CByteEdit::NoteRows(int line, int rows)
{
    if (m_rowIndex.Note(line, rows))
        ScheduleAdjust();
}

CByteEdit::RowPos CByteEdit::RowAt(int row) const
{
    // Goes by the recorded row counts and lays nothing out, so the answer is as exact as the lines
    // noted so far.
    RowPos p;
    m_rowIndex.Find(row, p.line, p.row);
    return p;
}

CByteEdit::RowPos CByteEdit::NextRow(RowPos p)
{
    if (p.row + 1 < Layout(p.line).layout->lineCount())
        return RowPos{p.line, p.row + 1};
    if (p.line + 1 < GetLineCount())
        return RowPos{p.line + 1, 0};
    // At the last row the position comes back unchanged. ScrollCaret relies on that to notice the
    // end of the text.
    return p;
}

CByteEdit::RowPos CByteEdit::PrevRow(RowPos p)
{
    if (p.row > 0)
        return RowPos{p.line, p.row - 1};
    if (p.line > 0)
        return RowPos{p.line - 1, Layout(p.line - 1).layout->lineCount() - 1};
    return p;
}

qreal CByteEdit::RowHeight(RowPos p) { return Layout(p.line).layout->lineAt(p.row).height(); }

int CByteEdit::CaretIndex(const LineLayout &l, int line, int offset) const
{
    const int ci = CharIndex(l, offset - m_pText->LineStart(line));
    // The layout holds the preedit text at the caret, so the caret itself stands m_nPreeditCursor
    // characters further on: index 5 with the cursor at 2 gives 7.
    return !m_strPreedit.isEmpty() && offset == m_nCaret ? ci + m_nPreeditCursor : ci;
}

// Gathers many row changes into one adjustment, run from the event loop. Layout gets here through
// NoteRows, and AdjustScrollBar calls Layout itself, so adjusting at once would re-enter it.
void CByteEdit::ScheduleAdjust()
{
    if (m_bAdjustPending)
        return;
    m_bAdjustPending = true;
    QTimer::singleShot(0, this, [this] {
        // A direct call to AdjustScrollBar in the meantime clears the flag, and the timer then has
        // nothing left to do.
        if (m_bAdjustPending)
            AdjustScrollBar();
    });
}

void CByteEdit::AdjustScrollBar()
{
    // Cleared before the walk, so that row counts corrected by the Layout calls below can schedule
    // another pass.
    m_bAdjustPending = false;
    // The bar ends where the last rows fill the pane, counted as a plain text editor counts
    // them: whole pixels a line, the pane's height less one, and of the line that no longer
    // fits the rows that start below the rest.
    const qreal visible = viewport()->height() - 1;
    qreal y = 0;
    int fromBottom = 0;
    // Walks up from the last line and stops once the pane is full, so only the lines at the end
    // are laid out. With one line of ten 20-pixel rows and a pane 100 high, visible is 99 and y is
    // 200. Rows starting above 101 are skipped, which leaves 4, and max becomes 6.
    for (int line = GetLineCount() - 1; line >= 0; --line) {
        LineLayout &l = Layout(line);
        y += int(l.height);
        const int rows = l.layout->lineCount();
        if (y > visible) {
            int first = 0;
            while (first < rows && l.layout->lineAt(first).naturalTextRect().top() < y - visible)
                ++first;
            fromBottom += rows - first;
            break;
        }
        fromBottom += rows;
    }
    // The total is read after the walk, because the walk may have corrected it.
    const int max = std::max(0, m_rowIndex.Total() - fromBottom);
    int top = m_rowIndex.RowsBefore(m_nTopLine) + std::min(m_nTopRow, m_rowIndex.RowsOf(m_nTopLine) - 1);
    if (top > max) {
        top = max;
        const RowPos p = RowAt(max);
        m_nTopLine = p.line;
        m_nTopRow = p.row;
        viewport()->update();
    }
    // Setting the range or the value can call scrollContentsBy, which would overwrite the top
    // position with one worked out from the bar. The range goes first, so that the old one does
    // not cut the new value.
    m_bSettingBar = true;
    verticalScrollBar()->setRange(0, max);
    verticalScrollBar()->setPageStep(std::max(fromBottom, 1));
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setValue(top);
    m_bSettingBar = false;
}

void CByteEdit::scrollContentsBy(int, int)
{
    if (m_bSettingBar)
        return;
    const RowPos p = RowAt(verticalScrollBar()->value());
    m_nTopLine = p.line;
    m_nTopRow = p.row;
    viewport()->update();
}

void CByteEdit::ScrollToRow(RowPos p)
{
    // Needs at least one line, as the clamp's upper bound would otherwise fall below its lower
    // one. A row past the line's end is accepted here and capped where it is used.
    m_nTopLine = std::clamp(p.line, 0, GetLineCount() - 1);
    m_nTopRow = std::max(p.row, 0);
    AdjustScrollBar();
    viewport()->update();
}

void CByteEdit::ScrollRows(int rows)
{
    RowPos p{m_nTopLine, m_nTopRow};
    for (; rows > 0; --rows)
        p = NextRow(p);
    for (; rows < 0; ++rows)
        p = PrevRow(p);
    ScrollToRow(p);
}

int CByteEdit::RowCount(int line) { return Layout(line).layout->lineCount(); }

CByteEdit::RowPos CByteEdit::CaretRow(int offset)
{
    const int line = m_pText->LineOf(offset);
    LineLayout &l = Layout(line);
    return RowPos{line, l.layout->lineForTextPosition(CaretIndex(l, line, offset)).lineNumber()};
}

void CByteEdit::ScrollCaret()
{
    const RowPos caret = CaretRow(m_nCaret);
    if (caret.line < m_nTopLine || (caret.line == m_nTopLine && caret.row < m_nTopRow)) {
        ScrollToRow(caret);
        return;
    }
    // Below the pane: walk from the top no further than the pane's height.
    const qreal height = viewport()->height();
    RowPos p{m_nTopLine, m_nTopRow};
    qreal y = 0;
    while (true) {
        y += RowHeight(p);
        if (p == caret) {
            // The height includes the caret's own row, so it counts as visible only when it fits
            // whole. In a pane 100 high with 20-pixel rows, the fifth row still passes.
            if (y <= height)
                return;
            break;
        }
        if (y > height)
            break;
        const RowPos next = NextRow(p);
        if (next == p)
            return;
        p = next;
    }
    // The caret's row goes on the bottom row.
    RowPos top = caret;
    qreal used = RowHeight(caret);
    while (true) {
        const RowPos prev = PrevRow(top);
        if (prev == top)
            break;
        const qreal h = RowHeight(prev);
        if (used + h > height)
            break;
        used += h;
        top = prev;
    }
    ScrollToRow(top);
}

int CByteEdit::OffsetAt(QPoint point)
{
    RowPos p{m_nTopLine, m_nTopRow};
    LineLayout *l = &Layout(p.line);
    // The top line may begin above the pane: with 20-pixel rows and row 2 on top, it starts at
    // -40.
    qreal top = -l->layout->lineAt(std::min(p.row, l->layout->lineCount() - 1)).y();
    if (point.y() >= 0) {
        while (point.y() >= top + l->height && p.line + 1 < GetLineCount()) {
            top += l->height;
            ++p.line;
            l = &Layout(p.line);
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
    if (point.y() < 0 && p.row < l->layout->lineCount())
        row = l->layout->lineAt(p.row);
    int ci = row.isValid() ? row.xToCursor(point.x()) : int(l->text.size());
    // With preedit text in the layout, the cursor position can exceed the text's length, and the
    // offsets have no entry there.
    ci = std::clamp(ci, 0, int(l->text.size()));
    return m_pText->LineStart(p.line) + l->offsets[size_t(ci)];
}

// Lays out and visits only the lines that reach into the pane, from the top line down, until visit
// returns false. The top passed on is negative when the first rows of the top line are scrolled
// away.
void CByteEdit::VisitScreen(const std::function<bool(int, LineLayout &, qreal)> &visit)
{
    qreal y = 0;
    for (int line = m_nTopLine; line < GetLineCount() && y < viewport()->height(); ++line) {
        LineLayout &l = Layout(line);
        qreal top = y;
        if (line == m_nTopLine)
            top -= l.layout->lineAt(std::min(m_nTopRow, l.layout->lineCount() - 1)).y();
        if (!visit(line, l, top))
            return;
        y = top + l.height;
    }
}

QRect CByteEdit::CaretRect(int offset)
{
    const RowPos caret = CaretRow(offset);
    // Stays a null rectangle when the caret's line is not on screen. A caret in a scrolled-off row
    // of the top line gets a rectangle above the pane.
    QRect rect;
    VisitScreen([&](int line, LineLayout &l, qreal top) {
        if (line != caret.line)
            return true;
        const QTextLine row = l.layout->lineAt(caret.row);
        rect = QRectF(row.cursorToX(CaretIndex(l, line, offset)), top + row.y(), 1, row.height()).toAlignedRect();
        return false;
    });
    return rect;
}
