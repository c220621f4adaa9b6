/*
 * Opens the ICMP socket and makes replies from the unprivileged kind look like raw ones.
 * OpenIcmpSocket reports through *dgram which kind it got, and replies from a datagram socket have
 * to be read with ReceiveIcmpWithHeader, which builds an IPv4 header in front of the ICMP bytes.
 * The IP_RECVTTL option set at opening is what supplies the real TTL for that header.
 */
#include "platform/icmpsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int IpHeaderLength = 20;

// Sums big-endian 16-bit words and inverts the result. Carries are folded back in until 16 bits
// remain: 0x1FFFE becomes 0xFFFF.
uint16_t HeaderChecksum(const unsigned char *p, int length)
{
    uint32_t sum = 0;
    for (int i = 0; i + 1 < length; i += 2)
        sum += uint32_t(p[i] << 8 | p[i + 1]);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

} // namespace

int OpenIcmpSocket(bool *dgram)
{
    *dgram = false;
    int fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        icmp_filter filter;
        // A set bit blocks that ICMP type, so the inverted mask lets only echo replies through.
        filter.data = ~(1u << ICMP_ECHOREPLY);
        if (::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) {
            // close may change errno, so the error is saved across it.
            int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        return fd;
    }
    int rawError = errno;
    // Only a missing privilege leads to the datagram socket; other errors go back with errno as it
    // is.
    if (rawError != EPERM && rawError != EACCES)
        return -1;
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        errno = rawError;
        return -1;
    }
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
    // The message lands 20 bytes into the buffer, leaving room to write the header without moving
    // data.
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

    // Stays 64 when no TTL control message arrives.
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
    const uint16_t total = uint16_t(IpHeaderLength + n);
    std::memset(ip, 0, IpHeaderLength);
    ip[0] = 0x45;
    ip[2] = uint8_t(total >> 8);
    ip[3] = uint8_t(total);
    ip[8] = uint8_t(ttl);
    ip[9] = IPPROTO_ICMP;
    std::memcpy(ip + 12, &from.sin_addr, 4);
    std::memcpy(ip + 16, &local.sin_addr, 4);
    // Bytes 10 and 11 must still be zero here, since the checksum covers its own field.
    const uint16_t sum = HeaderChecksum(ip, IpHeaderLength);
    ip[10] = uint8_t(sum >> 8);
    ip[11] = uint8_t(sum);
    return int(total);
}
