#pragma once
// Address texts of both families: IPv6 literals as typed ("::1", "[::1]", "fe80::1%eth0")
// and the texts shown for socket addresses, an IPv4 peer of a dual-stack socket as plain
// dotted text, never "::ffff:127.0.0.1".
#include <optional>
#include <string>
#include <sys/socket.h>

struct SocketAddress
{
    sockaddr_storage storage{};
    socklen_t length = 0;

    int Family() const { return storage.ss_family; }
    const sockaddr *Get() const { return reinterpret_cast<const sockaddr *>(&storage); }
    sockaddr *Get() { return reinterpret_cast<sockaddr *>(&storage); }
};

// The shortest standard text of an IPv6 literal, zone kept, brackets dropped; none when
// the text is no IPv6 literal (a bad zone included).
std::optional<std::string> Ipv6LiteralText(const std::string &text);
bool IsIpv6Literal(const std::string &text);
// Numeric texts only: dotted IPv4 (inet_pton form) or an IPv6 literal.
std::optional<SocketAddress> NumericAddress(const std::string &text, unsigned port = 0);
// Where a socket of family (AF_INET or AF_INET6) sends for host text and port: an IPv6
// literal needs an IPv6 socket; IPv4 texts and names go mapped on an IPv6 socket. Names
// are looked up, IPv4 first. false with the error number set when there is no address.
bool HostTextToSocketAddress(const char *host, unsigned port, int family, SocketAddress *out);
// The text and port shown for a socket address; false for a family it does not know.
bool SocketAddressText(const sockaddr *address, std::string *text, unsigned *port);
