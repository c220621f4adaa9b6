/*
 * Queues disk writes on one shared helper thread and reports each outcome through the job's atomic
 * state.
 */
#include "history/spillwriter.h"

#include "history/helperthread.h"
#include "history/spillfile.h"

namespace {

CHelperThread &Writer()
{
    static CHelperThread thread;
    return thread;
}

} // namespace

std::shared_ptr<CSpillJob> SubmitSpill(CSpillFile *file, int64_t offset, const char *mem, size_t count)
{
    auto job = std::make_shared<CSpillJob>();
    job->file = file;
    job->offset = offset;
    job->mem = mem;
    job->count = count;
    // The captured pointer keeps the job alive even if the caller drops its own.
    Writer().Post([job] {
        const bool ok = job->file->Write(job->offset, job->mem, job->count);
        if (!ok)
            job->error = job->file->Error();
        // Release pairs with the acquire in WaitSpill: a reader of Failed also sees the error
        // text.
        job->state.store(ok ? CSpillJob::Written : CSpillJob::Failed, std::memory_order_release);
    });
    return job;
}

void WaitSpill(CSpillJob &job)
{
    Writer().WaitUntil([&job] { return job.state.load(std::memory_order_acquire) != CSpillJob::Pending; });
}
