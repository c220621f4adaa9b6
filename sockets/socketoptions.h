#pragma once
// What the TLS kinds and multicast UDP entries are opened with. Plain data: the window's
// dialogs and settings file fill it, and so can a command line.
#include "sockets/relaydisturb.h"

#include <string>

struct TlsSettings
{
    // A TLS server's PEM certificate (chain) and key; both empty: the self-signed pair
    // kept in selfSignedFolder (made there on first use).
    std::string certFile;
    std::string keyFile;
    std::string selfSignedFolder;
    // A TLS client trusts the system's store and, when set, this PEM file of CAs.
    std::string caFile;
    // A TLS client takes any server certificate (test devices).
    bool insecure = false;
    // TLS Relay: TLS towards the clients (with the certificate above) and towards the
    // server (verified as a TLS client is); a side without it is plain.
    bool relayIn = true;
    bool relayOut = true;
};

struct MulticastSettings
{
    // Interface name (as "ip link" shows it); empty: the system's choice.
    std::string interfaceName;
    // TTL of IPv4 datagrams, hop limit of IPv6 ones.
    int ttl = 1;
    // Own datagrams come back to sockets of this host that joined the group.
    bool loop = true;
};

struct SocketOptions
{
    TlsSettings tls;
    MulticastSettings multicast;
    RelaySettings relay;
};

// 224.0.0.0/4 or ff00::/8.
bool IsMulticastAddress(const std::string &address);
