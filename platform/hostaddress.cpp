/*
 * Turns host texts into socket addresses and back. Both directions share one IPv6 parser and one
 * formatter, and two small setters fill family, port and length together. A host text is tried as
 * an IPv6 literal, then as IPv4 text or a name, and on an IPv6 socket last as a name with an IPv6
 * address. Only that host path can wait for a name lookup; the numeric functions do not ask a
 * resolver.
 */
#include "platform/hostaddress.h"

#include "platform/asyncsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

namespace {

std::string Ipv6Text(const sockaddr_in6 &address)
{
    char buffer[INET6_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET6, &address.sin6_addr, buffer, sizeof buffer))
        return std::string();
    std::string text = buffer;
    // The zone is shown by interface name while the index has one: fe80::1 with scope 2 becomes
    // "fe80::1%eth0" if index 2 is eth0, else "fe80::1%2".
    if (address.sin6_scope_id != 0) {
        char name[IF_NAMESIZE];
        text += '%';
        text += ::if_indextoname(address.sin6_scope_id, name)
                    ? std::string(name) : std::to_string(address.sin6_scope_id);
    }
    return text;
}

std::optional<sockaddr_in6> ParseIpv6(const std::string &typed)
{
    std::string text = typed;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    if (text.find(':') == std::string::npos)
        return std::nullopt;
    // getaddrinfo, unlike inet_pton, also turns a zone such as "%eth0" into sin6_scope_id.
    // AI_NUMERICHOST keeps it from looking up names.
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *list = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &list) != 0 || !list)
        return std::nullopt;
    sockaddr_in6 address;
    std::memcpy(&address, list->ai_addr, sizeof address);
    ::freeaddrinfo(list);
    return address;
}

void SetIpv4(SocketAddress *out, int family, uint32_t ip, unsigned port)
{
    out->storage = {};
    if (family == AF_INET6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&out->storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(uint16_t(port));
        a->sin6_addr.s6_addr[10] = 0xFF;
        a->sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&a->sin6_addr.s6_addr[12], &ip, 4);
        out->length = sizeof *a;
        return;
    }
    auto *a = reinterpret_cast<sockaddr_in *>(&out->storage);
    a->sin_family = AF_INET;
    a->sin_port = htons(uint16_t(port));
    a->sin_addr.s_addr = ip;
    out->length = sizeof *a;
}

void SetIpv6(SocketAddress *out, sockaddr_in6 address, unsigned port)
{
    out->storage = {};
    address.sin6_port = htons(uint16_t(port));
    std::memcpy(&out->storage, &address, sizeof address);
    out->length = sizeof address;
}

} // namespace

std::optional<std::string> Ipv6LiteralText(const std::string &text)
{
    const auto address = ParseIpv6(text);
    if (!address)
        return std::nullopt;
    return Ipv6Text(*address);
}

bool IsIpv6Literal(const std::string &text)
{
    return ParseIpv6(text).has_value();
}

std::optional<SocketAddress> NumericAddress(const std::string &text, unsigned port)
{
    SocketAddress out;
    in_addr ip;
    // inet_pton wants all four parts, so "127.1" is refused here, although HostTextToSocketAddress
    // takes it through inet_aton.
    if (::inet_pton(AF_INET, text.c_str(), &ip) == 1) {
        SetIpv4(&out, AF_INET, ip.s_addr, port);
        return out;
    }
    if (const auto address = ParseIpv6(text)) {
        SetIpv6(&out, *address, port);
        return out;
    }
    return std::nullopt;
}

bool HostTextToSocketAddress(const char *host, unsigned port, int family, SocketAddress *out)
{
    // Checked before the cast to 16 bits, which would turn port 65536 into 0.
    if (port > 0xFFFF || !host) {
        CAsyncSocket::SetLastError(EINVAL);
        return false;
    }
    if (const auto address = ParseIpv6(host)) {
        if (family != AF_INET6) {
            CAsyncSocket::SetLastError(EAFNOSUPPORT);
            return false;
        }
        SetIpv6(out, *address, port);
        return true;
    }
    // No name holds a colon: a bad IPv6 text is not worth a lookup.
    if (std::strchr(host, ':')) {
        CAsyncSocket::SetLastError(EINVAL);
        return false;
    }
    uint32_t ip = 0;
    if (HostTextToAddress(host, &ip)) {
        SetIpv4(out, family, ip, port);
        return true;
    }
    std::string text;
    // Reached only when the IPv4 lookup gave nothing. The answer comes back as text, so it is
    // parsed again, which keeps a zone.
    if (family == AF_INET6 && LookupHost6ByName(host, &text, nullptr)) {
        if (const auto address = ParseIpv6(text)) {
            SetIpv6(out, *address, port);
            return true;
        }
    }
    CAsyncSocket::SetLastError(EINVAL);
    return false;
}

bool SocketAddressText(const sockaddr *address, std::string *text, unsigned *port)
{
    if (address->sa_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(address);
        char buffer[INET_ADDRSTRLEN];
        if (!::inet_ntop(AF_INET, &a->sin_addr, buffer, sizeof buffer))
            return false;
        *text = buffer;
        *port = ntohs(a->sin_port);
        return true;
    }
    if (address->sa_family != AF_INET6)
        return false;
    const auto *a = reinterpret_cast<const sockaddr_in6 *>(address);
    if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
        char buffer[INET_ADDRSTRLEN];
        if (!::inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], buffer, sizeof buffer))
            return false;
        *text = buffer;
    } else {
        *text = Ipv6Text(*a);
    }
    *port = ntohs(a->sin6_port);
    // Ipv6Text gives an empty text when inet_ntop fails, and that counts as failure here.
    return !text->empty();
}
