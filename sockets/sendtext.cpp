#include "sockets/sendtext.h"

#include "platform/cp932.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Calls add with the start of every line that begins in [from, to) after a break; the bytes
// may be read up to size, so a CR at to - 1 sees the LF after it.
template <typename Add>
void findStarts(const char *d, size_t size, size_t from, size_t to, Add &&add)
{
    for (size_t i = from; i < to; ++i) {
        const char c = d[i];
        if (c == '\n') {
            add(int(i + 1));
        } else if (c == '\r') {
            if (i + 1 < size && d[i + 1] == '\n')
                ++i;
            add(int(i + 1));
        }
    }
}

// Bytes that begin some pair: a character's start is found by stepping back over them only.
const std::array<bool, 256> &leadBytes()
{
    static const std::array<bool, 256> leads = [] {
        std::array<bool, 256> out{};
        const Cp932RoundTrip &t = Cp932RoundTripTables();
        for (unsigned code = 0; code < 0x10000; ++code)
            if (t.pair[code])
                out[code >> 8] = true;
        return out;
    }();
    return leads;
}

// Bytes of the character at p of a line.
int unitLength(std::string_view line, size_t p)
{
    // Two bytes only for a pair whose character encodes back to them.
    return p + 1 < line.size() && Cp932RoundTripTables().pair[uchar(line[p]) << 8 | uchar(line[p + 1])] ? 2 : 1;
}

// Where a new block begins while lines are cut into blocks: once the block has half the
// limits, so that an edited block has room before it is cut again.
struct Cutter {
    int lines;
    int bytes;
    bool NewBlockAt(int blockLines, int blockBytes) const { return blockLines >= lines || blockBytes >= bytes; }
};

} // namespace

CSendText::CSendText(std::string bytes) : m_base(std::move(bytes)) { ScanLines(nullptr); }

std::unique_ptr<CSendText> CSendText::Load(std::string bytes, const std::function<bool(size_t)> &step)
{
    auto text = std::make_unique<CSendText>();
    text->m_base = std::move(bytes);
    if (!text->ScanLines(&step))
        return nullptr;
    return text;
}

void CSendText::SetBlockLimits(int lines, int bytes)
{
    m_nMaxLines = std::max(lines, 2);
    m_nMaxBytes = std::max(bytes, 2);
    m_base = Text();
    ScanLines(nullptr);
}

bool CSendText::ScanLines(const std::function<bool(size_t)> *step)
{
    m_nSize = int(m_base.size());
    m_blocks.assign(1, Block{});
    const Cutter cut{m_nMaxLines / 2, m_nMaxBytes / 2};
    int lastStart = 0;
    const auto add = [&](int start) {
        lastStart = start;
        Block *b = &m_blocks.back();
        if (cut.NewBlockAt(int(b->starts.size()), start - b->offset)) {
            b->size = start - b->offset;
            const int firstLine = b->firstLine + int(b->starts.size());
            b = &m_blocks.emplace_back();
            b->baseFrom = size_t(start);
            b->offset = start;
            b->firstLine = firstLine;
        } else {
            b->starts.push_back(start - b->offset);
        }
    };
    // Lines are found with memchr: a text of lines runs at memory speed. A search never
    // runs past the next step, so a text with no LF still comes in steps.
    constexpr size_t kStep = 2u << 20;
    const char *d = m_base.data();
    const size_t size = m_base.size();
    size_t pos = 0;
    size_t nextStep = kStep;
    bool done = true;
    while (pos < size) {
        const size_t limit = std::min(size, nextStep);
        const void *lf = std::memchr(d + pos, '\n', limit - pos);
        const size_t end = lf ? size_t(static_cast<const char *>(lf) - d) : limit;
        // A CR just before limit sees an LF beyond it and takes it into its break.
        if (std::memchr(d + pos, '\r', end - pos))
            findStarts(d, size, pos, end, add);
        if (lf) {
            if (lastStart != int(end + 1))
                add(int(end + 1));
            pos = end + 1;
        } else {
            pos = end;
        }
        if (pos >= nextStep) {
            nextStep = pos + kStep;
            if (step && !(*step)(pos)) {
                done = false;
                break;
            }
        }
    }
    Block &last = m_blocks.back();
    last.size = m_nSize - last.offset;
    m_nLines = last.firstLine + int(last.starts.size());
    return done;
}

std::string_view CSendText::View(const Block &block) const
{
    if (block.owned)
        return block.own;
    return std::string_view(m_base).substr(block.baseFrom, size_t(block.size));
}

size_t CSendText::BlockOfLine(int line) const
{
    const auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), line,
                                     [](int l, const Block &b) { return l < b.firstLine; });
    return size_t(it - m_blocks.begin()) - 1;
}

size_t CSendText::BlockOfOffset(int offset) const
{
    const auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), offset,
                                     [](int o, const Block &b) { return o < b.offset; });
    return size_t(it - m_blocks.begin()) - 1;
}

void CSendText::LineSpan(int line, size_t &block, int &start, int &next) const
{
    block = BlockOfLine(line);
    const Block &b = m_blocks[block];
    const size_t local = size_t(line - b.firstLine);
    start = b.starts[local];
    next = local + 1 < b.starts.size() ? b.starts[local + 1] : b.size;
}

std::string CSendText::Text() const
{
    std::string out;
    CopyText(out);
    return out;
}

void CSendText::CopyText(std::string &out) const
{
    out.resize(size_t(m_nSize));
    for (const Block &b : m_blocks)
        View(b).copy(out.data() + b.offset, size_t(b.size));
}

bool CSendText::Equals(std::string_view bytes) const
{
    if (bytes.size() != size_t(m_nSize))
        return false;
    for (const Block &b : m_blocks)
        if (View(b) != bytes.substr(size_t(b.offset), size_t(b.size)))
            return false;
    return true;
}

std::string CSendText::Mid(int from, int length) const
{
    from = std::clamp(from, 0, m_nSize);
    int to = from + std::clamp(length, 0, m_nSize - from);
    std::string out;
    out.reserve(size_t(to - from));
    for (size_t i = BlockOfOffset(from); i < m_blocks.size() && from < to; ++i) {
        const Block &b = m_blocks[i];
        const int end = std::min(to, b.offset + b.size);
        out += View(b).substr(size_t(from - b.offset), size_t(end - from));
        from = end;
    }
    return out;
}

std::string_view CSendText::LineBytes(int line) const
{
    size_t block = 0;
    int start = 0;
    int next = 0;
    LineSpan(line, block, start, next);
    return View(m_blocks[block]).substr(size_t(start), size_t(next - start - BreakLength(line)));
}

std::vector<int> CSendText::LinesLongerThan(int length, int first, int count) const
{
    std::vector<int> out;
    const int end = std::min(first + count, m_nLines);
    if (first >= end)
        return out;
    for (size_t i = BlockOfLine(first); i < m_blocks.size() && m_blocks[i].firstLine < end; ++i) {
        const Block &b = m_blocks[i];
        const size_t lines = b.starts.size();
        for (size_t k = size_t(std::max(first - b.firstLine, 0)); k < lines; ++k) {
            const int line = b.firstLine + int(k);
            if (line >= end)
                break;
            const int next = k + 1 < lines ? b.starts[k + 1] : b.size;
            if (next - b.starts[k] > length)
                out.push_back(line);
        }
    }
    return out;
}

char CSendText::At(int offset) const
{
    const Block &b = m_blocks[BlockOfOffset(offset)];
    return View(b)[size_t(offset - b.offset)];
}

int CSendText::LineStart(int line) const
{
    const Block &b = m_blocks[BlockOfLine(line)];
    return b.offset + b.starts[size_t(line - b.firstLine)];
}

int CSendText::LineEnd(int line) const
{
    size_t block = 0;
    int start = 0;
    int next = 0;
    LineSpan(line, block, start, next);
    return m_blocks[block].offset + next - BreakLength(line);
}

int CSendText::BreakLength(int line) const
{
    if (line + 1 >= m_nLines)
        return 0;
    size_t block = 0;
    int start = 0;
    int next = 0;
    LineSpan(line, block, start, next);
    const std::string_view v = View(m_blocks[block]);
    return next >= 2 && v[size_t(next) - 1] == '\n' && v[size_t(next) - 2] == '\r' ? 2 : 1;
}

int CSendText::LineOf(int offset) const
{
    offset = std::clamp(offset, 0, m_nSize);
    const Block &b = m_blocks[BlockOfOffset(offset)];
    const auto it = std::upper_bound(b.starts.begin(), b.starts.end(), offset - b.offset);
    return b.firstLine + int(it - b.starts.begin()) - 1;
}

int CSendText::CharStart(int offset) const
{
    offset = std::clamp(offset, 0, m_nSize);
    const int line = LineOf(offset);
    const int start = LineStart(line);
    const std::string_view v = LineBytes(line);
    const size_t at = size_t(offset - start);
    if (at >= v.size())
        return start + int(v.size());
    // The byte before a run of possible lead bytes ends a character, whether it is a single
    // byte or a pair's second: the characters are found from there, not from the line's start.
    const std::array<bool, 256> &leads = leadBytes();
    size_t p = at;
    while (p > 0 && leads[uchar(v[p - 1])])
        --p;
    while (true) {
        const size_t len = size_t(unitLength(v, p));
        if (p + len > at)
            return start + int(p);
        p += len;
    }
}

int CSendText::NextChar(int offset) const
{
    offset = CharStart(offset);
    if (offset >= m_nSize)
        return m_nSize;
    const int line = LineOf(offset);
    const int start = LineStart(line);
    const std::string_view v = LineBytes(line);
    if (offset == start + int(v.size()))
        return offset + BreakLength(line);
    return offset + unitLength(v, size_t(offset - start));
}

int CSendText::PrevChar(int offset) const
{
    offset = CharStart(offset);
    if (offset <= 0)
        return 0;
    const int line = LineOf(offset);
    if (offset == LineStart(line))
        return LineEnd(line - 1);
    return CharStart(offset - 1);
}

bool CSendText::HasBreak(std::string_view bytes)
{
    return bytes.find_first_of("\r\n") != std::string_view::npos;
}

void CSendText::MakeOwned(Block &block)
{
    if (block.owned)
        return;
    block.own.assign(View(block));
    block.owned = true;
}

CSendText::Change CSendText::Apply(int from, int to, std::string_view bytes)
{
    // The lines replaced: from the line before the edit's (a CR there may meet an LF put in)
    // to the first line starting beyond one byte after it (an LF there may lose its CR); the
    // lines after only move.
    int first = LineOf(from);
    if (first > 0 && LineStart(first) == from)
        --first;
    const int last = to + 1 > m_nSize ? m_nLines : LineOf(to + 1) + 1; // first line kept
    const int delta = int(bytes.size()) - (to - from);
    const size_t bf = BlockOfLine(first);
    const size_t bl = BlockOfLine(last - 1);
    const int base = m_blocks[bf].offset;
    const size_t lf = size_t(first - m_blocks[bf].firstLine);
    const Block &lastBlock = m_blocks[bl];
    const size_t ll = size_t(last - lastBlock.firstLine);
    const int shift = lastBlock.offset - base + delta;
    // No line of them starts before the edit; one may start right after the byte after it.
    const int after = last - 1 > first && LineStart(last - 1) == to + 1 ? to + 1 - base + delta : -1;
    std::vector<int> kept(lastBlock.starts.begin() + std::ptrdiff_t(ll), lastBlock.starts.end());
    for (int &s : kept)
        s += shift;
    if (bf == bl) {
        MakeOwned(m_blocks[bf]);
        m_blocks[bf].own.replace(size_t(from - base), size_t(to - from), bytes);
    } else {
        // The region spans blocks: they become one, made of their bytes before the edit, the
        // bytes put in and their bytes after it; those the edit takes away are not read.
        const int end = lastBlock.offset + lastBlock.size;
        std::string joined = Mid(base, from - base);
        joined.reserve(size_t(end - base + delta));
        joined.append(bytes).append(Mid(to, end - to));
        m_blocks[bf].own = std::move(joined);
        m_blocks[bf].owned = true;
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(bf + 1), m_blocks.begin() + std::ptrdiff_t(bl + 1));
    }
    Block &b = m_blocks[bf];
    b.size = int(b.own.size());
    b.starts.resize(lf + 1);
    // A line starts after an LF, or after a CR no LF follows: only the bytes put in and the
    // ones either side of them can make or end a start, so a long line is not read again.
    const char *d = b.own.data();
    const int inserted = from - base + int(bytes.size());
    for (int p = std::max(from - base, 1); p <= inserted; ++p) {
        const char c = d[p - 1];
        if (c == '\n' || (c == '\r' && (p == b.size || d[p] != '\n')))
            b.starts.push_back(p);
    }
    if (after >= 0)
        b.starts.push_back(after);
    const int added = int(b.starts.size() - lf);
    b.starts.insert(b.starts.end(), kept.begin(), kept.end());
    const int lineDelta = added - (last - first);
    m_nSize += delta;
    m_nLines += lineDelta;
    for (size_t i = bf + 1; i < m_blocks.size(); ++i) {
        m_blocks[i].offset += delta;
        m_blocks[i].firstLine += lineDelta;
    }
    Rebalance(bf);
    ++m_revision;
    return Change{first, last - first, added};
}

void CSendText::Rebalance(size_t index)
{
    const Block &b = m_blocks[index];
    if (int(b.starts.size()) > m_nMaxLines || b.size > m_nMaxBytes) {
        Split(index);
        return;
    }
    // A small block joins a neighbour that stays within the half limits with it.
    const int halfLines = m_nMaxLines / 2;
    const int halfBytes = m_nMaxBytes / 2;
    if (int(b.starts.size()) >= halfLines / 2 && b.size >= halfBytes / 2)
        return;
    const auto fits = [&](size_t i) {
        return int(m_blocks[i].starts.size() + m_blocks[i + 1].starts.size()) <= halfLines
               && m_blocks[i].size + m_blocks[i + 1].size <= halfBytes;
    };
    if (index + 1 < m_blocks.size() && fits(index))
        Join(index);
    else if (index > 0 && fits(index - 1))
        Join(index - 1);
}

void CSendText::Split(size_t index)
{
    // Where the pieces begin, by the rule the loading cuts by; nothing when one piece.
    const Cutter cut{m_nMaxLines / 2, m_nMaxBytes / 2};
    const Block &b = m_blocks[index];
    std::vector<size_t> cuts{0};
    for (size_t k = 1; k < b.starts.size(); ++k)
        if (cut.NewBlockAt(int(k - cuts.back()), b.starts[k] - b.starts[cuts.back()]))
            cuts.push_back(k);
    if (cuts.size() == 1)
        return;
    Block whole = std::move(m_blocks[index]);
    const std::string_view bytes = View(whole);
    std::vector<Block> pieces(cuts.size());
    for (size_t p = 0; p < cuts.size(); ++p) {
        const size_t k0 = cuts[p];
        const size_t k1 = p + 1 < cuts.size() ? cuts[p + 1] : whole.starts.size();
        const int from = whole.starts[k0];
        const int to = k1 < whole.starts.size() ? whole.starts[k1] : whole.size;
        Block &piece = pieces[p];
        piece.own.assign(bytes.substr(size_t(from), size_t(to - from)));
        piece.owned = true;
        piece.size = to - from;
        piece.offset = whole.offset + from;
        piece.firstLine = whole.firstLine + int(k0);
        piece.starts.clear();
        for (size_t k = k0; k < k1; ++k)
            piece.starts.push_back(whole.starts[k] - from);
    }
    m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(index));
    m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(index), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
}

void CSendText::Join(size_t index)
{
    Block &a = m_blocks[index];
    const Block &b = m_blocks[index + 1];
    MakeOwned(a);
    a.own += View(b);
    for (const int s : b.starts)
        a.starts.push_back(s + a.size);
    a.size += b.size;
    m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(index + 1));
}

CSendText::Change CSendText::Replace(int from, int to, std::string_view bytes, Merge merge)
{
    from = std::clamp(from, 0, m_nSize);
    to = std::clamp(to, from, m_nSize);
    if (from == to && bytes.empty())
        return Change{LineOf(from), 0, 0};
    Edit edit{from, Mid(from, to - from), std::string(bytes)};
    const Change change = Apply(from, to, bytes);
    Record(std::move(edit), merge);
    return change;
}
