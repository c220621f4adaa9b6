/*
 * Bytes pass from the caller's thread to a writer thread in blocks: Write collects them in a
 * block, Flush or a full block queues it, and WriterLoop writes the queue out in order. Emptied
 * blocks come back through a short spare list, so their memory is used again. One condition
 * variable serves both directions, room in the queue and work for the writer. The block being
 * filled is not locked, so Write, Flush and Close belong on one thread.
 */
#include "cli/savefile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A block is handed over once it holds this much; a wake-up's reads usually hand less.
constexpr size_t kBlockSize = size_t(1) << 20;
// Blocks waiting at most: beyond them the receiving thread waits for the disk, as a
// write of its own would.
constexpr size_t kQueueLimit = 8;

bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part of the bytes; the next turn goes on from there.
        data += w;
        size -= size_t(w);
    }
    return true;
}

} // namespace

CSaveFile::~CSaveFile() { Close(); }

bool CSaveFile::Open(const QString &path, std::function<void(int)> failed)
{
    // An earlier file is finished first: assigning to a thread that is still joinable ends the
    // program.
    Close();
    m_failed = std::move(failed);
    m_nFd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_nFd < 0)
        return false;
    m_bClosing = false;
    m_nError = 0;
    m_writer = std::thread([this] { WriterLoop(); });
    return true;
}

bool CSaveFile::Write(const char *data, size_t size)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The writes happen on the other thread, so a failure is reported by a later call than the
        // one whose bytes failed.
        if (m_nError != 0) {
            errno = m_nError;
            return false;
        }
    }
    while (size > 0) {
        if (m_current.capacity() < kBlockSize)
            m_current.reserve(kBlockSize);
        // With 1048000 bytes held, a piece of 1000 gives 576 to fill the block, which is flushed,
        // and 424 to the next.
        const size_t take = std::min(size, kBlockSize - m_current.size());
        m_current.append(data, take);
        data += take;
        size -= take;
        if (m_current.size() >= kBlockSize)
            Flush();
    }
    return true;
}

void CSaveFile::Flush()
{
    if (m_current.empty())
        return;
    Hand(std::move(m_current));
    // Hand may have put a spare block here; if not, the moved-from string has no certain content
    // until it is cleared.
    m_current.clear();
}

void CSaveFile::Hand(std::string &&block)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return m_queue.size() < kQueueLimit; });
    m_queue.push_back(std::move(block));
    if (!m_spare.empty()) {
        m_current = std::move(m_spare.back());
        m_spare.pop_back();
    }
    m_changed.notify_all();
}

void CSaveFile::WriterLoop()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return !m_queue.empty() || m_bClosing; });
        // An empty queue here means closing, so blocks queued before Close are still written.
        if (m_queue.empty())
            return;
        std::string block = std::move(m_queue.front());
        m_queue.pop_front();
        const bool failed = m_nError != 0;
        hold.unlock();
        // After a failure the rest is not written: a file with a hole would look whole.
        const bool ok = failed || WriteAll(m_nFd, block.data(), block.size());
        const int error = ok ? 0 : errno;
        block.clear();
        hold.lock();
        if (!ok && m_nError == 0) {
            m_nError = error;
            // Runs with m_lock held: a callback that called Write would lock it a second time.
            if (m_failed)
                m_failed(error);
        }
        if (m_spare.size() < 2)
            m_spare.push_back(std::move(block));
        m_changed.notify_all();
    }
}

bool CSaveFile::Close()
{
    if (m_nFd < 0)
        return true;
    Flush();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bClosing = true;
    }
    m_changed.notify_all();
    // The writer uses the descriptor until it ends, so the join comes before the close.
    m_writer.join();
    const int error = m_nError;
    const bool closed = ::close(m_nFd) == 0;
    m_nFd = -1;
    m_current.clear();
    m_queue.clear();
    m_spare.clear();
    if (error != 0) {
        errno = error;
        return false;
    }
    return closed;
}
