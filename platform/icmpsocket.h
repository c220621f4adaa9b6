#pragma once
// The ping tool's ICMP socket. A raw socket sees every ICMP message (our own requests on
// loopback included), so it is filtered to echo replies. Without the privilege for a raw
// socket an unprivileged ICMP socket stands in; its replies get an IPv4 header in front
// so that they read exactly as from a raw socket (TTL at offset 8).
#include <sys/socket.h>

#include <string>

// A non-blocking ICMP socket of the family (AF_INET, or AF_INET6 for ICMPv6), or -1 with
// errno set to the raw socket's error. *dgram tells which kind was opened.
int OpenIcmpSocket(bool *dgram, int family = AF_INET);

// Reads one reply from an unprivileged ICMP socket into buffer with a 20-byte IPv4
// header in front; returns the total length or -1 with errno set.
int ReceiveIcmpWithHeader(int fd, char *buffer, int length, int flags);

// Where the hop limit stands in what ReceiveIcmp6WithHeader gives, as the TTL does at
// offset 8 of an IPv4 header.
constexpr int kIcmp6HopLimitOffset = 7;

// Reads one ICMPv6 message (raw or unprivileged socket) into buffer with a 40-byte IPv6
// header in front: payload length, next header 58, the hop limit, source and
// destination; returns the total length or -1 with errno set.
int ReceiveIcmp6WithHeader(int fd, char *buffer, int length, int flags);

// The address the kernel would send from to host (an address literal), found by routing
// a datagram socket without sending anything; empty when there is no route.
std::string SourceAddressFor(const std::string &host);
