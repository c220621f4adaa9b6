/*
 * Wraps one shared store of received and sent bytes and hands out ranges of it and texts rendered
 * from it. Emptying or handing over a history never erases bytes: the store pointer is swapped for
 * a new store on the same budget, the epoch moves on and the four growing texts are rebuilt on the
 * new store. Whoever still shares the old store keeps it alive. Stamped texts are built when first
 * asked for and cached by mode.
 */
#include "history/recvhistory.h"

#include "codecs/renderings.h"

#include <algorithm>

namespace {

// Epochs differ between histories too, so that a reader never takes one for another.
uint64_t NextEpoch()
{
    // The first epoch handed out is 1, so 0 is never the epoch of a history.
    static uint64_t epoch = 0;
    return ++epoch;
}

// The order must follow the DisplayMode values, because Text() uses the mode as an index.
std::array<CModeText, 4> GrowingTexts(const std::shared_ptr<CRecvStore> &store)
{
    return {CModeText(store, HEX), CModeText(store, CHR), CModeText(store, TXT), CModeText(store, TXT2)};
}

} // namespace

CRecvHistory::CRecvHistory(std::shared_ptr<CHistoryBudget> budget)
    : CRecvHistory(std::make_shared<CRecvStore>(std::move(budget)))
{
}

CRecvHistory::CRecvHistory(std::shared_ptr<CRecvStore> store)
    : m_store(std::move(store)), m_epoch(NextEpoch()), m_texts(GrowingTexts(m_store))
{
}

// The private constructor gives the taken history its own epoch and texts over the same store. The
// cached stamped texts stay behind, as they were built on this object.
std::unique_ptr<CRecvHistory> CRecvHistory::TakeOver()
{
    std::unique_ptr<CRecvHistory> taken(new CRecvHistory(m_store));
    m_store = std::make_shared<CRecvStore>(m_store->Budget());
    m_epoch = NextEpoch();
    m_texts = GrowingTexts(m_store);
    return taken;
}

void CRecvHistory::Read(int64_t start, int64_t count, std::string &out) const
{
    // Clamping start first keeps the second bound from going negative: with 100 bytes, start 90
    // and count 50 give 10 bytes. They are added after what out already holds.
    start = std::clamp<int64_t>(start, 0, Size());
    count = std::clamp<int64_t>(count, 0, Size() - start);
    const size_t at = out.size();
    out.resize(at + size_t(count));
    m_store->Read(start, count, out.data() + at);
}

void CRecvHistory::ReadSent(int64_t start, int64_t count, std::string &out) const
{
    start = std::clamp<int64_t>(start, 0, SentSize());
    count = std::clamp<int64_t>(count, 0, SentSize() - start);
    const size_t at = out.size();
    out.resize(at + size_t(count));
    m_store->ReadSent(start, count, out.data() + at);
}

void CRecvHistory::ReadConversation(int64_t first, int64_t count, std::vector<ConversationRecord> &out) const
{
    first = std::clamp<int64_t>(first, 0, ConversationCount());
    count = std::clamp<int64_t>(count, 0, ConversationCount() - first);
    // Unlike the byte reads, this replaces the contents of out.
    out.resize(size_t(count));
    m_store->ReadConversation(first, count, out.data());
}

// The texts stay the same objects, so that a view showing one follows the clear.
void CRecvHistory::Clear()
{
    // An empty store is kept only if its owners are this history and its texts. With another
    // holder it is replaced all the same, or that holder would see bytes appended after the clear.
    if (m_store->Size() == 0 && m_store->ConversationCount() == 0 && m_store.use_count() == 1 + int(m_texts.size()))
        return;
    m_store = std::make_shared<CRecvStore>(m_store->Budget());
    m_epoch = NextEpoch();
    m_texts = GrowingTexts(m_store);
}

const CModeText *CRecvHistory::Text(DisplayMode mode) const
{
    return mode >= HEX && mode <= TXT2 ? &m_texts[size_t(mode)] : nullptr;
}

const CStampedText *CRecvHistory::StampedText(DisplayMode mode, int64_t frameGapUs) const
{
    if (mode < HEX || mode > TXT2)
        return nullptr;
    std::unique_ptr<CStampedText> &text = m_stamped[mode];
    // A negative gap is compared as 0. Another gap replaces the cached text, which ends the
    // pointer returned before.
    if (!text || text->FrameGapUs() != std::max<int64_t>(frameGapUs, 0))
        text = std::make_unique<CStampedText>(*this, mode, frameGapUs);
    return text.get();
}

const CStampedText *CRecvHistory::ConversationText(DisplayMode mode, int64_t frameGapUs) const
{
    if (mode < HEX || mode > TXT2)
        return nullptr;
    std::unique_ptr<CStampedText> &text = m_conversation[mode];
    if (!text || text->FrameGapUs() != std::max<int64_t>(frameGapUs, 0))
        text = std::make_unique<CStampedText>(*this, mode, frameGapUs, true);
    return text.get();
}
