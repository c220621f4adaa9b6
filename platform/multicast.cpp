// Multicast membership of a datagram CAsyncSocket. Closing the socket leaves its groups.
#include "platform/asyncsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#ifndef IPV6_MULTICAST_ALL
// The Linux option number, for system headers that do not define the name.
#define IPV6_MULTICAST_ALL 29
#endif

// Has to be called before bind to have an effect on it; it lets several sockets share one
// multicast port.
int CAsyncSocket::SetReuseAddress()
{
    int on = 1;
    if (::setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        SetLastError(errno);
        return SOCKET_ERROR;
    }
    return 0;
}

// Joins the group, then sets the hop limit, loopback and outgoing interface for what this socket
// sends. The group must be a numeric address of the socket's own family, or the call fails with
// EINVAL.
bool CAsyncSocket::JoinMulticast(const std::string &group, const std::string &interfaceName, int ttl, bool loop)
{
    if (m_hSocket == INVALID_SOCKET)
        return Fail(ENOTSOCK);
    // Index 0 leaves the choice of interface to the kernel.
    unsigned index = 0;
    if (!interfaceName.empty()) {
        index = ::if_nametoindex(interfaceName.c_str());
        if (index == 0)
            return Fail(ENODEV);
    }
    const int fd = m_hSocket;
    auto set = [fd](int level, int name, const void *value, socklen_t length) {
        return ::setsockopt(fd, level, name, value, length) == 0;
    };
    const int hops = ttl;
    const int loopValue = loop ? 1 : 0;
    const int off = 0;
    if (m_nFamily == AF_INET) {
        ip_mreqn request {};
        if (::inet_pton(AF_INET, group.c_str(), &request.imr_multiaddr) != 1)
            return Fail(EINVAL);
        request.imr_ifindex = int(index);
        // Joining a group this socket already belongs to on the same interface fails here with
        // EADDRINUSE.
        if (!set(IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request))
            return Fail(errno);
        // Another socket's groups on the same port stay its own.
        set(IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
        // The IPv4 options are passed as single bytes, so ttl has to lie within 0 to 255; the IPv6
        // ones below take an int.
        const unsigned char ttlByte = static_cast<unsigned char>(hops);
        const unsigned char loopByte = static_cast<unsigned char>(loopValue);
        if (!set(IPPROTO_IP, IP_MULTICAST_TTL, &ttlByte, sizeof ttlByte)
            || !set(IPPROTO_IP, IP_MULTICAST_LOOP, &loopByte, sizeof loopByte))
            return Fail(errno);
        // Membership governs receiving only, so the interface for sending is set separately.
        if (index) {
            ip_mreqn out {};
            out.imr_ifindex = int(index);
            if (!set(IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out))
                return Fail(errno);
        }
        return true;
    }
    // Any family other than AF_INET is handled as IPv6.
    ipv6_mreq request {};
    if (::inet_pton(AF_INET6, group.c_str(), &request.ipv6mr_multiaddr) != 1)
        return Fail(EINVAL);
    request.ipv6mr_interface = index;
    if (!set(IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &request, sizeof request))
        return Fail(errno);
    set(IPPROTO_IPV6, IPV6_MULTICAST_ALL, &off, sizeof off);
    if (!set(IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops)
        || !set(IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &loopValue, sizeof loopValue))
        return Fail(errno);
    if (index && !set(IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index))
        return Fail(errno);
    return true;
}
