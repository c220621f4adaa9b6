#pragma once
// What an entry keeps of what it received: the raw bytes since the last clear, and the
// HEX, CHR, TXT and TXT2 texts of them, each rendered on demand by stretch with the
// same bytes at the same offsets as a rendering of the whole history would give.
#include "history/modetext.h"
#include "history/recvstore.h"
#include "history/stampedtext.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CRecvHistory
{
public:
    // Its stores count against budget, which the application shares among its histories.
    explicit CRecvHistory(std::shared_ptr<CHistoryBudget> budget);
    CRecvHistory(const CRecvHistory &) = delete;
    CRecvHistory &operator=(const CRecvHistory &) = delete;

    const std::shared_ptr<CHistoryBudget> &Budget() const { return m_store->Budget(); }
    int64_t Size() const { return m_store->Size(); }
    uint64_t Epoch() const { return m_epoch; }
    void Append(const char *data, size_t count) { m_store->Append(data, count); }
    char *TailRoom(size_t want) { return m_store->TailRoom(want); }
    void CommitTail(size_t count) { m_store->CommitTail(count); }
    // The bytes appended since the last record make one record (a read or a datagram).
    // resent: a relay's read that went on as sent records instead (kRecordResent).
    void AddRecord(int64_t timeUs, uint32_t peer, bool resent = false) { m_store->AddRecord(timeUs, peer, resent); }
    uint32_t InternPeer(const std::string &name) { return m_store->InternPeer(name); }
    void Read(int64_t start, int64_t count, std::string &out) const;
    // What the entry sent, in a stream of its own: Size(), Read and the records above
    // stay the received bytes alone; the conversation gives both directions in order.
    void AddSent(const char *data, size_t count, int64_t timeUs, uint32_t peer)
    {
        m_store->AddSent(data, count, timeUs, peer);
    }
    void AddConnection(int64_t timeUs, ConnectionMark mark, const std::string &local, const std::string &peer)
    {
        m_store->AddConnection(timeUs, mark, local, peer);
    }
    int64_t SentSize() const { return m_store->SentSize(); }
    void ReadSent(int64_t start, int64_t count, std::string &out) const;
    int64_t ConversationCount() const { return m_store->ConversationCount(); }
    void ReadConversation(int64_t first, int64_t count, std::vector<ConversationRecord> &out) const;
    // Empties the history; a reader holding the old store keeps its bytes.
    void Clear();
    // A history that takes this one's bytes and records over; this one is left empty, as
    // after a clear.
    std::unique_ptr<CRecvHistory> TakeOver();

    // The bytes as they are now; they stay valid after a clear or the entry's end.
    std::shared_ptr<const CRecvStore> Store() const { return m_store; }
    const CRecvStore &StoreRef() const { return *m_store; }
    // The text of a display mode (0 HEX .. 3 TXT2) as it grows, the same object through
    // clears (its epoch changes), or nullptr for any other value.
    const CModeText *Text(DisplayMode mode) const;
    // The text of a display mode (any value; outside 0..3 an empty one) of the bytes as
    // they are now, kept whatever the history does later.
    CModeText Snapshot(DisplayMode mode) const { return CModeText(m_store, mode, 0, Size()); }
    // The text of a display mode with time stamps, stream reads joined within the gap;
    // nullptr for a mode outside 0..3. It follows the history through clears and stays
    // valid until the history goes or another gap is asked for.
    const CStampedText *StampedText(DisplayMode mode, int64_t frameGapUs) const;
    // The same over the conversation: what was sent and the connection marks too.
    const CStampedText *ConversationText(DisplayMode mode, int64_t frameGapUs) const;

private:
    explicit CRecvHistory(std::shared_ptr<CRecvStore> store);

    std::shared_ptr<CRecvStore> m_store;
    uint64_t m_epoch;
    std::array<CModeText, 4> m_texts;
    mutable std::unique_ptr<CStampedText> m_stamped[4];
    mutable std::unique_ptr<CStampedText> m_conversation[4];
};
