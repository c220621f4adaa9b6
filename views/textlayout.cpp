/*
 * Breaks a text into screen lines of a fixed number of cells without laying out the whole of it.
 * The text is cut into blocks, each beginning at a sync point found from nearby bytes alone, so
 * the line holding an offset is found by laying out only its block. LayoutLine makes one line and
 * BlockLines caches the line starts of a few blocks; moving, scrolling and drawing build on these.
 * Offsets are bytes from the text's start. Sync has to run after the source changes, so that
 * layouts of replaced text are dropped. Const methods fill shared caches, so threads must not call
 * them at the same time.
 */
#include "views/textlayout.h"

#include "platform/cp932.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kCachedBlocks = 6;

// A UTF-8 byte that is not the continuation of a character begins one.
bool StartsUtf8Char(unsigned char b) { return (b & 0xC0) != 0x80; }

} // namespace

CTextLayout::CTextLayout() = default;

// Null selects the empty source, so m_src can be used unchecked elsewhere. The size and epoch are
// noted here so that the next Sync does not take the new source for a change. The source is not
// copied and must outlive its use here.
void CTextLayout::SetSource(const CTextSource *source)
{
    m_src = source ? source : &m_empty;
    m_knownSize = Size();
    m_knownEpoch = m_src->Epoch();
    Reset();
}

void CTextLayout::SetColumns(int columns)
{
    columns = std::max(1, columns);
    if (columns == m_cols)
        return;
    // Sync points and windows do not depend on the width, so they stay; only line starts and the
    // cached top are lost.
    m_cols = columns;
    m_maxTopSize = -1;
    std::erase_if(m_blocks, [columns](const Block &b) { return b.cols != columns; });
}

void CTextLayout::SetEncoding(TextEncoding encoding)
{
    if (encoding == m_encoding)
        return;
    m_encoding = encoding;
    Reset();
}

void CTextLayout::Reset()
{
    ++m_generation;
    m_blocks.clear();
    m_syncPoints.clear();
    m_maxTopSize = -1;
    // m_src is not null once a source is set, so a window with a null source matches no request
    // and is read anew.
    for (Window &w : m_windows) {
        w.src = nullptr;
        w.bytes.clear();
    }
    m_lastWindow = nullptr;
}

bool CTextLayout::Sync()
{
    const qint64 size = Size();
    const uint64_t epoch = m_src->Epoch();
    if (size == m_knownSize && epoch == m_knownEpoch)
        return false;
    // Growth alone keeps the caches, since the bytes before the old end are as they were;
    // BlockLines then extends the last block. A smaller size or a new epoch means old bytes may
    // have changed, and everything goes. The result is true only in that second case.
    const bool shrank = size < m_knownSize || epoch != m_knownEpoch;
    m_knownSize = size;
    m_knownEpoch = epoch;
    if (shrank)
        Reset();
    return shrank;
}

// ---- stretches of the source ----

qint64 CTextLayout::WindowEnd(qint64 p) const
{
    // The window is counted from the start of p's block, not from p, so all offsets of one block
    // share one stretch. A line begun in the block can run on past the block's end as far as the
    // window reaches.
    return std::min(Size(), p / kBlock * kBlock + kWindow);
}

// The text from p up to WindowEnd(p), read from the source once and kept for a while.
// The pointer stays valid until another stretch is read in its place.
const unsigned char *CTextLayout::Bytes(qint64 p) const
{
    const qint64 base = p / kBlock * kBlock;
    const uint64_t epoch = m_src->Epoch();
    Window *w = m_lastWindow;
    // The window used last is tried first, as neighbouring offsets mostly fall in it; then the
    // others; then the least recently used one is taken over. The epoch is part of the match, so
    // bytes of replaced text are not served for the same offset.
    if (!w || w->base != base || w->src != m_src || w->epoch != epoch) {
        w = nullptr;
        for (Window &c : m_windows) {
            if (c.base == base && c.src == m_src && c.epoch == epoch) {
                w = &c;
                break;
            }
        }
        if (!w) {
            w = &*std::min_element(m_windows.begin(), m_windows.end(),
                                   [](const Window &a, const Window &b) { return a.lastUse < b.lastUse; });
            w->base = base;
            w->src = m_src;
            w->epoch = epoch;
            w->bytes.clear();
            // Never reallocated, so that pointers into it survive the tail's growth.
            w->bytes.reserve(size_t(kWindow));
        }
    }
    // A window at the text's tail may have been filled when the text was shorter. Only the missing
    // bytes are appended; those already held are still right while the epoch is the same.
    const qint64 have = base + qint64(w->bytes.size());
    const qint64 want = WindowEnd(p);
    if (have < want)
        m_src->Read(have, want - have, w->bytes);
    w->lastUse = ++m_useClock;
    m_lastWindow = w;
    return reinterpret_cast<const unsigned char *>(w->bytes.data()) + (p - base);
}

// ---- units and lines ----

CTextLayout::Unit CTextLayout::UnitAt(qint64 p, qint64 end) const
{
    // Clipped to what Bytes(p) delivers, so the unit is not read past the window. At the end the
    // result is a break of length 1 that is not in the text, so callers must test the end
    // themselves.
    end = std::min(end, WindowEnd(p));
    if (p >= end)
        return {1, 0, Unit::Break};
    return UnitIn(Bytes(p), p, p, end);
}

// d holds the text from base on, up to end at least.
CTextLayout::Unit CTextLayout::UnitIn(const unsigned char *d, qint64 base, qint64 p, qint64 end) const
{
    if (p >= end)
        return {1, 0, Unit::Break};
    d += p - base;
    const unsigned char b = d[0];
    // CR LF is one unit of two bytes, but only when the LF lies before end; a CR as the last byte
    // counts as a break by itself.
    if (b == '\r')
        return {p + 1 < end && d[1] == '\n' ? 2 : 1, 0, Unit::Break};
    if (b == '\n')
        return {1, 0, Unit::Break};
    if (b == ' ')
        return {1, 1, Unit::Space};
    if (b == '\t')
        return {1, 1, Unit::Tab};
    if (b < 0x20 || b == 0x7F)
        return {1, 1, Unit::Placeholder};
    if (b < 0x80)
        return {1, 1, Unit::Normal};
    // An invalid sequence uses up a single byte, so decoding resumes at the very next one.
    const TextUnit u = TextUnitAt(m_encoding, d, end - p);
    if (!u.valid)
        return {1, 1, Unit::Placeholder};
    if (m_encoding == TextEncoding::Utf8)
        return {u.len, CodePointCells(Utf8CodePoint(d, u.len)), Unit::Normal};
    // In the other encoding the cells equal the bytes: a double-byte character takes two.
    return {u.len, u.len, Unit::Normal};
}

// One screen line from start: spaces may hang past the right edge, so a line breaks
// after its last space where it can and splits a run only when the run alone is wider.
CTextLayout::Line CTextLayout::LayoutLine(qint64 start, qint64 end) const
{
    // With 5 columns, "ab cdef" reaches column 5 after "d"; "e" does not fit, so the line ends
    // after the space and the next starts at 3. "abcdefg" has no space and is split at 5. When the
    // loop runs out without a break, contentEnd and next are both end and hard stays false.
    end = std::min(end, WindowEnd(start));
    const int cols = m_cols;
    Line l{start, end, end, false};
    int col = 0;
    qint64 p = start;
    qint64 lastSpace = -1;
    const unsigned char *const text = start < end ? Bytes(start) : nullptr;
    while (p < end) {
        const unsigned char b = text[p - start];
        if (b > 0x20 && b < 0x7F) { // most bytes of every rendering
            if (col >= cols && col > 0) {
                l.contentEnd = l.next = lastSpace > start ? lastSpace : p;
                return l;
            }
            ++col;
            ++p;
            continue;
        }
        // No width check here: a space past the right edge stays on this line, and the next
        // character that does not fit moves down.
        if (b == ' ') {
            ++col;
            lastSpace = ++p;
            continue;
        }
        const Unit u = UnitIn(text, start, p, end);
        if (u.kind == Unit::Break) {
            l.contentEnd = p;
            l.next = p + u.len;
            l.hard = true;
            return l;
        }
        if (u.kind == Unit::Space) {
            ++col;
            lastSpace = ++p;
            continue;
        }
        const int cells = u.CellsAt(col);
        // The col > 0 test lets a unit wider than the whole row stand alone on it. Without it the
        // line would end where it began and the callers' loops would not advance.
        if (col > 0 && col + cells > cols) {
            l.contentEnd = l.next = lastSpace > start ? lastSpace : p;
            return l;
        }
        col += cells;
        p += u.len;
    }
    return l;
}

CTextLayout::Line CTextLayout::LineAt(qint64 start) const { return LayoutLine(start, RegionEnd(BlockOf(start))); }

qint64 CTextLayout::FollowingStart(const Line &line) const
{
    const qint64 size = Size();
    if (line.next < size)
        return line.next;
    // For the text "a\n" the first line ends at 2, the size, with a hard break, so 2 is returned
    // as the start of an empty line. That line has no break of its own and gives -1.
    if (line.hard && line.start != size)
        return size; // the empty line after a final line break
    return -1;
}

// ---- blocks ----

qint64 CTextLayout::SyncPoint(qint64 k) const
{
    // Finds where block k's lines begin, by preference after a line break, then after a space,
    // then at a character boundary. In m_syncPoints -2 means not looked for yet; the -1 returned
    // for an unsettled block is not stored, so it is tried again as the text grows.
    if (k <= 0)
        return 0;
    if (size_t(k) < m_syncPoints.size() && m_syncPoints[size_t(k)] != -2)
        return m_syncPoints[size_t(k)];
    const qint64 base = k * kBlock;
    const qint64 size = Size();
    if (size <= base + kSyncScan)
        return -1; // not settled while the block's head is still arriving
    const char *const d = reinterpret_cast<const char *>(Bytes(base)); // d[0] is byte base
    const char *lf = static_cast<const char *>(std::memchr(d, '\n', kSyncScan));
    const char *cr = static_cast<const char *>(std::memchr(d, '\r', kSyncScan));
    qint64 s = base;
    // The earlier break wins. In a CR LF pair with the CR at 10, the point is base + 12. Looking
    // at d[pos + 1] is in the text even for a CR at the last scanned byte, because the size test
    // above asks for one byte more than the scan.
    if (cr && (!lf || cr < lf)) {
        const qint64 pos = cr - d;
        s = base + (d[pos + 1] == '\n' ? pos + 2 : pos + 1);
    } else if (lf) {
        s = base + (lf - d) + 1;
    } else if (const char *sp = static_cast<const char *>(std::memchr(d, ' ', kSyncScan))) {
        s = base + (sp - d) + 1;
    } else if (m_encoding == TextEncoding::Utf8) {
        // No space either: at the first byte that begins a character.
        for (qint64 i = 0; i < kSyncScan; ++i) {
            if (StartsUtf8Char(static_cast<unsigned char>(d[i]))) {
                s = base + i;
                break;
            }
        }
    } else {
        // After the first byte that cannot end a double-byte character, so that the
        // layout from here pairs the bytes as the text does.
        for (qint64 i = 0; i < kSyncScan; ++i) {
            if (!IsCp932TrailByte(static_cast<unsigned char>(d[i]))) {
                s = base + i + 1;
                break;
            }
        }
    }
    if (m_syncPoints.size() <= size_t(k))
        m_syncPoints.resize(size_t(k) + 1, -2);
    m_syncPoints[size_t(k)] = s;
    return s;
}

qint64 CTextLayout::BlockOf(qint64 p) const
{
    // A sync point lies at or after its block's nominal start, so an offset between the two still
    // belongs to the block before. Unsettled points are passed over in the same way; block 0
    // begins at 0 and ends the search.
    qint64 k = p / kBlock;
    while (k > 0) {
        const qint64 s = SyncPoint(k);
        if (s >= 0 && p >= s)
            break;
        --k;
    }
    return k;
}

qint64 CTextLayout::RegionEnd(qint64 k) const
{
    const qint64 s = SyncPoint(k + 1);
    return s >= 0 ? s : Size();
}

void CTextLayout::FillBlock(Block &b, qint64 from) const
{
    const qint64 size = Size();
    qint64 p = from;
    for (;;) {
        const Line l = LayoutLine(p, b.end);
        // A line that reaches the region's end has its successor in the next block, so that start
        // is not added here. The exception is a final line break at the text's end: the empty line
        // after it belongs to this block.
        if (l.next >= b.end) {
            if (l.hard && l.next == size && p != size)
                b.starts.push_back(size);
            break;
        }
        b.starts.push_back(l.next);
        p = l.next;
    }
}

const CTextLayout::Block &CTextLayout::BlockLines(qint64 k) const
{
    const qint64 end = RegionEnd(k);
    const int cols = m_cols;
    for (Block &b : m_blocks) {
        if (b.index != k || b.cols != cols || b.generation != m_generation)
            continue;
        b.lastUse = ++m_useClock;
        if (b.end != end) {
            // The tail grew (or its end settled): line starts that may have looked at
            // the old end are laid out again, nothing before them.
            const qint64 keep = std::min(b.end, end) - kUnitReach;
            while (b.starts.size() > 1 && b.starts.back() > keep)
                b.starts.pop_back();
            if (b.starts.size() > 1)
                b.starts.pop_back();
            b.end = end;
            FillBlock(b, b.starts.back());
        }
        return b;
    }
    // Adding or erasing blocks can invalidate references handed out earlier, so a caller should
    // finish with one block before asking for the next.
    if (m_blocks.size() >= kCachedBlocks) {
        auto oldest = std::min_element(m_blocks.begin(), m_blocks.end(),
                                       [](const Block &a, const Block &b) { return a.lastUse < b.lastUse; });
        m_blocks.erase(oldest);
    }
    Block b;
    b.index = k;
    b.end = end;
    b.cols = cols;
    b.generation = m_generation;
    b.lastUse = ++m_useClock;
    b.starts.push_back(SyncPoint(k));
    FillBlock(b, b.starts.back());
    m_blocks.push_back(std::move(b));
    return m_blocks.back();
}

qint64 CTextLayout::LineStartOf(qint64 p) const
{
    p = std::clamp<qint64>(p, 0, Size());
    const Block &b = BlockLines(BlockOf(p));
    // Finds the last start not after p: with {0, 80, 160}, both 80 and 159 give 80.
    auto it = std::upper_bound(b.starts.begin(), b.starts.end(), p);
    return it == b.starts.begin() ? b.starts.front() : *(it - 1);
}

qint64 CTextLayout::NextLineStart(qint64 start) const { return FollowingStart(LineAt(start)); }

// start must be a line start; the byte before it then belongs to the line above.
qint64 CTextLayout::PrevLineStart(qint64 start) const { return start <= 0 ? -1 : LineStartOf(start - 1); }

qint64 CTextLayout::WalkLines(qint64 l, int n) const
{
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
}

// ---- offsets ----

qint64 CTextLayout::Snap(qint64 p) const
{
    // Walks the units from the line's start, because a byte alone does not tell whether it is
    // inside a character. An offset between CR and LF moves back to the CR.
    p = std::clamp<qint64>(p, 0, Size());
    qint64 q = LineStartOf(p);
    const qint64 end = RegionEnd(BlockOf(q));
    while (q < p) {
        const Unit u = UnitAt(q, end);
        if (q + u.len > p)
            return q;
        q += u.len;
    }
    return p;
}

qint64 CTextLayout::PrevBoundary(qint64 p) const
{
    if (p <= 0)
        return 0;
    // When p is itself a line start, the unit before it is on the line above, so the walk has to
    // begin there.
    qint64 q = LineStartOf(p);
    if (q == p)
        q = LineStartOf(p - 1);
    const qint64 end = RegionEnd(BlockOf(q));
    qint64 prev = q;
    while (q < p) {
        prev = q;
        q += UnitAt(q, end).len;
    }
    return prev;
}

qint64 CTextLayout::NextBoundary(qint64 p) const
{
    if (p >= Size())
        return Size();
    // p must be a unit boundary already, as Snap returns, or the unit would be read from its
    // middle.
    return p + UnitAt(p, RegionEnd(BlockOf(p))).len;
}

int CTextLayout::ColumnOf(qint64 lineStart, qint64 p) const
{
    const qint64 end = RegionEnd(BlockOf(lineStart));
    int col = 0;
    for (qint64 q = lineStart; q < p;) {
        const Unit u = UnitAt(q, end);
        // Units are added up one by one because a unit's cells may depend on the column where it
        // begins, as a tab's do.
        col += u.CellsAt(col);
        q += u.len;
    }
    return col;
}

qint64 CTextLayout::OffsetAtColumn(qint64 lineStart, double col) const
{
    const qint64 end = RegionEnd(BlockOf(lineStart));
    const Line l = LayoutLine(lineStart, end);
    const qint64 limit = l.ShownEnd();
    double c = 0;
    for (qint64 q = lineStart; q < limit;) {
        const Unit u = UnitAt(q, end);
        const int cells = u.CellsAt(int(c));
        // The nearer edge of a unit wins: for one of two cells at column 4, 4.9 gives the offset
        // before it and 5.0 the one after. A column past the text gives the end of the shown part.
        if (col < c + cells / 2.0)
            return q;
        c += cells;
        q += u.len;
    }
    return limit;
}

qint64 CTextLayout::MaxTop(int rows) const
{
    const qint64 size = Size();
    // The top that puts the last line on the bottom row, found by walking back rows - 1 lines and
    // kept until the size, width or rows differ. A text replaced by one of equal size is caught by
    // Reset, which sets m_maxTopSize to -1.
    if (m_maxTopSize == size && m_maxTopCols == m_cols && m_maxTopRows == rows)
        return m_maxTop;
    const qint64 t = WalkLines(LineStartOf(size), -(rows - 1));
    m_maxTopSize = size;
    m_maxTopCols = m_cols;
    m_maxTopRows = rows;
    m_maxTop = t;
    return t;
}

// ---- text ----

QString CTextLayout::Decode(qint64 start, qint64 end) const
{
    std::string bytes;
    m_src->Read(start, end - start, bytes);
    return DecodeText(m_encoding, bytes.data(), qsizetype(bytes.size()));
}

// Control bytes and bytes that are no character become dots, one per byte, so nothing
// after them shifts.
CTextLayout::LineCells CTextLayout::Cells(const Line &l, qint64 selStart, qint64 selEnd) const
{
    LineCells out;
    const qint64 limit = l.ShownEnd();
    const unsigned char *const bytes = limit > l.start ? Bytes(l.start) : nullptr;
    // CP932 gives one QChar per unit; UTF-8 units are decoded one by one below.
    const QString text = bytes && m_encoding == TextEncoding::Cp932
                             ? DecodeCp932(reinterpret_cast<const char *>(bytes), limit - l.start)
                             : QString();
    int col = 0;
    qsizetype idx = 0;
    bool inRun = false;
    std::vector<std::pair<int64_t, int64_t>> headers;
    m_src->HeaderRanges(l.start, limit, headers);
    size_t nextHeader = 0;
    std::vector<std::pair<int64_t, int64_t>> sent;
    m_src->SentRanges(l.start, limit, sent);
    size_t nextSent = 0;
    // idx counts units, not bytes, and advances for tabs and placeholders as well, so that it
    // stays level with the characters of text.
    for (qint64 q = l.start; q < limit; ++idx) {
        const Unit u = UnitAt(q, limit);
        const int cells = u.CellsAt(col);
        char32_t ch = 0; // 0: nothing to draw
        if (u.kind == Unit::Normal) {
            if (m_encoding == TextEncoding::Cp932) {
                if (idx < text.size() && text.at(idx).unicode() != 0xFFFD)
                    ch = text.at(idx).unicode();
            } else {
                ch = Utf8CodePoint(bytes + (q - l.start), u.len);
            }
        }
        // The selection is half-open, selEnd excluded. selFrom is set by the first selected unit
        // only, while selTo moves on with each further one.
        if (q >= selStart && q < selEnd) {
            if (out.selFrom < 0)
                out.selFrom = col;
            out.selTo = col + cells;
        }
        if (u.kind == Unit::Tab) {
            inRun = false; // blank up to the tab stop
        } else if (u.kind == Unit::Space || ch != 0) {
            while (nextHeader < headers.size() && headers[nextHeader].second <= q)
                ++nextHeader;
            const bool header = nextHeader < headers.size() && headers[nextHeader].first <= q;
            while (nextSent < sent.size() && sent[nextSent].second <= q)
                ++nextSent;
            const bool isSent = nextSent < sent.size() && sent[nextSent].first <= q;
            // A run carries only its first column, so a new one begins after a tab or a dot, and
            // also where the header or sent state changes.
            if (!inRun || out.runs.back().header != header || out.runs.back().sent != isSent)
                out.runs.push_back({col, QString(), header, isSent});
            inRun = true;
            QString &run = out.runs.back().text;
            if (u.kind == Unit::Space) {
                run += QChar(u' ');
            } else if (QChar::requiresSurrogates(ch)) {
                run += QChar(QChar::highSurrogate(ch));
                run += QChar(QChar::lowSurrogate(ch));
            } else {
                run += QChar(char16_t(ch));
            }
        } else {
            inRun = false;
            // One dot per cell: a double-byte character with no decoded form at column 4 gives
            // dots at 4 and 5.
            for (int i = 0; i < cells; ++i)
                out.dots.push_back(col + i);
        }
        col += cells;
        q += u.len;
    }
    // The loop stops before the line break, so its selection is tested here; an empty line can
    // then still show as selected.
    if (l.hard && l.contentEnd >= selStart && l.contentEnd < selEnd) {
        if (out.selFrom < 0)
            out.selFrom = col;
        out.selTo = col + 1; // the selected line break shows as one cell
    }
    return out;
}
