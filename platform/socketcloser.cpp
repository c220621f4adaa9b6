#include "platform/socketcloser.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

struct Closer
{
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<int> waiting;

    Closer()
    {
        std::thread([this] { Run(); }).detach();
    }

    void Run()
    {
        std::vector<int> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return !waiting.empty(); });
                batch.swap(waiting);
            }
            for (int fd : batch)
                ::close(fd);
            batch.clear();
        }
    }
};

// Never destroyed: the thread may still wait on it while the program exits, and the
// kernel closes whatever is left then.
Closer &TheCloser()
{
    static Closer *const closer = new Closer;
    return *closer;
}

} // namespace

void CloseStreamLater(int fd)
{
    Closer &closer = TheCloser();
    {
        std::lock_guard<std::mutex> lock(closer.mutex);
        closer.waiting.push_back(fd);
    }
    closer.wake.notify_one();
}
