#include "history/chrindexer.h"

#include "codecs/renderings.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

void Measure(CChrIndexJob &job)
{
    for (size_t b = 0; b < CChrIndexJob::kBlocks; ++b)
        job.lengths[b] = uint16_t(ChrTextLength(job.mem + b * 4096, 4096));
}

class CChrIndexer
{
public:
    ~CChrIndexer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            for (auto &job : m_queue)
                Finish(*job);
            m_queue.clear();
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::shared_ptr<CChrIndexJob> Submit(const char *segment)
    {
        auto job = std::make_shared<CChrIndexJob>();
        job->mem = segment;
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
            m_queue.push_back(job);
        }
        m_wake.notify_all();
        return job;
    }

    void Wait(CChrIndexJob &job)
    {
        if (job.done.load(std::memory_order_acquire))
            return;
        std::unique_lock lock(m_mutex);
        const auto queued = std::find_if(m_queue.begin(), m_queue.end(), [&job](const auto &j) { return j.get() == &job; });
        if (queued != m_queue.end()) {
            // Not started: cheaper to measure it here than to wait for the queue.
            const std::shared_ptr<CChrIndexJob> keep = *queued;
            m_queue.erase(queued);
            lock.unlock();
            Finish(job);
            return;
        }
        m_wake.wait(lock, [&job] { return job.done.load(std::memory_order_acquire); });
    }

private:
    static void Finish(CChrIndexJob &job)
    {
        Measure(job);
        job.done.store(true, std::memory_order_release);
    }

    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            std::shared_ptr<CChrIndexJob> job = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            Measure(*job);
            lock.lock();
            job->done.store(true, std::memory_order_release);
            m_wake.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<CChrIndexJob>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

CChrIndexer &Indexer()
{
    static CChrIndexer indexer;
    return indexer;
}

} // namespace

std::shared_ptr<CChrIndexJob> SubmitChrIndex(const char *segment) { return Indexer().Submit(segment); }

void WaitChrIndex(CChrIndexJob &job) { Indexer().Wait(job); }
