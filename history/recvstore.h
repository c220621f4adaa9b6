#pragma once
// Every byte received on an entry since its last clear, in fixed segments that are never
// copied as a whole. Past the memory budget its stores share, the oldest segments go
// to a file without a name in the cache folder and are read back by stretch. It also
// keeps the length of the CHR text per block of bytes, so that a CHR text position
// maps to its byte without rendering what comes before. Beside the bytes it keeps a
// record per read or datagram (time, length, peer), in segments of their own that
// spill to the same file.
#include "history/historybudget.h"
#include "history/recvrecord.h"
#include "history/segmentmemory.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CHistoryProblems;
class CSpillFile;
struct CChrIndexJob;
struct CSegmentPin;
struct CSpillJob;

class CRecvStore
{
public:
    static constexpr int64_t kChrBlock = 4096;

    explicit CRecvStore(std::shared_ptr<CHistoryBudget> budget);
    ~CRecvStore();
    CRecvStore(const CRecvStore &) = delete;
    CRecvStore &operator=(const CRecvStore &) = delete;

    // The budget this store counts its memory and spill file against.
    const std::shared_ptr<CHistoryBudget> &Budget() const { return m_budget; }
    int64_t Size() const { return m_size; }
    void Append(const char *data, size_t count);
    // Space for want bytes at the end, to be filled in place and committed; nullptr
    // when the last segment has less room (then Append).
    char *TailRoom(size_t want);
    void CommitTail(size_t count);
    // Whether count more bytes (at most a segment) go in without the caller's thread
    // touching fresh memory, which under memory pressure can stall for long.
    bool HasRoomAtHand(size_t count) const;
    // Copies bytes [start, start + count) (within the store) to out.
    void Read(int64_t start, int64_t count, char *out) const;
    // The bytes from start to the end of their segment, with avail set to how many, when
    // that segment is in memory; nullptr when it is spilled (then Read).
    const char *Direct(int64_t start, int64_t &avail) const;
    // The same, kept in memory until pin and its copies go, on whatever thread, even
    // past the store: a reader elsewhere reads the bytes in place. A segment spilled or
    // a store gone meanwhile no longer counts the memory; the last pin frees it. nullptr
    // for bytes not in memory or in a segment still growing.
    const char *Pinned(int64_t start, int64_t &avail, std::shared_ptr<const void> &pin) const;

    int64_t ChrSize() const;
    // The CHR text offset where the text of byte raw begins (ChrSize() at the end).
    int64_t ChrOffsetOf(int64_t raw) const;
    // The byte whose CHR text holds position pos, and where that text begins.
    int64_t RawAtChr(int64_t pos, int64_t &chrStart) const;

    int64_t SpilledBytes() const;

    // Records: one per read, added after its bytes; the lengths add up to Size().
    static constexpr size_t kRecordsPerSegment = 65536;
    static constexpr int64_t kRecordSegmentBytes = int64_t(kRecordsPerSegment * sizeof(RecvRecord));
    // Adds a record for the bytes appended since the last record (none for a datagram
    // of zero bytes). resent: see kRecordResent.
    void AddRecord(int64_t timeUs, uint32_t peer, bool resent = false);
    int64_t RecordCount() const { return m_recordCount; }
    // Copies records [first, first + count) (within the index) to out.
    void ReadRecords(int64_t first, int64_t count, RecvRecord *out) const;
    // The raw offset where the first record of record segment seg begins.
    int64_t RecordSegmentStart(size_t seg) const { return m_recs[seg].firstRaw; }
    int64_t SpilledRecords() const;
    // Peer names ("ADDRESS:PORT") by id; id 0 is the empty name of stream reads.
    uint32_t InternPeer(const std::string &name);
    const std::string &PeerName(uint32_t id) const;
    size_t PeerCount() const { return m_peers.size(); }

    // What the entry sent, beside what it received: the sent bytes are a stream of their
    // own, so every offset and record above stays one of the received bytes. The
    // conversation index, in arrival order, holds the records of both directions and the
    // connection records; a store that never sent pays nothing for it.
    void AddSent(const char *data, size_t count, int64_t timeUs, uint32_t peer);
    void AddConnection(int64_t timeUs, ConnectionMark mark, const std::string &local, const std::string &peer);
    int64_t SentSize() const { return m_sent ? m_sent->Size() : 0; }
    void ReadSent(int64_t start, int64_t count, char *out) const;
    int64_t ConversationCount() const;
    void ReadConversation(int64_t first, int64_t count, ConversationRecord *out) const;
    // Whether something was sent after received record index - 1 and before record index.
    bool SentBefore(int64_t index) const;
    int64_t SpilledSentBytes() const { return m_sent ? m_sent->SpilledBytes() : 0; }
    // The sent bytes as a store (null before anything was sent), to render them.
    const CRecvStore *SentStore() const { return m_sent.get(); }
    // The recorded bytes of both directions in conversation order, as one stream: what
    // the conversation view shows, finds and copies. Its offsets map to pieces of the
    // received or the sent stream.
    int64_t ConversationBytes() const { return m_recordedBytes + SentSize(); }
    void ConversationPieces(int64_t start, int64_t end, std::vector<ConversationPiece> &out) const;
    void ReadConversationBytes(int64_t start, int64_t count, char *out) const;
    int64_t SpilledConversationRecords() const { return m_conv ? m_conv->SpilledRecords() : 0; }
    // The reconnections, each before received record `before`: the stamped text shows
    // them among the received records without reading the conversation.
    struct Reconnection {
        int64_t before = 0;
        int64_t timeUs = 0;
        uint32_t peer = 0; // "LOCAL PEER"
    };
    const std::vector<Reconnection> &Reconnections() const { return m_reconnections; }

private:
    friend class CHistoryBudget;

    struct Segment {
        char *mem = nullptr; // null once spilled
        uint64_t stamp = 0;  // allocation order over all stores
        std::shared_ptr<CChrIndexJob> chr; // measured on the helper once full
        std::shared_ptr<CSpillJob> spill;  // being written to the spill file
        size_t capacity = kSegmentSize;    // less while a first segment grows
        int64_t fileOffset = -1;           // in the spill file, once queued
        bool heap = false;                 // a growing first segment, from malloc
        mutable std::shared_ptr<CSegmentPin> pins; // readers elsewhere holding it
    };

    struct RecSegment {
        RecvRecord *mem = nullptr; // null once spilled
        uint64_t stamp = 0;
        std::shared_ptr<CSpillJob> spill;
        int64_t fileOffset = -1;
        int64_t firstRaw = 0;
        size_t capacity = 0; // records
    };

    bool PushRecord(const RecvRecord &record);
    void PushConversation(const RecvRecord &record, int64_t sentBefore);
    void StartConversation();
    bool NewSegment();
    bool NewRecSegment();
    bool QueueRecSpill();
    void ReleaseRec(RecSegment &s);
    bool Grow(size_t need);
    void Release(Segment &s);
    // Release, or the memory handed to the pins still out.
    void Let(Segment &s);
    void SegmentFilled();
    // The CHR index is brought up to limit when it is read, not while bytes arrive.
    void EnsureChr(int64_t limit) const;
    void AddChr(const char *data, size_t count) const;
    bool QueueSpill();
    bool OpenSpill();
    void Reap();

    std::shared_ptr<CHistoryBudget> m_budget;
    // Where this store stands in the budget's list of stores.
    size_t m_nBudgetSlot = 0;
    std::vector<Segment> m_segs;
    std::vector<RecSegment> m_recs;
    int64_t m_recordCount = 0;
    int64_t m_recordedBytes = 0;
    size_t m_nextRecToSpill = 0;
    size_t m_nextRecToReap = 0;
    int64_t m_spilledRecSegments = 0;
    int64_t m_fileEnd = 0; // where the next spilled segment of either kind goes
    std::vector<std::string> m_peers{std::string()};
    std::unordered_map<std::string, uint32_t> m_peerIds;
    int64_t m_size = 0;
    size_t m_nextToSpill = 0; // segments before it are spilled, being spilled or failed to
    size_t m_nextToReap = 0;
    int64_t m_spilledSegments = 0;
    mutable std::vector<int64_t> m_chrStarts; // CHR offset of byte i * kChrBlock
    mutable int64_t m_chrSize = 0;            // of bytes [0, m_chrIndexed)
    mutable int64_t m_chrIndexed = 0;
    std::unique_ptr<CSpillFile> m_spill;
    // The sent bytes, and the conversation index (records only, no bytes); made on the
    // first sent or connection record, the received records before it being the first
    // m_convBase of the conversation.
    static constexpr int64_t kConvMarkEvery = 1024;
    std::unique_ptr<CRecvStore> m_sent;
    std::unique_ptr<CRecvStore> m_conv;
    int64_t m_convBase = 0;
    // Received and sent offsets at conversation record i * kConvMarkEvery past the base.
    std::vector<std::pair<int64_t, int64_t>> m_convMarks;
    std::vector<uint64_t> m_sentBefore; // bit i: SentBefore(i)
    std::vector<Reconnection> m_reconnections;
    bool m_spillFailed = false;
    bool m_allocFailed = false;
    mutable bool m_readFailed = false;
};
