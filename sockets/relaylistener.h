#pragma once
// A TCP or TLS relay: listens on its local port (IPv4 and IPv6) and relays each client
// it accepts to its host as an entry of its own (CRelayPair). TLS Relay has TLS towards
// the clients, the server or both, as its settings say.
#include "sockets/commsocket.h"
#include "sockets/relaydisturb.h"

#include <memory>
#include <string>

class CTlsContext;

class CRelayListener : public CCommSocket
{
public:
    explicit CRelayListener(std::shared_ptr<CHistoryBudget> budget) : CCommSocket(std::move(budget)) {}

    bool OpenRelay(SocketKind kind, uint32_t localPort, uint32_t hostPort, const std::string &hostIp,
                   const std::string &serverName, const SocketOptions &options) override;

    const RelaySettings &Settings() const { return m_settings; }
    // The disturbances of the pairs accepted from now on.
    void SetDisturbance(RelaySide from, const RelayDisturbance &disturbance) { m_settings.disturb[from] = disturbance; }
    bool IsTlsIn() const { return IsTls(); }
    bool IsTlsOut() const { return m_serverTls != nullptr; }
    // TLS towards the server that takes any certificate.
    bool IsUnverifiedOut() const { return m_bUnverifiedOut; }

protected:
    void OnAccept(int error) override;

private:
    bool AcceptPair();

    RelaySettings m_settings;
    std::shared_ptr<CTlsContext> m_serverTls;
    std::string m_strServerName;
    bool m_bUnverifiedOut = false;
};
