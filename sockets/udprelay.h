#pragma once
// A UDP relay: datagrams from each client address go to the host from a socket of that
// client's own (a mapping), and what comes back to that socket goes to the client from
// the relay's port. A mapping without a datagram either way for the idle time closes.
// The entry's history holds both directions, each datagram a record naming its sender.
#include "sockets/commsocket.h"
#include "sockets/relaydisturb.h"
#include "sockets/relayrewriter.h"

#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>
#include <string>

class CAutoReplyEngine;

class CUdpRelay : public CCommSocket
{
public:
    explicit CUdpRelay(std::shared_ptr<CHistoryBudget> budget);
    ~CUdpRelay() override;

    bool OpenRelay(SocketKind kind, uint32_t localPort, uint32_t hostPort, const std::string &hostIp,
                   const std::string &serverName, const SocketOptions &options) override;

    int MappingCount() const { return int(m_mappings.size()); }
    // Datagrams that could not be passed on (the system had no room to send them).
    int64_t Unpassed() const { return m_nUnpassed; }
    // The rules that rewrite each datagram: the engine's, taken anew when they change.
    void SetReplyEngine(CAutoReplyEngine *engine);
    // Delay, throttle and cut-after per direction, for the datagrams that come from now
    // on; split does not apply (a datagram is never cut).
    const RelaySettings &Settings() const { return m_settings; }
    void SetDisturbance(RelaySide from, const RelayDisturbance &disturbance);

protected:
    void OnReceive(int error) override;
    // The send pane's datagram goes to the host from the relay's own port.
    int SendRelayed(const char *data, int count) override;

private:
    class CMapping;
    friend class CMapping;

    void Answered(CMapping &mapping);
    void Record(const char *data, size_t size, int64_t timeUs, const std::string &from);
    void CloseIdle();
    // Passes a datagram the rules left alone; the disturbances may hold it back.
    void PassOn(RelaySide from, const char *data, size_t size, const std::string &client);
    // How long the disturbances hold back a datagram of size going on now.
    int64_t DisturbedDelayMs(RelaySide from, size_t size);

    RelaySettings m_settings;
    std::map<std::string, std::unique_ptr<CMapping>> m_mappings; // by the client's ADDRESS:PORT
    QTimer m_idleTimer;
    int64_t m_nUnpassed = 0;
    int64_t m_nPaceFreeUs[2] = {0, 0}; // throttle: when the rate lets the next datagram go

    // The rules. false: no rule reads that side, the datagram
    // passes as it came.
    bool Rewrite(RelaySide from, const char *data, size_t size, const std::string &client);
    void SendOn(RelaySide from, const std::string &bytes, const std::string &client, bool back, int delayMs,
                bool record);
    QPointer<CAutoReplyEngine> m_pReplies;
    std::shared_ptr<const CRelayRules> m_rules;
    std::unique_ptr<CRelayRewriter> m_rewriter[2];
};
