#pragma once
// What stays of a TCP connection that ended after it had received something: its
// history, read-only from then on, with the entry's kind, the peer and when it ended.
#include "history/recvhistory.h"
#include "sockets/commsocket.h"

#include <cstdint>
#include <memory>
#include <string>

class CClosedCapture
{
public:
    // Takes the entry's history over; the entry is left with an empty one.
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

private:
    std::unique_ptr<CRecvHistory> m_history;
    SocketKind m_nKind;
    std::string m_strHostIp;
    uint32_t m_nHostPort;
    std::string m_strHostPc;
    int64_t m_nRecvCount;
    int64_t m_closedUs;
};
