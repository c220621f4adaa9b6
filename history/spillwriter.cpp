#include "history/spillwriter.h"

#include "history/spillfile.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class CSpillWriter
{
public:
    ~CSpillWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::shared_ptr<CSpillJob> Submit(CSpillFile *file, int64_t offset, const char *mem, size_t count)
    {
        auto job = std::make_shared<CSpillJob>();
        job->file = file;
        job->offset = offset;
        job->mem = mem;
        job->count = count;
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
            m_queue.push_back(job);
        }
        m_wake.notify_all();
        return job;
    }

    void Wait(CSpillJob &job)
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&job] { return job.state.load(std::memory_order_acquire) != CSpillJob::Pending; });
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_stop; });
            if (m_queue.empty())
                return; // stopping, and nothing is left to write
            std::shared_ptr<CSpillJob> job = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            const bool ok = job->file->Write(job->offset, job->mem, job->count);
            if (!ok)
                job->error = job->file->Error();
            lock.lock();
            job->state.store(ok ? CSpillJob::Written : CSpillJob::Failed, std::memory_order_release);
            m_wake.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<CSpillJob>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

CSpillWriter &Writer()
{
    static CSpillWriter writer;
    return writer;
}

} // namespace

std::shared_ptr<CSpillJob> SubmitSpill(CSpillFile *file, int64_t offset, const char *mem, size_t count)
{
    return Writer().Submit(file, offset, mem, count);
}

void WaitSpill(CSpillJob &job) { Writer().Wait(job); }
