#pragma once
// A live log's file, written by a thread of its own so that nothing the event loop does
// waits on the disk. The event loop hands it pieces: text or raw bytes to write as they
// stand, or, for a capture, records and their bytes copied out of a history, which the
// thread turns into pcapng. The queue is the caller's to bound (Queued()): beyond its
// bound the caller leaves the bytes in the history and copies them once there is room.
#include "history/capturefeed.h"
#include "history/recvrecord.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Who a captured part talked with, given with its first piece.
struct CLogPartEnds {
    CCaptureKind kind = CCaptureKind::Tcp;
    CCaptureSide opener = CCaptureSide::Local;
    std::string local, peer;
    bool relay = false; // a relay pair's two connections
};

// Bytes of a piece: in a history's memory, held there by pin, or a copy of their own.
struct CLogChunk {
    const char *data = nullptr;
    qsizetype size = 0;
    std::shared_ptr<const void> pin;
    QByteArray copy;
};

struct CLogPiece {
    // Written as they stand, one after another; for a capture the bytes of the records,
    // both directions, each record's offset counting from the first chunk's start.
    std::vector<CLogChunk> chunks;
    int64_t Size() const;
    // A chunk of a copy of its own.
    void Add(QByteArray bytes);
    void Add(const char *data, qsizetype size, std::shared_ptr<const void> pin);
    // A capture's: the part (one entry) the records belong to, and their peer names
    // by the records' peer ids.
    int part = -1;
    std::optional<CLogPartEnds> ends;
    std::vector<ConversationRecord> records;
    std::vector<std::string> peers;
    // The part's entry is gone: a connection left open is closed at this time.
    bool finish = false;
    int64_t finishUs = 0;
};

class CLogWriter
{
public:
    // Takes over fd, open for writing, and closes it at the end. capture: the pieces
    // carry records for a pcapng file.
    CLogWriter(int fd, bool capture);
    // Writes what waits, then closes the file.
    ~CLogWriter();
    CLogWriter(const CLogWriter &) = delete;
    CLogWriter &operator=(const CLogWriter &) = delete;

    // Never waits; after a failure the piece is dropped. Returns the piece's number.
    uint64_t Push(CLogPiece piece);
    // Pieces written (or dropped after a failure), in the order they came: piece n is
    // done, and what it held in a history's memory let go, once Done() > n.
    uint64_t Done() const { return m_done.load(std::memory_order_acquire); }
    // A buffer of size bytes (left as they were) for a piece: one the thread has written
    // out, while there are any, so that the pieces do not each take fresh memory.
    QByteArray Buffer(qsizetype size);
    // Bytes handed over and not yet written.
    int64_t Queued() const { return m_queued.load(); }
    // Bytes in the file.
    int64_t Written() const { return m_written.load(); }
    bool Failed() const { return m_failed.load(); }
    QString Error() const;
    // Called on the writer's thread after each piece it took and on a failure.
    void SetNotify(std::function<void()> notify);
    // Waits until every piece pushed is written or writing failed.
    void Drain();

private:
    void Run();
    bool Write(CLogPiece &piece);
    bool WriteBytes(const char *data, size_t size);
    void Fail(const QString &why);

    int m_fd;
    bool m_capture;
    std::unique_ptr<CPcapngWriter> m_pcapng;
    std::map<int, std::unique_ptr<CCaptureFeed>> m_feeds;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<CLogPiece> m_pieces;
    std::vector<QByteArray> m_spare;
    bool m_busy = false;
    bool m_stop = false;
    std::function<void()> m_notify;
    QString m_error;
    std::atomic<int64_t> m_queued{0}, m_written{0};
    std::atomic<uint64_t> m_done{0};
    uint64_t m_pushed = 0;
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};
