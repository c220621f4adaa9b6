#include "history/recvstore.h"

#include "codecs/renderings.h"
#include "history/chrindexer.h"
#include "history/spillfile.h"
#include "history/spillwriter.h"
#include "history/historyproblems.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/statvfs.h>
#include <utility>

namespace {

int64_t g_budget = int64_t(256) << 20;
int64_t g_inMemory = 0;
int64_t g_leaving = 0; // of g_inMemory, handed to the spill writer
constexpr int64_t kMaxLeaving = int64_t(32) << 20;
// Past this the receive path stops reading until the writer catches up, so that the
// wait above is never reached from a socket.
constexpr int64_t kBacklogLeaving = kMaxLeaving / 2;
uint64_t g_stamp = 0;
QString g_spillFolder;
int64_t g_onDisk = 0;    // spill file space of all stores
int64_t g_diskLimit = 0; // 0: none
CRecvStore::DiskState g_diskState = CRecvStore::DiskState::Room;
// The share of the spill folder's file system that spilling leaves free.
constexpr double kMinFreeShare = 0.05;

std::vector<CRecvStore *> &Stores()
{
    static std::vector<CRecvStore *> stores;
    return stores;
}

CHistoryProblems *g_problems = nullptr;

// The receive handler is in the middle of its steps: the reporter tells of it later.
void ReportLater(const QString &text)
{
    if (g_problems) {
        g_problems->Report(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}


} // namespace

int64_t RecvClockUs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

CHistoryProblems *CRecvStore::SetProblems(CHistoryProblems *problems)
{
    return std::exchange(g_problems, problems);
}

CRecvStore::CRecvStore() : m_chrStarts{0} { Stores().push_back(this); }

CRecvStore::~CRecvStore()
{
    for (Segment &s : m_segs) {
        if (s.chr)
            WaitChrIndex(*s.chr); // the helpers may still read the segment
        if (s.spill) {
            WaitSpill(*s.spill);
            g_leaving -= int64_t(kSegmentSize);
        }
        Release(s);
    }
    for (RecSegment &s : m_recs) {
        if (s.spill) {
            WaitSpill(*s.spill);
            g_leaving -= int64_t(kRecordsPerSegment * sizeof(RecvRecord));
        }
        ReleaseRec(s);
    }
    g_onDisk -= m_fileEnd; // the file goes with its descriptor
    std::erase(Stores(), this);
}

void CRecvStore::SetMemoryBudget(int64_t bytes) { g_budget = bytes; }
int64_t CRecvStore::BytesOnDisk() { return g_onDisk; }
void CRecvStore::SetDiskLimit(int64_t bytes) { g_diskLimit = std::max<int64_t>(bytes, 0); }
int64_t CRecvStore::DiskLimit() { return g_diskLimit; }
CRecvStore::DiskState CRecvStore::LastDiskState() { return g_diskState; }

bool CRecvStore::ReadsHeld() { return g_diskState != DiskState::Room && g_inMemory - g_leaving > g_budget; }

void CRecvStore::RecheckDisk()
{
    if (g_diskState != DiskState::Room)
        EnforceBudget();
}
int64_t CRecvStore::MemoryBudget() { return g_budget; }
int64_t CRecvStore::BytesInMemory() { return g_inMemory; }
void CRecvStore::SetSpillFolder(const QString &folder) { g_spillFolder = folder; }

QString CRecvStore::SpillFolder()
{
    return g_spillFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                   : g_spillFolder;
}

namespace {

constexpr size_t kFirstRecords = 256;
constexpr int64_t kRecSegmentBytes = int64_t(CRecvStore::kRecordsPerSegment * sizeof(RecvRecord));

// A history starts small: many sockets receive little, and each would otherwise hold a
// whole segment.
constexpr size_t kFirstCapacity = 16 * 1024;

// Whether bytes more of spill file fit: under the limit, and leaving the share free
// (the writes on their way counted as done).
CRecvStore::DiskState DiskRoomFor(int64_t bytes)
{
    if (g_diskLimit > 0 && g_onDisk + bytes > g_diskLimit)
        return CRecvStore::DiskState::AtLimit;
    // The folder is made when the first spill file opens: until then its nearest parent
    // tells the file system.
    QByteArray path = QFile::encodeName(CRecvStore::SpillFolder());
    struct statvfs fs {};
    while (::statvfs(path.constData(), &fs) != 0) {
        const qsizetype slash = path.lastIndexOf('/');
        if (slash <= 0)
            return CRecvStore::DiskState::Room;
        path.truncate(slash);
    }
    const double unit = double(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
    const double total = double(fs.f_blocks) * unit;
    const double freeAfter = double(fs.f_bavail) * unit - double(g_leaving) - double(bytes);
    return total > 0 && freeAfter < total * kMinFreeShare ? CRecvStore::DiskState::LowSpace
                                                           : CRecvStore::DiskState::Room;
}

void ReportNoMemory(bool &reported)
{
    if (!reported)
        ReportLater(QCoreApplication::translate(
            "CRecvStore", "受信データを保持するメモリが足りません。これ以降の受信データは保持できません。"));
    reported = true;
}

} // namespace

bool CRecvStore::NewSegment()
{
    Segment s;
    s.stamp = ++g_stamp;
    if (m_segs.empty()) {
        s.heap = true;
        s.capacity = kFirstCapacity;
        s.mem = static_cast<char *>(std::malloc(s.capacity));
    } else {
        s.mem = AllocSegment();
    }
    if (!s.mem) {
        ReportNoMemory(m_allocFailed);
        return false;
    }
    m_segs.push_back(std::move(s));
    g_inMemory += int64_t(m_segs.back().capacity);
    EnforceBudget();
    return true;
}

// Room in the last segment for need bytes from its start.
bool CRecvStore::Grow(size_t need)
{
    Segment &s = m_segs.back();
    if (s.capacity >= need)
        return true;
    size_t capacity = s.capacity;
    while (capacity < need)
        capacity *= 2;
    capacity = std::min(capacity, kSegmentSize);
    char *mem = static_cast<char *>(std::realloc(s.mem, capacity));
    if (!mem) {
        ReportNoMemory(m_allocFailed);
        return false;
    }
    g_inMemory += int64_t(capacity - s.capacity);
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
    g_inMemory -= int64_t(s.capacity);
}

char *CRecvStore::TailRoom(size_t want)
{
    if (m_size == int64_t(m_segs.size() * kSegmentSize) && !NewSegment())
        return nullptr;
    const size_t used = size_t(m_size % int64_t(kSegmentSize));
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
    m_size += int64_t(count);
    if (m_size % int64_t(kSegmentSize) == 0)
        SegmentFilled();
}

void CRecvStore::SegmentFilled() { m_segs.back().chr = SubmitChrIndex(m_segs.back().mem); }

void CRecvStore::Append(const char *data, size_t count)
{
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
    int64_t &at = m_chrIndexed;
    while (count > 0) {
        const size_t take = std::min<size_t>(count, size_t(kChrBlock - at % kChrBlock));
        m_chrSize += int64_t(ChrTextLength(data, take));
        at += int64_t(take);
        data += take;
        count -= take;
        if (at % kChrBlock == 0)
            m_chrStarts.push_back(m_chrSize);
    }
}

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
                ReportLater(QCoreApplication::translate("CRecvStore", "受信データを一時ファイルから読み戻せません。\n\n%1").arg(m_spill->Error()));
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
    const auto it = std::upper_bound(m_chrStarts.begin(), m_chrStarts.end(), pos);
    const int64_t block = int64_t(it - m_chrStarts.begin()) - 1;
    const int64_t from = block * kChrBlock;
    const int64_t count = std::min(kChrBlock, m_size - from);
    char bytes[kChrBlock];
    Read(from, count, bytes);
    int64_t at = m_chrStarts[size_t(block)];
    for (int64_t i = 0; i < count; ++i) {
        const int len = ChrByteLength(static_cast<unsigned char>(bytes[i]));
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
    if (m_spill)
        return m_spill->IsOpen();
    m_spill = std::make_unique<CSpillFile>();
    if (m_spill->Open(SpillFolder()))
        return true;
    m_spillFailed = true;
    ReportLater(QCoreApplication::translate("CRecvStore", "受信データを一時ファイルに書き出せません。受信データはメモリに保持します。\n\n%1")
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
    s.fileOffset = m_fileEnd;
    m_fileEnd += int64_t(kSegmentSize);
    g_onDisk += int64_t(kSegmentSize);
    s.spill = SubmitSpill(m_spill.get(), s.fileOffset, s.mem, kSegmentSize);
    g_leaving += int64_t(kSegmentSize);
    ++m_nextToSpill;
    return true;
}

// Frees the segments whose writes are done, in order; one that could not be written
// stays in memory, and nothing is lost.
void CRecvStore::Reap()
{
    while (m_nextToReap < m_nextToSpill) {
        Segment &s = m_segs[m_nextToReap];
        const int state = s.spill->state.load(std::memory_order_acquire);
        if (state == CSpillJob::Pending || (s.chr && !s.chr->done.load(std::memory_order_acquire)))
            return;
        g_leaving -= int64_t(kSegmentSize);
        if (state == CSpillJob::Written) {
            Release(s);
            ++m_spilledSegments;
        } else if (!m_spillFailed) {
            m_spillFailed = true;
            ReportLater(QCoreApplication::translate("CRecvStore", "受信データを一時ファイルに書き出せません。受信データはメモリに保持します。\n\n%1")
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
        g_leaving -= int64_t(kRecordsPerSegment * sizeof(RecvRecord));
        if (state == CSpillJob::Written) {
            ReleaseRec(s);
            ++m_spilledRecSegments;
        } else if (!m_spillFailed) {
            m_spillFailed = true;
            ReportLater(QCoreApplication::translate("CRecvStore", "受信データを一時ファイルに書き出せません。受信データはメモリに保持します。\n\n%1")
                            .arg(s.spill->error));
        }
        s.spill.reset();
        ++m_nextRecToReap;
    }
}

void CRecvStore::WaitForSpills()
{
    for (CRecvStore *st : Stores()) {
        for (size_t i = st->m_nextToReap; i < st->m_nextToSpill; ++i) {
            WaitSpill(*st->m_segs[i].spill);
            if (st->m_segs[i].chr)
                WaitChrIndex(*st->m_segs[i].chr);
        }
        for (size_t i = st->m_nextRecToReap; i < st->m_nextRecToSpill; ++i)
            WaitSpill(*st->m_recs[i].spill);
        st->Reap();
    }
}

bool CRecvStore::SpillBacklogged()
{
    if (g_leaving <= kBacklogLeaving)
        return false;
    for (CRecvStore *st : Stores())
        st->Reap();
    return g_leaving > kBacklogLeaving;
}

void CRecvStore::EnforceBudget()
{
    for (CRecvStore *st : Stores())
        st->Reap();
    while (g_inMemory - g_leaving > g_budget) {
        // The oldest full segment of any store and either kind; a store's last segments
        // are still filling.
        CRecvStore *oldest = nullptr;
        bool records = false;
        uint64_t stamp = 0;
        for (CRecvStore *st : Stores()) {
            if (st->m_spillFailed)
                continue;
            if (st->m_nextToSpill + 1 < st->m_segs.size() && (!oldest || st->m_segs[st->m_nextToSpill].stamp < stamp)) {
                oldest = st;
                records = false;
                stamp = st->m_segs[st->m_nextToSpill].stamp;
            }
            if (st->m_nextRecToSpill + 1 < st->m_recs.size() && (!oldest || st->m_recs[st->m_nextRecToSpill].stamp < stamp)) {
                oldest = st;
                records = true;
                stamp = st->m_recs[st->m_nextRecToSpill].stamp;
            }
        }
        if (!oldest)
            return;
        // Short of room the segments stay in memory, and ReadsHeld tells the readers.
        g_diskState = DiskRoomFor(records ? kRecSegmentBytes : int64_t(kSegmentSize));
        if (g_diskState != DiskState::Room && g_leaving > 0) {
            // Writes under way are partly on the disk already: once they have landed,
            // the disk's own figure counts each byte once.
            WaitForSpills();
            continue;
        }
        if (g_diskState != DiskState::Room)
            return;
        if (!(records ? oldest->QueueRecSpill() : oldest->QueueSpill()))
            return;
    }
    // A disk slower than the stream: wait for the writer rather than let the segments
    // on their way to it pile up in memory.
    while (g_leaving > kMaxLeaving) {
        CSpillJob *job = nullptr;
        CChrIndexJob *chr = nullptr; // a segment is freed once its indexer is done too
        CRecvStore *waitFor = nullptr;
        uint64_t stamp = 0;
        for (CRecvStore *st : Stores()) {
            if (st->m_nextToReap < st->m_nextToSpill && (!job || st->m_segs[st->m_nextToReap].stamp < stamp)) {
                job = st->m_segs[st->m_nextToReap].spill.get();
                chr = st->m_segs[st->m_nextToReap].chr.get();
                stamp = st->m_segs[st->m_nextToReap].stamp;
                waitFor = st;
            }
            if (st->m_nextRecToReap < st->m_nextRecToSpill && (!job || st->m_recs[st->m_nextRecToReap].stamp < stamp)) {
                job = st->m_recs[st->m_nextRecToReap].spill.get();
                chr = nullptr;
                stamp = st->m_recs[st->m_nextRecToReap].stamp;
                waitFor = st;
            }
        }
        if (!waitFor)
            return;
        WaitSpill(*job);
        if (chr)
            WaitChrIndex(*chr);
        waitFor->Reap();
    }
}

bool CRecvStore::NewRecSegment()
{
    RecSegment s;
    s.stamp = ++g_stamp;
    s.capacity = m_recs.empty() ? kFirstRecords : kRecordsPerSegment;
    s.firstRaw = m_recordedBytes;
    s.mem = static_cast<RecvRecord *>(std::malloc(s.capacity * sizeof(RecvRecord)));
    if (!s.mem) {
        ReportNoMemory(m_allocFailed);
        return false;
    }
    m_recs.push_back(std::move(s));
    g_inMemory += int64_t(m_recs.back().capacity * sizeof(RecvRecord));
    EnforceBudget();
    return true;
}

void CRecvStore::ReleaseRec(RecSegment &s)
{
    if (!s.mem)
        return;
    std::free(s.mem);
    s.mem = nullptr;
    g_inMemory -= int64_t(s.capacity * sizeof(RecvRecord));
}

void CRecvStore::AddRecord(int64_t timeUs, uint32_t peer)
{
    int64_t length = m_size - m_recordedBytes;
    // A datagram of zero bytes is a record too; an empty stream read is none.
    if (length == 0 && peer == 0)
        return;
    while (length >= 0) {
        const size_t at = size_t(m_recordCount % int64_t(kRecordsPerSegment));
        if (at == 0 && !NewRecSegment())
            return;
        RecSegment &s = m_recs.back();
        if (at == s.capacity) {
            const size_t capacity = std::min(s.capacity * 2, kRecordsPerSegment);
            auto *mem = static_cast<RecvRecord *>(std::realloc(s.mem, capacity * sizeof(RecvRecord)));
            if (!mem) {
                ReportNoMemory(m_allocFailed);
                return;
            }
            g_inMemory += int64_t((capacity - s.capacity) * sizeof(RecvRecord));
            s.mem = mem;
            s.capacity = capacity;
        }
        // Lengths are 32-bit: a longer stretch (never one read) takes several records.
        const uint32_t take = uint32_t(std::min<int64_t>(length, UINT32_MAX));
        s.mem[at] = RecvRecord{timeUs, take, peer};
        ++m_recordCount;
        m_recordedBytes += take;
        length -= take;
        if (length == 0)
            break;
    }
}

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
                ReportLater(QCoreApplication::translate("CRecvStore", "受信データを一時ファイルから読み戻せません。\n\n%1").arg(m_spill->Error()));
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
    RecSegment &s = m_recs[m_nextRecToSpill];
    if (!OpenSpill())
        return false;
    s.fileOffset = m_fileEnd;
    m_fileEnd += kRecSegmentBytes;
    g_onDisk += kRecSegmentBytes;
    s.spill = SubmitSpill(m_spill.get(), s.fileOffset, reinterpret_cast<const char *>(s.mem), size_t(kRecSegmentBytes));
    g_leaving += kRecSegmentBytes;
    ++m_nextRecToSpill;
    return true;
}

uint32_t CRecvStore::InternPeer(const std::string &name)
{
    const auto it = m_peerIds.find(name);
    if (it != m_peerIds.end())
        return it->second;
    const uint32_t id = uint32_t(m_peers.size());
    m_peers.push_back(name);
    m_peerIds.emplace(name, id);
    return id;
}

const std::string &CRecvStore::PeerName(uint32_t id) const
{
    static const std::string none;
    return id < m_peers.size() ? m_peers[id] : none;
}
