#include "platform/asyncsocket.h"
#include "platform/asyncsocketnotifiers.h"

#include "platform/broadcastsend.h"
#include "platform/datagrambatch.h"
#include "platform/hostaddress.h"
#include "platform/icmpsocket.h"
#include "platform/socketcloser.h"
#include "platform/tlssession.h"

#include <QCoreApplication>

#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Kept apart from errno, which later system calls on the same thread may overwrite.
thread_local int g_lastError = 0;

// How long a listener that ran out of descriptors waits before it tries again.
constexpr int AcceptPauseMs = 100;
// SYN retries of a connect: the kernel's 6 take about 127 s to give up on a silent host,
// 4 take about 31 s.
constexpr int ConnectSynRetries = 4;

// The text and port shown for an address. A raw socket has no port; Linux reports its
// protocol number there.
bool AddressText(const SocketAddress &address, int type, bool dualStack, std::string &text,
                 unsigned &port)
{
    if (!SocketAddressText(address.Get(), &text, &port))
        return false;
    // A dual-stack socket bound to any address shows as an IPv4 one always did.
    if (dualStack && text == "::")
        text = "0.0.0.0";
    if (type == SOCK_TYPE_RAW)
        port = 0;
    return true;
}

} // namespace


CAsyncSocket::CAsyncSocket() : m_alive(std::make_shared<bool>(true)) {}

CAsyncSocket::~CAsyncSocket()
{
    // Close retires the flag in use and puts a fresh one in its place, which is then cleared as
    // well.
    Close();
    *m_alive = false;
}

int CAsyncSocket::GetLastError() { return g_lastError; }

void CAsyncSocket::SetLastError(int error)
{
    g_lastError = error;
    errno = error;
}

bool CAsyncSocket::Fail(int error)
{
    SetLastError(error);
    return false;
}

bool CAsyncSocket::Socket(int type, long events, int protocol, int family)
{
    if (m_hSocket != INVALID_SOCKET)
        return Fail(EISCONN);
    if (family != AF_INET && family != AF_INET6)
        return Fail(EAFNOSUPPORT);
    // IPv6 raw sockets are ICMPv6 only.
    if (family == AF_INET6 && type == SOCK_TYPE_RAW && protocol != IPPROTO_ICMP)
        return Fail(EAFNOSUPPORT);
    int fd = -1;
    bool icmpDgram = false;
    switch (type) {
    case SOCK_TYPE_STREAM:
        fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        break;
    case SOCK_TYPE_DGRAM:
        fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        break;
    case SOCK_TYPE_RAW:
        if (protocol == IPPROTO_ICMP)
            fd = OpenIcmpSocket(&icmpDgram, family);
        else
            fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        break;
    default:
        return Fail(ESOCKTNOSUPPORT);
    }
    if (fd < 0)
        return Fail(errno);
    if (family == AF_INET6 && type != SOCK_TYPE_RAW) {
        // One socket for both families: IPv4 peers arrive mapped.
        int off = 0;
        if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) {
            const int error = errno;
            ::close(fd);
            return Fail(error);
        }
    }
    Attach(fd, type, events, family);
    // From the start: a datagram that waits for the first read is stamped when it came,
    // not when it is read.
    if (type == SOCK_TYPE_DGRAM) {
        EnableDatagramTimestamps(fd);
        m_bStamping = true;
    }
    m_bIcmpDgram = icmpDgram;
    m_bIcmp6 = type == SOCK_TYPE_RAW && family == AF_INET6;
    m_bDualStack = family == AF_INET6 && type != SOCK_TYPE_RAW;
    return true;
}

void CAsyncSocket::Attach(int fd, int type, long events, int family)
{
    m_hSocket = fd;
    m_nType = type;
    m_nFamily = family;
    m_lEvents = events;
    m_bIcmpDgram = false;
    m_bStamping = false;
    m_bListening = false;
    m_bConnecting = false;
    m_bConnected = false;
    m_bWantWrite = false;
    m_bAwaitingCall = false;
    m_bCloseSeen = false;
    m_bPaused = false;
    m_tls.reset();
    m_bHandshaking = false;
    m_nTlsWant = 0;
    m_bTlsWriteWantsRead = false;
    m_bTlsReadWantsWrite = false;
    m_bTlsKick = false;
    m_strTlsFailure.clear();
    m_strTlsStreamFailure.clear();
    m_notifiers = std::make_unique<CAsyncSocketNotifiers>(this, fd);
    UpdateNotifiers();
}

void CAsyncSocket::UpdateNotifiers()
{
    if (!m_notifiers)
        return;
    if (m_bHandshaking) {
        m_notifiers->read.setEnabled(m_nTlsWant == 1);
        m_notifiers->write.setEnabled(m_nTlsWant == 2);
        return;
    }
    // A stream socket has nothing to read until it listens or is connected.
    const bool ready = m_nType != SOCK_TYPE_STREAM || m_bListening || m_bConnected;
    const bool wanted = (m_lEvents & (FD_READ | FD_ACCEPT | FD_CLOSE)) != 0;
    m_notifiers->read.setEnabled(ready && wanted && !m_bConnecting && !m_bAwaitingCall
                                 && !m_bCloseSeen && !m_bPaused);
    // Writable is only of interest while a connect is under way or a send came up short:
    // a connected socket is almost always writable and would wake the loop for nothing.
    m_notifiers->write.setEnabled(m_bConnecting
                                  || (m_bWantWrite && m_bConnected
                                      && ((m_lEvents & FD_WRITE) || m_bTlsReadWantsWrite)));
}

void CAsyncSocket::DispatchRead()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (m_bListening) {
        // Like a readiness message: the next one comes after Accept has been called.
        m_bAwaitingCall = true;
        if (m_lEvents & FD_ACCEPT)
            OnAccept(0);
        if (*alive)
            UpdateNotifiers();
        return;
    }
    if (m_bHandshaking) {
        StepHandshake();
        return;
    }
    if (m_tls) {
        DispatchTlsRead();
        return;
    }
    if (m_nType == SOCK_TYPE_STREAM) {
        char byte;
        const ssize_t r = ::recv(m_hSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (r <= 0) {
            // Said once: a closed stream stays readable for ever.
            const int error = r == 0 ? 0 : errno;
            m_bCloseSeen = true;
            UpdateNotifiers();
            if (m_lEvents & FD_CLOSE)
                OnClose(error);
            return;
        }
    }
    m_bAwaitingCall = true;
    if (m_lEvents & FD_READ)
        OnReceive(0);
    if (*alive)
        UpdateNotifiers();
}

void CAsyncSocket::DispatchWrite()
{
    if (m_bHandshaking) {
        StepHandshake();
        return;
    }
    if (!m_bConnecting) {
        m_bWantWrite = false;
        UpdateNotifiers();
        if (m_bTlsReadWantsWrite) {
            m_bTlsReadWantsWrite = false;
            const std::shared_ptr<bool> alive = m_alive;
            DispatchTlsRead();
            if (!*alive)
                return;
        }
        OnSend(0);
        return;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    m_bConnecting = false;
    m_bConnected = error == 0;
    if (error == 0 && m_tlsContext) {
        StartHandshake();
        return;
    }
    UpdateNotifiers();
    if (m_lEvents & FD_CONNECT)
        OnConnect(error);
}

// A null or empty address means any local address. Port 0 lets the system choose one, which
// GetSockName then tells.
bool CAsyncSocket::Bind(unsigned port, const char *address)
{
    if (m_hSocket == INVALID_SOCKET)
        return Fail(ENOTSOCK);
    SocketAddress local;
    if (address && *address) {
        if (!HostTextToSocketAddress(address, port, m_nFamily, &local))
            return false;
    } else {
        if (port > 0xFFFF)
            return Fail(EINVAL);
        // Any local address of the family; zeroes are the any address of both.
        local.storage.ss_family = sa_family_t(m_nFamily);
        if (m_nFamily == AF_INET6) {
            reinterpret_cast<sockaddr_in6 *>(&local.storage)->sin6_port = htons(uint16_t(port));
            local.length = sizeof(sockaddr_in6);
        } else {
            reinterpret_cast<sockaddr_in *>(&local.storage)->sin_port = htons(uint16_t(port));
            local.length = sizeof(sockaddr_in);
        }
    }
    if (m_nType == SOCK_TYPE_STREAM) {
        // Lets a server be restarted while old connections linger in TIME_WAIT; a second
        // listener on the same port is still refused.
        int on = 1;
        ::setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    // The length must match the family, so each branch above sets it along with the address.
    if (::bind(m_hSocket, local.Get(), local.length) != 0)
        return Fail(errno);
    return true;
}

bool CAsyncSocket::SetIpv6Only()
{
    if (m_hSocket == INVALID_SOCKET || m_nFamily != AF_INET6)
        return Fail(EINVAL);
    int on = 1;
    if (::setsockopt(m_hSocket, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0)
        return Fail(errno);
    m_bDualStack = false;
    return true;
}

int CAsyncSocket::Listen(int backlog)
{
    if (::listen(m_hSocket, backlog) != 0) {
        SetLastError(errno);
        return SOCKET_ERROR;
    }
    // From here on readability means a waiting connection, and UpdateNotifiers lets the read
    // notifier run.
    m_bListening = true;
    UpdateNotifiers();
    return 0;
}

// A stream connect normally returns false with EINPROGRESS as the last error. That is not a
// failure: the outcome comes later through OnConnect. A datagram socket only stores its peer,
// returns true and gets no OnConnect.
bool CAsyncSocket::Connect(const char *host, unsigned port)
{
    if (m_hSocket == INVALID_SOCKET)
        return Fail(ENOTSOCK);
    SocketAddress peer;
    if (!HostTextToSocketAddress(host, port, m_nFamily, &peer))
        return false;
    if (m_nType == SOCK_TYPE_STREAM) {
        const int retries = ConnectSynRetries;
        ::setsockopt(m_hSocket, IPPROTO_TCP, TCP_SYNCNT, &retries, sizeof retries);
    }
    if (::connect(m_hSocket, peer.Get(), peer.length) == 0) {
        if (m_nType == SOCK_TYPE_STREAM) {
            // Connected at once: the outcome still arrives as OnConnect.
            m_bConnecting = true;
            // A connected socket is writable, so the write notifier soon fires and DispatchWrite
            // finds error 0.
            UpdateNotifiers();
        }
        return true;
    }
    const int error = errno;
    if (error == EINPROGRESS) {
        m_bConnecting = true;
        UpdateNotifiers();
    }
    return Fail(error);
}

bool CAsyncSocket::Accept(CAsyncSocket &connected)
{
    m_bAwaitingCall = false;
    if (m_hSocket == INVALID_SOCKET)
        return Fail(ENOTSOCK);
    if (connected.m_hSocket != INVALID_SOCKET)
        return Fail(EISCONN);
    const int fd = ::accept4(m_hSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
            PauseAccepting();
        UpdateNotifiers();
        return Fail(error);
    }
    connected.Attach(fd, SOCK_TYPE_STREAM, m_lEvents, m_nFamily);
    connected.m_bDualStack = m_bDualStack;
    connected.m_bConnected = true;
    if (m_tlsContext) {
        connected.m_tlsContext = m_tlsContext;
        connected.StartHandshake();
    }
    connected.UpdateNotifiers();
    UpdateNotifiers();
    return true;
}

void CAsyncSocket::PauseAccepting()
{
    // The connection stays queued and the listener stays readable: without a pause the
    // loop would spin until a descriptor is free.
    m_bPaused = true;
    UpdateNotifiers();
    const std::shared_ptr<bool> alive = m_alive;
    // The read notifier is the timer's context, so Close, which destroys it, also cancels the
    // timer. The flag guards this in the same way as in the notifier callbacks.
    QTimer::singleShot(AcceptPauseMs, &m_notifiers->read, [this, alive] {
        if (!*alive)
            return;
        m_bPaused = false;
        UpdateNotifiers();
    });
}

// Replaces the whole mask rather than adding to it. A connect under way is still followed to its
// end without FD_CONNECT, but OnConnect is not called.
bool CAsyncSocket::AsyncSelect(long events)
{
    if (m_hSocket == INVALID_SOCKET)
        return Fail(ENOTSOCK);
    m_lEvents = events;
    UpdateNotifiers();
    return true;
}

int CAsyncSocket::Receive(void *buffer, int length, int flags)
{
    m_bAwaitingCall = false;
    UpdateNotifiers();
    if (m_hSocket == INVALID_SOCKET) {
        SetLastError(ENOTSOCK);
        return SOCKET_ERROR;
    }
    if (length < 0) {
        SetLastError(EINVAL);
        return SOCKET_ERROR;
    }
    if (m_tls || m_bHandshaking)
        return TlsReceive(buffer, length);
    const ssize_t n = m_bIcmp6 ? ReceiveIcmp6WithHeader(m_hSocket, static_cast<char *>(buffer), length, flags)
                      : m_bIcmpDgram
                          ? ReceiveIcmpWithHeader(m_hSocket, static_cast<char *>(buffer), length, flags)
                          : ::recv(m_hSocket, buffer, size_t(length), flags);
    if (n < 0) {
        SetLastError(errno);
        return SOCKET_ERROR;
    }
    return int(n);
}

int CAsyncSocket::ReceiveBatch(CDatagramBatch &batch, int max)
{
    m_bAwaitingCall = false;
    UpdateNotifiers();
    if (m_hSocket == INVALID_SOCKET) {
        SetLastError(ENOTSOCK);
        return SOCKET_ERROR;
    }
    if (!m_bStamping) {
        EnableDatagramTimestamps(m_hSocket);
        m_bStamping = true;
    }
    const int n = batch.Read(m_hSocket, max);
    if (n < 0) {
        SetLastError(errno);
        return SOCKET_ERROR;
    }
    return n;
}

int CAsyncSocket::Send(const void *buffer, int length, int flags)
{
    if (m_hSocket == INVALID_SOCKET || length < 0) {
        SetLastError(m_hSocket == INVALID_SOCKET ? ENOTSOCK : EINVAL);
        return SOCKET_ERROR;
    }
    if (m_tlsContext && m_nType == SOCK_TYPE_STREAM && !m_bListening)
        return TlsSend(buffer, length);
    const ssize_t n = ::send(m_hSocket, buffer, size_t(length), flags | MSG_NOSIGNAL);
    const int error = errno;
    if (m_nType == SOCK_TYPE_STREAM
        && (n < 0 ? error == EAGAIN || error == EWOULDBLOCK : n < length)) {
        m_bWantWrite = true;
        UpdateNotifiers();
    }
    if (n < 0) {
        SetLastError(error);
        return SOCKET_ERROR;
    }
    return int(n);
}

int CAsyncSocket::SendTo(const void *buffer, int length, unsigned port, const char *host, int flags)
{
    if (m_hSocket == INVALID_SOCKET || length < 0) {
        SetLastError(m_hSocket == INVALID_SOCKET ? ENOTSOCK : EINVAL);
        return SOCKET_ERROR;
    }
    SocketAddress peer;
    if (!HostTextToSocketAddress(host, port, m_nFamily, &peer))
        return SOCKET_ERROR;
    ssize_t n = ::sendto(m_hSocket, buffer, size_t(length), flags | MSG_NOSIGNAL, peer.Get(),
                         peer.length);
    int error = errno;
    const auto *v4 = reinterpret_cast<const sockaddr_in *>(peer.Get());
    // Without a route, the system refuses the limited broadcast address; the data then goes out by
    // interface instead. The family test comes first, as v4 is valid only for an IPv4 peer.
    if (n < 0 && error == ENETUNREACH && peer.Family() == AF_INET
        && v4->sin_addr.s_addr == htonl(INADDR_BROADCAST))
        n = SendOnEveryBroadcastInterface(m_hSocket, buffer, size_t(length), flags, *v4, &error);
    if (n < 0) {
        SetLastError(error);
        return SOCKET_ERROR;
    }
    return int(n);
}

bool CAsyncSocket::GetSockName(std::string &address, unsigned &port) const
{
    SocketAddress local;
    // On entry the length tells the room available, and the call replaces it with the size used.
    local.length = sizeof local.storage;
    if (::getsockname(m_hSocket, local.Get(), &local.length) != 0) {
        SetLastError(errno);
        return false;
    }
    return AddressText(local, m_nType, m_bDualStack, address, port);
}

bool CAsyncSocket::GetPeerName(std::string &address, unsigned &port) const
{
    SocketAddress peer;
    peer.length = sizeof peer.storage;
    if (::getpeername(m_hSocket, peer.Get(), &peer.length) != 0) {
        SetLastError(errno);
        return false;
    }
    return AddressText(peer, m_nType, false, address, port);
}

int CAsyncSocket::SetBroadcast(bool on)
{
    int value = on ? 1 : 0;
    if (::setsockopt(m_hSocket, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) {
        SetLastError(errno);
        return SOCKET_ERROR;
    }
    return 0;
}

void CAsyncSocket::SetReceiveBuffer(int bytes)
{
    // Past the system's limit only a privileged process gets what it asks; the plain
    // request gives what the limit allows.
    if (::setsockopt(m_hSocket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(m_hSocket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int CAsyncSocket::KernelUnsent() const
{
    int held = 0;
    if (m_hSocket == INVALID_SOCKET || m_nType != SOCK_TYPE_STREAM || ::ioctl(m_hSocket, SIOCOUTQ, &held) != 0)
        return 0;
    return std::max(held, 0);
}

bool CAsyncSocket::ShutdownSend()
{
    if (m_hSocket == INVALID_SOCKET || m_nType != SOCK_TYPE_STREAM || m_bListening)
        return false;
    // A TLS side still in its handshake has no session to close: its stream ends alone.
    if (m_tls && !m_bHandshaking)
        m_tls->Shutdown();
    return ::shutdown(m_hSocket, SHUT_WR) == 0;
}

void CAsyncSocket::Close()
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    // Notifications already on their way to this socket are dropped.
    *m_alive = false;
    m_alive = std::make_shared<bool>(true);
    m_notifiers.reset();
    if (m_tls)
        m_tls->Shutdown();
    m_tls.reset();
    m_tlsContext.reset();
    m_bHandshaking = false;
    if (m_handshakeTimer)
        m_handshakeTimer->stop();
    m_nTlsWant = 0;
    m_bTlsWriteWantsRead = false;
    m_bTlsReadWantsWrite = false;
    m_bTlsKick = false;
    // A listener's port must be free when Close returns; a connection's close may wait.
    if (m_nType == SOCK_TYPE_STREAM && !m_bListening)
        CloseStreamLater(m_hSocket);
    else
        ::close(m_hSocket);
    m_hSocket = INVALID_SOCKET;
    m_nType = 0;
    m_nFamily = AF_INET;
    m_bDualStack = false;
    m_bIcmpDgram = false;
    m_bIcmp6 = false;
    m_bListening = false;
    m_bConnecting = false;
    m_bConnected = false;
    m_bWantWrite = false;
}

void CAsyncSocket::Abort()
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    if (m_nType == SOCK_TYPE_STREAM) {
        const linger now{1, 0};
        ::setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    // No close_notify: the peer is to see the reset itself.
    m_tls.reset();
    Close();
}

// By default events are ignored. As neither Receive nor Accept is then called, reading pauses
// after the first event until one of them is.
void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}
