#pragma once
// One thread that runs tasks in the order they come. A task reports its result through
// a flag of its own; waiting for it is waiting until that flag is set.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CHelperThread
{
public:
    CHelperThread() = default;
    ~CHelperThread();
    CHelperThread(const CHelperThread &) = delete;
    CHelperThread &operator=(const CHelperThread &) = delete;

    void Post(std::function<void()> task);
    // Returns once done() holds; it is checked again after every task.
    void WaitUntil(const std::function<bool()> &done);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stop = false;
    std::thread m_thread;
};
