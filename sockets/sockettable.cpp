#include "sockets/sockettable.h"

#include <algorithm>

CSocketTable::CSocketTable(QObject *parent) : QObject(parent) {}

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
    auto entry = std::make_unique<CCommSocket>();
    entry->SetHostPc(hostPc);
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
    case TcpAccept:
    case TlsAccept:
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
    emit Added(added);
    return added;
}

void CSocketTable::Destroy(CCommSocket *entry)
{
    if (!Contains(entry))
        return;
    emit Removed(entry);
    // A listener may have destroyed it already.
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [entry](const std::unique_ptr<CCommSocket> &held) { return held.get() == entry; });
    if (it == m_entries.end())
        return;
    std::unique_ptr<CCommSocket> gone = std::move(*it);
    m_entries.erase(it);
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
