#pragma once
// What stays of a TCP connection that ended after it had received something or with a
// send text: its history, read-only from then on, and its send text, with the entry's
// kind, the peer and when it ended. The send text goes on to the next connection to the
// same peer.
#include "history/recvhistory.h"
#include "sockets/commsocket.h"

#include <cstdint>
#include <memory>
#include <string>

class CClosedCapture
{
public:
    // Takes the entry's history and send text over; the entry is left with empty ones.
    CClosedCapture(CCommSocket &entry, int64_t closedUs);
    CClosedCapture(const CClosedCapture &) = delete;
    CClosedCapture &operator=(const CClosedCapture &) = delete;

    SocketKind Kind() const { return m_nKind; }
    const std::string &HostIp() const { return m_strHostIp; }
    uint32_t HostPort() const { return m_nHostPort; }
    const std::string &HostPc() const { return m_strHostPc; }
    // "ADDRESS:PORT", "[ADDRESS]:PORT" for IPv6.
    std::string PeerText() const { return PeerText(m_strHostIp, m_nHostPort); }
    static std::string PeerText(const std::string &ip, uint32_t port);
    // When the connection ended, microseconds since the epoch.
    int64_t ClosedUs() const { return m_closedUs; }
    int64_t Bytes() const { return m_history->Size(); }
    int64_t RecvCount() const { return m_nRecvCount; }
    const CRecvHistory &History() const { return *m_history; }
    // The local port the connection had: its listener's, for an accepted one.
    uint32_t LocalPort() const { return m_nLocalPort; }
    // The send text kept with the capture (shown read-only with it); a capture itself is
    // never changed, its text only handed on.
    CSendText &SendText() const { return *m_sendText; }
    std::unique_ptr<CSendText> TakeSendText();
    // A connection of this kind to the same peer: a client to the same address and port,
    // or a connection the same listener accepted from the same address.
    bool IsSamePeer(const CCommSocket &entry) const;

private:
    std::unique_ptr<CRecvHistory> m_history;
    std::unique_ptr<CSendText> m_sendText;
    SocketKind m_nKind;
    std::string m_strHostIp;
    uint32_t m_nHostPort;
    std::string m_strHostPc;
    uint32_t m_nLocalPort;
    int64_t m_nRecvCount;
    int64_t m_closedUs;
};
