#include "history/segmentmemory.h"

#include <sys/mman.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Enough for a few growing histories to take touched pages instead of fresh ones.
constexpr size_t kKeptFree = 8;
// Segments a helper thread keeps mapped and touched ahead of a fast stream: the kernel
// zeroes fresh pages on first touch, which would otherwise cost the receive path as
// much as the receiving itself.
constexpr size_t kPrepared = 16;

char *MapSegment()
{
    // Aligned to its size, so that the kernel can back it with one huge page.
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
#ifdef MADV_HUGEPAGE
    madvise(aligned, kSegmentSize, MADV_HUGEPAGE);
#endif
    return aligned;
}

class CSegmentPreparer
{
public:
    ~CSegmentPreparer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        for (char *s : m_ready)
            munmap(s, kSegmentSize);
    }

    // A touched segment when one is ready; the helper then makes the next.
    char *Take()
    {
        char *s = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
            if (!m_ready.empty()) {
                s = m_ready.back();
                m_ready.pop_back();
            }
        }
        m_wake.notify_one();
        return s;
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_ready.size() < kPrepared; });
            if (m_stop)
                return;
            lock.unlock();
            char *s = MapSegment();
            if (s) {
                for (size_t off = 0; off < kSegmentSize; off += 4096)
                    s[off] = 0;
            }
            lock.lock();
            if (!s)
                return; // out of address space: the receive path maps its own
            m_ready.push_back(s);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<char *> m_ready;
    bool m_stop = false;
    std::thread m_thread;
};

std::vector<char *> &FreeList()
{
    static std::vector<char *> list;
    return list;
}

CSegmentPreparer &Preparer()
{
    static CSegmentPreparer preparer;
    return preparer;
}

} // namespace

char *AllocSegment()
{
    std::vector<char *> &free = FreeList();
    if (!free.empty()) {
        char *s = free.back();
        free.pop_back();
        return s;
    }
    if (char *s = Preparer().Take())
        return s;
    return MapSegment();
}

void FreeSegment(char *segment)
{
    if (!segment)
        return;
    std::vector<char *> &free = FreeList();
    if (free.size() < kKeptFree) {
        free.push_back(segment);
        return;
    }
    munmap(segment, kSegmentSize);
}
