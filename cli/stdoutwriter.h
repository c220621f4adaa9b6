#pragma once
// stdout written by a thread of its own: the event loop hands bytes over and goes on, so
// a reader that stalls never holds up the sockets, the timers or the signals. The bytes
// waiting are counted; past kMaxWaiting the runner stops reading until they drain.
// A regular file or /dev/null has no reader to stall: it is written at once, with no copy.
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

class CStdoutWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr size_t kMaxWaiting = size_t(64) << 20;

    explicit CStdoutWriter(int fd = 1, QObject *parent = nullptr);
    // Writes what waits first (Finish).
    ~CStdoutWriter() override;

    // Never blocks. After a failed write the bytes are dropped: the run is ending.
    void Write(const char *data, size_t size);
    size_t Waiting() const;
    bool Behind() const { return m_bBehind; }
    // Waits until every byte handed over is written or a write failed; false then.
    bool Finish();

signals:
    // More than kMaxWaiting bytes wait; then, back under half of it, Caught up.
    void FellBehind();
    void CaughtUp();
    // A write failed with errno error (EPIPE: the reader went away). Once.
    void Failed(int error);

private:
    void Run();
    void WriteHere(const char *data, size_t size);

    int m_nFd;
    bool m_bDirect = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::string m_queue;   // handed over, not yet taken by the thread
    size_t m_nWriting = 0; // taken by the thread, not yet written
    bool m_bEnding = false;
    bool m_bFailed = false;
    std::atomic<bool> m_bBehind = false; // changed on the event loop's thread only
    std::thread m_thread;
};
