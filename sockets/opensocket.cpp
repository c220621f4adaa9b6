#include "sockets/commsocket.h"

#include "platform/cp932.h"
#include "platform/hostaddress.h"
#include "sockets/problemline.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <sys/socket.h>

namespace {

// A non-blocking connect that has not finished yet.
bool IsConnectUnderWay(int error)
{
    return error == EINPROGRESS || error == EWOULDBLOCK;
}

// 4 MiB (4194304 bytes); the system may grant less.
constexpr int kDatagramReceiveBuffer = 4 << 20;

static_assert(CCommSocket::kFamilyIpv4 == AF_INET && CCommSocket::kFamilyIpv6 == AF_INET6);

constexpr long AllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

} // namespace

bool CCommSocket::CheckPortNo(uint32_t port) { return port <= 0xFFFF; }

void CCommSocket::ReportTo(CSocketTable *table, const QString &text, const QString &line)
{
    if (table) {
        emit table->Problem(text, line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

void CCommSocket::Report(const QString &text, const QString &line) const
{
    // Attempts to connect again fail in their row, not in a box each.
    if (m_bReconnecting)
        return;
    // An accepted connection still in its handshake tells through its listener's table.
    ReportTo(m_pTable ? m_pTable : m_pListener ? m_pListener->m_pTable : nullptr, text, line);
}

void CCommSocket::ReportSocketError(const char *step, const QString &what) const
{
    const int error = GetLastError();
    Report(QCoreApplication::translate("CCommSocket", " %1  Error (code = %2)  ")
               .arg(QCoreApplication::translate("CCommSocket", step), QString::number(error)),
           FailureLine(step, what, ErrnoText(error)));
}

QString CCommSocket::OpenTarget() const
{
    switch (m_nKind) {
    case TcpClient:
    case TlsClient:
        return PeerAddressText(m_strHostIp, m_nHostPort);
    case PingSocket:
        return DecodeCp932(m_strHostIp);
    default:
        return PortText(m_nLocalPort);
    }
}

bool CCommSocket::CreateAndBind(uint32_t port, int type, int protocol, long events, const char *address,
                                int family)
{
    // Where the system refuses IPv6, IPv4 alone, as the user would not know to ask; ICMP
    // of the other family would reach nobody.
    if (!Socket(type, events, protocol, family)
        && (family != AF_INET6 || type == SOCK_TYPE_RAW || !Socket(type, events, protocol, AF_INET)))
        return false;
    // A burst of datagrams must wait in the kernel while the window paints.
    if (type == SOCK_TYPE_DGRAM)
        SetReceiveBuffer(kDatagramReceiveBuffer);
    if (Bind(port, address))
        return true;
    // The box must report the bind's error, not whatever closing leaves behind.
    const int error = GetLastError();
    Close();
    SetLastError(error);
    return false;
}

bool CCommSocket::CreateAndBindLocal(uint32_t port, int type, int family)
{
    const LocalBinding &local = m_localBinding;
    if (local.address.empty() && local.family == 0)
        return CreateAndBind(port, type, 0, AllEvents, nullptr, family);
    // A family asked for is that family alone: no fallback, and no IPv4 peers mapped
    // onto an IPv6 socket.
    if (!local.address.empty())
        family = IsIpv6Literal(local.address) ? AF_INET6 : AF_INET;
    else
        family = local.family == 4 ? AF_INET : AF_INET6;
    if (!Socket(type, AllEvents, 0, family))
        return false;
    if (type == SOCK_TYPE_DGRAM)
        SetReceiveBuffer(kDatagramReceiveBuffer);
    if ((family != AF_INET6 || local.family != 6 || SetIpv6Only()) && Bind(port, local.address.c_str()))
        return true;
    const int error = GetLastError();
    Close();
    SetLastError(error);
    return false;
}

bool CCommSocket::OpenTcpServer(uint32_t localPort)
{
    m_nKind = TcpServer;
    m_nSocketType = SOCK_TYPE_STREAM;
    m_nLocalPort = localPort;
    if (!CreateAndBindLocal(localPort, SOCK_TYPE_STREAM, AF_INET6) || Listen(kListenBacklog) == SOCKET_ERROR) {
        ReportSocketError(QT_TRANSLATE_NOOP("CCommSocket", "TCP Server Socket Open"), OpenTarget());
        return false;
    }
    UpdateSockName();
    return true;
}

bool CCommSocket::OpenTcpClient(uint32_t hostPort, const std::string &hostIp)
{
    m_nKind = TcpClient;
    m_nSocketType = SOCK_TYPE_STREAM;
    m_nHostPort = hostPort;
    m_strHostIp = hostIp;
    const int family = IsIpv6Literal(m_strHostIp) ? AF_INET6 : AF_INET;
    if (!CreateAndBindLocal(m_localBinding.port, SOCK_TYPE_STREAM, family)
        || (!Connect(m_strHostIp.c_str(), m_nHostPort) && !IsConnectUnderWay(GetLastError()))) {
        ReportSocketError(QT_TRANSLATE_NOOP("CCommSocket", "TCP Client Socket Open"), OpenTarget());
        return false;
    }
    UpdateSockName();
    return true;
}

bool CCommSocket::OpenUdpSocket(uint32_t localPort, uint32_t hostPort, const std::string &hostIp,
                                const MulticastSettings &multicast)
{
    m_nKind = UdpSocket;
    m_nSocketType = SOCK_TYPE_DGRAM;
    m_nLocalPort = localPort;
    m_strLocalIp.clear();
    m_nHostPort = hostPort;
    m_strHostIp = hostIp;
    if (IsMulticastAddress(m_strHostIp))
        return OpenMulticast(m_nLocalPort, multicast);
    if (!CreateAndBindLocal(m_nLocalPort, SOCK_TYPE_DGRAM, AF_INET6)) {
        ReportSocketError(QT_TRANSLATE_NOOP("CCommSocket", "UDP Server Socket Open"), OpenTarget());
        return false;
    }
    UpdateSockName();
    return true;
}

bool CCommSocket::OpenBroadcast(uint32_t, uint32_t hostPort)
{
    m_nKind = Broadcast;
    m_nSocketType = SOCK_TYPE_DGRAM;
    m_strLocalIp.clear();
    m_nHostPort = hostPort;
    m_strHostIp = "255.255.255.255";
    if (!CreateAndBind(m_nLocalPort, SOCK_TYPE_DGRAM, 0, AllEvents, nullptr)
        || SetBroadcast(true) == SOCKET_ERROR) {
        ReportSocketError(QT_TRANSLATE_NOOP("CCommSocket", "UDP Broadcast Open"), PeerAddressText(m_strHostIp, m_nHostPort));
        return false;
    }
    UpdateSockName();
    return true;
}

bool CCommSocket::OpenPingSocket(const std::string &hostIp)
{
    m_nKind = PingSocket;
    m_nSocketType = SOCK_TYPE_RAW;
    m_nLocalPort = 0;
    m_strLocalIp.clear();
    m_nHostPort = 0;
    m_strHostIp = hostIp;
    // ICMPv6 for an IPv6 host.
    const int family = IsIpv6Literal(hostIp) ? AF_INET6 : AF_INET;
    if (!CreateAndBind(0, SOCK_TYPE_RAW, 1, AllEvents, m_strLocalIp.c_str(), family)) {
        ReportSocketError(QT_TRANSLATE_NOOP("CCommSocket", "RAW Ping Socket Open"), OpenTarget());
        return false;
    }
    UpdateSockName();
    return true;
}
