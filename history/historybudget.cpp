#include "history/historybudget.h"

#include "history/chrindexer.h"
#include "history/recvstore.h"
#include "history/spillwriter.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <sys/statvfs.h>

namespace {

constexpr int64_t kMaxLeaving = int64_t(32) << 20;
// Past this the receive path stops reading until the writer catches up, so that the
// wait in Enforce is never reached from a socket.
constexpr int64_t kBacklogLeaving = kMaxLeaving / 2;
// The share of the spill folder's file system that spilling leaves free.
constexpr double kMinFreeShare = 0.05;

} // namespace

CHistoryBudget::CHistoryBudget() = default;

// The stores hold their budget, so none is left by now.
CHistoryBudget::~CHistoryBudget() = default;

void CHistoryBudget::SetDiskLimit(int64_t bytes) { m_diskLimit = std::max<int64_t>(bytes, 0); }

QString CHistoryBudget::SpillFolder() const
{
    return m_spillFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : m_spillFolder;
}

bool CHistoryBudget::ReadsHeld() const
{
    return m_bConsumerBehind || (m_diskState != DiskState::Room && m_inMemory - m_leaving > m_budget);
}

void CHistoryBudget::RecheckDisk()
{
    if (m_diskState != DiskState::Room)
        Enforce();
}

// Whether bytes more of spill file fit: under the limit, and leaving the share free
// (the writes on their way counted as done).
CHistoryBudget::DiskState CHistoryBudget::DiskRoomFor(int64_t bytes) const
{
    if (m_diskLimit > 0 && m_onDisk + bytes > m_diskLimit)
        return DiskState::AtLimit;
    // The folder is made when the first spill file opens: until then its nearest parent
    // tells the file system.
    QByteArray path = QFile::encodeName(SpillFolder());
    struct statvfs fs {};
    while (::statvfs(path.constData(), &fs) != 0) {
        const qsizetype slash = path.lastIndexOf('/');
        if (slash <= 0)
            return DiskState::Room;
        path.truncate(slash);
    }
    const double unit = double(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
    const double total = double(fs.f_blocks) * unit;
    const double freeAfter = double(fs.f_bavail) * unit - double(m_leaving) - double(bytes);
    return total > 0 && freeAfter < total * kMinFreeShare ? DiskState::LowSpace : DiskState::Room;
}

void CHistoryBudget::WaitForSpills()
{
    for (CRecvStore *st : m_stores) {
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

bool CHistoryBudget::SpillBacklogged()
{
    if (m_leaving <= kBacklogLeaving)
        return false;
    for (CRecvStore *st : m_stores)
        st->Reap();
    return m_leaving > kBacklogLeaving;
}

void CHistoryBudget::Enforce()
{
    // Only spills under way have anything to reap; with thousands of stores the walk would
    // cost every new segment of every one.
    if (m_leaving > 0)
        for (CRecvStore *st : m_stores)
            st->Reap();
    while (m_inMemory - m_leaving > m_budget) {
        // The oldest full segment of any store and either kind; a store's last segments
        // are still filling.
        CRecvStore *oldest = nullptr;
        bool records = false;
        uint64_t stamp = 0;
        for (CRecvStore *st : m_stores) {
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
        m_diskState = DiskRoomFor(records ? CRecvStore::kRecordSegmentBytes : int64_t(kSegmentSize));
        if (m_diskState != DiskState::Room && m_leaving > 0) {
            // Writes under way are partly on the disk already: once they have landed,
            // the disk's own figure counts each byte once.
            WaitForSpills();
            continue;
        }
        if (m_diskState != DiskState::Room)
            return;
        if (!(records ? oldest->QueueRecSpill() : oldest->QueueSpill()))
            return;
    }
    // A disk slower than the stream: wait for the writer rather than let the segments
    // on their way to it pile up in memory.
    while (m_leaving > kMaxLeaving) {
        CSpillJob *job = nullptr;
        CChrIndexJob *chr = nullptr; // a segment is freed once its indexer is done too
        CRecvStore *waitFor = nullptr;
        uint64_t stamp = 0;
        for (CRecvStore *st : m_stores) {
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
