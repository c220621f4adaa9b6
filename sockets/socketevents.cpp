#include "sockets/commsocket.h"

#include "platform/cp932.h"
#include "platform/datagrambatch.h"
#include "platform/hostaddress.h"
#include "platform/icmpsocket.h"
#include "sockets/peernames.h"
#include "sockets/problemline.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <sys/socket.h>

namespace {

// Streams are read in pieces of at most this size; the rest comes with later notifications.
constexpr int StreamReadLimit = 50000;
// Stream pieces read in one wake-up at most, while each fills the read limit.
constexpr int kStreamPiecesPerWake = 8;
// Connections one wake-up of a listener takes at most, so that a flood of them still
// leaves the handshakes, the reads and the window their turn.
constexpr int kAcceptsPerWake = 64;
// A datagram must be read whole in one call: what does not fit is lost.
constexpr int DatagramReadLimit = 65536;

// An echoing entry waits this long after each echo before it reads again.
constexpr int EchoPauseMs = 5;
// While the spill writer or the helpers that prepare segment memory are behind, reads
// wait this long at a time: the socket's buffer holds the bytes (a stream's sender slows
// down) instead of the window waiting for the disk or the kernel.
constexpr int MemoryPauseMs = 1;

// Shared by every entry: all handlers run on the one UI thread.
char g_recvBuffer[DatagramReadLimit + 1];
// What a chunk read into the history leaves in the shared buffer: enough for the ping
// tool's look at an IPv4 header.
constexpr int kBufferHead = 64;

// Datagrams a wake-up takes in at most, so that one flooded socket leaves the others
// and the window their turn.
constexpr int kBatchLimit = 256;

// The sender id of the datagram before, kept while the sender stays the same.
uint32_t PeerId(CRecvHistory &history, const CDatagramBatch &batch, int i, sockaddr_storage &last, uint32_t &lastId)
{
    const sockaddr_storage &from = batch.Sender(i);
    if (lastId != 0 && std::memcmp(&from, &last, sizeof from) == 0)
        return lastId;
    last = from;
    lastId = history.InternPeer(batch.SenderText(i));
    return lastId;
}

} // namespace

// A datagram entry reads every datagram waiting, a batch per call, each a record of its
// own; the count goes up by one per datagram, as it did with one read per wake-up.
int CCommSocket::ReceiveDatagrams(int &count)
{
    static CDatagramBatch batch;
    count = 0;
    int last = 0;
    sockaddr_storage lastFrom{};
    uint32_t lastId = 0;
    while (count < kBatchLimit) {
        const int n = ReceiveBatch(batch, std::min(CDatagramBatch::kMaxDatagrams, kBatchLimit - count));
        if (n < 0)
            return count > 0 ? last : SOCKET_ERROR;
        for (int i = 0; i < n; ++i) {
            const int len = batch.Length(i);
            if (len > 0)
                m_recvHistory.Append(batch.Data(i), size_t(len));
            m_recvHistory.AddRecord(batch.TimeUs(i), PeerId(m_recvHistory, batch, i, lastFrom, lastId));
            if (m_bReplyToSender) {
                std::string address;
                unsigned port = 0;
                if (SocketAddressText(reinterpret_cast<const sockaddr *>(&batch.Sender(i)), &address, &port)) {
                    m_strHostIp = address;
                    m_nHostPort = port;
                }
            }
            if (m_bEcho)
                SendData(batch.Data(i), len);
        }
        m_nDropped = std::max(m_nDropped, batch.Dropped());
        if (n > 0) {
            last = batch.Length(n - 1);
            std::memcpy(g_recvBuffer, batch.Data(n - 1), size_t(std::min(last, kBufferHead)));
        }
        count += n;
        if (n < CDatagramBatch::kMaxDatagrams)
            break;
    }
    return last;
}

void CCommSocket::OnReceive(int)
{
    const HandlerScope scope;
    // Nothing is read while the pause runs; the platform sends no further notification
    // until a read, which the pause's end makes.
    if (m_pReadPause && m_pReadPause->isActive()) {
        m_bReadDeferred = true;
        return;
    }
    // The histories have no room left: what waits stays with the kernel until they have.
    if (m_pTable && m_recvHistory.Budget()->ReadsHeld()) {
        m_pTable->HoldRead(this);
        return;
    }
    if (ReadMustWait()) {
        m_bReadDeferred = true;
        StartReadPause(MemoryPauseMs);
        return;
    }
    // A connected stream's addresses are fixed once known: two calls less per wake-up.
    if (m_nSocketType != SOCK_TYPE_STREAM || m_nLocalPort == 0 || m_nHostPort == 0) {
        UpdateSockName();
        UpdatePeerName();
    }
    if (m_pTable)
        emit m_pTable->Receiving(this);

    const int limit = m_nSocketType == SOCK_TYPE_STREAM ? StreamReadLimit : DatagramReadLimit;
    const int64_t from = m_recvHistory.Size();
    if (m_nSocketType == SOCK_TYPE_DGRAM) {
        int datagrams = 0;
        const int64_t dropped = m_nDropped;
        const int n = ReceiveDatagrams(datagrams);
        if (n >= 0 && n < kBufferHead)
            g_recvBuffer[n] = '\0';
        if (m_bEcho)
            StartReadPause(EchoPauseMs);
        m_nRecvCount += std::max(datagrams, 1);
        if (!m_pTable)
            return;
        emit m_pTable->Received(this, from, n);
        if (m_nDropped > dropped)
            emit m_pTable->DatagramsDropped(this, m_nDropped);
        emit m_pTable->PingReply(this, static_cast<unsigned char>(g_recvBuffer[PingTtlOffset()]));
        return;
    }
    const std::shared_ptr<bool> alive = AliveFlag();
    for (int piece = 0;; ++piece) {
        // A stream is read straight into the history where it has room: one copy less
        // per byte. The shared buffer still starts with the chunk, for the ping tool's
        // TTL byte.
        const int64_t at = m_recvHistory.Size();
        const char *chunk = g_recvBuffer;
        int n;
        if (char *room = m_nSocketType == SOCK_TYPE_STREAM ? m_recvHistory.TailRoom(size_t(limit)) : nullptr) {
            n = Receive(room, limit);
            if (n > 0) {
                m_recvHistory.CommitTail(size_t(n));
                m_recvHistory.AddRecord(RecvClockUs(), 0);
                chunk = room;
                std::memcpy(g_recvBuffer, room, size_t(std::min(n, kBufferHead)));
            }
        } else {
            n = Receive(g_recvBuffer, limit);
            // The texts of every display mode are drawn from these bytes when shown.
            if (n > 0) {
                m_recvHistory.Append(g_recvBuffer, size_t(n));
                m_recvHistory.AddRecord(RecvClockUs(), 0);
            }
        }
        // A further piece that finds nothing is no read: no notification would have come.
        if (piece > 0 && n <= 0)
            return;
        if (n >= 0 && n < kBufferHead)
            g_recvBuffer[n] = '\0';

        if (m_bEcho) {
            if (n >= 0)
                SendData(chunk, n);
            StartReadPause(EchoPauseMs);
        }

        ++m_nRecvCount;
        if (!m_pTable)
            return;
        emit m_pTable->Received(this, at, n);
        emit m_pTable->PingReply(this, static_cast<unsigned char>(g_recvBuffer[PingTtlOffset()]));
        // A full piece leaves more waiting: the next few are read now, each as its own
        // notification would have read it, so that the wake-up's own calls (the poll, the
        // close check) are paid once for them all.
        if (!*alive || m_nSocketType != SOCK_TYPE_STREAM || n < limit || m_bEcho || piece + 1 >= kStreamPiecesPerWake
            || ReadMustWait() || m_recvHistory.Budget()->ReadsHeld())
            return;
        emit m_pTable->Receiving(this);
        if (!*alive)
            return;
    }
}

bool CCommSocket::ReadMustWait() const
{
    return m_nKind != PingSocket
           && (m_recvHistory.Budget()->SpillBacklogged()
               || !m_recvHistory.StoreRef().HasRoomAtHand(size_t(m_nSocketType == SOCK_TYPE_STREAM ? StreamReadLimit : DatagramReadLimit)));
}

int CCommSocket::PingTtlOffset() const
{
    // The TTL of an IPv4 header; an ICMPv6 reply's hop limit stands where its header has it.
    return m_nKind == PingSocket && GetFamily() == AF_INET6 ? kIcmp6HopLimitOffset : 8;
}

void CCommSocket::StartReadPause(int ms)
{
    if (!m_pReadPause) {
        m_pReadPause = std::make_unique<QTimer>();
        m_pReadPause->setSingleShot(true);
        m_pReadPause->setTimerType(Qt::PreciseTimer);
        // The timer dies with the entry, and its connection with it.
        QObject::connect(m_pReadPause.get(), &QTimer::timeout, [this] {
            if (!m_bReadDeferred)
                return;
            m_bReadDeferred = false;
            OnReceive(0);
        });
    }
    m_pReadPause->start(ms);
}

void CCommSocket::OnAccept(int)
{
    // Every connection waiting is taken now, not one per turn of the loop: under a burst
    // the backlog would fill while handshakes and redraws run, and the kernel would drop
    // the newest clients' SYNs to be retried seconds later.
    const HandlerScope scope;
    const std::shared_ptr<bool> alive = AliveFlag();
    for (int taken = 0; taken < kAcceptsPerWake && *alive; ++taken)
        if (!AcceptOne())
            return;
}

bool CCommSocket::AcceptOne()
{
    auto entry = std::make_unique<CCommSocket>(*this);
    entry->m_nKind = m_nKind == TlsServer ? TlsAccept : TcpAccept;
    // An entry with no connection behind it would be listed for nothing.
    if (!Accept(*entry))
        return false;
    if (!m_pTable)
        return true;
    entry->AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE);
    entry->UpdateSockName();
    entry->UpdatePeerName();
    // The entry has no table yet: the listener's says whether connections are recorded.
    if (m_pTable->RecordsSent())
        entry->RecordConnectionBegin();
    RequestPeerName(entry.get());
    if (entry->m_nKind == TlsAccept) {
        // Listed once its handshake succeeds; a client that fails it leaves nothing.
        AdoptHandshaking(entry.release());
        return true;
    }
    m_pTable->Add(std::move(entry));
    return true;
}

void CCommSocket::OnConnect(int error)
{
    const HandlerScope scope;
    if (IsTls()) {
        OnTlsConnect(error);
        return;
    }
    if (error == 0) {
        UpdatePeerName();
        RecordConnectionBegin();
        ReconnectDone();
        return;
    }
    // While it connects again, each refused attempt shows only in its row.
    const bool quiet = m_reconnect.on && CanReconnect(m_nKind);
    const QString text = QCoreApplication::translate("CCommSocket", "TCP Client Connect Error !!   \n\n IP= %1   Port= %2   ")
                             .arg(DecodeCp932(m_strHostIp), QString::number(m_nHostPort));
    const QString line = FailureLine(QT_TRANSLATE_NOOP("CCommSocket", "TCP Client Connect"),
                                     PeerAddressText(m_strHostIp, m_nHostPort), ErrnoText(error));
    // The entry goes before anyone is told: whoever shows the problem may close anything.
    CSocketTable *table = m_pTable;
    OnClose(error);
    if (!quiet)
        ReportTo(table, text, line);
}

void CCommSocket::OnClose(int error)
{
    const HandlerScope scope;
    ReportUnsent(SendEnd::ConnectionEnded, error);
    m_nEndMark = error == 0 ? ConnectionMark::ClosedByPeer : ConnectionMark::Reset;
    RecordConnectionEnd(m_nEndMark);
    // A stream TLS broke would break alike on each reconnect: it ends and is told, once
    // the entry has gone.
    const auto [text, line] = TlsStreamProblem();
    if (!text.isEmpty())
        m_reconnect.on = false;
    CSocketTable *table = m_pTable;
    if (m_pTable)
        m_pTable->Closed(this);
    if (!text.isEmpty())
        ReportTo(table, text, line);
}
