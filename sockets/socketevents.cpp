#include "sockets/commsocket.h"

#include "platform/cp932.h"
#include "platform/messagebox.h"
#include "sockets/peernames.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// Streams are read in pieces of at most this size; the rest comes with later notifications.
constexpr int StreamReadLimit = 50000;
// A datagram must be read whole in one call: what does not fit is lost.
constexpr int DatagramReadLimit = 65536;

// An echoing entry waits this long after each echo before it reads again.
constexpr int EchoPauseMs = 5;

// Shared by every entry: all handlers run on the one UI thread.
char g_recvBuffer[DatagramReadLimit + 1];
// What a chunk read into the history leaves in the shared buffer: enough for the ping
// tool's look at an IPv4 header.
constexpr int kBufferHead = 64;

} // namespace

void CCommSocket::OnReceive(int)
{
    // Nothing is read while the pause runs; the platform sends no further notification
    // until a read, which the pause's end makes.
    if (m_pEchoPause && m_pEchoPause->isActive()) {
        m_bReadDeferred = true;
        return;
    }
    UpdateSockName();
    UpdatePeerName();
    if (m_pTable)
        emit m_pTable->Receiving(this);

    const int limit = m_nSocketType == SOCK_TYPE_STREAM ? StreamReadLimit : DatagramReadLimit;
    const int64_t from = m_recvHistory.Size();
    // A stream is read straight into the history where it has room: one copy less per
    // byte. The shared buffer still starts with the chunk, for the ping tool's TTL byte.
    const char *chunk = g_recvBuffer;
    int n;
    if (char *room = m_nSocketType == SOCK_TYPE_STREAM ? m_recvHistory.TailRoom(size_t(limit)) : nullptr) {
        n = Receive(room, limit);
        if (n > 0) {
            m_recvHistory.CommitTail(size_t(n));
            chunk = room;
            std::memcpy(g_recvBuffer, room, size_t(std::min(n, kBufferHead)));
        }
    } else {
        n = Receive(g_recvBuffer, limit);
        // The texts of every display mode are drawn from these bytes when shown.
        if (n > 0)
            m_recvHistory.Append(g_recvBuffer, size_t(n));
    }
    if (n >= 0 && n < kBufferHead)
        g_recvBuffer[n] = '\0';

    if (m_bEcho) {
        if (n >= 0)
            SendData(chunk, n);
        StartEchoPause();
    }

    ++m_nRecvCount;
    if (!m_pTable)
        return;
    emit m_pTable->Received(this, from, n);
    emit m_pTable->PingReply(this, static_cast<unsigned char>(g_recvBuffer[8]));
}

void CCommSocket::StartEchoPause()
{
    if (!m_pEchoPause) {
        m_pEchoPause = std::make_unique<QTimer>();
        m_pEchoPause->setSingleShot(true);
        m_pEchoPause->setTimerType(Qt::PreciseTimer);
        m_pEchoPause->setInterval(EchoPauseMs);
        // The timer dies with the entry, and its connection with it.
        QObject::connect(m_pEchoPause.get(), &QTimer::timeout, [this] {
            if (!m_bReadDeferred)
                return;
            m_bReadDeferred = false;
            OnReceive(0);
        });
    }
    m_pEchoPause->start();
}

void CCommSocket::OnAccept(int)
{
    auto entry = std::make_unique<CCommSocket>(*this);
    entry->m_nKind = m_nKind == TlsServer ? TlsAccept : TcpAccept;
    // An entry with no connection behind it would be listed for nothing.
    if (!Accept(*entry) || !m_pTable)
        return;
    if (entry->m_nKind == TlsAccept) {
        // Listed once its handshake succeeds; a client that fails it leaves nothing.
        entry->AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE);
        entry->UpdateSockName();
        entry->UpdatePeerName();
        RequestPeerName(entry.get());
        AdoptHandshaking(entry.release());
        return;
    }
    entry->AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE);
    entry->UpdateSockName();
    entry->UpdatePeerName();
    RequestPeerName(entry.get());
    m_pTable->Add(std::move(entry));
}

void CCommSocket::OnConnect(int error)
{
    if (IsTls()) {
        OnTlsConnect(error);
        return;
    }
    if (error == 0) {
        UpdatePeerName();
        return;
    }
    LxMessageBox(QCoreApplication::translate("CCommSocket", "TCP Client Connect Error !!   \n\n IP= %1   Port= %2   ")
                     .arg(DecodeCp932(m_strHostIp), QString::number(m_nHostPort)),
                 MB_OK);
    OnClose(error);
}

void CCommSocket::OnClose(int)
{
    ReportUnsent();
    if (m_pTable)
        m_pTable->Destroy(this);
}
