#include "sockets/sockettable.h"

#include "history/recvrecord.h"
#include "history/historybudget.h"
#include "sockets/closedcapture.h"
#include "sockets/relaylistener.h"
#include "sockets/udprelay.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace {

// How often held reads look whether the histories have room again.
constexpr int kHoldCheckMs = 250;

} // namespace

CSocketTable::CSocketTable(std::shared_ptr<CHistoryBudget> budget, QObject *parent)
    : QObject(parent), m_budget(std::move(budget))
{
    m_holdTimer.setInterval(kHoldCheckMs);
    connect(&m_holdTimer, &QTimer::timeout, this, &CSocketTable::CheckHeld);
}

CSocketTable::~CSocketTable()
{
    blockSignals(true);
    // Newest first, so an accepted connection goes before its listener.
    while (!m_entries.empty())
        m_entries.pop_back();
}

CCommSocket *CSocketTable::Open(SocketKind kind, uint32_t localPort, uint32_t hostPort,
                                const std::string &hostIp, const std::string &hostPc,
                                const SocketOptions &options, const std::string &serverName)
{
    if (kind == TcpRelay || kind == TlsRelay)
        return Open(std::make_unique<CRelayListener>(m_budget), kind, localPort, hostPort, hostIp, hostPc, options,
                    serverName);
    if (kind == UdpRelay)
        return Open(std::make_unique<CUdpRelay>(m_budget), kind, localPort, hostPort, hostIp, hostPc, options,
                    serverName);
    return Open(std::make_unique<CCommSocket>(m_budget), kind, localPort, hostPort, hostIp, hostPc, options, serverName);
}

bool CSocketTable::CheckPortNo(uint32_t port)
{
    if (CCommSocket::CheckPortNo(port))
        return true;
    emit Problem(QCoreApplication::translate("CCommSocket", "Invalied Port No !! \n\nInput Port No ( %1 ～ %2 )  ")
                     .arg(0).arg(65535),
                 QCoreApplication::translate("CCommSocket", "ポート番号が正しくありません: %1 (%2 ～ %3)")
                     .arg(port).arg(0).arg(65535));
    return false;
}

CCommSocket *CSocketTable::Open(std::unique_ptr<CCommSocket> entry, SocketKind kind, uint32_t localPort,
                                uint32_t hostPort, const std::string &hostIp, const std::string &hostPc,
                                const SocketOptions &options, const std::string &serverName)
{
    if (!entry)
        return nullptr;
    entry->SetHostPc(hostPc);
    // Before it is held, so that its open problems reach this table's listeners; it gets
    // no notification before Add.
    entry->m_pTable = this;
    bool opened = false;
    switch (kind) {
    case TcpServer:
        opened = entry->OpenTcpServer(localPort);
        break;
    case TcpClient:
        opened = entry->OpenTcpClient(hostPort, hostIp);
        break;
    case UdpSocket:
        opened = entry->OpenUdpSocket(localPort, hostPort, hostIp, options.multicast);
        break;
    case Broadcast:
        opened = entry->OpenBroadcast(localPort, hostPort);
        break;
    case PingSocket:
        opened = entry->OpenPingSocket(hostIp);
        break;
    case TlsServer:
        opened = entry->OpenTlsServer(localPort, options.tls);
        break;
    case TlsClient:
        opened = entry->OpenTlsClient(hostPort, hostIp, serverName, options.tls);
        break;
    case TcpRelay:
    case TlsRelay:
    case UdpRelay:
        opened = entry->OpenRelay(kind, localPort, hostPort, hostIp, serverName, options);
        break;
    case TcpAccept:
    case TlsAccept:
    case RelayPair:
        break;
    }
    return opened ? Add(std::move(entry)) : nullptr;
}

CCommSocket *CSocketTable::Add(std::unique_ptr<CCommSocket> entry)
{
    if (!entry)
        return nullptr;
    CCommSocket *added = entry.get();
    added->m_pTable = this;
    m_entries.push_back(std::move(entry));
    HandOverSendText(added);
    emit Added(added);
    return added;
}

void CSocketTable::Destroy(CCommSocket *entry)
{
    if (!Contains(entry))
        return;
    entry->RecordConnectionEnd(ConnectionMark::ClosedHere);
    emit Removed(entry);
    Take(entry);
}

// A listener of Removed may have destroyed the entry already.
std::unique_ptr<CCommSocket> CSocketTable::Take(CCommSocket *entry)
{
    std::erase(m_held, entry);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [entry](const std::unique_ptr<CCommSocket> &held) { return held.get() == entry; });
    if (it == m_entries.end())
        return nullptr;
    std::unique_ptr<CCommSocket> taken = std::move(*it);
    m_entries.erase(it);
    return taken;
}

void CSocketTable::Closed(CCommSocket *entry)
{
    if (!Contains(entry))
        return;
    const SocketKind kind = entry->GetKind();
    const bool connection = kind == TcpAccept || kind == TcpClient || kind == TlsAccept || kind == TlsClient;
    if (!m_bKeepCaptures || !connection || (entry->RecvHistory().Size() == 0 && entry->SendText().Size() == 0)) {
        Destroy(entry);
        return;
    }
    const int64_t closedUs = RecvClockUs();
    emit Removed(entry);
    std::unique_ptr<CCommSocket> gone = Take(entry);
    if (!gone)
        return;
    m_captures.push_back(std::make_shared<CClosedCapture>(*gone, closedUs));
    gone.reset();
    // A text the user changed and did not save is never dropped for room.
    auto droppable = [](const std::shared_ptr<CClosedCapture> &c) { return !c->SendText().IsModified(); };
    while (std::count_if(m_captures.begin(), m_captures.end(), droppable) > kMaxCaptures) {
        const auto oldest = std::find_if(m_captures.begin(), m_captures.end(), droppable);
        const std::shared_ptr<CClosedCapture> dropped = *oldest;
        emit CaptureDropped(dropped.get());
        m_captures.erase(std::find(m_captures.begin(), m_captures.end(), dropped));
    }
    emit CapturesChanged();
}

void CSocketTable::HandOverSendText(CCommSocket *entry)
{
    for (auto it = m_captures.rbegin(); it != m_captures.rend(); ++it) {
        CClosedCapture &capture = **it;
        if (capture.SendText().Size() == 0 || !capture.IsSamePeer(*entry))
            continue;
        entry->AdoptSendText(capture.TakeSendText());
        // Kept for its text alone, the capture has nothing left to show.
        if (capture.Bytes() == 0)
            m_captures.erase(std::next(it).base());
        emit CapturesChanged();
        return;
    }
}

std::shared_ptr<const CClosedCapture> CSocketTable::CaptureAt(int index) const
{
    return index < 0 || index >= CaptureCount() ? nullptr : m_captures[size_t(index)];
}

bool CSocketTable::HasCapture(const CClosedCapture *capture) const
{
    return capture && std::any_of(m_captures.begin(), m_captures.end(),
                                  [capture](const std::shared_ptr<CClosedCapture> &c) { return c.get() == capture; });
}

void CSocketTable::DiscardCapture(const CClosedCapture *capture)
{
    const auto before = m_captures.size();
    std::erase_if(m_captures, [capture](const std::shared_ptr<CClosedCapture> &c) { return c.get() == capture; });
    if (m_captures.size() != before)
        emit CapturesChanged();
}

void CSocketTable::HoldRead(CCommSocket *entry)
{
    if (!Contains(entry) || IsReadHeld(entry))
        return;
    m_held.push_back(entry);
    if (m_held.size() == 1) {
        m_holdTimer.start();
        emit ReadsHeldChanged(true);
    }
}

bool CSocketTable::IsReadHeld(const CCommSocket *entry) const
{
    return std::find(m_held.begin(), m_held.end(), entry) != m_held.end();
}

// Once the histories have room again every held entry reads what waits for it; one
// that fills them again is held again.
void CSocketTable::CheckHeld()
{
    m_budget->RecheckDisk();
    if (m_budget->ReadsHeld() && !m_held.empty())
        return;
    m_holdTimer.stop();
    const std::vector<CCommSocket *> held = std::exchange(m_held, {});
    emit ReadsHeldChanged(false);
    for (CCommSocket *entry : held)
        if (Contains(entry))
            entry->OnReceive(0);
}

void CSocketTable::DestroyAll()
{
    while (!m_entries.empty())
        Destroy(m_entries.back().get());
}

CCommSocket *CSocketTable::At(int index) const
{
    return index < 0 || index >= Count() ? nullptr : m_entries[size_t(index)].get();
}

bool CSocketTable::Contains(const CCommSocket *entry) const
{
    return entry && std::any_of(m_entries.begin(), m_entries.end(),
                                [entry](const std::unique_ptr<CCommSocket> &held) { return held.get() == entry; });
}

CCommSocket *CSocketTable::FindKind(SocketKind kind) const
{
    for (const auto &held : m_entries)
        if (held->GetKind() == kind)
            return held.get();
    return nullptr;
}
