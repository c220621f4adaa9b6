#include "history/segmentmemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <vector>

namespace {

// Enough for a few growing histories to take touched pages instead of fresh ones.
constexpr size_t kKeptFree = 8;

std::vector<char *> &FreeList()
{
    static std::vector<char *> list;
    return list;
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
    // Aligned to its size, so that the kernel can back it with one huge page: fresh
    // small pages cost a fault each, and first touch dominates a fast stream.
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
