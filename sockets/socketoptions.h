#pragma once
// What the TLS kinds and multicast UDP entries are opened with. Plain data: the window's
// dialogs and settings file fill it, and so can a command line.
#include "sockets/relaydisturb.h"

#include <cstdint>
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
    // A TLS client's own PEM certificate and key, shown when the server asks; empty: none.
    std::string clientCertFile;
    std::string clientKeyFile;
    // A TLS server asks every client for a certificate and checks it against this PEM
    // file of CAs; empty: none is asked for.
    std::string clientCaFile;
    // Protocol versions (0x0303 TLS 1.2, 0x0304 TLS 1.3); 0: from 1.2 up to the newest.
    int minVersion = 0;
    int maxVersion = 0;
    // ALPN protocols, comma-separated: a client offers them, a server picks the first
    // of its own the client offered; empty: none.
    std::string alpn;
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

// Where a server listens and a client sends from.
struct LocalBinding {
    // A local address (numeric); empty: any.
    std::string address;
    // A client's source port; 0: the system's choice.
    uint32_t port = 0;
    // 4 or 6: that family alone; 0: both for a server, the host's for a client.
    int family = 0;
};

struct SocketOptions
{
    TlsSettings tls;
    MulticastSettings multicast;
    LocalBinding local;
    RelaySettings relay;
};

// 224.0.0.0/4 or ff00::/8.
bool IsMulticastAddress(const std::string &address);
