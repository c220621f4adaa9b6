#include "sockets/commsocket.h"

#include "sockets/peernames.h"

#include <QTimer>

CCommSocket::CCommSocket() : CCommSocket(std::make_shared<CHistoryBudget>()) {}

CCommSocket::CCommSocket(std::shared_ptr<CHistoryBudget> budget) : m_recvHistory(std::move(budget)) {}

CCommSocket::CCommSocket(const CCommSocket &listener)
    : CAsyncSocket(),
      m_nSocketType(listener.m_nSocketType),
      m_strLocalIp(listener.m_strLocalIp),
      m_nLocalPort(listener.m_nLocalPort),
      m_recvHistory(listener.m_recvHistory.Budget())
{
}

CCommSocket::~CCommSocket()
{
    CancelPeerName(this);
}

const char *CCommSocket::KindName(int32_t kind)
{
    static const char *const names[] = {
        "TCP Server", "TCP Client", "UDP Socket", "Broadcast", "TCP Accept", "Ping Socket",
        "TLS Server", "TLS Client", "TLS Accept", "TCP Relay", "TLS Relay", "UDP Relay", "Relay",
    };
    if (kind < 0 || kind >= int32_t(sizeof names / sizeof names[0]))
        return "";
    return names[kind];
}

bool CCommSocket::UpdateSockName()
{
    return GetSockName(m_strLocalIp, m_nLocalPort);
}

bool CCommSocket::UpdatePeerName()
{
    return GetPeerName(m_strHostIp, m_nHostPort);
}

void CCommSocket::ClearRecvData()
{
    m_recvHistory.Clear();
    m_nRecvCount = 0;
}

void CCommSocket::ClearSendText()
{
    // In place: the send pane may be showing this document.
    CSendText empty;
    empty.SetFileName(m_strSendText->FileName());
    empty.SetModified(m_strSendText->IsModified());
    *m_strSendText = std::move(empty);
}

std::unique_ptr<CSendText> CCommSocket::TakeSendText()
{
    std::unique_ptr<CSendText> text = std::move(m_strSendText);
    m_strSendText = std::make_unique<CSendText>();
    return text;
}

void CCommSocket::AdoptSendText(std::unique_ptr<CSendText> text)
{
    if (text)
        m_strSendText = std::move(text);
}
