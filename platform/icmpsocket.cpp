/*
 * Opens ICMP sockets for both families and reads replies into one buffer layout, an IP header
 * followed by the ICMP message. OpenIcmpSocket tries a raw socket first and falls back to an
 * unprivileged datagram socket only when privilege is lacking. The kernel delivers the datagram
 * kind, and every ICMPv6 socket, without the IP header, so the two receive functions build one
 * from the peer address and the control messages switched on at opening. SourceAddressFor stands
 * apart and asks the routing table which local address would be used.
 */
#include "platform/icmpsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int IpHeaderLength = 20;
constexpr int Ip6HeaderLength = 40;

// The Internet checksum over 16-bit big-endian words. The checksum field itself must be zero when
// this runs, and length must be even, since a last odd byte would be left out.
uint16_t HeaderChecksum(const unsigned char *p, int length)
{
    uint32_t sum = 0;
    for (int i = 0; i + 1 < length; i += 2)
        sum += uint32_t(p[i] << 8 | p[i + 1]);
    // Carries are added back in until the sum fits 16 bits: 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF,
    // whose complement is 0.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// The hop limit and the destination of each message come with it.
bool AskForIcmp6Details(int fd)
{
    const int on = 1;
    return ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) == 0
           && ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) == 0;
}

int OpenIcmp6Socket(bool *dgram)
{
    *dgram = false;
    int fd = ::socket(AF_INET6, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    if (fd >= 0) {
        // Echo replies only: not our own requests on loopback, nor neighbour discovery.
        icmp6_filter filter;
        // The filter starts out uninitialised, so everything is blocked first and echo replies are
        // then let through.
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
        if (::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0
            || !AskForIcmp6Details(fd)) {
            // close may change errno, so the error the caller has to see is kept across it.
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        return fd;
    }
    const int rawError = errno;
    if (rawError != EPERM && rawError != EACCES)
        return -1;
    fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    if (fd < 0 || !AskForIcmp6Details(fd)) {
        if (fd >= 0)
            ::close(fd);
        // When the fallback fails too, the caller gets the raw socket's error, the missing
        // privilege, rather than the second one.
        errno = rawError;
        return -1;
    }
    *dgram = true;
    return fd;
}

} // namespace

int OpenIcmpSocket(bool *dgram, int family)
{
    if (family == AF_INET6)
        return OpenIcmp6Socket(dgram);
    *dgram = false;
    int fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        icmp_filter filter;
        // A set bit blocks that ICMP type. ICMP_ECHOREPLY is 0, so the mask 0xFFFFFFFE lets only
        // type 0 through.
        filter.data = ~(1u << ICMP_ECHOREPLY);
        if (::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) {
            int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        return fd;
    }
    int rawError = errno;
    if (rawError != EPERM && rawError != EACCES)
        return -1;
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        errno = rawError;
        return -1;
    }
    // This kind of socket delivers no IP header, so the TTL has to be asked for as a control
    // message, which ReceiveIcmpWithHeader then reads.
    int on = 1;
    if (::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0) {
        ::close(fd);
        errno = rawError;
        return -1;
    }
    *dgram = true;
    return fd;
}

int ReceiveIcmpWithHeader(int fd, char *buffer, int length, int flags)
{
    if (length < IpHeaderLength) {
        errno = EMSGSIZE;
        return -1;
    }
    sockaddr_in from{};
    // The message is read behind the room kept for the header, which is then filled in place
    // without moving data. A 100-byte buffer leaves 80 bytes for the message.
    iovec iov{buffer + IpHeaderLength, size_t(length - IpHeaderLength)};
    alignas(cmsghdr) char control[64];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd, &msg, flags);
    if (n < 0)
        return -1;

    // Stands when no TTL control message arrives.
    int ttl = 64;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
            int value;
            std::memcpy(&value, CMSG_DATA(c), sizeof value);
            ttl = value;
        }
    }
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength);

    auto *ip = reinterpret_cast<unsigned char *>(buffer);
    // The IPv4 length field counts the header too: a 64-byte message gives 84, stored as bytes
    // 0x00 and 0x54.
    const uint16_t total = uint16_t(IpHeaderLength + n);
    std::memset(ip, 0, IpHeaderLength);
    // Version 4 and a header of five 32-bit words, which is 20 bytes without options.
    ip[0] = 0x45;
    ip[2] = uint8_t(total >> 8);
    ip[3] = uint8_t(total);
    ip[8] = uint8_t(ttl);
    ip[9] = IPPROTO_ICMP;
    std::memcpy(ip + 12, &from.sin_addr, 4);
    std::memcpy(ip + 16, &local.sin_addr, 4);
    // Must come after all other fields are set and while bytes 10 and 11 are still zero.
    const uint16_t sum = HeaderChecksum(ip, IpHeaderLength);
    ip[10] = uint8_t(sum >> 8);
    ip[11] = uint8_t(sum);
    return int(total);
}

// Serves both kinds of socket, because even a raw ICMPv6 socket delivers the message without its
// IPv6 header.
int ReceiveIcmp6WithHeader(int fd, char *buffer, int length, int flags)
{
    if (length < Ip6HeaderLength) {
        errno = EMSGSIZE;
        return -1;
    }
    sockaddr_in6 from{};
    iovec iov{buffer + Ip6HeaderLength, size_t(length - Ip6HeaderLength)};
    alignas(cmsghdr) char control[128];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, flags);
    if (n < 0)
        return -1;

    int hopLimit = 64;
    // An unconnected socket's own address may be unspecified, so the destination is taken from the
    // packet information and stays "::" without it.
    in6_addr to = in6addr_any;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IPV6)
            continue;
        if (c->cmsg_type == IPV6_HOPLIMIT) {
            std::memcpy(&hopLimit, CMSG_DATA(c), sizeof hopLimit);
        } else if (c->cmsg_type == IPV6_PKTINFO) {
            in6_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            to = info.ipi6_addr;
        }
    }
    auto *ip = reinterpret_cast<unsigned char *>(buffer);
    std::memset(ip, 0, Ip6HeaderLength);
    ip[0] = 0x60;
    // Unlike the IPv4 total, this length leaves the header out: a 64-byte message stores 64 here,
    // while the function returns 104.
    ip[4] = uint8_t(n >> 8);
    ip[5] = uint8_t(n);
    ip[6] = IPPROTO_ICMPV6;
    ip[kIcmp6HopLimitOffset] = uint8_t(hopLimit);
    std::memcpy(ip + 8, &from.sin6_addr, 16);
    std::memcpy(ip + 24, &to, 16);
    return int(Ip6HeaderLength + n);
}

std::string SourceAddressFor(const std::string &host)
{
    sockaddr_storage to{};
    socklen_t length = 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&to);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&to);
    // Both pointers overlay the same storage, and the first form that parses decides the family.
    // Names are not looked up; they give an empty string, as does an IPv6 literal with a zone,
    // which inet_pton rejects.
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(9);
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(9);
        length = sizeof *v6;
    } else {
        return std::string();
    }
    const int fd = ::socket(to.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string();
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    char text[INET6_ADDRSTRLEN] = {};
    // Connecting a datagram socket only picks the route and the local address, which getsockname
    // then reports.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&to), length) == 0
                    && ::getsockname(fd, reinterpret_cast<sockaddr *>(&from), &fromLength) == 0
                    && ::inet_ntop(from.ss_family,
                                   from.ss_family == AF_INET6
                                       ? static_cast<const void *>(&reinterpret_cast<sockaddr_in6 *>(&from)->sin6_addr)
                                       : static_cast<const void *>(&reinterpret_cast<sockaddr_in *>(&from)->sin_addr),
                                   text, sizeof text);
    ::close(fd);
    return ok ? std::string(text) : std::string();
}
