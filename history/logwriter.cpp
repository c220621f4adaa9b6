/*
 * Writes log pieces on one background thread. Push queues a piece under m_mutex and wakes Run,
 * which takes pieces one by one, writes each with the lock released, lets go of its pins, keeps
 * its buffers for Buffer and calls the notify function. Plain pieces go straight to the
 * descriptor; capture pieces pass through one feed per part into a shared pcapng writer. A failure
 * is final: what is queued or pushed afterwards is dropped but still counted as done.
 */
#include "history/logwriter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Buffers kept for pieces to come.
constexpr size_t kSpareBuffers = 8;

// Push adds this figure to m_queued and Run subtracts it again, so it must come out the same both
// times; Run takes it before the chunks are touched.
int64_t PieceSize(const CLogPiece &piece)
{
    return piece.Size() + int64_t(piece.records.size() * sizeof(ConversationRecord));
}

// A piece's records as a feed reads them.
class CPieceSource : public CCaptureSource
{
public:
    explicit CPieceSource(const CLogPiece &piece) : m_piece(piece)
    {
        int64_t at = 0;
        for (const CLogChunk &c : piece.chunks) {
            // Chunks of 10 and 5 bytes start at 0 and 10.
            m_starts.push_back(at);
            at += c.size;
        }
    }
    int64_t Count() const override { return int64_t(m_piece.records.size()); }
    void Records(int64_t first, int64_t count, ConversationRecord *out) const override
    {
        std::copy_n(m_piece.records.begin() + first, count, out);
    }
    const std::string &PeerName(uint32_t id) const override
    {
        static const std::string none;
        return id < m_piece.peers.size() ? m_piece.peers[id] : none;
    }
    void Bytes(bool, int64_t offset, int64_t count, char *out) const override
    {
        // The direction is ignored, since a piece holds both in one run of bytes. A record may
        // span chunks, so the copy goes on from one to the next.
        for (size_t i = ChunkAt(offset); count > 0 && i < m_piece.chunks.size(); ++i) {
            const CLogChunk &c = m_piece.chunks[i];
            const int64_t from = offset - m_starts[i];
            const int64_t take = std::min<int64_t>(count, c.size - from);
            std::memcpy(out, c.data + from, size_t(take));
            out += take;
            offset += take;
            count -= take;
        }
    }
    const char *Direct(bool, int64_t offset, int64_t count) const override
    {
        const size_t i = ChunkAt(offset);
        // A span crossing a chunk's end is not contiguous: with chunks of 10 and 5 bytes, 4 bytes
        // from offset 8 give nullptr, and have to be fetched through Bytes.
        if (i >= m_piece.chunks.size() || offset + count > m_starts[i] + m_piece.chunks[i].size)
            return nullptr;
        return m_piece.chunks[i].data + (offset - m_starts[i]);
    }

private:
    size_t ChunkAt(int64_t offset) const
    {
        // The chunk before the first one starting past offset: with starts 0 and 10, offset 10
        // gives chunk 1. A piece without chunks gives 0, which callers check against the chunk
        // count.
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
        return it == m_starts.begin() ? 0 : size_t(it - m_starts.begin() - 1);
    }

    const CLogPiece &m_piece;
    std::vector<int64_t> m_starts;
};

} // namespace

int64_t CLogPiece::Size() const
{
    int64_t size = 0;
    for (const CLogChunk &c : chunks)
        size += c.size;
    return size;
}

void CLogPiece::Add(QByteArray bytes)
{
    CLogChunk c;
    c.copy = std::move(bytes);
    // Taken after the move, so that data points into the buffer the chunk itself keeps alive.
    c.data = c.copy.constData();
    c.size = c.copy.size();
    chunks.push_back(std::move(c));
}

void CLogPiece::Add(const char *data, qsizetype size, std::shared_ptr<const void> pin)
{
    CLogChunk c;
    c.data = data;
    c.size = size;
    c.pin = std::move(pin);
    chunks.push_back(std::move(c));
}

CLogWriter::CLogWriter(int fd, bool capture) : m_fd(fd), m_capture(capture)
{
    if (capture)
        m_pcapng = std::make_unique<CPcapngWriter>(fd);
    // Started last, because Run uses m_pcapng without a lock.
    m_thread = std::thread([this] { Run(); });
}

CLogWriter::~CLogWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
    // Only after the join is nothing using these. The feeds hold a reference to the pcapng writer,
    // so they go first, and the descriptor closes last.
    m_feeds.clear();
    m_pcapng.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

QString CLogWriter::Error() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

void CLogWriter::SetNotify(std::function<void()> notify)
{
    const std::lock_guard lock(m_mutex);
    m_notify = std::move(notify);
}

uint64_t CLogWriter::Push(CLogPiece piece)
{
    // m_pushed is neither atomic nor locked, so all pushes must come from one thread.
    const uint64_t number = m_pushed++;
    if (Failed()) {
        m_done.fetch_add(1, std::memory_order_release);
        return number;
    }
    // Added before the thread can see the piece; otherwise Run might subtract first and Queued()
    // turn negative.
    m_queued += PieceSize(piece);
    {
        const std::lock_guard lock(m_mutex);
        m_pieces.push_back(std::move(piece));
    }
    m_wake.notify_one();
    return number;
}

QByteArray CLogWriter::Buffer(qsizetype size)
{
    QByteArray buffer;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            buffer = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    // Also taken when there was no spare. A spare that is too small is let go rather than put
    // back.
    if (buffer.capacity() < size)
        return QByteArray(size, Qt::Uninitialized);
    buffer.resize(size);
    return buffer;
}

void CLogWriter::Drain()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the piece being written has already left it, which m_busy
    // tells.
    m_idle.wait(lock, [this] { return (m_pieces.empty() && !m_busy) || m_failed.load(); });
}

void CLogWriter::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_pieces.empty(); });
        // Reached with an empty queue only when stopping, so whatever was queued before the stop
        // is still handled.
        if (m_pieces.empty())
            return;
        CLogPiece piece = std::move(m_pieces.front());
        m_pieces.pop_front();
        m_busy = true;
        lock.unlock();
        const int64_t size = PieceSize(piece);
        if (!m_failed.load())
            Write(piece);
        m_queued -= size;
        // What the piece held in a history's memory goes before it counts as done.
        for (CLogChunk &c : piece.chunks)
            c.pin.reset();
        lock.lock();
        for (CLogChunk &c : piece.chunks)
            if (m_spare.size() < kSpareBuffers && !c.copy.isEmpty())
                m_spare.push_back(std::move(c.copy));
        m_done.fetch_add(1, std::memory_order_release);
        m_busy = false;
        if (m_failed.load()) {
            const size_t dropped = m_pieces.size();
            for (const CLogPiece &piece : m_pieces)
                m_queued -= PieceSize(piece);
            m_pieces.clear();
            m_done.fetch_add(dropped, std::memory_order_release);
        }
        // Copied under the lock but called without it, so the callback may itself call Push or
        // Error, which take the same mutex.
        const std::function<void()> notify = m_notify;
        m_idle.notify_all();
        lock.unlock();
        if (notify)
            notify();
        lock.lock();
    }
}

bool CLogWriter::Write(CLogPiece &piece)
{
    if (!m_capture) {
        for (const CLogChunk &c : piece.chunks)
            if (!WriteBytes(c.data, size_t(c.size)))
                return false;
        return true;
    }
    // The ends are read only when a part's first piece makes its feed; later pieces of that part
    // reuse it.
    std::unique_ptr<CCaptureFeed> &feed = m_feeds[piece.part];
    if (!feed) {
        const CLogPartEnds ends = piece.ends.value_or(CLogPartEnds());
        feed = std::make_unique<CCaptureFeed>(*m_pcapng, ends.kind, ends.local, ends.peer, ends.opener);
        if (ends.relay)
            feed->SetRelay();
    }
    // The closing of a connection has to follow the piece's records, and the flush comes before
    // the piece counts as written.
    const bool ok = feed->Feed(CPieceSource(piece)) && (!piece.finish || feed->Finish(piece.finishUs))
                    && m_pcapng->Flush();
    if (piece.finish)
        m_feeds.erase(piece.part);
    if (!ok) {
        Fail(m_pcapng->ErrorString());
        return false;
    }
    // The pcapng format adds bytes of its own, so the file position is asked for instead of
    // summing chunks. Where seeking fails, as on a pipe, m_written stays as it was.
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at >= 0)
        m_written = int64_t(at);
    return true;
}

bool CLogWriter::WriteBytes(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write just continues with the rest; a write of 0 bytes is reported as a full
        // disk, since errno says nothing then.
        if (n <= 0) {
            Fail(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC)));
            return false;
        }
        data += n;
        size -= size_t(n);
        m_written += n;
    }
    return true;
}

void CLogWriter::Fail(const QString &why)
{
    {
        const std::lock_guard lock(m_mutex);
        // The first reason is kept, and it is set before m_failed so that whoever sees Failed()
        // finds the text.
        if (m_error.isEmpty())
            m_error = why.isEmpty() ? QCoreApplication::translate("CLogWriter", "書き込めません。") : why;
    }
    m_failed = true;
}
