/*
 * Turns the bytes of a CSendText into wrapped rows for a given width, and maps between byte
 * offsets, characters and rows. A line is cut into pieces of about kPiece bytes, and Layout builds
 * and caches a QTextLayout for a piece when somebody asks for it. Until then the piece counts with
 * an estimate of its rows. NoteRows puts the measured count in its place, so row numbers shift as
 * more of the text is looked at. Positions taken from row numbers therefore go through Settle,
 * which lays the piece out and fits the row to it. A text must be set before anything asks for a
 * piece or a row.
 */
#include "views/sendlayout.h"

#include "platform/cp932.h"

#include <QFontMetricsF>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace {

// Tab stops every eight characters of the fixed font, as the receive pane sets them, so a
// tab is never narrower than a character.
constexpr int kTabColumns = 8;

quint64 keyOf(int line, int piece) { return quint64(uint32_t(line)) << 32 | uint32_t(piece); }

// Bytes that may begin a pair: after any other byte a character has ended.
const std::array<bool, 256> &leadBytes()
{
    // Filled on the first call and kept. The inner loop ends at the first trail that makes a pair,
    // as one is enough to call the byte a lead.
    static const std::array<bool, 256> leads = [] {
        std::array<bool, 256> out{};
        const Cp932RoundTrip &t = Cp932RoundTripTables();
        for (int b = 0; b < 256; ++b) {
            for (int c = 0; c < 256 && !out[size_t(b)]; ++c)
                out[size_t(b)] = t.pair[b << 8 | c] != 0;
        }
        return out;
    }();
    return leads;
}

} // namespace

// The width is a function because it is asked again at each Check; a resize needs no call of its
// own here.
CSendLayout::CSendLayout(QPaintDevice *device, std::function<qreal()> width)
    : m_pDevice(device), m_width(std::move(width))
{
}

CSendLayout::~CSendLayout() = default;

// Each character becomes exactly one QChar, so an index in the text is also an index in offsets. A
// one-byte character, a pair and another one-byte character make 4 bytes, 3 QChars and the offsets
// 0, 1, 3, 4. A lead byte at the very end, or before a trail that makes no pair with it, is
// decoded as a single byte.
QString CSendLayout::DecodeLine(const char *data, int size, std::vector<int> *offsets)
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
    // The closing entry gives the index after the last character an offset too, which OffsetOf
    // needs for the end of a piece.
    if (offsets)
        offsets->push_back(size);
    return out;
}

// The text is kept by pointer and read at later calls, so it must live until another is set. Null
// is allowed and leaves no rows. A composition ends here, as its offset belongs to the old text.
void CSendLayout::SetText(const CSendText *text)
{
    m_pText = text;
    m_strPreedit.clear();
    m_nPreeditAt = -1;
    ResetRows();
}

// Measured row counts depend on the font as much as the layouts do, so both start afresh. The
// floor of 1 keeps the estimates growing with the length of a line.
void CSendLayout::SetFont(const QFont &font)
{
    m_font = font;
    m_cellWidth = std::max<qreal>(QFontMetricsF(font, m_pDevice).horizontalAdvance(QLatin1Char('0')), 1);
    ResetRows();
}

// caret is an offset in the whole text, while cursor and the starts in formats count from the
// beginning of the preedit. The layouts must go because the text's revision, by which Layout knows
// a current piece, does not change with a composition.
void CSendLayout::SetPreedit(int caret, const QString &text, int cursor,
                             const QList<QTextLayout::FormatRange> &formats)
{
    m_strPreedit = text;
    m_nPreeditAt = caret;
    m_nPreeditCursor = cursor;
    m_preeditFormats = formats;
    DropLayouts();
}

void CSendLayout::MovePreedit(int caret)
{
    if (Composing() && caret != m_nPreeditAt) {
        m_nPreeditAt = caret;
        DropLayouts();
    }
}

// Row counts stay as they are, so the row numbers hold while the pieces are laid out again.
void CSendLayout::DropLayouts() { m_layouts.clear(); }

// Past either limit the whole cache goes, with no regard to what was used last. References
// returned by Layout end here, so none may be held across the call.
void CSendLayout::Trim()
{
    // The screen needs a few dozen short lines, or a few pieces of a long one.
    constexpr size_t kMaxLayouts = 1024;
    constexpr qsizetype kMaxCharacters = 256 * 1024;
    qsizetype characters = 0;
    for (const auto &[key, l] : m_layouts)
        characters += l.text.size();
    if (m_layouts.size() > kMaxLayouts || characters > kMaxCharacters)
        m_layouts.clear();
}

// The order matters: the estimates divide by m_layoutWidth and are noted in m_rowIndex, so both
// must be set before EstimateLongLines runs.
void CSendLayout::ResetRows()
{
    m_layouts.clear();
    m_long.clear();
    m_slowCuts.clear();
    if (!m_pText)
        return;
    // Check applies the same floor. With another one here the two widths could differ at each
    // Check, and each would reset the rows again.
    m_layoutWidth = std::max<qreal>(m_width(), 1);
    m_rowIndex.Reset(m_pText->LineCount());
    EstimateLongLines(0, m_pText->LineCount());
    if (m_rowsChanged)
        m_rowsChanged();
}

void CSendLayout::Replaced(const CSendText::Change &change)
{
    m_rowIndex.Replace(change.first, change.removed, change.added);
    if (!m_long.empty()) {
        // A second map, because renumbering in place could run into an entry not yet moved.
        std::unordered_map<int, LongRows> kept;
        for (auto &[line, rows] : m_long) {
            if (line < change.first)
                kept.emplace(line, std::move(rows));
            else if (line >= change.first + change.removed)
                kept.emplace(line - change.removed + change.added, std::move(rows));
        }
        m_long.swap(kept);
    }
    // Comes after the renumbering, or LongLineRows would add the corrections of an old line to a
    // new one with the same number.
    EstimateLongLines(change.first, change.added);
}

void CSendLayout::EstimateLongLines(int first, int count)
{
    // Line starts alone tell the lines too short for pieces, however many there are.
    for (const int line : m_pText->LinesLongerThan(kPiece, first, count))
        if (LineLength(line) > kPiece)
            m_rowIndex.Note(line, LongLineRows(line));
}

// A new width voids every layout and count, a new revision none by itself. As Layout begins here,
// a change of width also ends the references it returned earlier.
void CSendLayout::Check()
{
    const qreal width = std::max<qreal>(m_width(), 1);
    if (m_layoutWidth != width) {
        m_layoutWidth = width;
        ResetRows();
    }
    if (m_layoutRevision != m_pText->Revision()) {
        // Pieces of another revision are kept until looked at, when they are checked.
        m_layoutRevision = m_pText->Revision();
    }
}

// Rounds up: kPiece bytes are one piece, one byte more makes two. An empty line still has one
// piece, so there is always something to lay out. The sum is made in 64 bits so that it cannot
// overflow near the largest int.
int CSendLayout::PieceCount(int line) const
{
    const int length = LineLength(line);
    return length <= kPiece ? 1 : int((qint64(length) + kPiece - 1) / kPiece);
}

// The cut depends on the text alone, so a piece ends exactly where the next one starts. piece must
// be below PieceCount, which keeps the nominal start inside the line.
int CSendLayout::PieceStart(int line, int piece) const
{
    if (piece <= 0)
        return 0;
    // After a space near the nominal start, else after a byte that ends a character (not
    // before a sound mark, which goes with its kana), else where the text says.
    const char *bytes = LineData(line);
    const int length = LineLength(line);
    const int start = m_pText->LineStart(line);
    const int nominal = piece * kPiece;
    const auto &leads = leadBytes();
    int fallback = -1;
    // Goes backwards from the nominal start, so the first fallback found is the nearest one. The
    // search still goes on, because a space further back is preferred.
    for (int q = nominal; q > nominal - kCutReach; --q) {
        const uchar before = uchar(bytes[q - 1]);
        // In CP932 a trail byte is 0x40 or higher, so a space byte is a character of its own
        // wherever it stands.
        if (before == ' ')
            return q;
        const uchar at = q < length ? uchar(bytes[q]) : 0;
        if (fallback < 0 && !leads[before] && at != 0xDE && at != 0xDF)
            fallback = q;
    }
    if (fallback >= 0)
        return fallback;
    // Lead bytes all through the reach: only a walk from the line's start tells where the
    // characters begin, so its answer is kept while the text stays as it is.
    if (m_slowCutsRevision != m_pText->Revision()) {
        m_slowCuts.clear();
        m_slowCutsRevision = m_pText->Revision();
    }
    const auto [it, added] = m_slowCuts.emplace(keyOf(line, piece), 0);
    if (added)
        it->second = m_pText->CharStart(start + nominal) - start;
    return it->second;
}

int CSendLayout::PieceEnd(int line, int piece) const
{
    return piece + 1 >= PieceCount(line) ? LineLength(line) : PieceStart(line, piece + 1);
}

// The division is a first guess. If piece 1 was cut 3 bytes before kPiece, offset kPiece - 2
// divides to 0 but belongs to piece 1. An offset right at a cut goes to the later piece, and the
// clamp gives the end of the line to the last one.
int CSendLayout::PieceOf(int line, int offsetInLine) const
{
    const int count = PieceCount(line);
    if (count == 1)
        return 0;
    int piece = std::clamp(offsetInLine / kPiece, 0, count - 1);
    if (offsetInLine < PieceStart(line, piece))
        return piece - 1;
    if (piece + 1 < count && offsetInLine >= PieceStart(line, piece + 1))
        return piece + 1;
    return piece;
}

bool CSendLayout::HoldsPreedit(int line, int piece) const
{
    return Composing() && m_pText->LineOf(m_nPreeditAt) == line
           && PieceOf(line, m_nPreeditAt - m_pText->LineStart(line)) == piece;
}

// A piece that had a preedit or is to get one is always built anew. The others must match in place
// as well as in bytes, so an edit that shifts the text makes the pieces behind it be laid out
// again.
bool CSendLayout::Reusable(const Piece &l, int line, int piece) const
{
    if (l.preedit || HoldsPreedit(line, piece))
        return false;
    const int lineStart = m_pText->LineStart(line);
    const int from = PieceStart(line, piece);
    const int to = PieceEnd(line, piece);
    return l.textStart == lineStart + from && l.Start() == from && l.End() == to
           && std::string_view(l.bytes) == std::string_view(LineData(line) + from, size_t(to - from));
}

// The reference points into the cache and holds until the layouts are dropped, trimmed or reset. A
// piece of the current revision returns at once, one of an older revision after a comparison with
// the text, and anything else is built.
CSendLayout::Piece &CSendLayout::Layout(int line, int piece)
{
    Check();
    const quint64 key = keyOf(line, piece);
    Piece &l = m_layouts[key];
    if (l.layout && l.revision == m_layoutRevision)
        return l;
    if (l.layout && Reusable(l, line, piece)) {
        l.revision = m_layoutRevision;
        // An edit may have put an estimate back for this line, so the measured rows are noted
        // again although nothing was laid out.
        NoteRows(line, piece, l.layout->lineCount());
        return l;
    }
    const int lineStart = m_pText->LineStart(line);
    const int from = PieceStart(line, piece);
    const int to = PieceEnd(line, piece);
    l.revision = m_layoutRevision;
    l.textStart = lineStart + from;
    l.bytes.assign(LineData(line) + from, size_t(to - from));
    l.text = DecodeLine(l.bytes.data(), to - from, &l.offsets);
    // DecodeLine counts from the start of the piece. From here on the offsets count from the start
    // of the line: in a piece starting at 500, 0, 1, 3 become 500, 501, 503.
    for (int &o : l.offsets)
        o += from;
    l.layout = std::make_unique<QTextLayout>(l.text, m_font, m_pDevice);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(TabStopDistance(m_font, m_pDevice));
    l.layout->setTextOption(option);
    l.layout->setCacheEnabled(true);
    l.preedit = HoldsPreedit(line, piece);
    if (l.preedit) {
        const int at = CharIndex(l, m_nPreeditAt - lineStart);
        l.layout->setPreeditArea(at, m_strPreedit);
        // Shifted in a copy, as the member must keep counting from the preedit for the next build.
        // With the preedit at character 10, a format starting at 2 starts at 12.
        QList<QTextLayout::FormatRange> formats = m_preeditFormats;
        for (QTextLayout::FormatRange &f : formats)
            f.start += at;
        l.layout->setFormats(formats);
    }
    l.layout->beginLayout();
    qreal y = 0;
    // Even an empty piece gets one row before createLine runs out, so each piece has a row 0 for
    // the caret.
    while (true) {
        QTextLine row = l.layout->createLine();
        if (!row.isValid())
            break;
        row.setLineWidth(m_layoutWidth);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    l.layout->endLayout();
    l.height = y;
    m_nLaidOut += quint64(l.text.size());
    // Comes last because it may call m_rowsChanged, which then finds the piece complete. That
    // callback must not clear the layouts, since l is returned after it.
    NoteRows(line, piece, l.layout->lineCount());
    return l;
}

qreal CSendLayout::TabStopDistance(const QFont &font, QPaintDevice *device)
{
    return kTabColumns * QFontMetricsF(font, device).horizontalAdvance(QLatin1Char('0'));
}

// Finds the first character starting at or after the offset. With offsets 0, 1, 3, 4, an offset of
// 2, inside the pair, gives index 2. The limit keeps an offset past the end at the end of the
// text.
int CSendLayout::CharIndex(const Piece &l, int offsetInLine) const
{
    const auto it = std::lower_bound(l.offsets.begin(), l.offsets.end(), offsetInLine);
    return int(std::min<qsizetype>(it - l.offsets.begin(), l.text.size()));
}

// At the place of the composition the index also counts the preedit up to its cursor, so it can be
// larger than the length of the piece's own text.
int CSendLayout::CaretIndex(const Piece &l, int line, int offset) const
{
    const int ci = CharIndex(l, offset - m_pText->LineStart(line));
    return Composing() && offset == m_nPreeditAt ? ci + m_nPreeditCursor : ci;
}

int CSendLayout::OffsetOf(int line, const Piece &l, int ci) const
{
    return m_pText->LineStart(line) + l.offsets[size_t(std::clamp(ci, 0, int(l.text.size())))];
}

// The byte before settles most cases without a walk. If it could begin a pair it may just as well
// be a trail, and then the text has to find out.
int CSendLayout::CharStart(int offset) const
{
    // A character ends at every byte that cannot begin a pair (a CR before its LF aside).
    offset = std::clamp(offset, 0, m_pText->Size());
    if (offset == 0 || offset == m_pText->Size())
        return offset;
    const uchar before = uchar(m_pText->At(offset - 1));
    if (!leadBytes()[before] && !(before == '\r' && m_pText->At(offset) == '\n'))
        return offset;
    return m_pText->CharStart(offset);
}

// An offset at a cut belongs to the later piece, so running out of characters here means the end
// of the line. The text then steps over the line break.
int CSendLayout::NextChar(int offset)
{
    offset = CharStart(offset);
    const int line = m_pText->LineOf(offset);
    const int inLine = offset - m_pText->LineStart(line);
    Piece &l = Layout(line, PieceOf(line, inLine));
    const int ci = CharIndex(l, inLine);
    return ci < l.text.size() ? OffsetOf(line, l, ci + 1) : m_pText->NextChar(offset);
}

int CSendLayout::PrevChar(int offset)
{
    offset = CharStart(offset);
    const int line = m_pText->LineOf(offset);
    const int inLine = offset - m_pText->LineStart(line);
    const int piece = PieceOf(line, inLine);
    Piece &l = Layout(line, piece);
    const int ci = CharIndex(l, inLine);
    if (ci > 0)
        return OffsetOf(line, l, ci - 1);
    // At the start of a later piece the character before is the last one of the previous piece; at
    // the start of a line the text crosses the break.
    if (piece > 0) {
        Piece &before = Layout(line, piece - 1);
        return OffsetOf(line, before, int(before.text.size()) - 1);
    }
    return m_pText->PrevChar(offset);
}

// With cells 8 wide and a width of 600, 1000 bytes give 8000 / 600, rounded up to 14 rows. An
// empty line counts as one.
int CSendLayout::EstimatedRows(int bytes) const
{
    // About a cell a byte: a double-byte character stands two cells wide.
    return std::max(1, int(std::ceil(bytes * m_cellWidth / std::max<qreal>(m_layoutWidth, 1))));
}

// Uses the nominal sizes, not the real cuts, so no text is read and all pieces but the last have
// the same estimate. LongLineRows and RowsBeforePiece multiply on the strength of that.
int CSendLayout::PieceEstimate(int line, int piece) const
{
    const int count = PieceCount(line);
    return EstimatedRows(piece + 1 < count ? kPiece : LineLength(line) - (count - 1) * kPiece);
}

// delta is the sum of measured minus estimated rows. Estimates of 10, 10 and 4 make 24; once the
// middle piece is measured at 12, delta is 2 and the line has 26.
int CSendLayout::LongLineRows(int line) const
{
    const int count = PieceCount(line);
    int rows = (count - 1) * PieceEstimate(line, 0) + PieceEstimate(line, count - 1);
    if (const auto it = m_long.find(line); it != m_long.end())
        rows += it->second.delta;
    return rows;
}

// Stops at the first measured piece not before the given one, so exact must stay ordered by piece.
// With estimates of 10 and piece 1 measured at 12, piece 2 begins at row 22.
int CSendLayout::RowsBeforePiece(int line, int piece) const
{
    if (piece == 0)
        return 0;
    int rows = piece * PieceEstimate(line, 0);
    if (const auto it = m_long.find(line); it != m_long.end()) {
        for (auto e = it->second.exact.begin(); e != it->second.exact.end() && e->first < piece; ++e)
            rows += e->second - PieceEstimate(line, e->first);
    }
    return rows;
}

void CSendLayout::NoteRows(int line, int piece, int rows)
{
    bool changed = false;
    if (PieceCount(line) == 1) {
        changed = m_rowIndex.Note(line, rows);
    } else {
        LongRows &l = m_long[line];
        const auto [it, added] = l.exact.emplace(piece, rows);
        // A piece measured before takes its old correction out first. With an estimate of 10,
        // going from 12 rows to 9 brings delta from 2 to 0 and then to -1.
        if (!added)
            l.delta -= it->second - PieceEstimate(line, piece);
        it->second = rows;
        l.delta += rows - PieceEstimate(line, piece);
        changed = m_rowIndex.Note(line, LongLineRows(line));
    }
    if (changed && m_rowsChanged)
        m_rowsChanged();
}

int CSendLayout::RowInLine(RowPos p) const { return RowsBeforePiece(p.line, p.piece) + p.row; }

// The limit keeps a row beyond the line's counted rows from getting a number of the next line.
int CSendLayout::RowNumber(RowPos p) const
{
    return m_rowIndex.RowsBefore(p.line) + std::min(RowInLine(p), m_rowIndex.RowsOf(p.line) - 1);
}

// Goes by the counts and lays nothing out, so in a piece not yet measured the row may not exist.
CSendLayout::RowPos CSendLayout::RowAt(int row) const
{
    RowPos p;
    int rowInLine = 0;
    m_rowIndex.Find(row, p.line, rowInLine);
    p.row = rowInLine;
    const int count = PieceCount(p.line);
    if (count == 1)
        return p;
    // The piece whose rows, as counted, hold the row.
    int lo = 0;
    int hi = count - 1;
    while (lo < hi) {
        // Rounded up, since lo moves to mid: with lo 0 and hi 1, rounding down would give 0 again
        // and never end. For pieces beginning at rows 0, 10 and 22, row 15 ends as piece 1, row 5.
        const int mid = (lo + hi + 1) / 2;
        if (RowsBeforePiece(p.line, mid) <= rowInLine)
            lo = mid;
        else
            hi = mid - 1;
    }
    p.piece = lo;
    p.row = rowInLine - RowsBeforePiece(p.line, lo);
    return p;
}

CSendLayout::RowPos CSendLayout::PosInLine(int line, int row)
{
    RowPos p = RowAt(m_rowIndex.RowsBefore(line) + std::clamp(row, 0, m_rowIndex.RowsOf(line) - 1));
    return Settle(p);
}

// Each limit depends on the value fixed before it, so the order must be line, piece, row.
CSendLayout::RowPos CSendLayout::Settle(RowPos p)
{
    p.line = std::clamp(p.line, 0, m_pText->LineCount() - 1);
    p.piece = std::clamp(p.piece, 0, PieceCount(p.line) - 1);
    p.row = std::clamp(p.row, 0, Layout(p.line, p.piece).layout->lineCount() - 1);
    return p;
}

// At the last row of the text p comes back unchanged, which is how a caller can tell the end.
CSendLayout::RowPos CSendLayout::NextRow(RowPos p)
{
    if (p.row + 1 < Layout(p.line, p.piece).layout->lineCount())
        return RowPos{p.line, p.piece, p.row + 1};
    if (p.piece + 1 < PieceCount(p.line))
        return RowPos{p.line, p.piece + 1, 0};
    if (p.line + 1 < m_pText->LineCount())
        return RowPos{p.line + 1, 0, 0};
    return p;
}

// Lays nothing out, unlike NextRow, and leaves p alone when it returns false.
bool CSendLayout::NextPiece(RowPos &p) const
{
    if (p.piece + 1 < PieceCount(p.line))
        p = RowPos{p.line, p.piece + 1, 0};
    else if (p.line + 1 < m_pText->LineCount())
        p = RowPos{p.line + 1, 0, 0};
    else
        return false;
    return true;
}

// The piece before has to be laid out to know its last row. At the first row of the text p comes
// back unchanged.
CSendLayout::RowPos CSendLayout::PrevRow(RowPos p)
{
    if (p.row > 0)
        return RowPos{p.line, p.piece, p.row - 1};
    if (p.piece > 0)
        return RowPos{p.line, p.piece - 1, Layout(p.line, p.piece - 1).layout->lineCount() - 1};
    if (p.line > 0) {
        const int piece = PieceCount(p.line - 1) - 1;
        return RowPos{p.line - 1, piece, Layout(p.line - 1, piece).layout->lineCount() - 1};
    }
    return p;
}

// The row must exist in the laid-out piece, as it does after Settle.
qreal CSendLayout::RowHeight(RowPos p) { return Layout(p.line, p.piece).layout->lineAt(p.row).height(); }

// An offset where a row wraps belongs to the later row. During a composition the row is that of
// the cursor in the preedit.
CSendLayout::RowPos CSendLayout::CaretRow(int offset)
{
    const int line = m_pText->LineOf(offset);
    const int piece = PieceOf(line, offset - m_pText->LineStart(line));
    Piece &l = Layout(line, piece);
    return RowPos{line, piece, l.layout->lineForTextPosition(CaretIndex(l, line, offset)).lineNumber()};
}
