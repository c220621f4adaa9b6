#include "views/byteedit.h"

#include "platform/cp932.h"
#include "views/dialogunits.h"
#include "views/framelink.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {

// Bytes as text, one character per unit, and where each character begins.
QString decodeLine(const char *data, int size, std::vector<int> *offsets)
{
    const Cp932RoundTrip &t = Cp932RoundTripTables();
    QString out;
    out.reserve(size);
    if (offsets) {
        offsets->clear();
        offsets->reserve(size_t(size) + 1);
    }
    for (int i = 0; i < size; ++i) {
        const unsigned char b = uchar(data[i]);
        if (offsets)
            offsets->push_back(i);
        if (const char16_t c = i + 1 < size ? t.pair[b << 8 | uchar(data[i + 1])] : 0) {
            // Nonzero only for a lead byte with a trail whose character round-trips.
            out += QChar(c);
            ++i;
        } else {
            out += QChar(t.single[b]);
        }
    }
    if (offsets)
        offsets->push_back(size);
    return out;
}

// The tab stops a plain text editor has by default.
constexpr qreal kTabStopDistance = 80;
// Lines kept laid out; the screen needs a few dozen.
constexpr size_t kMaxLayouts = 1024;

} // namespace

CByteEdit::CByteEdit(QWidget *parent) : QAbstractScrollArea(parent), m_pText(std::make_unique<CSendText>())
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFont(FixedPaneFont());
    setViewportMargins(10, 0, 10, 0);
    // The margins belong to this widget, not the viewport: paint them as the text's ground.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    ResetRows();
}

CByteEdit::~CByteEdit() = default;

QString CByteEdit::DecodeText(const std::string &bytes)
{
    // Line by line: each break, whatever its kind, is one '\n'.
    QString out;
    const char *d = bytes.data();
    const int size = int(bytes.size());
    int start = 0;
    for (int i = 0; i <= size; ++i) {
        if (i < size && d[i] != '\r' && d[i] != '\n')
            continue;
        out += decodeLine(d + start, i - start, nullptr);
        if (i == size)
            break;
        out += QLatin1Char('\n');
        if (d[i] == '\r' && i + 1 < size && d[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return out;
}

std::string CByteEdit::EncodeText(const QString &text)
{
    const Cp932RoundTrip &t = Cp932RoundTripTables();
    std::string out;
    out.reserve(size_t(text.size()));
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            out += char(c);
        } else if (const uint16_t e = t.code[c]) {
            if (e >= 0x100)
                out += char(e >> 8);
            out += char(e & 0xFF);
        } else if (IsCp932RawChar(c)) {
            out += char(c - kCp932RawBase);
        } else {
            out += '?';
        }
    }
    return out;
}

bool CByteEdit::IsCp932Char(QChar ch)
{
    return ch.unicode() < 0x80 || Cp932RoundTripTables().code[ch.unicode()] != 0;
}

QString CByteEdit::RefusedInputText()
{
    return tr("Shift-JIS で表せない文字は入力できません");
}

bool CByteEdit::SetText(const std::string &bytes)
{
    const int epoch = ++m_nEpoch;
    std::unique_ptr<CSendText> text;
    if (bytes.size() <= kBigText) {
        text = std::make_unique<CSendText>(bytes);
    } else {
        QProgressDialog progress(tr("送信ﾃｷｽﾄを読み込んでいます..."), tr("ｷｬﾝｾﾙ"), 0, 1000, window());
        progress.setObjectName(QStringLiteral("textLoadProgress"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setValue(0);
        // Events are handled between the steps, when the string passed in may change: the
        // text is made from a copy of it.
        const double size = double(bytes.size());
        text = CSendText::Load(bytes, [&](size_t done) {
            progress.setValue(int(double(done) / size * 1000));
            return !progress.wasCanceled() && epoch == m_nEpoch;
        });
        if (!text || epoch != m_nEpoch)
            return false;
    }
    text->SetModified(IsModified());
    text->SetFileName(FileName());
    Install(std::move(text), 0, 0, 0, 0);
    emit textSwapped();
    return true;
}

std::unique_ptr<CParkedText> CByteEdit::SwapText(std::unique_ptr<CParkedText> text)
{
    ++m_nEpoch;
    auto out = std::make_unique<CParkedText>();
    out->caret = m_nCaret;
    out->anchor = m_nAnchor;
    out->topLine = m_nTopLine;
    out->topRow = m_nTopRow;
    out->text = std::move(m_pText);
    if (!text) {
        text = std::make_unique<CParkedText>();
        text->text = std::make_unique<CSendText>();
    }
    Install(std::move(text->text), text->caret, text->anchor, text->topLine, text->topRow);
    emit textSwapped();
    return out;
}

void CByteEdit::Install(std::unique_ptr<CSendText> text, int caret, int anchor, int topLine, int topRow)
{
    m_pText = std::move(text);
    m_strPreedit.clear();
    DropLayouts();
    ResetRows();
    m_nCaret = m_pText->CharStart(caret);
    m_nAnchor = m_pText->CharStart(anchor);
    m_preferredX = -1;
    m_nTopLine = std::clamp(topLine, 0, GetLineCount() - 1);
    m_nTopRow = std::max(topRow, 0);
    AdjustScrollBar();
    CaretChanged();
    viewport()->update();
}

void CByteEdit::GetSel(int &start, int &end) const
{
    start = std::min(m_nCaret, m_nAnchor);
    end = std::max(m_nCaret, m_nAnchor);
}

void CByteEdit::SetSel(int start, int end)
{
    const int length = GetTextLength();
    auto clamp = [length](int v) { return v < 0 || v > length ? length : v; };
    m_nAnchor = m_pText->CharStart(clamp(start));
    m_nCaret = m_pText->CharStart(clamp(end));
    m_preferredX = -1;
    CaretChanged();
}

std::string CByteEdit::SelectedBytes() const
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    return m_pText->Bytes().substr(size_t(start), size_t(end - start));
}

QString CByteEdit::SelectedText() const { return DecodeText(SelectedBytes()); }

int CByteEdit::LineFromChar(int offset) const
{
    if (offset == -1)
        return m_pText->LineOf(std::min(m_nCaret, m_nAnchor));
    return m_pText->LineOf(std::max(offset, 0));
}

int CByteEdit::LineIndex(int line) const
{
    if (line == -1)
        line = LineFromChar(-1);
    if (line < 0 || line >= GetLineCount())
        return -1;
    return m_pText->LineStart(line);
}

int CByteEdit::LineLength(int line) const
{
    if (line < 0 || line >= GetLineCount())
        return 0;
    return m_pText->LineEnd(line) - m_pText->LineStart(line);
}

std::string CByteEdit::GetLine(int line) const
{
    if (line < 0 || line >= GetLineCount())
        return std::string();
    return m_pText->Bytes().substr(size_t(m_pText->LineStart(line)), size_t(LineLength(line)));
}

void CByteEdit::ReplaceSel(const std::string &bytes)
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    Edit(start, end, bytes, CSendText::Merge::None, start + int(bytes.size()));
}

void CByteEdit::Edit(int from, int to, const std::string &bytes, CSendText::Merge merge, int caret)
{
    const CSendText::Change change = m_pText->Replace(from, to, bytes, merge);
    AfterChange(change);
    m_nCaret = m_nAnchor = m_pText->CharStart(caret);
    m_preferredX = -1;
    CaretChanged();
    ScrollCaret();
}

void CByteEdit::AfterChange(const CSendText::Change &change)
{
    DropLayouts();
    if (change.removed == change.added) {
        for (int i = 0; i < change.added; ++i)
            NoteRows(change.first + i, 0);
    } else {
        m_rows.erase(m_rows.begin() + change.first, m_rows.begin() + change.first + change.removed);
        m_rows.insert(m_rows.begin() + change.first, size_t(change.added), 0);
        // The tree again, in one pass over the lines.
        const size_t n = m_rows.size();
        m_rowTree.assign(n + 1, 0);
        for (size_t i = 1; i <= n; ++i) {
            m_rowTree[i] += std::max(m_rows[i - 1], 1);
            if (const size_t j = i + (i & (~i + 1)); j <= n)
                m_rowTree[j] += m_rowTree[i];
        }
    }
    m_nTopLine = std::min(m_nTopLine, GetLineCount() - 1);
    ScheduleAdjust();
    viewport()->update();
}

void CByteEdit::undo() { AfterUndo(m_pText->Undo(m_nCaret)); }

void CByteEdit::redo() { AfterUndo(m_pText->Redo(m_nCaret)); }

void CByteEdit::AfterUndo(bool done)
{
    if (!done)
        return;
    // A step may span many lines: every line's rows are found again as they are shown.
    DropLayouts();
    ResetRows();
    m_nCaret = m_nAnchor = m_pText->CharStart(m_nCaret);
    m_preferredX = -1;
    m_nTopLine = std::min(m_nTopLine, GetLineCount() - 1);
    AdjustScrollBar();
    CaretChanged();
    ScrollCaret();
    viewport()->update();
}

void CByteEdit::selectAll()
{
    m_nAnchor = 0;
    m_nCaret = GetTextLength();
    CaretChanged();
}

// Layout

qreal CByteEdit::TextWidth() const
{
    return std::max(viewport()->width(), 1);
}

void CByteEdit::DropLayouts() { m_layouts.clear(); }

CByteEdit::LineLayout &CByteEdit::Layout(int line)
{
    const qreal width = TextWidth();
    if (m_layoutRevision != m_pText->Revision() || m_layoutWidth != width) {
        m_layouts.clear();
        m_layoutRevision = m_pText->Revision();
        if (m_layoutWidth != width) {
            m_layoutWidth = width;
            ResetRows();
        }
    }
    if (const auto it = m_layouts.find(line); it != m_layouts.end())
        return it->second;
    LineLayout &l = m_layouts[line];
    const int start = m_pText->LineStart(line);
    l.text = decodeLine(m_pText->Bytes().data() + start, m_pText->LineEnd(line) - start, &l.offsets);
    l.layout = std::make_unique<QTextLayout>(l.text, font(), viewport());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(kTabStopDistance);
    l.layout->setTextOption(option);
    l.layout->setCacheEnabled(true);
    if (!m_strPreedit.isEmpty() && m_pText->LineOf(m_nCaret) == line)
        l.layout->setPreeditArea(CharIndex(l, m_nCaret - start), m_strPreedit);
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
    NoteRows(line, l.layout->lineCount());
    return l;
}

int CByteEdit::CharIndex(const LineLayout &l, int offsetInLine) const
{
    const auto it = std::lower_bound(l.offsets.begin(), l.offsets.end(), offsetInLine);
    return int(std::min<qsizetype>(it - l.offsets.begin(), l.text.size()));
}

void CByteEdit::ResetRows()
{
    const size_t n = size_t(GetLineCount());
    m_rows.assign(n, 0);
    // Every line counts one row: each node of the tree holds the width of its range.
    m_rowTree.resize(n + 1);
    m_rowTree[0] = 0;
    for (size_t i = 1; i <= n; ++i)
        m_rowTree[i] = int(i & (~i + 1));
    ScheduleAdjust();
}

void CByteEdit::NoteRows(int line, int rows)
{
    int &known = m_rows[size_t(line)];
    const int delta = std::max(rows, 1) - std::max(known, 1);
    known = rows;
    if (!delta)
        return;
    for (size_t i = size_t(line) + 1; i < m_rowTree.size(); i += i & (~i + 1))
        m_rowTree[i] += delta;
    ScheduleAdjust();
}

int CByteEdit::RowsBefore(int line) const
{
    int sum = 0;
    for (size_t i = size_t(line); i > 0; i -= i & (~i + 1))
        sum += m_rowTree[i];
    return sum;
}

int CByteEdit::TotalRows() const { return RowsBefore(GetLineCount()); }

CByteEdit::RowPos CByteEdit::RowAt(int row) const
{
    // The last line whose rows before it are at most row.
    size_t pos = 0;
    int rest = std::max(row, 0);
    size_t bit = 1;
    while (bit * 2 < m_rowTree.size())
        bit *= 2;
    for (; bit; bit /= 2) {
        if (pos + bit < m_rowTree.size() && m_rowTree[pos + bit] <= rest) {
            pos += bit;
            rest -= m_rowTree[pos];
        }
    }
    RowPos p;
    p.line = std::min(int(pos), GetLineCount() - 1);
    if (int(pos) > p.line) // past the end: the last row of the last line
        rest = std::max(m_rows[size_t(p.line)], 1) - 1;
    p.row = std::min(rest, std::max(m_rows[size_t(p.line)], 1) - 1);
    return p;
}

CByteEdit::RowPos CByteEdit::NextRow(RowPos p)
{
    if (p.row + 1 < Layout(p.line).layout->lineCount())
        return RowPos{p.line, p.row + 1};
    if (p.line + 1 < GetLineCount())
        return RowPos{p.line + 1, 0};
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

int CByteEdit::VisibleRows()
{
    return std::max(1, int(viewport()->height() / QFontMetricsF(font()).height()));
}

void CByteEdit::ScheduleAdjust()
{
    if (m_bAdjustPending)
        return;
    m_bAdjustPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_bAdjustPending)
            AdjustScrollBar();
    });
}

void CByteEdit::AdjustScrollBar()
{
    m_bAdjustPending = false;
    // The top that puts the last row on the bottom of the pane is the bar's end.
    const qreal height = viewport()->height();
    RowPos p{GetLineCount() - 1, Layout(GetLineCount() - 1).layout->lineCount() - 1};
    qreal used = Layout(p.line).layout->lineAt(p.row).height();
    while (true) {
        const RowPos prev = PrevRow(p);
        if (prev.line == p.line && prev.row == p.row)
            break;
        const qreal h = Layout(prev.line).layout->lineAt(prev.row).height();
        if (used + h > height)
            break;
        used += h;
        p = prev;
    }
    const int max = RowsBefore(p.line) + p.row;
    int top = RowsBefore(m_nTopLine) + std::min(m_nTopRow, std::max(m_rows[size_t(m_nTopLine)], 1) - 1);
    if (top > max) {
        top = max;
        m_nTopLine = p.line;
        m_nTopRow = p.row;
        viewport()->update();
    }
    m_bSettingBar = true;
    verticalScrollBar()->setRange(0, max);
    verticalScrollBar()->setPageStep(VisibleRows());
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
    int ci = CharIndex(l, offset - m_pText->LineStart(line));
    if (!m_strPreedit.isEmpty() && offset == m_nCaret)
        ci += m_nPreeditCursor;
    return RowPos{line, l.layout->lineForTextPosition(ci).lineNumber()};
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
        y += Layout(p.line).layout->lineAt(p.row).height();
        if (p.line == caret.line && p.row == caret.row) {
            if (y <= height)
                return;
            break;
        }
        if (y > height)
            break;
        const RowPos next = NextRow(p);
        if (next.line == p.line && next.row == p.row)
            return;
        p = next;
    }
    // The caret's row goes on the bottom row.
    RowPos top = caret;
    qreal used = Layout(caret.line).layout->lineAt(caret.row).height();
    while (true) {
        const RowPos prev = PrevRow(top);
        if (prev.line == top.line && prev.row == top.row)
            break;
        const qreal h = Layout(prev.line).layout->lineAt(prev.row).height();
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
    qreal top = -l->layout->lineAt(std::min(p.row, l->layout->lineCount() - 1)).y();
    if (point.y() >= 0) {
        while (point.y() >= top + l->height && p.line + 1 < GetLineCount()) {
            top += l->height;
            ++p.line;
            l = &Layout(p.line);
        }
    }
    const qreal y = std::max<qreal>(point.y() - top, 0);
    QTextLine row = l->layout->lineAt(l->layout->lineCount() - 1);
    for (int i = 0; i < l->layout->lineCount(); ++i) {
        const QTextLine r = l->layout->lineAt(i);
        if (y < r.y() + r.height()) {
            row = r;
            break;
        }
    }
    if (point.y() < 0 && p.row < l->layout->lineCount())
        row = l->layout->lineAt(p.row);
    int ci = row.xToCursor(point.x());
    ci = std::clamp(ci, 0, int(l->text.size()));
    return m_pText->LineStart(p.line) + l->offsets[size_t(ci)];
}

QRect CByteEdit::CaretRect(int offset)
{
    const RowPos caret = CaretRow(offset);
    qreal y = 0;
    for (int line = m_nTopLine; line < GetLineCount() && y < viewport()->height(); ++line) {
        LineLayout &l = Layout(line);
        qreal top = y;
        if (line == m_nTopLine)
            top -= l.layout->lineAt(std::min(m_nTopRow, l.layout->lineCount() - 1)).y();
        if (line == caret.line) {
            const QTextLine row = l.layout->lineAt(caret.row);
            int ci = CharIndex(l, offset - m_pText->LineStart(line));
            if (!m_strPreedit.isEmpty() && offset == m_nCaret)
                ci += m_nPreeditCursor;
            const qreal x = row.cursorToX(ci);
            return QRectF(x, top + row.y(), 1, row.height()).toAlignedRect();
        }
        y = top + l.height;
    }
    return QRect();
}

void CByteEdit::paintEvent(QPaintEvent *event)
{
    if (m_layouts.size() > kMaxLayouts)
        DropLayouts();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().brush(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    int selStart = 0;
    int selEnd = 0;
    GetSel(selStart, selEnd);
    const int caretLine = m_pText->LineOf(m_nCaret);
    const bool caretShown = hasFocus() && m_bCaretShown;
    qreal y = 0;
    for (int line = m_nTopLine; line < GetLineCount() && y < viewport()->height(); ++line) {
        LineLayout &l = Layout(line);
        qreal top = y;
        if (line == m_nTopLine)
            top -= l.layout->lineAt(std::min(m_nTopRow, l.layout->lineCount() - 1)).y();
        const int start = m_pText->LineStart(line);
        const int end = m_pText->LineEnd(line);
        QList<QTextLayout::FormatRange> selection;
        if (selStart < selEnd && selStart <= end && selEnd > start) {
            QTextLayout::FormatRange range;
            range.start = CharIndex(l, std::max(selStart, start) - start);
            // Past the line's end the break is selected too, drawn as the editor draws it.
            range.length = CharIndex(l, std::min(selEnd, end) - start) - range.start + (selEnd > end ? 1 : 0);
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selection << range;
        }
        l.layout->draw(&painter, QPointF(0, top), selection);
        if (caretShown && line == caretLine) {
            int ci = CharIndex(l, m_nCaret - start);
            if (!m_strPreedit.isEmpty())
                ci += m_nPreeditCursor;
            l.layout->drawCursor(&painter, QPointF(0, top), ci, 1);
        }
        if (m_nDropCaret >= start && m_nDropCaret <= end)
            l.layout->drawCursor(&painter, QPointF(0, top), CharIndex(l, m_nDropCaret - start), 1);
        y = top + l.height;
    }
}

void CByteEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    AdjustScrollBar();
}

void CByteEdit::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        DropLayouts();
        ResetRows();
        viewport()->update();
    }
}

void CByteEdit::CaretChanged()
{
    RestartBlink();
    viewport()->update();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition
                                               | Qt::ImSurroundingText | Qt::ImCurrentSelection);
}

void CByteEdit::RestartBlink()
{
    m_bCaretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}
