// The TLS half of CAsyncSocket: the handshake and the plaintext reads and writes.
#include "platform/asyncsocket.h"
#include "platform/asyncsocketnotifiers.h"
#include "platform/tlscontext.h"
#include "platform/tlssession.h"

#include <QTimer>

#include <cerrno>

namespace {

// Covers the whole handshake: the timer starts in StartHandshake and no step restarts it, so a
// slow peer gets 30000 ms (30 s) in total.
constexpr int HandshakeTimeoutMs = 30000;

} // namespace

void CAsyncSocket::SetTls(std::shared_ptr<CTlsContext> context, const std::string &serverName)
{
    m_tlsContext = std::move(context);
    m_strServerName = serverName;
}

TlsConnectionInfo CAsyncSocket::TlsInfo() const
{
    return m_tls && !m_bHandshaking ? m_tls->Info() : TlsConnectionInfo();
}

std::string CAsyncSocket::TlsPeerFingerprint() const
{
    if (!m_tls)
        return std::string();
    // Info is consulted only after the handshake; until then, or when it has no fingerprint, the
    // session is asked directly.
    const TlsConnectionInfo info = m_bHandshaking ? TlsConnectionInfo() : m_tls->Info();
    return info.peerFingerprint.empty() ? m_tls->PeerFingerprint() : info.peerFingerprint;
}

void CAsyncSocket::StartHandshake()
{
    m_tls = std::make_unique<CTlsSession>(m_tlsContext, m_hSocket, m_strServerName);
    m_bHandshaking = true;
    // The timer callback holds a copy of the flag, so it can tell whether the socket still exists
    // before reading any member.
    const std::shared_ptr<bool> alive = m_alive;
    m_handshakeTimer = std::make_unique<QTimer>();
    m_handshakeTimer->setSingleShot(true);
    QObject::connect(m_handshakeTimer.get(), &QTimer::timeout, m_handshakeTimer.get(), [this, alive] {
        if (*alive && m_bHandshaking)
            FailHandshake("handshake timed out", ETIMEDOUT);
    });
    m_handshakeTimer->start(HandshakeTimeoutMs);
    // A server waits for the client's hello; a client speaks first, from the loop, so
    // that whoever set the socket up has finished when the outcome comes.
    m_nTlsWant = m_tls->IsValid() && m_tlsContext->IsServer() ? 1 : 2;
    UpdateNotifiers();
}

void CAsyncSocket::StepHandshake()
{
    // An invalid session is reported here, from the loop: StartHandshake makes it wait for
    // writability, like a client, instead of failing inside its caller.
    if (!m_tls->IsValid()) {
        FailHandshake("out of memory", ENOMEM);
        return;
    }
    const CTlsSession::Step step = m_tls->Handshake();
    switch (step) {
    case CTlsSession::WantRead:
        m_nTlsWant = 1;
        UpdateNotifiers();
        return;
    case CTlsSession::WantWrite:
        m_nTlsWant = 2;
        UpdateNotifiers();
        return;
    case CTlsSession::Done: {
        // State, timer and notifiers are settled before OnConnect, because the handler may read,
        // write or destroy the socket.
        m_bHandshaking = false;
        m_handshakeTimer->stop();
        m_nTlsWant = 0;
        UpdateNotifiers();
        const std::shared_ptr<bool> alive = m_alive;
        OnConnect(0);
        // Application data can arrive together with the last handshake records. Once it is inside
        // the session the descriptor will not signal it, so a read is queued.
        if (*alive && m_tls && m_tls->HasPending())
            KickTlsRead();
        return;
    }
    case CTlsSession::PeerClosed:
        FailHandshake("connection closed by the peer", EPROTO);
        return;
    case CTlsSession::Failed:
        FailHandshake(m_tls->FailureReason(), EPROTO);
        return;
    }
}

// Ends the attempt for good. m_bCloseSeen keeps DispatchTlsRead from reporting a second outcome
// through OnClose, and OnConnect comes last because the handler may destroy the socket.
void CAsyncSocket::FailHandshake(const std::string &reason, int error)
{
    m_strTlsFailure = reason.empty() ? std::string("handshake failed") : reason;
    m_bHandshaking = false;
    if (m_handshakeTimer)
        m_handshakeTimer->stop();
    m_nTlsWant = 0;
    m_bCloseSeen = true;
    m_bConnected = false;
    UpdateNotifiers();
    OnConnect(error);
}

void CAsyncSocket::DispatchTlsRead()
{
    const std::shared_ptr<bool> alive = m_alive;
    // A write was held up until the peer's records came; OnSend lets the caller retry it before
    // reading is considered.
    if (m_bTlsWriteWantsRead) {
        m_bTlsWriteWantsRead = false;
        OnSend(0);
        if (!*alive || !m_tls)
            return;
    }
    if (m_bAwaitingCall || m_bCloseSeen)
        return;
    CTlsSession::Step step = CTlsSession::Done;
    int error = 0;
    // Peek leaves the plaintext for the handler's own read. A readable descriptor may hold only
    // part of a record; then there is no plaintext and the WantRead case returns without
    // notifying.
    if (m_tls->Peek(&step, &error) > 0) {
        m_bAwaitingCall = true;
        if (m_lEvents & FD_READ)
            OnReceive(0);
        if (!*alive)
            return;
        UpdateNotifiers();
        // Records already read ahead are not announced by the socket again.
        if (m_tls && !m_bAwaitingCall && m_tls->HasPending())
            KickTlsRead();
        return;
    }
    switch (step) {
    case CTlsSession::WantRead:
    case CTlsSession::Done:
        return;
    case CTlsSession::WantWrite:
        // Reading cannot go on until the session has written, so write readiness is requested
        // although the caller sent nothing.
        m_bTlsReadWantsWrite = true;
        m_bWantWrite = true;
        UpdateNotifiers();
        return;
    case CTlsSession::PeerClosed:
        // The peer's close_notify is answered with ours before the entry goes.
        m_tls->Shutdown();
        error = 0;
        break;
    case CTlsSession::Failed:
        m_strTlsFailure = m_tls->FailureReason();
        NoteStreamFailure();
        break;
    }
    // Set before OnClose so that the end is reported once; later calls return at the check above.
    m_bCloseSeen = true;
    UpdateNotifiers();
    if (m_lEvents & FD_CLOSE)
        OnClose(error);
}

void CAsyncSocket::NoteStreamFailure()
{
    // Only failures of TLS itself count, and the first reason is kept when later calls fail too.
    if (m_tls->FailedInTls() && m_strTlsStreamFailure.empty())
        m_strTlsStreamFailure = m_tls->FailureReason().empty() ? std::string("TLS error") : m_tls->FailureReason();
}

// Queues one DispatchTlsRead through the event loop rather than calling it directly, which avoids
// recursion from inside a handler's read. Repeated requests merge while m_bTlsKick is set, and the
// read notifier as context cancels the call if it is destroyed.
void CAsyncSocket::KickTlsRead()
{
    if (m_bTlsKick || !m_notifiers)
        return;
    m_bTlsKick = true;
    const std::shared_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, &m_notifiers->read, [this, alive] {
        if (!*alive)
            return;
        m_bTlsKick = false;
        if (m_tls && !m_bHandshaking)
            DispatchTlsRead();
    });
}

int CAsyncSocket::TlsReceive(void *buffer, int length)
{
    if (!m_tls || m_bHandshaking) {
        SetLastError(EWOULDBLOCK);
        return SOCKET_ERROR;
    }
    CTlsSession::Step step = CTlsSession::Done;
    int error = 0;
    const int n = m_tls->Read(static_cast<char *>(buffer), length, &step, &error);
    if (n >= 0) {
        // A read made outside a notification (after a pause) may leave records that the
        // socket will not announce again.
        if (m_tls->HasPending())
            KickTlsRead();
        return n;
    }
    switch (step) {
    // Zero marks the orderly end of the stream, as with recv.
    case CTlsSession::PeerClosed:
        return 0;
    case CTlsSession::WantWrite:
        m_bTlsReadWantsWrite = true;
        m_bWantWrite = true;
        UpdateNotifiers();
        [[fallthrough]];
    case CTlsSession::WantRead:
    case CTlsSession::Done:
        SetLastError(EWOULDBLOCK);
        return SOCKET_ERROR;
    case CTlsSession::Failed:
        NoteStreamFailure();
        break;
    }
    SetLastError(error ? error : EPROTO);
    return SOCKET_ERROR;
}

int CAsyncSocket::TlsSend(const void *buffer, int length)
{
    if (!m_tls || m_bHandshaking || m_bConnecting) {
        // With no session and no connect under way there is nothing to wait for, so the error is
        // ENOTCONN; otherwise the caller gets EWOULDBLOCK and a later OnSend.
        if (m_bCloseSeen || (!m_tls && !m_bConnecting)) {
            SetLastError(ENOTCONN);
            return SOCKET_ERROR;
        }
        // Written once the handshake is done.
        m_bWantWrite = true;
        UpdateNotifiers();
        SetLastError(EWOULDBLOCK);
        return SOCKET_ERROR;
    }
    CTlsSession::Step step = CTlsSession::Done;
    int error = 0;
    const int n = m_tls->Write(static_cast<const char *>(buffer), length, &step, &error);
    // The wait is noted even when some bytes were taken: if Write takes 4000 of 10000 and reports
    // WantWrite, 4000 is returned and m_bWantWrite stays set for the rest.
    if (step == CTlsSession::WantWrite) {
        m_bWantWrite = true;
        UpdateNotifiers();
    } else if (step == CTlsSession::WantRead) {
        // Writability would not help here; DispatchTlsRead calls OnSend when the descriptor
        // becomes readable.
        m_bTlsWriteWantsRead = true;
    }
    if (n >= 0)
        return n;
    if (step == CTlsSession::Failed)
        NoteStreamFailure();
    if (step == CTlsSession::Failed || step == CTlsSession::PeerClosed) {
        SetLastError(step == CTlsSession::PeerClosed ? EPIPE : (error ? error : EPROTO));
        return SOCKET_ERROR;
    }
    SetLastError(EWOULDBLOCK);
    return SOCKET_ERROR;
}
