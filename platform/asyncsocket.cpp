#include "platform/asyncsocket.h"

#include "platform/broadcastsend.h"
#include "platform/icmpsocket.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

thread_local int g_lastError = 0;

// How long a listener that ran out of descriptors waits before it tries again.
constexpr int AcceptPauseMs = 100;
// SYN retries of a connect: the kernel's 6 take about 127 s to give up on a silent host,
// 4 take about 31 s.
constexpr int ConnectSynRetries = 4;

bool ToSockAddr(const char *host, unsigned port, sockaddr_in *address)
{
    if (port > 0xFFFF) {
        CAsyncSocket::SetLastError(EINVAL);
        return false;
    }
    *address = {};
    address->sin_family = AF_INET;
    address->sin_port = htons(uint16_t(port));
    uint32_t ip = 0;
    if (!HostTextToAddress(host, &ip)) {
        CAsyncSocket::SetLastError(EINVAL);
        return false;
    }
    address->sin_addr.s_addr = ip;
    return true;
}

bool FromSockAddr(const sockaddr_in &address, int type, std::string &text, unsigned &port)
{
    char buffer[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &address.sin_addr, buffer, sizeof buffer))
        return false;
    text = buffer;
    // A raw socket has no port; Linux reports its protocol number there.
    port = type == SOCK_TYPE_RAW ? 0 : ntohs(address.sin_port);
    return true;
}

} // namespace

class CAsyncSocketNotifiers
{
public:
    CAsyncSocketNotifiers(CAsyncSocket *owner, int fd)
        : read(fd, QSocketNotifier::Read), write(fd, QSocketNotifier::Write)
    {
        read.setEnabled(false);
        write.setEnabled(false);
        const std::shared_ptr<bool> alive = owner->m_alive;
        QObject::connect(&read, &QSocketNotifier::activated, &read, [owner, alive] {
            if (*alive)
                owner->DispatchRead();
        });
        QObject::connect(&write, &QSocketNotifier::activated, &write, [owner, alive] {
            if (*alive)
                owner->DispatchWrite();
        });
    }

    QSocketNotifier read;
    QSocketNotifier write;
};

CAsyncSocket::CAsyncSocket() : m_alive(std::make_shared<bool>(true)) {}

CAsyncSocket::~CAsyncSocket()
{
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
    if (family != AF_INET)
        return Fail(EAFNOSUPPORT);
    int fd = -1;
    bool icmpDgram = false;
    switch (type) {
    case SOCK_TYPE_STREAM:
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        break;
    case SOCK_TYPE_DGRAM:
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        break;
    case SOCK_TYPE_RAW:
        if (protocol == IPPROTO_ICMP)
            fd = OpenIcmpSocket(&icmpDgram);
        else
            fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
        break;
    default:
        return Fail(ESOCKTNOSUPPORT);
    }
    if (fd < 0)
        return Fail(errno);
    Attach(fd, type, events);
    m_bIcmpDgram = icmpDgram;
    return true;
}

void CAsyncSocket::Attach(int fd, int type, long events)
{
    m_hSocket = fd;
    m_nType = type;
    m_lEvents = events;
    m_bIcmpDgram = false;
    m_bListening = false;
    m_bConnecting = false;
    m_bConnected = false;
    m_bWantWrite = false;
    m_bAwaitingCall = false;
    m_bCloseSeen = false;
    m_bPaused = false;
    m_notifiers = std::make_unique<CAsyncSocketNotifiers>(this, fd);
    UpdateNotifiers();
}

void CAsyncSocket::UpdateNotifiers()
{
    if (!m_notifiers)
        return;
    // A stream socket has nothing to read until it listens or is connected.
    const bool ready = m_nType != SOCK_TYPE_STREAM || m_bListening || m_bConnected;
    const bool wanted = (m_lEvents & (FD_READ | FD_ACCEPT | FD_CLOSE)) != 0;
    m_notifiers->read.setEnabled(ready && wanted && !m_bConnecting && !m_bAwaitingCall
                                 && !m_bCloseSeen && !m_bPaused);
    // Writable is only of interest while a connect is under way or a send came up short:
    // a connected socket is almost always writable and would wake the loop for nothing.
    m_notifiers->write.setEnabled(m_bConnecting
                                  || (m_bWantWrite && m_bConnected && (m_lEvents & FD_WRITE)));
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
    if (!m_bConnecting) {
        m_bWantWrite = false;
        UpdateNotifiers();
        OnSend(0);
        return;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    m_bConnecting = false;
    m_bConnected = error == 0;
    UpdateNotifiers();
    if (m_lEvents & FD_CONNECT)
        OnConnect(error);
}

bool CAsyncSocket::Bind(unsigned port, const char *address)
{
    if (m_hSocket == INVALID_SOCKET)
        return Fail(ENOTSOCK);
    sockaddr_in local{};
    if (address && *address) {
        if (!ToSockAddr(address, port, &local))
            return false;
    } else {
        if (port > 0xFFFF)
            return Fail(EINVAL);
        local.sin_family = AF_INET;
        local.sin_port = htons(uint16_t(port));
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    if (m_nType == SOCK_TYPE_STREAM) {
        // Lets a server be restarted while old connections linger in TIME_WAIT; a second
        // listener on the same port is still refused.
        int on = 1;
        ::setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (::bind(m_hSocket, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
        return Fail(errno);
    return true;
}

int CAsyncSocket::Listen(int backlog)
{
    if (::listen(m_hSocket, backlog) != 0) {
        SetLastError(errno);
        return SOCKET_ERROR;
    }
    m_bListening = true;
    UpdateNotifiers();
    return 0;
}

bool CAsyncSocket::Connect(const char *host, unsigned port)
{
    if (m_hSocket == INVALID_SOCKET)
        return Fail(ENOTSOCK);
    sockaddr_in peer;
    if (!ToSockAddr(host, port, &peer))
        return false;
    if (m_nType == SOCK_TYPE_STREAM) {
        const int retries = ConnectSynRetries;
        ::setsockopt(m_hSocket, IPPROTO_TCP, TCP_SYNCNT, &retries, sizeof retries);
    }
    if (::connect(m_hSocket, reinterpret_cast<sockaddr *>(&peer), sizeof peer) == 0) {
        if (m_nType == SOCK_TYPE_STREAM) {
            // Connected at once: the outcome still arrives as OnConnect.
            m_bConnecting = true;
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
    connected.Attach(fd, SOCK_TYPE_STREAM, m_lEvents);
    connected.m_bConnected = true;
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
    QTimer::singleShot(AcceptPauseMs, &m_notifiers->read, [this, alive] {
        if (!*alive)
            return;
        m_bPaused = false;
        UpdateNotifiers();
    });
}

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
    const ssize_t n = m_bIcmpDgram
                          ? ReceiveIcmpWithHeader(m_hSocket, static_cast<char *>(buffer), length, flags)
                          : ::recv(m_hSocket, buffer, size_t(length), flags);
    if (n < 0) {
        SetLastError(errno);
        return SOCKET_ERROR;
    }
    return int(n);
}

int CAsyncSocket::Send(const void *buffer, int length, int flags)
{
    if (m_hSocket == INVALID_SOCKET || length < 0) {
        SetLastError(m_hSocket == INVALID_SOCKET ? ENOTSOCK : EINVAL);
        return SOCKET_ERROR;
    }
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
    sockaddr_in peer;
    if (!ToSockAddr(host, port, &peer))
        return SOCKET_ERROR;
    ssize_t n = ::sendto(m_hSocket, buffer, size_t(length), flags | MSG_NOSIGNAL,
                         reinterpret_cast<sockaddr *>(&peer), sizeof peer);
    int error = errno;
    if (n < 0 && error == ENETUNREACH && peer.sin_addr.s_addr == htonl(INADDR_BROADCAST))
        n = SendOnEveryBroadcastInterface(m_hSocket, buffer, size_t(length), flags, peer, &error);
    if (n < 0) {
        SetLastError(error);
        return SOCKET_ERROR;
    }
    return int(n);
}

bool CAsyncSocket::GetSockName(std::string &address, unsigned &port) const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(m_hSocket, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
        SetLastError(errno);
        return false;
    }
    return FromSockAddr(local, m_nType, address, port);
}

bool CAsyncSocket::GetPeerName(std::string &address, unsigned &port) const
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(m_hSocket, reinterpret_cast<sockaddr *>(&peer), &length) != 0) {
        SetLastError(errno);
        return false;
    }
    return FromSockAddr(peer, m_nType, address, port);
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

void CAsyncSocket::Close()
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    // Notifications already on their way to this socket are dropped.
    *m_alive = false;
    m_alive = std::make_shared<bool>(true);
    m_notifiers.reset();
    ::close(m_hSocket);
    m_hSocket = INVALID_SOCKET;
    m_nType = 0;
    m_bIcmpDgram = false;
    m_bListening = false;
    m_bConnecting = false;
    m_bConnected = false;
    m_bWantWrite = false;
}

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnAccept(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}
