/*
 * Edits a byte text (CP932) in a scrolling pane: offsets, caret and selection count bytes, and
 * Unicode appears only at the edges, for drawing, typing and assistive tools. The document holds
 * the bytes and the undo steps, the layout turns lines into rows, and the controller handles keys,
 * mouse and input methods. Changes by editing go through Edit or UndoRedo, then AfterChange, then
 * CaretChanged; whole documents come in through Install. The document shown may belong to someone
 * else, so m_pText does not own it. A counter, m_nEpoch, lets a long load notice that another text
 * has taken its place.
 */
#include "views/sendedit.h"

#include "platform/cp932.h"
#include "views/dialogunits.h"
#include "views/messagebox.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QTextLayout>

#include <algorithm>

CSendEdit::CSendEdit(QWidget *parent)
    : QAbstractScrollArea(parent), m_pOwnText(std::make_unique<CSendText>()), m_pText(m_pOwnText.get()),
      m_layout(viewport(), [this] { return TextWidth(); })
{
    m_layout.SetRowsChanged([this] { ScheduleAdjust(); });
    m_layout.SetText(m_pText);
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
    m_layout.SetFont(font());
    InstallAccessibility();
}

CSendEdit::~CSendEdit() = default;

// Bytes "a\r\nb\rc" give "a\nb\nc": at the CR the following LF is skipped, so the pair counts
// once. The loop runs to i == size on purpose, as that last step decodes the line after the final
// break, even an empty one.
QString CSendEdit::DecodeText(const std::string &bytes)
{
    // Line by line: each break, whatever its kind, is one '\n'.
    QString out;
    const char *d = bytes.data();
    const int size = int(bytes.size());
    int start = 0;
    for (int i = 0; i <= size; ++i) {
        if (i < size && d[i] != '\r' && d[i] != '\n')
            continue;
        out += CSendLayout::DecodeLine(d + start, i - start, nullptr);
        if (i == size)
            break;
        out += QLatin1Char('\n');
        if (d[i] == '\r' && i + 1 < size && d[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return out;
}

// Breaks are not restored to their original kind: '\n' goes out as a single LF byte. A table entry
// of 0x100 or more is written high byte first, so 0x82A0 becomes 82 A0, and a smaller one is a
// single byte. Raw characters turn back into the byte they stand for, and whatever is left becomes
// '?'.
std::string CSendEdit::EncodeText(const QString &text)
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

// Stricter than EncodeText: the raw range is not consulted here, and zero in the table means there
// is no code.
bool CSendEdit::IsCp932Char(QChar ch)
{
    return ch.unicode() < 0x80 || Cp932RoundTripTables().code[ch.unicode()] != 0;
}

QString CSendEdit::RefusedInputText()
{
    return tr("Shift-JIS で表せない文字は入力できません");
}

// With seven characters left out, five are named, " …" follows, and the count still says 7.
QString CSendEdit::LeftOutText(const QStringList &leftOut)
{
    // The first few are named; the count says how many there were.
    constexpr int kNamed = 5;
    QString named = leftOut.mid(0, kNamed).join(u' ');
    if (leftOut.size() > kNamed)
        named += QStringLiteral(" …");
    return tr("Shift-JIS で表せない %n 文字を除いて入力しました: %1", nullptr, int(leftOut.size())).arg(named);
}

// Replaces the content of the document on show. It returns false, with the document untouched, if
// the text is too big, the load is cancelled, or another text is set or shown while it loads.
bool CSendEdit::SetText(const std::string &bytes)
{
    // Offsets are ints: a bigger text is refused whole rather than cut.
    if (bytes.size() > kMaxText) {
        LxMessageBox(tr("送信ﾃｷｽﾄは %1 ﾊﾞｲﾄまでです。").arg(kMaxText), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Each later SetText or ShowText raises the counter again, so a load still running finds its
    // own number out of date and gives up.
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
        // The callback reports progress in thousandths and asks whether to go on; a false answer
        // covers both the cancel button and a newer text.
        text = CSendText::Load(bytes, [&](size_t done) {
            progress.setValue(int(double(done) / size * 1000));
            return !progress.wasCanceled() && epoch == m_nEpoch;
        });
        // The epoch is tested once more, as a newer text may have come in even though the load
        // itself ran to its end.
        if (!text || epoch != m_nEpoch)
            return false;
    }
    // The modified mark and the file name belong to the document, not to the bytes, so they are
    // copied over before the move overwrites them.
    text->SetModified(IsModified());
    text->SetFileName(FileName());
    // Into the document shown, wherever it belongs: its owner keeps the same object.
    const QString before = AccessibleText();
    *m_pText = std::move(*text);
    Install(m_pText, before, CParkedText());
    emit textSwapped();
    return true;
}

// Decoding the whole text is costly, so it is done only when an assistive tool is listening;
// otherwise the result is empty and goes unused.
QString CSendEdit::AccessibleText() const
{
    return QAccessible::isActive() ? DecodeText(GetText()) : QString();
}

// Shows another document, or the pane's own one for null, and returns the caret, anchor and scroll
// place of the one leaving, so that the caller can pass them back later. They must be taken before
// Install overwrites them.
CParkedText CSendEdit::ShowText(CSendText *text, const CParkedText &view)
{
    ++m_nEpoch;
    const CParkedText out = Parked();
    Install(text ? text : m_pOwnText.get(), AccessibleText(), view);
    emit textSwapped();
    return out;
}

CParkedText CSendEdit::Parked() const { return {m_nCaret, m_nAnchor, m_top.line, m_layout.RowInLine(m_top)}; }

// Only ownership moves: m_pText is not changed. If the own text is on show, the pane goes on using
// the object handed over, so the caller must keep it alive until another text is shown.
std::unique_ptr<CSendText> CSendEdit::TakeOwnText()
{
    std::unique_ptr<CSendText> text = std::move(m_pOwnText);
    m_pOwnText = std::make_unique<CSendText>();
    return text;
}

// An empty preedit removes a composition in progress, which could no longer be committed to a
// read-only text.
void CSendEdit::SetReadOnly(bool readOnly)
{
    m_bReadOnly = readOnly;
    m_layout.SetPreedit(m_nCaret, QString(), 0, {});
    viewport()->update();
}

// The layout must have the new document before CharStart and PosInLine are asked, as both answer
// from it. The parked values may be out of date for this text, so the top line is held within 0
// and the last line, and the offsets are moved to the start of a character.
void CSendEdit::Install(CSendText *text, const QString &before, const CParkedText &view)
{
    m_pText = text;
    if (QAccessible::isActive())
        NotifyTextChange(0, before, DecodeText(GetText()));
    m_layout.SetText(m_pText);
    m_nCaret = m_layout.CharStart(view.caret);
    m_nAnchor = m_layout.CharStart(view.anchor);
    m_controller.ForgetX();
    m_top = m_layout.PosInLine(std::clamp(view.topLine, 0, GetLineCount() - 1), std::max(view.topRow, 0));
    AdjustScrollBar();
    CaretChanged();
    viewport()->update();
}

void CSendEdit::GetSel(int &start, int &end) const
{
    start = std::min(m_nCaret, m_nAnchor);
    end = std::max(m_nCaret, m_nAnchor);
}

// A negative offset, or one past the end, means the end of the text: with 10 bytes, SetSel(0, -1)
// selects 0 to 10. The first argument becomes the anchor and the second the caret, so a backward
// selection is possible. The pane is not scrolled.
void CSendEdit::SetSel(int start, int end)
{
    const int length = GetTextLength();
    auto clamp = [length](int v) { return v < 0 || v > length ? length : v; };
    m_nAnchor = m_layout.CharStart(clamp(start));
    m_nCaret = m_layout.CharStart(clamp(end));
    m_controller.ForgetX();
    CaretChanged();
}

std::string CSendEdit::SelectedBytes() const
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    return TextMid(start, end);
}

std::string CSendEdit::TextMid(int from, int to) const
{
    return m_pText->Mid(from, to - from);
}

QString CSendEdit::SelectedText() const { return DecodeText(SelectedBytes()); }

// -1 asks for the line where the selection starts; other negative offsets count as 0.
int CSendEdit::LineFromChar(int offset) const
{
    if (offset == -1)
        return m_pText->LineOf(std::min(m_nCaret, m_nAnchor));
    return m_pText->LineOf(std::max(offset, 0));
}

// -1 asks for the line where the selection starts. A line that does not exist gives -1, unlike
// LineLength, which gives 0.
int CSendEdit::LineIndex(int line) const
{
    if (line == -1)
        line = LineFromChar(-1);
    if (line < 0 || line >= GetLineCount())
        return -1;
    return m_pText->LineStart(line);
}

int CSendEdit::LineLength(int line) const
{
    if (line < 0 || line >= GetLineCount())
        return 0;
    return m_pText->LineEnd(line) - m_pText->LineStart(line);
}

std::string CSendEdit::GetLine(int line) const
{
    if (line < 0 || line >= GetLineCount())
        return std::string();
    return TextMid(m_pText->LineStart(line), m_pText->LineEnd(line));
}

void CSendEdit::ReplaceSel(const std::string &bytes)
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    Edit(start, end, bytes, CSendText::Merge::None, start + int(bytes.size()));
}

// Replaces bytes from..to and puts the caret at an offset counted in the new text. The range is
// clamped, and a reversed one becomes empty at from, so it only inserts. A read-only text ignores
// the call, which covers typing, deleting and ReplaceSel alike.
void CSendEdit::Edit(int from, int to, const std::string &bytes, CSendText::Merge merge, int caret)
{
    if (m_bReadOnly)
        return;
    // Assistive tools hear of the change; the texts are decoded only when one listens.
    const bool tell = QAccessible::isActive();
    from = std::clamp(from, 0, GetTextLength());
    to = std::clamp(to, from, GetTextLength());
    // Taken before Replace, while the removed bytes are still in the document.
    const QString removed = tell ? DecodeText(TextMid(from, to)) : QString();
    const CSendText::Change change = m_pText->Replace(from, to, bytes, merge);
    if (tell)
        NotifyTextChange(from, removed, DecodeText(bytes));
    // The layout has to learn of the changed lines before CharStart looks up the caret in them.
    AfterChange(change);
    m_nCaret = m_nAnchor = m_layout.CharStart(caret);
    m_controller.ForgetX();
    CaretChanged();
    ScrollCaret();
}

void CSendEdit::AfterChange(const CSendText::Change &change)
{
    m_layout.Replaced(change);
    // The top line may have lost the row the pane began at.
    m_top = m_layout.Settle(m_top);
    // At once, as the bar's end may pass the top for a moment during a run of typing.
    AdjustScrollBar();
    viewport()->update();
}

void CSendEdit::undo() { UndoRedo(true); }

void CSendEdit::redo() { UndoRedo(false); }

void CSendEdit::UndoRedo(bool back)
{
    if (m_bReadOnly)
        return;
    // Only the lines the step replaced are laid out again, and only its bytes decoded.
    const bool tell = QAccessible::isActive();
    CSendText::Change change;
    CSendText::Replaced replaced;
    CSendText::Replaced *told = tell ? &replaced : nullptr;
    // With no step to take, nothing is laid out, announced or scrolled.
    if (!(back ? m_pText->Undo(m_nCaret, &change, told) : m_pText->Redo(m_nCaret, &change, told)))
        return;
    if (tell)
        NotifyTextChange(replaced.from, DecodeText(replaced.removed),
                         DecodeText(m_pText->Mid(replaced.from, replaced.length)));
    AfterChange(change);
    m_nCaret = m_nAnchor = m_layout.CharStart(m_nCaret);
    m_controller.ForgetX();
    CaretChanged();
    ScrollCaret();
}

// The caret goes to the end without scrolling, so the view stays where the user was reading.
void CSendEdit::selectAll()
{
    m_nAnchor = 0;
    m_nCaret = GetTextLength();
    CaretChanged();
}

void CSendEdit::paintEvent(QPaintEvent *event)
{
    m_layout.Trim();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().brush(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    int selStart = 0;
    int selEnd = 0;
    GetSel(selStart, selEnd);
    const RowPos caretAt = m_layout.CaretRow(m_nCaret);
    const bool caretShown = hasFocus() && m_bCaretShown;
    const int dropLine = m_nDropCaret >= 0 ? m_pText->LineOf(m_nDropCaret) : -1;
    VisitScreen([&](int line, Piece &l, qreal top) {
        // A piece counts its offsets from the start of its line, while the selection and carets
        // count from the start of the text; start and end convert between the two.
        const int lineStart = m_pText->LineStart(line);
        const int start = lineStart + l.Start();
        const int end = lineStart + l.End();
        const bool last = end == m_pText->LineEnd(line);
        QList<QTextLayout::FormatRange> selection;
        // selStart may equal end so that a selection of only the break is drawn. With "ab" at 0
        // and its CR LF at 2 to 4, selecting 2 to 4 gives range start 2 and length 0, plus 1 for
        // the break.
        if (selStart < selEnd && selStart <= end && selEnd > start) {
            QTextLayout::FormatRange range;
            range.start = m_layout.CharIndex(l, std::max(selStart, start) - lineStart);
            // Past the line's end the break is selected too, drawn as the editor draws it.
            range.length = m_layout.CharIndex(l, std::min(selEnd, end) - lineStart) - range.start
                           + (last && selEnd > end ? 1 : 0);
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selection << range;
        }
        l.layout->draw(&painter, QPointF(0, top), selection);
        // Where a long line wraps, one offset is both the end of a piece and the start of the
        // next. Comparing with the piece CaretRow chose draws the caret in one of them only.
        if (caretShown && line == caretAt.line && l.Start() == m_layout.PieceStart(line, caretAt.piece))
            l.layout->drawCursor(&painter, QPointF(0, top), m_layout.CaretIndex(l, line, m_nCaret), 1);
        if (line == dropLine
            && l.Start() == m_layout.PieceStart(line, m_layout.PieceOf(line, m_nDropCaret - lineStart)))
            l.layout->drawCursor(&painter, QPointF(0, top), m_layout.CharIndex(l, m_nDropCaret - lineStart), 1);
        return true;
    });
}

void CSendEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    AdjustScrollBar();
}

void CSendEdit::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_layout.SetFont(font());
        viewport()->update();
    }
}

// Common end of caret and selection changes: a composition moves along, the caret is lit again,
// and assistive tools and the input method hear of the new place. The input method is told only
// while this widget has focus, as it serves the focused one.
void CSendEdit::CaretChanged()
{
    m_layout.MovePreedit(m_nCaret);
    RestartBlink();
    viewport()->update();
    if (QAccessible::isActive())
        NotifyCaret();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition
                                               | Qt::ImSurroundingText | Qt::ImCurrentSelection);
}

void CSendEdit::RestartBlink()
{
    m_bCaretShown = true;
    // Qt gives the time of a full on and off cycle, so half of it is one phase: 1000 ms makes the
    // timer fire every 500 ms. Zero or less means a caret that does not blink, and it stays lit.
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

// All or nothing: the first character without a code refuses the whole text. Encodable is the
// other way, keeping what can be encoded.
bool CSendEdit::Accepts(const QString &text)
{
    for (const QChar ch : text) {
        if (ch == u'\r' || ch == u'\n' || IsCp932Char(ch))
            continue;
        emit inputRefused(RefusedInputText());
        return false;
    }
    return true;
}

std::string CSendEdit::TypedBreak() const
{
    // The kind of the break before the line it splits; in the first line, the text's first
    // break; in a text of one line, CR LF.
    int start = 0;
    int end = 0;
    GetSel(start, end);
    const int line = m_pText->LineOf(start);
    const int kindLine = line > 0 ? line - 1 : 0;
    if (m_pText->LineCount() < 2)
        return "\r\n";
    // In "a\nb\r\nc" with the caret at c, line is 2 and kindLine 1, whose text ends at offset 3
    // with a break of two bytes, so CR LF is typed.
    const int at = m_pText->LineEnd(kindLine);
    return TextMid(at, at + m_pText->BreakLength(kindLine));
}

void CSendEdit::TypeText(const QString &text)
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    const std::string bytes = EncodeText(text);
    // Only plain insertion may merge into the running typing step; replacing a selection stays an
    // undo step of its own.
    Edit(start, end, bytes, start == end ? CSendText::Merge::Typing : CSendText::Merge::None,
         start + int(bytes.size()));
}

void CSendEdit::DeleteSelection()
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    if (start != end)
        Edit(start, end, std::string(), CSendText::Merge::None, start);
}

// Keeps breaks and characters that have a code, and reports the rest together in one message after
// the loop rather than one by one.
QString CSendEdit::Encodable(const QString &text)
{
    QString kept;
    QStringList leftOut;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\r' || ch == u'\n' || IsCp932Char(ch)) {
            kept += ch;
            continue;
        }
        // A character beyond the first plane is one character of two units.
        const bool pair = ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        leftOut << text.mid(i, pair ? 2 : 1);
        // The loop itself steps over the first unit; this skips the second half of a pair, so it
        // is not listed again as a character of its own.
        i += pair ? 1 : 0;
    }
    if (!leftOut.isEmpty())
        emit inputRefused(LeftOutText(leftOut));
    return kept;
}

// With keepAnchor the selection stretches from the old anchor to the new place; without it the
// selection collapses there.
void CSendEdit::MoveCaret(int offset, bool keepAnchor)
{
    m_nCaret = m_layout.CharStart(offset);
    if (!keepAnchor)
        m_nAnchor = m_nCaret;
    CaretChanged();
    ScrollCaret();
}

bool CSendEdit::focusNextPrevChild(bool)
{
    // Tab is typed into the text.
    return false;
}

bool CSendEdit::event(QEvent *event)
{
    // Editing keys belong to the text, not to a shortcut of the window with the same keys.
    if (event->type() == QEvent::ShortcutOverride && CSendEditController::IsEditKey(static_cast<QKeyEvent *>(event))) {
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press, which then
        // reaches keyPressEvent.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void CSendEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_controller.KeyPress(event))
        event->accept();
    else
        event->ignore();
}

void CSendEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Nothing composes over a read-only text.
    if (m_bReadOnly) {
        event->accept();
        return;
    }
    m_controller.InputMethod(event);
}

QVariant CSendEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The controller answers first; an invalid result means it has none, and the base class is
    // asked.
    const QVariant v = m_controller.InputMethodQuery(query);
    return v.isValid() ? v : QAbstractScrollArea::inputMethodQuery(query);
}

void CSendEdit::mousePressEvent(QMouseEvent *event) { m_controller.MousePress(event); }

void CSendEdit::mouseMoveEvent(QMouseEvent *event) { m_controller.MouseMove(event); }

void CSendEdit::mouseReleaseEvent(QMouseEvent *event) { m_controller.MouseRelease(event); }

// Qt sends this event in place of the second press, so without forwarding it the controller would
// miss every other click of a fast series.
void CSendEdit::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

void CSendEdit::wheelEvent(QWheelEvent *event) { m_controller.Wheel(event); }

void CSendEdit::timerEvent(QTimerEvent *event)
{
    // The blink timer is handled here, the controller is offered the others, and what neither
    // knows goes to the base class.
    if (event->timerId() == m_blink.timerId()) {
        m_bCaretShown = !m_bCaretShown;
        viewport()->update();
    } else if (!m_controller.Timer(event)) {
        QAbstractScrollArea::timerEvent(event);
    }
}

void CSendEdit::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

void CSendEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Without focus paintEvent draws no caret, so the timer would only cause needless repaints.
    m_blink.stop();
    viewport()->update();
}
