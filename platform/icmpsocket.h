#pragma once
// The ping tool's ICMP socket. A raw socket sees every ICMP message (our own requests on
// loopback included), so it is filtered to echo replies. Without the privilege for a raw
// socket an unprivileged ICMP socket stands in; its replies get an IPv4 header in front
// so that they read exactly as from a raw socket (TTL at offset 8).

// A non-blocking ICMP socket, or -1 with errno set to the raw socket's error.
// *dgram tells which kind was opened.
int OpenIcmpSocket(bool *dgram);

// Reads one reply from an unprivileged ICMP socket into buffer with a 20-byte IPv4
// header in front; returns the total length or -1 with errno set.
int ReceiveIcmpWithHeader(int fd, char *buffer, int length, int flags);
