#include "views/byteedit.h"

#include "platform/cp932.h"
#include "views/messagebox.h"
#include "views/dialogunits.h"

#include <QAccessible>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QTextLayout>

#include <algorithm>

namespace {

// Lines kept laid out; the screen needs a few dozen.
constexpr size_t kMaxLayouts = 1024;

} // namespace

QString CByteEdit::DecodeLine(const char *data, int size, std::vector<int> *offsets)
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

CByteEdit::CByteEdit(QWidget *parent)
    : QAbstractScrollArea(parent), m_pOwnText(std::make_unique<CSendText>()), m_pText(m_pOwnText.get())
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
    ResetRows();
    InstallAccessibility();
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
        out += DecodeLine(d + start, i - start, nullptr);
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
    // Offsets are ints: a bigger text is refused whole rather than cut.
    if (bytes.size() > kMaxText) {
        LxMessageBox(tr("送信ﾃｷｽﾄは %1 ﾊﾞｲﾄまでです。").arg(kMaxText), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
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
    // Into the document shown, wherever it belongs: its owner keeps the same object.
    const QString before = AccessibleText();
    *m_pText = std::move(*text);
    Install(m_pText, before, CParkedText());
    emit textSwapped();
    return true;
}

QString CByteEdit::AccessibleText() const
{
    return QAccessible::isActive() ? DecodeText(m_pText->Text()) : QString();
}

CParkedText CByteEdit::ShowText(CSendText *text, const CParkedText &view)
{
    ++m_nEpoch;
    const CParkedText out = Parked();
    Install(text ? text : m_pOwnText.get(), AccessibleText(), view);
    emit textSwapped();
    return out;
}

std::unique_ptr<CSendText> CByteEdit::TakeOwnText()
{
    std::unique_ptr<CSendText> text = std::move(m_pOwnText);
    m_pOwnText = std::make_unique<CSendText>();
    return text;
}

void CByteEdit::SetReadOnly(bool readOnly)
{
    m_bReadOnly = readOnly;
    m_strPreedit.clear();
    viewport()->update();
}

void CByteEdit::Install(CSendText *text, const QString &before, const CParkedText &view)
{
    m_pText = text;
    if (QAccessible::isActive())
        NotifyTextChange(0, before, DecodeText(m_pText->Text()));
    m_strPreedit.clear();
    DropLayouts();
    ResetRows();
    m_nCaret = m_pText->CharStart(view.caret);
    m_nAnchor = m_pText->CharStart(view.anchor);
    m_preferredX = -1;
    m_nTopLine = std::clamp(view.topLine, 0, GetLineCount() - 1);
    m_nTopRow = std::max(view.topRow, 0);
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
    return m_pText->Mid(start, end - start);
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
    return std::string(m_pText->LineBytes(line));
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
    if (m_bReadOnly)
        return;
    // Assistive tools hear of the change; the texts are decoded only when one listens.
    const bool tell = QAccessible::isActive();
    from = std::clamp(from, 0, GetTextLength());
    to = std::clamp(to, from, GetTextLength());
    const QString removed = tell ? DecodeText(m_pText->Mid(from, to - from)) : QString();
    const CSendText::Change change = m_pText->Replace(from, to, bytes, merge);
    if (tell)
        NotifyTextChange(from, removed, DecodeText(bytes));
    AfterChange(change);
    m_nCaret = m_nAnchor = m_pText->CharStart(caret);
    m_preferredX = -1;
    CaretChanged();
    ScrollCaret();
}

void CByteEdit::AfterChange(const CSendText::Change &change)
{
    DropLayouts();
    m_rowIndex.Replace(change.first, change.removed, change.added);
    m_nTopLine = std::min(m_nTopLine, GetLineCount() - 1);
    // The top line may have lost the row the pane began at.
    m_nTopRow = std::min(m_nTopRow, RowCount(m_nTopLine) - 1);
    // At once, as the bar's end may pass the top for a moment during a run of typing.
    AdjustScrollBar();
    viewport()->update();
}

void CByteEdit::undo() { UndoRedo(true); }

void CByteEdit::redo() { UndoRedo(false); }

void CByteEdit::UndoRedo(bool back)
{
    if (m_bReadOnly)
        return;
    // Only the lines the step replaced are laid out again, and only its bytes decoded.
    const bool tell = QAccessible::isActive();
    CSendText::Change change;
    CSendText::Replaced replaced;
    CSendText::Replaced *told = tell ? &replaced : nullptr;
    if (!(back ? m_pText->Undo(m_nCaret, &change, told) : m_pText->Redo(m_nCaret, &change, told)))
        return;
    if (tell)
        NotifyTextChange(replaced.from, DecodeText(replaced.removed),
                         DecodeText(m_pText->Mid(replaced.from, replaced.length)));
    AfterChange(change);
    m_nCaret = m_nAnchor = m_pText->CharStart(m_nCaret);
    m_preferredX = -1;
    CaretChanged();
    ScrollCaret();
}

void CByteEdit::selectAll()
{
    m_nAnchor = 0;
    m_nCaret = GetTextLength();
    CaretChanged();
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
    VisitScreen([&](int line, LineLayout &l, qreal top) {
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
        if (caretShown && line == caretLine)
            l.layout->drawCursor(&painter, QPointF(0, top), CaretIndex(l, line, m_nCaret), 1);
        if (m_nDropCaret >= start && m_nDropCaret <= end)
            l.layout->drawCursor(&painter, QPointF(0, top), CharIndex(l, m_nDropCaret - start), 1);
        return true;
    });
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
    if (QAccessible::isActive())
        NotifyCaret();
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
