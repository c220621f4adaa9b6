/*
 * Runs posted tasks one at a time on a thread that the first Post starts. The worker and the
 * waiters share one condition variable, hence notify_all throughout.
 */
#include "history/helperthread.h"

CHelperThread::~CHelperThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CHelperThread::Post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

void CHelperThread::WaitUntil(const std::function<bool()> &done)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, done);
}

void CHelperThread::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
        if (m_tasks.empty())
            return; // stopping, and nothing is left to do
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Unlocked, so that Post and WaitUntil can go on while the task runs.
        lock.unlock();
        task();
        lock.lock();
        // The lock was taken again first, so a waiter can't check its flag too early and then miss
        // this wake-up.
        m_wake.notify_all();
    }
}
