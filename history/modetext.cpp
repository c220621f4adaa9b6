/*
 * Presents a stretch of a store's bytes as HEX, CHR or TXT text without holding that text.
 * StoreOffsetOf maps a byte to its text position counted from the store's first byte, and Size,
 * OffsetOf and Read work with differences from the stretch's beginning. Read clamps the request
 * and hands it to the mode's helper, which renders whole bytes in pieces and cuts out the
 * characters wanted.
 */
#include "history/modetext.h"

#include "codecs/renderings.h"

#include <algorithm>
#include <atomic>

namespace {

// Renderings work on int counts: long stretches go in pieces.
constexpr int64_t kPiece = 1 << 20;

uint64_t NextTextEpoch()
{
    static std::atomic<uint64_t> epoch{0};
    return ++epoch;
}

// HEX text positions from the store's first byte.
void ReadHex(const CRecvStore &store, int64_t start, int64_t count, std::string &out)
{
    std::string raw, text, chunk;
    while (count > 0) {
        // For start 5 and count 2, bytes 1 and 2 are rendered as text 3 to 9, and skip is 2. When
        // a piece ends early, take stops there and the loop goes on.
        const int64_t first = start / 3;
        const int64_t last = std::min((start + count + 2) / 3, first + kPiece);
        raw.resize(size_t(last - first));
        store.Read(first, last - first, raw.data());
        text.clear();
        RenderHex(raw.data(), int(raw.size()), text, chunk);
        const int64_t skip = start - first * 3;
        const int64_t take = std::min<int64_t>(count, int64_t(text.size()) - skip);
        out.append(text, size_t(skip), size_t(take));
        start += take;
        count -= take;
    }
}

void ReadChr(const CRecvStore &store, int64_t start, int64_t count, std::string &out)
{
    std::string raw, text, chunk;
    int64_t chrStart = 0;
    // chrStart receives the text position where this byte's rendering begins, which may lie before
    // start.
    int64_t first = store.RawAtChr(start, chrStart);
    while (count > 0 && first < store.Size()) {
        // Every byte's CHR text is at least two characters long.
        const int64_t need = (start - chrStart + count) / 2 + 2;
        // Asking for 10 characters from 3 into the first byte's text needs at most 13 / 2 + 2 = 8
        // bytes, as these give 16 characters or more.
        const int64_t last = std::min({first + kPiece, first + need, store.Size()});
        raw.resize(size_t(last - first));
        store.Read(first, last - first, raw.data());
        text.clear();
        RenderChr(raw.data(), int(raw.size()), text, chunk);
        const int64_t skip = start - chrStart;
        const int64_t take = std::min<int64_t>(count, int64_t(text.size()) - skip);
        out.append(text, size_t(skip), size_t(take));
        start += take;
        count -= take;
        // Advances by the whole rendering, not by take, to stay the text position of byte first.
        chrStart += int64_t(text.size());
        first = last;
    }
}

void ReadTxt(const CRecvStore &store, int64_t start, int64_t count, std::string &out)
{
    std::string raw, chunk;
    while (count > 0) {
        const int64_t n = std::min(count, kPiece);
        raw.resize(size_t(n));
        store.Read(start, n, raw.data());
        // One character a byte, so nothing is cut and the text is appended to out directly.
        RenderTxt(raw.data(), int(n), out, chunk);
        start += n;
        count -= n;
    }
}

} // namespace

CModeText::CModeText(std::shared_ptr<const CRecvStore> store, DisplayMode mode, int64_t begin, int64_t end)
    : m_store(std::move(store)),
      m_mode(mode),
      m_begin(std::clamp<int64_t>(begin, 0, m_store->Size())),
      m_end(end == kGrowing ? kGrowing : std::clamp<int64_t>(end, m_begin, m_store->Size())),
      m_epoch(NextTextEpoch())
{
}

// A growing text's end is looked up at each call, so it follows the store.
int64_t CModeText::EndByte() const { return m_end == kGrowing ? m_store->Size() : m_end; }

int64_t CModeText::StoreOffsetOf(int64_t raw) const
{
    switch (m_mode) {
    case HEX: return 3 * raw;
    case CHR: return m_store->ChrOffsetOf(raw);
    case TXT: return raw;
    default: return 0; // TXT2 has no rendering
    }
}

int64_t CModeText::Size() const { return StoreOffsetOf(EndByte()) - StoreOffsetOf(m_begin); }

int64_t CModeText::OffsetOf(int64_t raw) const
{
    // Bytes outside the stretch map to its start or end.
    raw = std::clamp<int64_t>(raw, m_begin, EndByte());
    return StoreOffsetOf(raw) - StoreOffsetOf(m_begin);
}

int64_t CModeText::ByteAt(int64_t pos) const
{
    if (pos < 0)
        return m_begin;
    if (pos >= Size())
        return EndByte();
    int64_t raw = m_begin;
    // A position inside a byte's text gives that byte: in HEX, 5 gives m_begin + 1.
    switch (m_mode) {
    case HEX: raw += pos / 3; break;
    case CHR: {
        int64_t chrStart = 0;
        raw = m_store->RawAtChr(StoreOffsetOf(m_begin) + pos, chrStart);
        break;
    }
    case TXT: raw += pos; break;
    case TXT2: raw += (pos + 1) / 2; break;
    default: break;
    }
    return std::min(raw, EndByte());
}

void CModeText::Read(int64_t start, int64_t count, std::string &out) const
{
    // Taken once, so that both clamps use the same size.
    const int64_t size = Size();
    start = std::clamp<int64_t>(start, 0, size);
    count = std::clamp<int64_t>(count, 0, size - start);
    if (count == 0)
        return;
    // The helpers count from the store's first byte, not from m_begin.
    const int64_t at = StoreOffsetOf(m_begin) + start;
    switch (m_mode) {
    case HEX: ReadHex(*m_store, at, count, out); break;
    case CHR: ReadChr(*m_store, at, count, out); break;
    case TXT: ReadTxt(*m_store, at, count, out); break;
    default: break;
    }
}
