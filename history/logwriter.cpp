#include "history/logwriter.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Buffers kept for pieces to come.
constexpr size_t kSpareBuffers = 8;

int64_t PieceSize(const CLogPiece &piece)
{
    return int64_t(piece.bytes.size()) + int64_t(piece.records.size() * sizeof(ConversationRecord));
}

// A piece's records as a feed reads them.
class CPieceSource : public CCaptureSource
{
public:
    explicit CPieceSource(const CLogPiece &piece) : m_piece(piece) {}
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
        std::memcpy(out, m_piece.bytes.constData() + offset, size_t(count));
    }
    const char *Direct(bool, int64_t offset, int64_t) const override { return m_piece.bytes.constData() + offset; }

private:
    const CLogPiece &m_piece;
};

} // namespace

CLogWriter::CLogWriter(int fd, bool capture) : m_fd(fd), m_capture(capture)
{
    if (capture)
        m_pcapng = std::make_unique<CPcapngWriter>(fd);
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

void CLogWriter::Push(CLogPiece piece)
{
    if (Failed())
        return;
    m_queued += PieceSize(piece);
    {
        const std::lock_guard lock(m_mutex);
        m_pieces.push_back(std::move(piece));
    }
    m_wake.notify_one();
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
    if (buffer.capacity() < size)
        return QByteArray(size, Qt::Uninitialized);
    buffer.resize(size);
    return buffer;
}

void CLogWriter::Drain()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return (m_pieces.empty() && !m_busy) || m_failed.load(); });
}

void CLogWriter::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_pieces.empty(); });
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
        lock.lock();
        if (m_spare.size() < kSpareBuffers && !piece.bytes.isEmpty())
            m_spare.push_back(std::move(piece.bytes));
        m_busy = false;
        if (m_failed.load()) {
            for (const CLogPiece &dropped : m_pieces)
                m_queued -= PieceSize(dropped);
            m_pieces.clear();
        }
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
    if (!m_capture)
        return WriteBytes(piece.bytes.constData(), size_t(piece.bytes.size()));
    std::unique_ptr<CCaptureFeed> &feed = m_feeds[piece.part];
    if (!feed) {
        const CLogPartEnds ends = piece.ends.value_or(CLogPartEnds());
        feed = std::make_unique<CCaptureFeed>(*m_pcapng, ends.kind, ends.local, ends.peer, ends.opener);
    }
    const bool ok = feed->Feed(CPieceSource(piece)) && (!piece.finish || feed->Finish(piece.finishUs))
                    && m_pcapng->Flush();
    if (piece.finish)
        m_feeds.erase(piece.part);
    if (!ok) {
        Fail(m_pcapng->ErrorString());
        return false;
    }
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
        if (m_error.isEmpty())
            m_error = why.isEmpty() ? QCoreApplication::translate("CLogWriter", "書き込めません。") : why;
    }
    m_failed = true;
}
