#include "views/byteedit.h"

#include "platform/cp932.h"
#include "views/dialogunits.h"
#include "views/framelink.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QProgressDialog>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <future>

namespace {

// Kind of the line break before a block: the block format property holds it.
enum BreakKind : int { BreakCrLf = 0, BreakLf = 1, BreakCr = 2 };
constexpr int kBreakProperty = QTextFormat::UserProperty + 0x4c42;
const QString kMimeBytes = QStringLiteral("application/x-lumox-cp932");

int charWidth(const Cp932RoundTrip &t, char16_t c)
{
    if (c < 0x80)
        return 1;
    const uint16_t e = t.code[c];
    if (e)
        return e < 0x100 ? 1 : 2;
    return 1; // raw byte, or a character that never came in through this layer ('?')
}

void appendEncoded(std::string &out, const QString &text)
{
    const Cp932RoundTrip &t = Cp932RoundTripTables();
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
}

int widthOf(const QString &text, qsizetype count)
{
    const Cp932RoundTrip &t = Cp932RoundTripTables();
    int n = 0;
    for (qsizetype i = 0; i < count; ++i)
        n += charWidth(t, text.at(i).unicode());
    return n;
}

// Bytes as lines of text and the kind of the break before each line after the first.
struct DecodedLines {
    QStringList lines;
    std::vector<int> kinds;
};

DecodedLines decodeBytes(const char *data, size_t size)
{
    const Cp932RoundTrip &t = Cp932RoundTripTables();
    DecodedLines d;
    QString cur;
    auto endLine = [&](int kind) {
        d.lines << cur;
        d.kinds.push_back(kind);
        cur.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = uchar(data[i]);
        if (b == '\r') {
            if (i + 1 < size && data[i + 1] == '\n') {
                ++i;
                endLine(BreakCrLf);
            } else {
                endLine(BreakCr);
            }
        } else if (b == '\n') {
            endLine(BreakLf);
        } else if (const char16_t c = i + 1 < size ? t.pair[b << 8 | uchar(data[i + 1])] : 0) {
            // Nonzero only for a lead byte with a trail whose character round-trips.
            cur += QChar(c);
            ++i;
        } else {
            cur += QChar(t.single[b]);
        }
    }
    d.lines << cur;
    return d;
}

const char *const kDefaultKindProperty = "lumoxDefaultBreak";
// The width the document's layout was last made for.
const char *const kLayoutWidthProperty = "lumoxLayoutWidth";

// A block without the property has the document's default kind.
int breakKindOf(const QTextBlock &block, int def)
{
    const QTextBlockFormat f = block.blockFormat();
    return f.hasProperty(kBreakProperty) ? f.intProperty(kBreakProperty) : def;
}
const char *breakBytes(int kind) { return kind == BreakLf ? "\n" : kind == BreakCr ? "\r" : "\r\n"; }
int breakLength(int kind) { return kind == BreakLf || kind == BreakCr ? 1 : 2; }

void setBreakKind(const QTextBlock &block, int kind, int def)
{
    if (breakKindOf(block, def) == kind)
        return;
    QTextCursor c(block);
    QTextBlockFormat f = block.blockFormat();
    if (kind == def)
        f.clearProperty(kBreakProperty);
    else
        f.setProperty(kBreakProperty, kind);
    c.setBlockFormat(f);
}

// Appends bytes [from, to) as text, a '\n' for each break, and the kind of each break.
void decodeInto(const char *data, size_t from, size_t to, QString &out, std::vector<int> &kinds)
{
    const Cp932RoundTrip &t = Cp932RoundTripTables();
    for (size_t i = from; i < to; ++i) {
        const unsigned char b = uchar(data[i]);
        if (b == '\r') {
            out += QLatin1Char('\n');
            if (i + 1 < to && data[i + 1] == '\n') {
                ++i;
                kinds.push_back(BreakCrLf);
            } else {
                kinds.push_back(BreakCr);
            }
        } else if (b == '\n') {
            out += QLatin1Char('\n');
            kinds.push_back(BreakLf);
        } else if (const char16_t c = i + 1 < to ? t.pair[b << 8 | uchar(data[i + 1])] : 0) {
            out += QChar(c);
            ++i;
        } else {
            out += QChar(t.single[b]);
        }
    }
}

} // namespace


CByteEdit::CByteEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(FixedPaneFont());
    setViewportMargins(10, 0, 10, 0);
    // The margins belong to this widget, not the viewport: paint them as the text's ground.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    m_pLayoutKeeper = new QPlainTextEdit(this);
    m_pLayoutKeeper->setObjectName(QStringLiteral("layoutKeeper"));
    m_pLayoutKeeper->setFont(font());
    m_pLayoutKeeper->setLineWrapMode(lineWrapMode());
    m_pLayoutKeeper->setWordWrapMode(wordWrapMode());
    m_pLayoutKeeper->hide();
    m_pKeeperDocument = new QTextDocument(m_pLayoutKeeper);
    m_pKeeperDocument->setDocumentLayout(new QPlainTextDocumentLayout(m_pKeeperDocument));
    m_pLayoutKeeper->setDocument(m_pKeeperDocument);
    Install(NewDocument());
    m_kinds.assign(1, BreakCrLf);
}

std::unique_ptr<QTextDocument> CByteEdit::NewDocument() const
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
    doc->setDefaultFont(font());
    doc->setDocumentMargin(0);
    // Changing the margin counts as a change of the document; nothing has been typed yet.
    doc->setModified(false);
    // The editor a layout first meets lays it out whenever it takes the document again;
    // the keeper meets it first, while it is still empty.
    m_pLayoutKeeper->setDocument(doc.get());
    m_pLayoutKeeper->setDocument(m_pKeeperDocument);
    return doc;
}

void CByteEdit::Install(std::unique_ptr<QTextDocument> doc)
{
    disconnect(m_contents);
    QTextDocument *d = doc.get();
    if (d->defaultFont() != font())
        d->setDefaultFont(font());
    FitScrollBar(d->blockCount());
    FitLayoutWidth(d);
    setDocument(d);
    m_contents = connect(d, &QTextDocument::contentsChange, this, &CByteEdit::OnContentsChange);
    // The document this one replaces is gone unless the caller took it first.
    m_pDocument = std::move(doc);
    m_nDefaultKind = d->property(kDefaultKindProperty).isValid() ? d->property(kDefaultKindProperty).toInt()
                                                                 : int(BreakCrLf);
    m_mapValid = false;
}

void CByteEdit::FitScrollBar(int lines)
{
    // A long text always needs the scroll bar: showing it before the text comes in keeps the
    // width its layout was made for, rather than laying all of it out again when it appears.
    setVerticalScrollBarPolicy(lines >= kLongTextLines ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void CByteEdit::FitLayoutWidth(QTextDocument *doc)
{
    // A text laid out for this width already (it was here before) is not laid out again.
    // Only the editor a layout belongs to may change its width, so the keeper does it,
    // through a viewport given this one's width; the pane then finds nothing to redo.
    const int width = viewport()->width();
    if (doc->property(kLayoutWidthProperty).toInt() == width && doc->property(kLayoutWidthProperty).isValid())
        return;
    m_pLayoutKeeper->viewport()->resize(width, m_pLayoutKeeper->viewport()->height());
    m_pLayoutKeeper->setDocument(doc);
    m_pLayoutKeeper->setDocument(m_pKeeperDocument);
    doc->setProperty(kLayoutWidthProperty, width);
}

void CByteEdit::resizeEvent(QResizeEvent *event)
{
    FitLayoutWidth(document());
    QPlainTextEdit::resizeEvent(event);
}

std::unique_ptr<CParkedText> CByteEdit::SwapText(std::unique_ptr<CParkedText> text)
{
    ++m_nEpoch;
    auto out = std::make_unique<CParkedText>();
    out->cursor = textCursor();
    out->scroll = verticalScrollBar()->value();
    out->kinds = std::move(m_kinds);
    out->formatsStale = m_bFormatsStale;
    out->defaultKind = m_nDefaultKind;
    out->cacheValid = m_nCacheChanges == m_nChanges;
    out->cache = std::move(m_cache);
    out->doc = std::move(m_pDocument);
    if (!text) {
        text = std::make_unique<CParkedText>();
        text->doc = NewDocument();
        text->kinds.assign(1, BreakCrLf);
        text->cacheValid = true;
    }
    Install(std::move(text->doc));
    m_kinds = std::move(text->kinds);
    m_bFormatsStale = text->formatsStale;
    m_nDefaultKind = text->defaultKind;
    m_cache = std::move(text->cache);
    m_nChanges = 0;
    m_nCacheChanges = text->cacheValid ? 0 : -1;
    if (!text->cursor.isNull())
        setTextCursor(text->cursor);
    verticalScrollBar()->setValue(text->scroll);
    emit textSwapped();
    return out;
}

QString CByteEdit::FileName() const { return document()->metaInformation(QTextDocument::DocumentUrl); }

void CByteEdit::SetFileName(const QString &path) { document()->setMetaInformation(QTextDocument::DocumentUrl, path); }

CByteEdit::~CByteEdit() = default;

QString CByteEdit::DecodeText(const std::string &bytes)
{
    return decodeBytes(bytes.data(), bytes.size()).lines.join(QLatin1Char('\n'));
}

std::string CByteEdit::EncodeText(const QString &text)
{
    std::string out;
    appendEncoded(out, text);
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

void CByteEdit::OnContentsChange(int position, int, int added)
{
    m_mapValid = false;
    ++m_nChanges;
    // Lines up to the one holding the change's start, and those after its end, keep their
    // kinds; the lines between are new and take the kinds their blocks were given.
    QTextDocument *doc = document();
    const int count = doc->blockCount();
    const int old = int(m_kinds.size());
    const int head = doc->findBlock(position).blockNumber();
    const QTextBlock last = doc->findBlock(position + added);
    const int tail = last.isValid() ? count - 1 - last.blockNumber() : 0;
    if (head < 0 || head >= old || tail > old - head - 1) {
        RebuildKinds();
        return;
    }
    std::vector<int> middle;
    for (QTextBlock b = doc->findBlockByNumber(head + 1); b.isValid() && b.blockNumber() < count - tail;
         b = b.next())
        middle.push_back(breakKindOf(b, m_nDefaultKind));
    m_kinds.erase(m_kinds.begin() + head + 1, m_kinds.end() - tail);
    m_kinds.insert(m_kinds.begin() + head + 1, middle.begin(), middle.end());
    if (breakKindOf(doc->findBlockByNumber(head), m_nDefaultKind) != m_kinds[size_t(head)])
        m_bFormatsStale = true;
}

void CByteEdit::RebuildKinds()
{
    m_kinds.clear();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        m_kinds.push_back(breakKindOf(b, m_nDefaultKind));
    m_bFormatsStale = false;
    m_mapValid = false;
}

void CByteEdit::SyncBreakFormats()
{
    // The block formats are what a split line copies and what undo restores: bring them
    // back to the kinds, as part of the edit that changed them.
    if (!m_bFormatsStale)
        return;
    m_bFormatsStale = false;
    std::vector<QTextBlock> stale;
    size_t i = 0;
    for (QTextBlock b = document()->begin(); b.isValid() && i < m_kinds.size(); b = b.next(), ++i) {
        if (breakKindOf(b, m_nDefaultKind) != m_kinds[i])
            stale.push_back(b);
    }
    if (stale.empty())
        return;
    QTextCursor c(document());
    c.joinPreviousEditBlock();
    for (const QTextBlock &b : stale)
        setBreakKind(b, m_kinds[size_t(b.blockNumber())], m_nDefaultKind);
    c.endEditBlock();
}

void CByteEdit::RunGrouped(bool grouped, const std::function<void()> &edit)
{
    // A removal that may cross a break runs in one undo step with the mending of the
    // formats after it; other edits keep the widget's own grouping (a typed word is one).
    SyncBreakFormats();
    if (!grouped) {
        edit();
        SyncBreakFormats();
        return;
    }
    QTextCursor group(document());
    group.beginEditBlock();
    edit();
    group.endEditBlock();
    SyncBreakFormats();
}

const CByteEdit::LineMap &CByteEdit::Map() const
{
    if (m_mapValid)
        return m_map;
    QTextDocument *doc = document();
    m_map.start.clear();
    m_map.breakLen.clear();
    m_map.start.reserve(size_t(doc->blockCount()));
    m_map.breakLen.reserve(size_t(doc->blockCount()));
    int offset = 0;
    size_t i = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++i) {
        m_map.start.push_back(offset);
        const QString text = b.text();
        offset += widthOf(text, text.size());
        const QTextBlock next = b.next();
        const int bl = next.isValid() ? breakLength(m_kinds[i + 1]) : 0;
        m_map.breakLen.push_back(uchar(bl));
        offset += bl;
    }
    m_map.length = offset;
    m_mapValid = true;
    return m_map;
}

std::string CByteEdit::GetText() const { return TextBytes(); }

const std::string &CByteEdit::TextBytes() const
{
    if (m_nCacheChanges == m_nChanges)
        return m_cache;
    std::string out;
    out.reserve(m_cache.size());
    const QTextBlock first = document()->begin();
    size_t i = 0;
    for (QTextBlock b = first; b.isValid(); b = b.next(), ++i) {
        if (b != first)
            out += breakBytes(m_kinds[i]);
        appendEncoded(out, b.text());
    }
    m_cache = std::move(out);
    m_nCacheChanges = m_nChanges;
    return m_cache;
}

bool CByteEdit::SetText(const std::string &bytes)
{
    const int epoch = ++m_nEpoch;
    // A big text is built while events are handled (its progress dialog), when the string
    // passed in may change, and read by a helper thread: build from a copy of it, which then
    // becomes the cache.
    std::string own;
    if (bytes.size() > kBigText)
        own = bytes;
    const bool owned = !own.empty();
    std::unique_ptr<QTextDocument> doc = Build(owned ? own : bytes, epoch);
    if (!doc || epoch != m_nEpoch)
        return false;
    doc->setModified(document()->isModified());
    doc->setMetaInformation(QTextDocument::DocumentUrl, FileName());
    Install(std::move(doc));
    RebuildKinds();
    if (owned)
        m_cache = std::move(own);
    else
        m_cache = bytes;
    m_nChanges = 0;
    m_nCacheChanges = 0;
    emit textSwapped();
    return true;
}

std::unique_ptr<QTextDocument> CByteEdit::Build(const std::string &bytes, int epoch)
{
    // Built aside and put in whole: nothing is laid out, and no line's kind is moved, until
    // the text is complete. A file of one break kind carries no block formats at all.
    size_t counts[3] = {};
    const char *data = bytes.data();
    const size_t size = bytes.size();
    int firstKind = -1;
    for (size_t i = 0; i < size; ++i) {
        const int kind = data[i] == '\n' ? BreakLf
                         : data[i] == '\r' ? (i + 1 < size && data[i + 1] == '\n' ? (++i, BreakCrLf) : BreakCr)
                                           : -1;
        if (kind < 0)
            continue;
        ++counts[kind];
        if (firstKind < 0)
            firstKind = kind;
    }
    const int def = int(std::max_element(counts, counts + 3) - counts);

    auto doc = NewDocument();
    FitScrollBar(int(std::min<size_t>(counts[0] + counts[1] + counts[2] + 1, size_t(INT_MAX))));
    // Given the pane's width while empty, the layout has nothing to redo when the text is in.
    // Laying out the empty first line makes it the widest for now, so the real first line,
    // laid out when the caret is shown, is wider still rather than a widest line shrinking,
    // which would have the layout measure every line of the text.
    FitLayoutWidth(doc.get());
    doc->documentLayout()->blockBoundingRect(doc->firstBlock());
    doc->setUndoRedoEnabled(false);
    doc->setProperty(kDefaultKindProperty, def);
    std::unique_ptr<QProgressDialog> progress;
    if (size > kBigText) {
        progress = std::make_unique<QProgressDialog>(tr("送信ﾃｷｽﾄを読み込んでいます..."), tr("ｷｬﾝｾﾙ"), 0, 1000, window());
        progress->setObjectName(QStringLiteral("textLoadProgress"));
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setValue(0);
    }
    std::vector<int> kinds;
    QTextCursor c(doc.get());
    // One edit for the whole text: the layout hears of it once, at the end, instead of
    // placing the cursor (and measuring lines) after every step.
    c.beginEditBlock();
    constexpr size_t kStep = 2u << 20;
    // A step ends after a line feed: no CR LF and no double-byte pair is cut in two.
    std::vector<size_t> ends;
    for (size_t pos = 0; pos < size;) {
        size_t end = std::min(size, pos + kStep);
        if (end < size) {
            const void *lf = std::memchr(data + end, '\n', size - end);
            end = lf ? size_t(static_cast<const char *>(lf) - data) + 1 : size;
        }
        ends.push_back(end);
        pos = end;
    }
    // The next step is decoded on a helper thread while this one goes into the document.
    struct Step {
        QString text;
        std::vector<int> kinds;
    };
    auto decodeStep = [data, &ends](size_t i) {
        const size_t from = i == 0 ? 0 : ends[i - 1];
        Step step;
        step.text.reserve(qsizetype(ends[i] - from));
        decodeInto(data, from, ends[i], step.text, step.kinds);
        return step;
    };
    std::future<Step> next;
    if (!ends.empty())
        next = std::async(std::launch::async, decodeStep, size_t(0));
    for (size_t i = 0; i < ends.size(); ++i) {
        Step step = next.get();
        if (i + 1 < ends.size())
            next = std::async(std::launch::async, decodeStep, i + 1);
        c.insertText(step.text);
        kinds.insert(kinds.end(), step.kinds.begin(), step.kinds.end());
        if (progress) {
            progress->setValue(int(double(ends[i]) / double(size) * 1000));
            if (progress->wasCanceled() || epoch != m_nEpoch) {
                if (epoch == m_nEpoch)
                    FitScrollBar(document()->blockCount());
                return nullptr;
            }
        }
    }
    // The first line's kind is what a break typed in it gets: the kind of the first break.
    size_t i = 0;
    const int first = firstKind < 0 ? int(BreakCrLf) : firstKind;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++i) {
        const int kind = i == 0 ? first : kinds[i - 1];
        if (kind != def)
            setBreakKind(b, kind, def);
    }
    c.endEditBlock();
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
    return doc;
}

int CByteEdit::GetTextLength() const { return Map().length; }

int CByteEdit::ToByteOffset(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid() || position < 0)
        return position < 0 ? 0 : Map().length;
    const QString text = block.text();
    const qsizetype within = std::min<qsizetype>(position - block.position(), text.size());
    return Map().start[size_t(block.blockNumber())] + widthOf(text, within);
}

int CByteEdit::ToPosition(int offset) const
{
    const LineMap &m = Map();
    if (offset < 0)
        return 0;
    if (offset >= m.length)
        return document()->characterCount() - 1;
    const auto it = std::upper_bound(m.start.begin(), m.start.end(), offset);
    const int line = int(it - m.start.begin()) - 1;
    const QTextBlock block = document()->findBlockByNumber(line);
    const QString text = block.text();
    const Cp932RoundTrip &t = Cp932RoundTripTables();
    int rest = offset - m.start[size_t(line)];
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const int w = charWidth(t, text.at(i).unicode());
        if (w > rest)
            break;
        rest -= w;
    }
    return block.position() + int(i);
}

void CByteEdit::GetSel(int &start, int &end) const
{
    const QTextCursor c = textCursor();
    start = ToByteOffset(c.selectionStart());
    end = ToByteOffset(c.selectionEnd());
}

void CByteEdit::SetSel(int start, int end)
{
    const int length = GetTextLength();
    auto clamp = [length](int v) { return v < 0 || v > length ? length : v; };
    QTextCursor c = textCursor();
    c.setPosition(ToPosition(clamp(start)));
    c.setPosition(ToPosition(clamp(end)), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

int CByteEdit::LineFromChar(int offset) const
{
    if (offset == -1)
        return document()->findBlock(textCursor().selectionStart()).blockNumber();
    const LineMap &m = Map();
    const auto it = std::upper_bound(m.start.begin(), m.start.end(), std::max(offset, 0));
    return int(it - m.start.begin()) - 1;
}

int CByteEdit::LineIndex(int line) const
{
    if (line == -1)
        line = LineFromChar(-1);
    const LineMap &m = Map();
    if (line < 0 || size_t(line) >= m.start.size())
        return -1;
    return m.start[size_t(line)];
}

int CByteEdit::LineLength(int line) const
{
    const LineMap &m = Map();
    if (line < 0 || size_t(line) >= m.start.size())
        return 0;
    const size_t i = size_t(line);
    const int end = i + 1 < m.start.size() ? m.start[i + 1] - m.breakLen[i] : m.length;
    return end - m.start[i];
}

std::string CByteEdit::GetLine(int line) const
{
    std::string out;
    const QTextBlock block = document()->findBlockByNumber(line);
    if (block.isValid())
        appendEncoded(out, block.text());
    return out;
}

int CByteEdit::GetLineCount() const { return document()->blockCount(); }

void CByteEdit::ScrollCaret() { ensureCursorVisible(); }

void CByteEdit::ReplaceSel(const std::string &bytes) { InsertBytes(bytes); }

void CByteEdit::InsertBytes(const std::string &bytes)
{
    const DecodedLines d = decodeBytes(bytes.data(), bytes.size());
    QTextCursor c = textCursor();
    c.beginEditBlock();
    c.insertText(d.lines.front());
    for (qsizetype i = 1; i < d.lines.size(); ++i) {
        c.insertBlock();
        setBreakKind(c.block(), d.kinds[size_t(i - 1)], m_nDefaultKind);
        c.insertText(d.lines.at(i));
    }
    c.endEditBlock();
    SyncBreakFormats();
    m_mapValid = false;
    setTextCursor(c);
    ensureCursorVisible();
}

std::string CByteEdit::BytesOfRange(int from, int to) const
{
    const int a = ToByteOffset(from);
    const int b = ToByteOffset(to);
    return GetText().substr(size_t(a), size_t(b - a));
}

bool CByteEdit::Accepts(const QString &text)
{
    for (const QChar ch : text) {
        if (ch == u'\r' || ch == u'\n' || IsCp932Char(ch))
            continue;
        if (CFrameLink *frame = CFrameLink::Instance())
            frame->SetStatusMessage(RefusedInputText());
        return false;
    }
    return true;
}

void CByteEdit::keyPressEvent(QKeyEvent *event)
{
    // Before it, an edit made through a slot (cut) may have left a format to mend.
    const QTextCursor c = textCursor();
    const bool backspace = event->key() == Qt::Key_Backspace && c.atBlockStart();
    const bool del = event->key() == Qt::Key_Delete && c.atBlockEnd();
    RunGrouped(c.hasSelection() || backspace || del, [&] { KeyPress(event); });
}

void CByteEdit::KeyPress(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+Enter would insert a line separator, which is no CP932 character: break
        // the line as a plain Enter does.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QString typed;
    for (const QChar ch : event->text()) {
        if (ch.unicode() >= 0x20 && ch.unicode() != 0x7F)
            typed += ch;
    }
    if (!typed.isEmpty() && !Accepts(typed)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CByteEdit::inputMethodEvent(QInputMethodEvent *event)
{
    RunGrouped(textCursor().hasSelection(), [&] { InputMethod(event); });
}

void CByteEdit::InputMethod(QInputMethodEvent *event)
{
    if (event->commitString().isEmpty() || Accepts(event->commitString())) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent kept(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&kept);
    event->accept();
}

bool CByteEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasFormat(kMimeBytes) || QPlainTextEdit::canInsertFromMimeData(source);
}

void CByteEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly())
        return;
    RunGrouped(textCursor().hasSelection(), [&] { InsertMime(source); });
}

void CByteEdit::InsertMime(const QMimeData *source)
{
    if (source->hasFormat(kMimeBytes)) {
        const QByteArray bytes = source->data(kMimeBytes);
        InsertBytes(std::string(bytes.constData(), size_t(bytes.size())));
        return;
    }
    if (!source->hasText())
        return;
    QString text = source->text();
    if (!Accepts(text))
        return;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    insertPlainText(text);
    ensureCursorVisible();
}

QMimeData *CByteEdit::createMimeDataFromSelection() const
{
    // A plain QMimeData: the editor's own lazy one lists only its rich-text formats.
    auto *data = new QMimeData;
    const QTextCursor c = textCursor();
    QString text = c.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    data->setText(text);
    const std::string bytes = BytesOfRange(c.selectionStart(), c.selectionEnd());
    data->setData(kMimeBytes, QByteArray(bytes.data(), qsizetype(bytes.size())));
    return data;
}
