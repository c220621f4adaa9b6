#pragma once
// Measures the CHR text of full history segments on a helper thread, so that the
// receive path only copies bytes. A segment's memory must stay until its job is waited
// for.
#include "history/segmentmemory.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct CChrIndexJob {
    static constexpr size_t kBlocks = kSegmentSize / 4096;
    const char *mem = nullptr;
    uint16_t lengths[kBlocks] = {}; // CHR length of each 4 KiB block, at most 6 * 4096
    std::atomic<bool> done{false};
};

// Queues the measuring of a full segment.
std::shared_ptr<CChrIndexJob> SubmitChrIndex(const char *segment);
// Returns once the job's lengths are there.
void WaitChrIndex(CChrIndexJob &job);
