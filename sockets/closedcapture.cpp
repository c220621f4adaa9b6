#include "sockets/closedcapture.h"

CClosedCapture::CClosedCapture(CCommSocket &entry, int64_t closedUs)
    : m_history(entry.RecvHistory().TakeOver()),
      m_sendText(entry.TakeSendText()),
      m_nKind(entry.GetKind()),
      m_strHostIp(entry.GetHostIp()),
      m_nHostPort(entry.GetHostPort()),
      m_strHostPc(entry.GetHostPc()),
      m_nLocalPort(entry.GetLocalPort()),
      m_nRecvCount(entry.m_nRecvCount),
      m_closedUs(closedUs)
{
    entry.m_nRecvCount = 0;
}

std::string CClosedCapture::PeerText(const std::string &ip, uint32_t port)
{
    const std::string number = std::to_string(port);
    return ip.find(':') != std::string::npos ? '[' + ip + "]:" + number : ip + ':' + number;
}

std::unique_ptr<CSendText> CClosedCapture::TakeSendText()
{
    std::unique_ptr<CSendText> text = std::move(m_sendText);
    m_sendText = std::make_unique<CSendText>();
    return text;
}

bool CClosedCapture::IsSamePeer(const CCommSocket &entry) const
{
    if (entry.GetKind() != m_nKind || entry.GetHostIp() != m_strHostIp)
        return false;
    // An accepted connection comes from a new port each time; its listener's port stays.
    if (m_nKind == TcpAccept || m_nKind == TlsAccept)
        return entry.GetLocalPort() == m_nLocalPort;
    return entry.GetHostPort() == m_nHostPort;
}
