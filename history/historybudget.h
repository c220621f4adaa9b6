#pragma once
// What the histories of one application share: the memory their raw bytes may hold
// together before the oldest segments are spilled, where the spill files go, how much
// disk they may take, and whether readers must wait for room. The window and the
// command-line runner each own one and hand it to every history they make; its stores
// keep it alive, so it outlives the last of them.
#include <QString>

#include <cstdint>
#include <vector>
#include <utility>

class CHistoryProblems;
class CRecvStore;

class CHistoryBudget
{
public:
    CHistoryBudget();
    ~CHistoryBudget();
    CHistoryBudget(const CHistoryBudget &) = delete;
    CHistoryBudget &operator=(const CHistoryBudget &) = delete;

    // Raw bytes kept in memory by all stores together before the oldest are spilled.
    void SetMemoryBudget(int64_t bytes) { m_budget = bytes; }
    int64_t MemoryBudget() const { return m_budget; }
    int64_t BytesInMemory() const { return m_inMemory; }
    // Where spill files go; empty for the user's cache folder.
    void SetSpillFolder(const QString &folder) { m_spillFolder = folder; }
    QString SpillFolder() const;
    // Waits for the spill writes under way and takes their outcome (tests, benchmarks).
    void WaitForSpills();
    // The spill writer is behind a faster stream: a reader should pause rather than
    // append, or the next segment would wait for the disk on the caller's thread.
    bool SpillBacklogged();

    // Spill file space held by all stores, written or on its way.
    int64_t BytesOnDisk() const { return m_onDisk; }
    // Spilling stops short of filling the disk: before the spill folder's file system
    // has less than 5 % free, and at this many bytes of spill files (0: no such limit).
    void SetDiskLimit(int64_t bytes);
    int64_t DiskLimit() const { return m_diskLimit; }
    enum class DiskState { Room, LowSpace, AtLimit };
    // What the last spill that was due found on the disk.
    DiskState LastDiskState() const { return m_diskState; }
    // The stores are over their memory budget and the disk has no room for them: whoever
    // adds bytes waits until this turns false. Nothing held is lost meanwhile.
    bool ReadsHeld() const;
    // Whoever takes the read bytes on (the command line's stdout) is behind: reads are
    // held as they are for want of room, and go on once this is cleared.
    void SetConsumerBehind(bool behind) { m_bConsumerBehind = behind; }
    // Looks at the disk again and spills what waits where there is room now.
    void RecheckDisk();

    // Where the stores tell what went wrong (null: stderr); returns the one before.
    CHistoryProblems *SetProblems(CHistoryProblems *problems) { return std::exchange(m_pProblems, problems); }
    CHistoryProblems *Problems() const { return m_pProblems; }

private:
    friend class CRecvStore;

    // Spills the oldest full segments of any store until the memory fits the budget.
    void Enforce();
    DiskState DiskRoomFor(int64_t bytes) const;

    std::vector<CRecvStore *> m_stores;
    CHistoryProblems *m_pProblems = nullptr;
    int64_t m_budget = int64_t(256) << 20;
    int64_t m_inMemory = 0;
    int64_t m_leaving = 0; // of m_inMemory, handed to the spill writer
    uint64_t m_stamp = 0;  // allocation order of segments over all stores
    QString m_spillFolder;
    int64_t m_onDisk = 0;    // spill file space of all stores
    int64_t m_diskLimit = 0; // 0: none
    DiskState m_diskState = DiskState::Room;
    bool m_bConsumerBehind = false;
};
