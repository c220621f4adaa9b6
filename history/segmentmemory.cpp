#include "history/segmentmemory.h"

#include "history/helperthread.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// Enough for a few growing histories to take touched pages instead of fresh ones.
constexpr size_t kKeptFree = 8;
// Freed segments beyond those are lent back to the kernel, up to the default memory
// budget's worth (a cleared history's, typically).
constexpr size_t kLent = (size_t(256) << 20) / kSegmentSize;
// Segments a helper thread keeps mapped and touched ahead of a fast stream: the kernel
// zeroes fresh pages on first touch, which would otherwise cost the receive path as
// much as the receiving itself.
constexpr size_t kPrepared = 16;
// The kernel zeroes a fresh page about as fast as loopback delivers one: helpers that
// touch segments side by side stay ahead of the fastest stream.
constexpr size_t kPreparers = 3;

char *MapSegment()
{
    // Aligned to its size, so that the kernel may back it with one huge page of its own
    // accord.
    const size_t span = 2 * kSegmentSize;
    void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto *base = static_cast<char *>(raw);
    const uintptr_t addr = reinterpret_cast<uintptr_t>(base);
    char *aligned = base + ((kSegmentSize - addr % kSegmentSize) % kSegmentSize);
    if (aligned > base)
        munmap(base, size_t(aligned - base));
    char *end = aligned + kSegmentSize;
    if (end < base + span)
        munmap(end, size_t(base + span - end));
    // No MADV_HUGEPAGE: the kernel may compact memory to assemble a huge page while the
    // faulting thread holds the process's mapping lock, and every mmap or munmap of the
    // window's thread (its own, Qt's, malloc's) then waits tens of milliseconds for it.
    return aligned;
}

// Keeps kPrepared segments mapped and touched, made on helper threads.
class CSegmentStock
{
public:
    // A touched segment when one is ready; the helpers then make the next ones.
    char *Take()
    {
        char *s = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (!m_ready.empty()) {
                s = m_ready.back();
                m_ready.pop_back();
            }
        }
        Refill();
        return s;
    }

    // Whether Take would give a segment; when not, the helpers are at work on some. True
    // too when they could make none, so that the caller tries itself and tells the user.
    bool Ready()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_ready.empty() || m_bFailed)
                return true;
        }
        Refill();
        return false;
    }

private:
    void Refill()
    {
        size_t more = 0;
        {
            std::lock_guard lock(m_mutex);
            more = kPrepared - std::min(kPrepared, m_ready.size() + m_coming);
            m_coming += more;
        }
        for (size_t i = 0; i < more; ++i)
            m_helpers[m_nextHelper++ % kPreparers].Post([this] { Make(); });
    }

    void Make()
    {
        char *s = MapSegment();
        if (s) {
            for (size_t off = 0; off < kSegmentSize; off += 4096)
                s[off] = 0;
        }
        std::lock_guard lock(m_mutex);
        --m_coming;
        m_bFailed = !s;
        if (s)
            m_ready.push_back(s);
    }

    std::mutex m_mutex;
    std::vector<char *> m_ready;
    size_t m_coming = 0;
    bool m_bFailed = false;
    size_t m_nextHelper = 0;
    CHelperThread m_helpers[kPreparers]; // last: they finish their tasks before the rest goes
};

std::vector<char *> &FreeList()
{
    static std::vector<char *> list;
    return list;
}

std::vector<char *> &LentList()
{
    static std::vector<char *> list;
    return list;
}

CSegmentStock &Stock()
{
    static CSegmentStock stock;
    return stock;
}

} // namespace

// Whether every page of a lent segment is still there: the kernel may have taken some
// back, and a thread that must not wait leaves those to be made afresh.
bool Resident(char *segment)
{
    unsigned char pages[kSegmentSize / 4096];
    if (mincore(segment, kSegmentSize, pages) != 0)
        return false;
    for (const unsigned char p : pages)
        if (!(p & 1))
            return false;
    return true;
}

char *AllocSegment()
{
    std::vector<char *> &free = FreeList();
    if (!free.empty()) {
        char *s = free.back();
        free.pop_back();
        return s;
    }
    std::vector<char *> &lent = LentList();
    while (!lent.empty()) {
        char *s = lent.back();
        lent.pop_back();
        if (Resident(s))
            return s;
        munmap(s, kSegmentSize);
    }
    if (char *s = Stock().Take())
        return s;
    return MapSegment();
}

bool SegmentAtHand() { return !FreeList().empty() || !LentList().empty() || Stock().Ready(); }

void FreeSegment(char *segment)
{
    if (!segment)
        return;
    std::vector<char *> &free = FreeList();
    if (free.size() < kKeptFree) {
        free.push_back(segment);
        return;
    }
    // Lent to the kernel: it takes the pages back only when it needs them, and until then
    // the next history that grows writes to them without their being made afresh.
    std::vector<char *> &lent = LentList();
    if (lent.size() < kLent && madvise(segment, kSegmentSize, MADV_FREE) == 0) {
        lent.push_back(segment);
        return;
    }
    munmap(segment, kSegmentSize);
}
