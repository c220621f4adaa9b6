/*
 * Keeps a growing stream of bytes in fixed-size segments and the records that divide it in a
 * parallel list of segments, counting both against a shared budget. Appending fills the last
 * segment; a full one goes to a helper that measures its CHR text, and may later be queued for
 * writing to a spill file. Reaping frees the memory of segments whose writes are done, after which
 * reads take those bytes from the file. Offsets stay the same throughout, so a reader need not
 * know where a segment lives. The CHR index maps between raw offsets and text offsets block by
 * block and is brought up to date only when needed.
 */
#include "history/recvstore.h"

#include "codecs/renderings.h"
#include "history/chrindexer.h"
#include "history/spillfile.h"
#include "history/spillwriter.h"
#include "history/historyproblems.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/mman.h>
#include <utility>

namespace {

// Goes to the budget's problem collector if it has one, otherwise to stderr.
void ReportLater(const CHistoryBudget &budget, const QString &text)
{
    if (CHistoryProblems *problems = budget.Problems()) {
        problems->Report(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

// Nanoseconds are cut, not rounded: 5 s and 1999 ns give 5000001. This is the wall clock, so a
// later call can return an earlier time when the system clock is set back.
int64_t RecvClockUs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

CRecvStore::CRecvStore(std::shared_ptr<CHistoryBudget> budget) : m_budget(std::move(budget)), m_chrStarts{0}
{
    // The store remembers its index in the budget's list, so the destructor can take it out
    // without a search.
    m_nBudgetSlot = m_budget->m_stores.size();
    m_budget->m_stores.push_back(this);
}

CRecvStore::~CRecvStore()
{
    for (Segment &s : m_segs) {
        if (s.chr)
            WaitChrIndex(*s.chr); // the helpers may still read the segment
        if (s.spill) {
            // A job not yet reaped may still be reading this memory and using this store's file,
            // so both must outlive it. Its bytes also still count as leaving.
            WaitSpill(*s.spill);
            m_budget->m_leaving -= int64_t(kSegmentSize);
        }
        Let(s);
    }
    for (RecSegment &s : m_recs) {
        if (s.spill) {
            WaitSpill(*s.spill);
            m_budget->m_leaving -= kRecordSegmentBytes;
        }
        ReleaseRec(s);
    }
    m_budget->m_onDisk -= m_fileEnd; // the file goes with its descriptor
    // The last store takes this one's place: thousands of stores may go at once.
    std::vector<CRecvStore *> &stores = m_budget->m_stores;
    // If this store is itself the last one, it is written onto its own place and then popped.
    stores[m_nBudgetSlot] = stores.back();
    stores[m_nBudgetSlot]->m_nBudgetSlot = m_nBudgetSlot;
    stores.pop_back();
}

namespace {

constexpr size_t kFirstRecords = 256;

// A history starts small: many sockets receive little, and each would otherwise hold a
// whole segment.
constexpr size_t kFirstCapacity = 16 * 1024;

// The flag belongs to the store and is shared by byte and record segments, so a store reports
// running out only once, though later calls still try to allocate.
void ReportNoMemory(const CHistoryBudget &budget, bool &reported)
{
    if (!reported)
        ReportLater(budget, QCoreApplication::translate(
            "CRecvStore", "受信データを保持するメモリが足りません。これ以降の受信データは保持できません。"));
    reported = true;
}

} // namespace

bool CRecvStore::NewSegment()
{
    Segment s;
    s.stamp = ++m_budget->m_stamp;
    // Only the first segment comes from malloc, because only it is enlarged with realloc. Its heap
    // flag later decides how the memory is freed and whether it can be pinned.
    if (m_segs.empty()) {
        s.heap = true;
        s.capacity = kFirstCapacity;
        s.mem = static_cast<char *>(std::malloc(s.capacity));
    } else {
        s.mem = AllocSegment();
    }
    if (!s.mem) {
        ReportNoMemory(*m_budget, m_allocFailed);
        return false;
    }
    // The segment is listed and counted before Enforce() runs, so that the budget is checked with
    // the new memory included.
    m_segs.push_back(std::move(s));
    m_budget->m_inMemory += int64_t(m_segs.back().capacity);
    m_budget->Enforce();
    return true;
}

// Room in the last segment for need bytes from its start.
bool CRecvStore::Grow(size_t need)
{
    Segment &s = m_segs.back();
    if (s.capacity >= need)
        return true;
    // Doubles until need fits: from 16384, a need of 20000 gives 32768. Callers never ask for more
    // than kSegmentSize, so the cap below still leaves enough.
    size_t capacity = s.capacity;
    while (capacity < need)
        capacity *= 2;
    capacity = std::min(capacity, kSegmentSize);
    // The block may move, which ends earlier pointers into this segment. On failure the old block
    // and its bytes stay as they were.
    char *mem = static_cast<char *>(std::realloc(s.mem, capacity));
    if (!mem) {
        ReportNoMemory(*m_budget, m_allocFailed);
        return false;
    }
    m_budget->m_inMemory += int64_t(capacity - s.capacity);
    s.mem = mem;
    s.capacity = capacity;
    return true;
}

void CRecvStore::Release(Segment &s)
{
    if (!s.mem)
        return;
    if (s.heap)
        std::free(s.mem);
    else
        FreeSegment(s.mem);
    s.mem = nullptr;
    m_budget->m_inMemory -= int64_t(s.capacity);
}

char *CRecvStore::TailRoom(size_t want)
{
    // The sizes are equal when there is no segment yet or the last one is full. A segment made for
    // room that was never committed leaves m_size smaller, so the next call reuses it.
    if (m_size == int64_t(m_segs.size() * kSegmentSize) && !NewSegment())
        return nullptr;
    const size_t used = size_t(m_size % int64_t(kSegmentSize));
    // Room is never split over two segments: a want larger than the rest of this one gives
    // nullptr, even though Append() could still store those bytes in two parts.
    if (kSegmentSize - used < want || !Grow(used + want))
        return nullptr;
    return m_segs.back().mem + used;
}

void CRecvStore::CommitTail(size_t count)
{
    // Nothing committed fills nothing: a room taken at a segment's start (a first, still
    // small segment too) must not be measured as a full one.
    if (count == 0)
        return;
    // count must not exceed the room last taken, since the bytes are already in place and only the
    // size moves here.
    m_size += int64_t(count);
    if (m_size % int64_t(kSegmentSize) == 0)
        SegmentFilled();
}

// Call this only when the last segment holds kSegmentSize bytes, as the helper is given just the
// pointer and no length.
void CRecvStore::SegmentFilled() { m_segs.back().chr = SubmitChrIndex(m_segs.back().mem); }

void CRecvStore::Append(const char *data, size_t count)
{
    // Each round fills at most the rest of one segment. If memory runs out midway, the parts
    // already copied stay and count in m_size, and the rest of data is dropped.
    while (count > 0) {
        if (m_size == int64_t(m_segs.size() * kSegmentSize) && !NewSegment())
            return;
        const size_t used = size_t(m_size % int64_t(kSegmentSize));
        const size_t take = std::min(count, kSegmentSize - used);
        if (!Grow(used + take))
            return;
        std::memcpy(m_segs.back().mem + used, data, take);
        m_size += int64_t(take);
        if (used + take == kSegmentSize)
            SegmentFilled();
        data += take;
        count -= take;
    }
}

int64_t CRecvStore::ChrSize() const
{
    EnsureChr(m_size);
    return m_chrSize;
}

void CRecvStore::EnsureChr(int64_t limit) const
{
    limit = std::min(limit, m_size);
    while (m_chrIndexed < limit) {
        const size_t seg = size_t(m_chrIndexed / int64_t(kSegmentSize));
        const size_t off = size_t(m_chrIndexed % int64_t(kSegmentSize));
        const Segment &s = m_segs[seg];
        // The helper's lengths cover a whole segment from its start, so they serve only when the
        // index stands exactly there. They are then taken all at once, even if limit lies inside
        // the segment.
        if (off == 0 && s.chr) {
            WaitChrIndex(*s.chr);
            for (const uint16_t len : s.chr->lengths) {
                m_chrSize += len;
                m_chrStarts.push_back(m_chrSize);
            }
            m_chrIndexed += int64_t(kSegmentSize);
            continue;
        }
        // A segment is indexed before it is spilled, so what is left is in memory.
        const int64_t end = std::min<int64_t>(limit, int64_t(seg + 1) * int64_t(kSegmentSize));
        AddChr(s.mem + off, size_t(end - m_chrIndexed));
    }
}

void CRecvStore::AddChr(const char *data, size_t count) const
{
    // A reference to the member, so advancing it moves the index itself.
    int64_t &at = m_chrIndexed;
    while (count > 0) {
        // Stops at each block edge so that m_chrStarts gains the text offset at which the next
        // block begins. With 10 bytes left in a block and a count of 25, the first take is 10, an
        // entry is added, and the other 15 begin the next block.
        const size_t take = std::min<size_t>(count, size_t(kChrBlock - at % kChrBlock));
        m_chrSize += int64_t(ChrTextLength(data, take));
        at += int64_t(take);
        data += take;
        count -= take;
        if (at % kChrBlock == 0)
            m_chrStarts.push_back(m_chrSize);
    }
}

// The range must lie within the stored bytes; nothing is clamped here. A part that can't be read
// back from the file comes out as zeros, so out is filled in full, and the failure is reported
// once per store.
void CRecvStore::Read(int64_t start, int64_t count, char *out) const
{
    while (count > 0) {
        const size_t seg = size_t(start / int64_t(kSegmentSize));
        const size_t off = size_t(start % int64_t(kSegmentSize));
        const size_t take = std::min<size_t>(size_t(count), kSegmentSize - off);
        if (m_segs[seg].mem) {
            std::memcpy(out, m_segs[seg].mem + off, take);
        } else if (!m_spill->Read(m_segs[seg].fileOffset + int64_t(off), out, take)) {
            std::memset(out, 0, take);
            if (!m_readFailed)
                ReportLater(*m_budget, QCoreApplication::translate("CRecvStore", "受信データを一時ファイルから読み戻せません。\n\n%1").arg(m_spill->Error()));
            m_readFailed = true;
        }
        out += take;
        start += int64_t(take);
        count -= int64_t(take);
    }
}

bool CRecvStore::HasRoomAtHand(size_t count) const
{
    // A first segment comes small from the heap and grows there.
    if (m_segs.empty() || int64_t(m_segs.size() * kSegmentSize) - m_size >= int64_t(count))
        return true;
    return SegmentAtHand();
}

// avail ends at the segment's edge, so a longer range takes several calls. nullptr means the
// offset is out of range or its segment has left memory, in which case Read() still gets the
// bytes.
const char *CRecvStore::Direct(int64_t start, int64_t &avail) const
{
    avail = 0;
    if (start < 0 || start >= m_size)
        return nullptr;
    const size_t seg = size_t(start / int64_t(kSegmentSize));
    const size_t off = size_t(start % int64_t(kSegmentSize));
    if (!m_segs[seg].mem)
        return nullptr;
    avail = std::min<int64_t>(m_size - start, int64_t(kSegmentSize - off));
    return m_segs[seg].mem + off;
}

// A pinned segment's memory once its store no longer has it: freed by the last pin, on
// whichever thread lets go (the free list is the store thread's, so straight back to
// the kernel).
struct CSegmentPin {
    // Null while the store owns the memory; Let() sets it when the store gives the segment up.
    char *owned = nullptr;
    ~CSegmentPin()
    {
        if (owned)
            munmap(owned, kSegmentSize);
    }
};

const char *CRecvStore::Pinned(int64_t start, int64_t &avail, std::shared_ptr<const void> &pin) const
{
    const char *at = Direct(start, avail);
    const Segment &s = m_segs[size_t(start / int64_t(kSegmentSize))];
    // The first segment can't be pinned: growing may move it, and its memory belongs to free(),
    // not munmap().
    if (!at || s.heap) {
        avail = 0;
        return nullptr;
    }
    if (!s.pins)
        s.pins = std::make_shared<CSegmentPin>();
    // The pin points at the bytes but shares the count of s.pins, which is how Let() sees that
    // someone still holds the segment.
    pin = std::shared_ptr<const void>(s.pins, at);
    return at;
}

void CRecvStore::Let(Segment &s)
{
    // Only this thread makes pins: none held elsewhere now means none later.
    if (s.pins && s.pins.use_count() > 1 && s.mem && !s.heap) {
        // The memory passes to the pins and stops counting against the budget, though it stays
        // mapped until the last pin goes.
        s.pins->owned = std::exchange(s.mem, nullptr);
        m_budget->m_inMemory -= int64_t(s.capacity);
    } else {
        Release(s);
    }
    s.pins.reset();
}

// Takes the text offset of the block's start and adds the text length of the bytes before raw in
// that block, so at most one block is read however long the history is.
int64_t CRecvStore::ChrOffsetOf(int64_t raw) const
{
    EnsureChr(m_size);
    raw = std::clamp<int64_t>(raw, 0, m_size);
    if (raw == m_size)
        return m_chrSize;
    const int64_t block = raw / kChrBlock;
    const int64_t from = block * kChrBlock;
    char bytes[kChrBlock];
    Read(from, raw - from, bytes);
    return m_chrStarts[size_t(block)] + int64_t(ChrTextLength(bytes, size_t(raw - from)));
}

int64_t CRecvStore::RawAtChr(int64_t pos, int64_t &chrStart) const
{
    EnsureChr(m_size);
    if (pos >= m_chrSize) {
        chrStart = m_chrSize;
        return m_size;
    }
    pos = std::max<int64_t>(pos, 0);
    // Finds the last block starting at or before pos: with starts 0, 300 and 700, pos 300 finds
    // 700 and steps back to block 1.
    const auto it = std::upper_bound(m_chrStarts.begin(), m_chrStarts.end(), pos);
    const int64_t block = int64_t(it - m_chrStarts.begin()) - 1;
    const int64_t from = block * kChrBlock;
    const int64_t count = std::min(kChrBlock, m_size - from);
    char bytes[kChrBlock];
    Read(from, count, bytes);
    int64_t at = m_chrStarts[size_t(block)];
    for (int64_t i = 0; i < count; ++i) {
        const int len = ChrByteLength(static_cast<unsigned char>(bytes[i]));
        // A position inside the text of one byte gives that byte, with chrStart at its first
        // character: if the byte's text covers 40 to 43, pos 42 returns chrStart 40.
        if (pos < at + len) {
            chrStart = at;
            return from + i;
        }
        at += len;
    }
    chrStart = m_chrSize;
    return m_size;
}

int64_t CRecvStore::SpilledBytes() const { return m_spilledSegments * int64_t(kSegmentSize); }

bool CRecvStore::OpenSpill()
{
    // The file object is kept even if opening failed, so later calls return false here without
    // another try or another report.
    if (m_spill)
        return m_spill->IsOpen();
    m_spill = std::make_unique<CSpillFile>();
    if (m_spill->Open(m_budget->SpillFolder()))
        return true;
    m_spillFailed = true;
    ReportLater(*m_budget, QCoreApplication::translate("CRecvStore", "受信データを一時ファイルに書き出せません。受信データはメモリに保持します。\n\n%1")
                    .arg(m_spill->Error()));
    return false;
}

// Hands this store's oldest full segment to the spill writer; it stays readable in
// memory until the write is done and reaped.
bool CRecvStore::QueueSpill()
{
    Segment &s = m_segs[m_nextToSpill];
    // A CHR index begun inside the segment is finished while its bytes are at hand; a
    // whole one comes from the indexer, which may still be reading it (see Reap).
    const int64_t segStart = int64_t(m_nextToSpill) * int64_t(kSegmentSize);
    if (m_chrIndexed > segStart || !s.chr)
        EnsureChr(segStart + int64_t(kSegmentSize));
    if (!OpenSpill())
        return false;
    // Byte and record segments share one file, each placed at its end in the order queued.
    s.fileOffset = m_fileEnd;
    m_fileEnd += int64_t(kSegmentSize);
    m_budget->m_onDisk += int64_t(kSegmentSize);
    s.spill = SubmitSpill(m_spill.get(), s.fileOffset, s.mem, kSegmentSize);
    m_budget->m_leaving += int64_t(kSegmentSize);
    ++m_nextToSpill;
    return true;
}

// Frees the segments whose writes are done, in order; one that could not be written
// stays in memory, and nothing is lost.
void CRecvStore::Reap()
{
    while (m_nextToReap < m_nextToSpill) {
        Segment &s = m_segs[m_nextToReap];
        // The acquire load makes what the writer stored before setting the state, such as the
        // error text, visible here.
        const int state = s.spill->state.load(std::memory_order_acquire);
        // Memory is let go only when both the writer and the CHR helper are done with it. Stopping
        // at the first unfinished segment keeps the order, and also leaves the record segments
        // below for a later call.
        if (state == CSpillJob::Pending || (s.chr && !s.chr->done.load(std::memory_order_acquire)))
            return;
        m_budget->m_leaving -= int64_t(kSegmentSize);
        if (state == CSpillJob::Written) {
            Let(s);
            ++m_spilledSegments;
        } else if (!m_spillFailed) {
            // Shared by opening and writing, for bytes and records alike, so one report covers
            // them all.
            m_spillFailed = true;
            ReportLater(*m_budget, QCoreApplication::translate("CRecvStore", "受信データを一時ファイルに書き出せません。受信データはメモリに保持します。\n\n%1")
                            .arg(s.spill->error));
        }
        s.spill.reset();
        ++m_nextToReap;
    }
    while (m_nextRecToReap < m_nextRecToSpill) {
        RecSegment &s = m_recs[m_nextRecToReap];
        const int state = s.spill->state.load(std::memory_order_acquire);
        if (state == CSpillJob::Pending)
            return;
        m_budget->m_leaving -= kRecordSegmentBytes;
        if (state == CSpillJob::Written) {
            ReleaseRec(s);
            ++m_spilledRecSegments;
        } else if (!m_spillFailed) {
            m_spillFailed = true;
            ReportLater(*m_budget, QCoreApplication::translate("CRecvStore", "受信データを一時ファイルに書き出せません。受信データはメモリに保持します。\n\n%1")
                            .arg(s.spill->error));
        }
        s.spill.reset();
        ++m_nextRecToReap;
    }
}

bool CRecvStore::NewRecSegment()
{
    RecSegment s;
    s.stamp = ++m_budget->m_stamp;
    s.capacity = m_recs.empty() ? kFirstRecords : kRecordsPerSegment;
    // The stream offset where this segment's first record begins, since m_recordedBytes moves on
    // only after a record is stored.
    s.firstRaw = m_recordedBytes;
    s.mem = static_cast<RecvRecord *>(std::malloc(s.capacity * sizeof(RecvRecord)));
    if (!s.mem) {
        ReportNoMemory(*m_budget, m_allocFailed);
        return false;
    }
    m_recs.push_back(std::move(s));
    m_budget->m_inMemory += int64_t(m_recs.back().capacity * sizeof(RecvRecord));
    m_budget->Enforce();
    return true;
}

void CRecvStore::ReleaseRec(RecSegment &s)
{
    if (!s.mem)
        return;
    std::free(s.mem);
    s.mem = nullptr;
    m_budget->m_inMemory -= int64_t(s.capacity * sizeof(RecvRecord));
}

bool CRecvStore::PushRecord(const RecvRecord &record)
{
    // A remainder of 0 means there is no segment yet or the last one is full. The first holds 256
    // records and doubles when record 257 arrives, up to kRecordsPerSegment.
    const size_t at = size_t(m_recordCount % int64_t(kRecordsPerSegment));
    if (at == 0 && !NewRecSegment())
        return false;
    RecSegment &s = m_recs.back();
    if (at == s.capacity) {
        const size_t capacity = std::min(s.capacity * 2, kRecordsPerSegment);
        auto *mem = static_cast<RecvRecord *>(std::realloc(s.mem, capacity * sizeof(RecvRecord)));
        if (!mem) {
            ReportNoMemory(*m_budget, m_allocFailed);
            return false;
        }
        m_budget->m_inMemory += int64_t((capacity - s.capacity) * sizeof(RecvRecord));
        s.mem = mem;
        s.capacity = capacity;
    }
    s.mem[at] = record;
    ++m_recordCount;
    return true;
}

void CRecvStore::AddRecord(int64_t timeUs, uint32_t peer, bool resent)
{
    // The bytes not yet covered by a record: with m_size 1500 and 1000 recorded, the new record
    // takes 500.
    int64_t length = m_size - m_recordedBytes;
    // A datagram of zero bytes is a record too; an empty stream read is none.
    if (length == 0 && peer == 0)
        return;
    // Only the conversation index holds the mark.
    if (resent)
        StartConversation();
    // Zero passes the test so that an empty datagram is stored once; the break below then ends the
    // loop. A stretch of 5368709120 bytes gives records of 4294967295 and 1073741825.
    while (length >= 0) {
        // Lengths are 32-bit: a longer stretch (never one read) takes several records.
        const uint32_t take = uint32_t(std::min<int64_t>(length, UINT32_MAX));
        const RecvRecord record{timeUs, take, peer};
        // On failure m_recordedBytes has not moved, so these bytes fall to the next record that
        // can be stored.
        if (!PushRecord(record))
            return;
        if (m_conv)
            PushConversation(resent ? RecvRecord{timeUs, take, peer | kRecordResent} : record, SentSize());
        m_recordedBytes += take;
        length -= take;
        if (length == 0)
            break;
    }
}

// Works like Read(), counted in records: the range must exist, and records that can't be read back
// come out zeroed.
void CRecvStore::ReadRecords(int64_t first, int64_t count, RecvRecord *out) const
{
    while (count > 0) {
        const size_t seg = size_t(first / int64_t(kRecordsPerSegment));
        const size_t off = size_t(first % int64_t(kRecordsPerSegment));
        const size_t take = std::min<size_t>(size_t(count), kRecordsPerSegment - off);
        const RecSegment &s = m_recs[seg];
        if (s.mem) {
            std::memcpy(out, s.mem + off, take * sizeof(RecvRecord));
        } else if (!m_spill->Read(s.fileOffset + int64_t(off * sizeof(RecvRecord)), reinterpret_cast<char *>(out),
                                  take * sizeof(RecvRecord))) {
            std::memset(static_cast<void *>(out), 0, take * sizeof(RecvRecord));
            if (!m_readFailed)
                ReportLater(*m_budget, QCoreApplication::translate("CRecvStore", "受信データを一時ファイルから読み戻せません。\n\n%1").arg(m_spill->Error()));
            m_readFailed = true;
        }
        out += take;
        first += int64_t(take);
        count -= int64_t(take);
    }
}

int64_t CRecvStore::SpilledRecords() const { return m_spilledRecSegments * int64_t(kRecordsPerSegment); }

bool CRecvStore::QueueRecSpill()
{
    // The segment must be full, because its whole fixed size is written from s.mem.
    RecSegment &s = m_recs[m_nextRecToSpill];
    if (!OpenSpill())
        return false;
    s.fileOffset = m_fileEnd;
    m_fileEnd += kRecordSegmentBytes;
    m_budget->m_onDisk += kRecordSegmentBytes;
    s.spill = SubmitSpill(m_spill.get(), s.fileOffset, reinterpret_cast<const char *>(s.mem), size_t(kRecordSegmentBytes));
    m_budget->m_leaving += kRecordSegmentBytes;
    ++m_nextRecToSpill;
    return true;
}

uint32_t CRecvStore::InternPeer(const std::string &name)
{
    const auto it = m_peerIds.find(name);
    if (it != m_peerIds.end())
        return it->second;
    // An id is the name's index in m_peers, so it stays good as more names are added.
    const uint32_t id = uint32_t(m_peers.size());
    m_peers.push_back(name);
    m_peerIds.emplace(name, id);
    return id;
}

const std::string &CRecvStore::PeerName(uint32_t id) const
{
    // Static, so that the reference returned for an unknown id stays valid.
    static const std::string none;
    return id < m_peers.size() ? m_peers[id] : none;
}
