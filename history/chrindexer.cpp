/*
 * Queues the measuring of a segment's blocks on one shared helper thread and lets callers wait for
 * the result.
 */
#include "history/chrindexer.h"

#include "codecs/renderings.h"
#include "history/helperthread.h"

namespace {

CHelperThread &Indexer()
{
    static CHelperThread thread;
    return thread;
}

} // namespace

std::shared_ptr<CChrIndexJob> SubmitChrIndex(const char *segment)
{
    auto job = std::make_shared<CChrIndexJob>();
    job->mem = segment;
    Indexer().Post([job] {
        for (size_t b = 0; b < CChrIndexJob::kBlocks; ++b)
            job->lengths[b] = uint16_t(ChrTextLength(job->mem + b * 4096, 4096));
        // This release pairs with the acquire in WaitChrIndex: whoever sees done set also sees all
        // the lengths.
        job->done.store(true, std::memory_order_release);
    });
    return job;
}

void WaitChrIndex(CChrIndexJob &job)
{
    if (!job.done.load(std::memory_order_acquire))
        Indexer().WaitUntil([&job] { return job.done.load(std::memory_order_acquire); });
}
