#include "history/recvhistory.h"

#include "codecs/renderings.h"

#include <algorithm>

namespace {

// Renderings work on int counts: long stretches go in pieces.
constexpr int64_t kPiece = 1 << 20;

void ReadHex(const CRecvStore &store, int64_t rawBase, int64_t start, int64_t count, std::string &out)
{
    std::string raw, text, chunk;
    while (count > 0) {
        const int64_t first = start / 3;
        const int64_t last = std::min((start + count + 2) / 3, first + kPiece);
        raw.resize(size_t(last - first));
        store.Read(rawBase + first, last - first, raw.data());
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
    int64_t first = store.RawAtChr(start, chrStart);
    while (count > 0 && first < store.Size()) {
        // Every byte's CHR text is at least two characters long.
        const int64_t need = (start - chrStart + count) / 2 + 2;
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
        RenderTxt(raw.data(), int(n), out, chunk);
        start += n;
        count -= n;
    }
}

} // namespace

int64_t ModeTextSize(const CRecvStore &store, int mode)
{
    switch (mode) {
    case HEX: return 3 * store.Size();
    case CHR: return store.ChrSize();
    case TXT: return store.Size();
    default: return 0; // TXT2 has no rendering
    }
}

int64_t ModeTextOffset(const CRecvStore &store, int mode, int64_t raw)
{
    raw = std::clamp<int64_t>(raw, 0, store.Size());
    switch (mode) {
    case HEX: return 3 * raw;
    case CHR: return store.ChrOffsetOf(raw);
    case TXT: return raw;
    default: return 0;
    }
}

void ReadModeText(const CRecvStore &store, int mode, int64_t start, int64_t count, std::string &out)
{
    const int64_t size = ModeTextSize(store, mode);
    start = std::clamp<int64_t>(start, 0, size);
    count = std::clamp<int64_t>(count, 0, size - start);
    if (count == 0)
        return;
    switch (mode) {
    case HEX: ReadHex(store, 0, start, count, out); break;
    case CHR: ReadChr(store, start, count, out); break;
    case TXT: ReadTxt(store, start, count, out); break;
    default: break;
    }
}

int64_t CRecvModeText::Size() const { return ModeTextSize(m_history.StoreRef(), m_mode); }

void CRecvModeText::Read(int64_t start, int64_t count, std::string &out) const
{
    ReadModeText(m_history.StoreRef(), m_mode, start, count, out);
}

uint64_t CRecvModeText::Epoch() const { return m_history.Epoch(); }

namespace {

// Epochs differ between histories too, so that a reader never takes one for another.
uint64_t NextEpoch()
{
    static uint64_t epoch = 0;
    return ++epoch;
}

} // namespace

CRecvHistory::CRecvHistory() : m_store(std::make_shared<CRecvStore>()), m_epoch(NextEpoch()) {}

void CRecvHistory::Read(int64_t start, int64_t count, std::string &out) const
{
    start = std::clamp<int64_t>(start, 0, Size());
    count = std::clamp<int64_t>(count, 0, Size() - start);
    const size_t at = out.size();
    out.resize(at + size_t(count));
    m_store->Read(start, count, out.data() + at);
}

void CRecvHistory::Clear()
{
    if (m_store->Size() == 0 && m_store.use_count() == 1)
        return;
    m_store = std::make_shared<CRecvStore>();
    m_epoch = NextEpoch();
}

const CTextSource *CRecvHistory::Text(int mode) const
{
    switch (mode) {
    case HEX: return &m_hex;
    case CHR: return &m_chr;
    case TXT: return &m_txt;
    case TXT2: return &m_txt2;
    default: return nullptr;
    }
}

CHexRangeText::CHexRangeText(std::shared_ptr<const CRecvStore> store, int64_t begin, int64_t end)
    : m_store(std::move(store)),
      m_begin(std::clamp<int64_t>(begin, 0, m_store->Size())),
      m_end(std::clamp<int64_t>(end, m_begin, m_store->Size()))
{
}

void CHexRangeText::Read(int64_t start, int64_t count, std::string &out) const
{
    start = std::clamp<int64_t>(start, 0, Size());
    count = std::clamp<int64_t>(count, 0, Size() - start);
    if (count > 0)
        ReadHex(*m_store, m_begin, start, count, out);
}

const CStampedText *CRecvHistory::StampedText(int mode, int64_t frameGapUs) const
{
    if (mode < HEX || mode > TXT2)
        return nullptr;
    std::unique_ptr<CStampedText> &text = m_stamped[mode];
    if (!text || text->FrameGapUs() != std::max<int64_t>(frameGapUs, 0))
        text = std::make_unique<CStampedText>(*this, mode, frameGapUs);
    return text.get();
}
