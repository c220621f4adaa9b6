/*
 * Sends one datagram through each interface that is up and can broadcast, loopback left out. The
 * outer function walks the getifaddrs list and passes the index of each new interface name to the
 * helper, which ties that send to the interface with a control message. One success is enough for
 * a byte count.
 */
#include "platform/broadcastsend.h"

#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <set>
#include <string>
#include <sys/socket.h>

namespace {

// IP_PKTINFO with an interface index sends there without a route lookup.
long SendOnInterface(int fd, const void *buffer, size_t length, int flags, const sockaddr_in &peer,
                     unsigned index)
{
    iovec data{const_cast<void *>(buffer), length};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in *>(&peer);
    message.msg_namelen = sizeof peer;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = int(index);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    return long(::sendmsg(fd, &message, flags | MSG_NOSIGNAL));
}

} // namespace

long SendOnEveryBroadcastInterface(int fd, const void *buffer, size_t length, int flags,
                                   const sockaddr_in &peer, int *error)
{
    *error = ENETUNREACH;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) {
        *error = errno;
        return -1;
    }
    // getifaddrs gives one entry per address, so eth0 with an IPv4 and an IPv6 address turns up
    // twice; the set lets it send once.
    std::set<std::string> tried;
    long sent = -1;
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        const unsigned wanted = IFF_UP | IFF_BROADCAST;
        if (!a->ifa_name || (a->ifa_flags & wanted) != wanted || (a->ifa_flags & IFF_LOOPBACK)
            || !tried.insert(a->ifa_name).second)
            continue;
        const unsigned index = ::if_nametoindex(a->ifa_name);
        if (index == 0)
            continue;
        const long n = SendOnInterface(fd, buffer, length, flags, peer, index);
        // A later refusal leaves sent alone: 20 bytes taken on one interface and an error on the
        // next still return 20.
        if (n >= 0)
            sent = n;
        else
            *error = errno;
    }
    ::freeifaddrs(list);
    return sent;
}
