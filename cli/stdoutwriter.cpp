/*
 * The constructor chooses one of two ways for good: straight to the descriptor, or through m_queue
 * to a thread that takes the whole queue at a time. The mutex guards the queue and the count still
 * being written, and it is not held during a write, so the caller can go on adding. What the
 * thread has to tell goes back as queued calls, so Failed and CaughtUp are emitted on the object's
 * own thread. Finish lets the thread empty the queue, then joins it.
 */
#include "cli/stdoutwriter.h"

#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

CStdoutWriter::CStdoutWriter(int fd, QObject *parent) : QObject(parent), m_nFd(fd)
{
    struct stat st = {};
    // When fstat fails the kind of descriptor is unknown, and the thread is used.
    m_bDirect = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)));
    if (!m_bDirect)
        m_thread = std::thread([this] { Run(); });
}

void CStdoutWriter::WriteHere(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t w = ::write(m_nFd, data, size);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0) {
            m_bFailed = true;
            // Told from the loop, not from inside the caller's write.
            const int error = errno;
            QMetaObject::invokeMethod(
                this, [this, error] { emit Failed(error); }, Qt::QueuedConnection);
            return;
        }
        data += w;
        size -= size_t(w);
    }
}

CStdoutWriter::~CStdoutWriter() { Finish(); }

void CStdoutWriter::Write(const char *data, size_t size)
{
    if (size == 0)
        return;
    // No thread exists in this mode, so m_bFailed is read without the lock.
    if (m_bDirect) {
        if (!m_bFailed)
            WriteHere(data, size);
        return;
    }
    bool fell = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_bFailed || m_bEnding)
            return;
        m_queue.append(data, size);
        // Set before the thread can take these bytes: it looks at the flag once they
        // are written.
        fell = !m_bBehind && m_queue.size() + m_nWriting > kMaxWaiting;
        if (fell)
            m_bBehind = true;
    }
    m_wake.notify_one();
    // The lock is released by now, so a slot called directly can use Waiting, which takes it
    // again.
    if (fell)
        emit FellBehind();
}

size_t CStdoutWriter::Waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_queue.size() + m_nWriting;
}

// May be called again, as the destructor does: the thread is no longer joinable then, and only the
// result is returned. With a thread, bytes written after this are dropped.
bool CStdoutWriter::Finish()
{
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_bEnding = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    const std::lock_guard lock(m_mutex);
    return !m_bFailed;
}

void CStdoutWriter::Run()
{
    std::string chunk;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_nWriting = 0;
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_bEnding; });
            // Woken with nothing queued means m_bEnding, so the thread leaves only once all the
            // bytes are written.
            if (m_queue.empty())
                return;
            chunk.clear();
            // Takes the whole queue without a copy and leaves the emptied buffer for the next
            // bytes.
            chunk.swap(m_queue);
            m_nWriting = chunk.size();
        }
        const char *p = chunk.data();
        size_t left = chunk.size();
        int error = 0;
        while (left > 0) {
            const ssize_t w = ::write(m_nFd, p, left);
            if (w >= 0) {
                p += w;
                left -= size_t(w);
                const std::lock_guard lock(m_mutex);
                // Kept current after each partial write, so that Waiting falls while a large chunk
                // drains.
                m_nWriting = left;
                continue;
            }
            if (errno == EINTR)
                continue;
            // A descriptor left non-blocking by whoever started us: wait for room.
            if (errno == EAGAIN) {
                pollfd pfd{m_nFd, POLLOUT, 0};
                ::poll(&pfd, 1, -1);
                continue;
            }
            error = errno;
            break;
        }
        if (error != 0) {
            {
                const std::lock_guard lock(m_mutex);
                m_bFailed = true;
                m_queue.clear();
            }
            QMetaObject::invokeMethod(
                this, [this, error] { emit Failed(error); }, Qt::QueuedConnection);
            return;
        }
        // Told on the event loop's thread, where Behind changes.
        if (m_bBehind && Waiting() <= kMaxWaiting / 2)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Checked again because Write may have added bytes since, or an earlier queued
                    // call may have cleared the flag. Waiting for 32 MiB, not just under 64, keeps
                    // the two signals from alternating on every small write.
                    if (m_bBehind && Waiting() <= kMaxWaiting / 2) {
                        m_bBehind = false;
                        emit CaughtUp();
                    }
                },
                Qt::QueuedConnection);
    }
}
