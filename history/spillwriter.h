#pragma once
// Writes history segments to their spill file on a helper thread: a write that waits
// for the disk must not hold the window.
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class CSpillFile;

struct CSpillJob {
    enum State { Pending, Written, Failed };
    CSpillFile *file = nullptr;
    int64_t offset = 0;
    const char *mem = nullptr;
    size_t count = 0;
    std::atomic<int> state{Pending};
    QString error; // set before state becomes Failed
};

// The file and the memory must stay until the job is no longer Pending.
std::shared_ptr<CSpillJob> SubmitSpill(CSpillFile *file, int64_t offset, const char *mem, size_t count);
void WaitSpill(CSpillJob &job);
