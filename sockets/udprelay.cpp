#include "sockets/udprelay.h"

#include "platform/datagrambatch.h"
#include "platform/hostaddress.h"
#include "sockets/autoreply.h"
#include "sockets/relaypair.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int kDatagramLimit = 65536;
// Datagrams one wake-up passes on at most, each way, so that one busy client leaves the
// others their turn.
constexpr int kDatagramsPerWake = 256;
constexpr int kReceiveBuffer = 4 << 20;

char g_datagram[kDatagramLimit];

// "ADDRESS:PORT" or "[ADDRESS]:PORT" into its parts.
bool SplitAddressPort(const std::string &text, std::string &address, unsigned &port)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    port = unsigned(std::stoul(text.substr(colon + 1)));
    return true;
}

} // namespace

// One client's socket towards the host.
class CUdpRelay::CMapping : public CAsyncSocket
{
public:
    CMapping(CUdpRelay &relay, std::string client) : m_relay(relay), m_strClient(std::move(client))
    {
        SplitAddressPort(m_strClient, m_strClientIp, m_nClientPort);
    }

    CUdpRelay &m_relay;
    std::string m_strClient;
    std::string m_strClientIp;
    unsigned m_nClientPort = 0;
    int64_t m_nLastUs = 0;
    int64_t m_nPassed[2] = {0, 0}; // bytes passed on each way, for cut-after
    bool m_bCut = false;           // closed by cut-after, to go once the handler is done

protected:
    void OnReceive(int) override { m_relay.Answered(*this); }
};

CUdpRelay::CUdpRelay(std::shared_ptr<CHistoryBudget> budget) : CCommSocket(std::move(budget))
{
    QObject::connect(&m_idleTimer, &QTimer::timeout, &m_idleTimer, [this] { CloseIdle(); });
}

CUdpRelay::~CUdpRelay() = default;

bool CUdpRelay::OpenRelay(SocketKind, uint32_t localPort, uint32_t hostPort, const std::string &hostIp,
                          const std::string &, const SocketOptions &options)
{
    m_nKind = UdpRelay;
    m_nSocketType = SOCK_TYPE_DGRAM;
    m_nLocalPort = localPort;
    m_nHostPort = hostPort;
    m_strHostIp = hostIp;
    m_settings = options.relay;
    m_settings.disturb[RelayClient].splitBytes = m_settings.disturb[RelayServer].splitBytes = 0;
    if (!CreateAndBind(localPort, SOCK_TYPE_DGRAM, 0, FD_READ, nullptr, kFamilyIpv6)) {
        ReportSocketError(QT_TRANSLATE_NOOP("CCommSocket", "UDP Relay Socket Open"), OpenTarget());
        return false;
    }
    UpdateSockName();
    const int64_t idle = std::max<int64_t>(m_settings.udpIdleMs, 1);
    m_idleTimer.start(int(std::clamp<int64_t>(idle / 4, 10, 1000)));
    return true;
}

void CUdpRelay::Record(const char *data, size_t size, int64_t timeUs, const std::string &from)
{
    CRecvHistory &history = RecvHistory();
    if (size > 0)
        history.Append(data, size);
    history.AddRecord(timeUs, history.InternPeer(from));
    ++m_nRecvCount;
}

void CUdpRelay::OnReceive(int)
{
    const HandlerScope scope;
    static CDatagramBatch batch;
    CSocketTable *table = Table();
    if (table && RecvHistory().Budget()->ReadsHeld()) {
        table->HoldRead(this);
        return;
    }
    const std::shared_ptr<bool> alive = AliveFlag();
    const int64_t from = RecvHistory().Size();
    int taken = 0;
    int last = 0;
    while (taken < kDatagramsPerWake) {
        const int n = ReceiveBatch(batch, std::min(CDatagramBatch::kMaxDatagrams, kDatagramsPerWake - taken));
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i) {
            const std::string client = batch.SenderText(i);
            const int len = std::max(batch.Length(i), 0);
            Record(batch.Data(i), size_t(len), batch.TimeUs(i), client);
            auto it = m_mappings.find(client);
            if (it == m_mappings.end()) {
                auto mapping = std::make_unique<CMapping>(*this, client);
                const int family = IsIpv6Literal(m_strHostIp) ? AF_INET6 : AF_INET;
                if (!mapping->Socket(SOCK_TYPE_DGRAM, FD_READ, 0, family)
                    || (!mapping->Connect(m_strHostIp.c_str(), m_nHostPort) && GetLastError() != EINPROGRESS)) {
                    ++m_nUnpassed;
                    continue;
                }
                mapping->SetReceiveBuffer(kReceiveBuffer);
                it = m_mappings.emplace(client, std::move(mapping)).first;
            }
            it->second->m_nLastUs = RelayPieceClockUs();
            if (!Rewrite(RelayClient, batch.Data(i), size_t(len), client))
                PassOn(RelayClient, batch.Data(i), size_t(len), client);
            last = len;
        }
        taken += n;
        if (n < CDatagramBatch::kMaxDatagrams)
            break;
    }
    if (table && taken > 0)
        emit table->Received(this, from, last);
    (void)alive;
}

void CUdpRelay::Answered(CMapping &mapping)
{
    const HandlerScope scope;
    CSocketTable *table = Table();
    const int64_t from = RecvHistory().Size();
    const std::string server = AddressPortText(m_strHostIp, m_nHostPort);
    int taken = 0;
    int last = 0;
    for (; taken < kDatagramsPerWake; ++taken) {
        const int n = mapping.Receive(g_datagram, kDatagramLimit);
        if (n < 0)
            break; // nothing more waits, or the host refused (an ICMP error): the mapping stays
        Record(g_datagram, size_t(n), RecvClockUs(), server);
        mapping.m_nLastUs = RelayPieceClockUs();
        if (!Rewrite(RelayServer, g_datagram, size_t(n), mapping.m_strClient))
            PassOn(RelayServer, g_datagram, size_t(n), mapping.m_strClient);
        if (mapping.m_bCut)
            break;
        last = n;
    }
    if (table && taken > 0)
        emit table->Received(this, from, last);
}

void CUdpRelay::CloseIdle()
{
    const int64_t now = RelayPieceClockUs();
    const int64_t idleUs = m_settings.udpIdleMs * 1000;
    for (auto it = m_mappings.begin(); it != m_mappings.end();)
        it = now - it->second->m_nLastUs >= idleUs ? m_mappings.erase(it) : std::next(it);
}

int CUdpRelay::SendRelayed(const char *data, int count)
{
    return SendTo(data, count, m_nHostPort, m_strHostIp.c_str(), 0);
}

// A UDP relay's rules: each datagram on its own, its pieces joined again into the one
// datagram that goes on (none when the rules took all of it), answers back to the sender.

void CUdpRelay::SetReplyEngine(CAutoReplyEngine *engine)
{
    m_pReplies = engine;
}

bool CUdpRelay::Rewrite(RelaySide from, const char *data, size_t size, const std::string &client)
{
    const std::shared_ptr<const CRelayRules> rules = m_pReplies ? m_pReplies->RelayRules() : nullptr;
    if (rules != m_rules) {
        m_rules = rules;
        for (RelaySide side : {RelayClient, RelayServer}) {
            m_rewriter[side].reset();
            if (!m_rules)
                continue;
            auto rewriter = std::make_unique<CRelayRewriter>(m_rules, side, int(m_nKind), int(m_nLocalPort), true);
            if (rewriter->Active())
                m_rewriter[side] = std::move(rewriter);
        }
    }
    CRelayRewriter *rewriter = m_rewriter[from].get();
    if (!rewriter)
        return false;
    std::vector<CRelayRewriter::Piece> pieces;
    rewriter->Feed(data, size, pieces);
    for (int rule : rewriter->TakeLimitRules())
        m_pReplies->ReportRelayLimit(m_rules.get(), rule);
    std::string on;
    bool changed = false;
    int delayMs = 0;
    for (const CRelayRewriter::Piece &p : pieces) {
        if (p.rule >= 0)
            m_pReplies->CountRelayHit(m_rules.get(), p.rule);
        if (p.back) {
            SendOn(from, p.bytes, client, true, p.delayMs, true);
            continue;
        }
        on += p.bytes;
        changed = changed || p.rule >= 0;
        delayMs = std::max(delayMs, p.delayMs);
    }
    // A datagram the rules took whole goes nowhere; an empty one that came passes.
    if (!changed || !on.empty()) {
        const int64_t due = DisturbedDelayMs(from, on.size());
        SendOn(from, on, client, false, int(std::min<int64_t>(delayMs + due, INT32_MAX)), changed || due > 0);
    }
    return true;
}

void CUdpRelay::SetDisturbance(RelaySide from, const RelayDisturbance &disturbance)
{
    m_settings.disturb[from] = disturbance;
    m_settings.disturb[from].splitBytes = 0; // a datagram is never cut
    m_nPaceFreeUs[from] = 0;
}

int64_t CUdpRelay::DisturbedDelayMs(RelaySide from, size_t size)
{
    const RelayDisturbance &d = m_settings.disturb[from];
    int64_t waitUs = d.delayMs * 1000;
    if (d.throttleBps > 0) {
        // Each datagram goes when the ones before it have had their share of the rate.
        const int64_t now = RelayPieceClockUs();
        const int64_t start = std::max(now, m_nPaceFreeUs[from]);
        m_nPaceFreeUs[from] = start + int64_t(double(size) * 1e6 / double(d.throttleBps));
        waitUs += start - now;
    }
    return (waitUs + 999) / 1000;
}

void CUdpRelay::PassOn(RelaySide from, const char *data, size_t size, const std::string &client)
{
    const RelayDisturbance &d = m_settings.disturb[from];
    if (d.IsOff()) {
        const auto it = m_mappings.find(client);
        const int n = it == m_mappings.end() ? -1
                      : from == RelayClient
                          ? it->second->Send(data, int(size), 0)
                          : SendTo(data, int(size), it->second->m_nClientPort, it->second->m_strClientIp.c_str(), 0);
        if (n < 0)
            ++m_nUnpassed;
        return;
    }
    const int64_t due = DisturbedDelayMs(from, size);
    // Delayed or paced datagrams are recorded when they go, as a TCP relay's pieces are.
    SendOn(from, std::string(data, size), client, false, int(std::min<int64_t>(due, INT32_MAX)), due > 0);
}

void CUdpRelay::SendOn(RelaySide from, const std::string &bytes, const std::string &client, bool back, int delayMs,
                       bool record)
{
    const bool toServer = (from == RelayClient) != back;
    auto send = [this, bytes, client, toServer, back, from, record] {
        const auto it = m_mappings.find(client);
        if (it == m_mappings.end() || it->second->m_bCut)
            return;
        CMapping &mapping = *it->second;
        const int n = toServer ? it->second->Send(bytes.data(), int(bytes.size()), 0)
                               : SendTo(bytes.data(), int(bytes.size()), mapping.m_nClientPort,
                                        mapping.m_strClientIp.c_str(), 0);
        if (n < 0) {
            ++m_nUnpassed;
            return;
        }
        if (record && (!Table() || Table()->RecordsSent())) {
            CRecvHistory &history = RecvHistory();
            const std::string to = toServer ? AddressPortText(m_strHostIp, m_nHostPort) : client;
            history.AddSent(bytes.data(), bytes.size(), RecvClockUs(), history.InternPeer(to));
        }
        const int64_t cutAfter = m_settings.disturb[from].cutAfter;
        if (!back && cutAfter > 0 && (mapping.m_nPassed[from] += n) >= cutAfter) {
            // The mapping closes; it goes once the handler that may be reading it returns.
            mapping.m_bCut = true;
            QTimer::singleShot(0, &m_idleTimer, [this, client] {
                const auto cut = m_mappings.find(client);
                if (cut != m_mappings.end() && cut->second->m_bCut)
                    m_mappings.erase(cut);
            });
        }
    };
    if (delayMs <= 0) {
        send();
        return;
    }
    // Gone with the relay: the timer is the entry's own.
    QTimer::singleShot(delayMs, Qt::PreciseTimer, &m_idleTimer, send);
}
