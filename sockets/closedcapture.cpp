#include "sockets/closedcapture.h"

CClosedCapture::CClosedCapture(CCommSocket &entry, int64_t closedUs)
    : m_history(entry.RecvHistory().TakeOver()),
      m_nKind(entry.GetKind()),
      m_strHostIp(entry.GetHostIp()),
      m_nHostPort(entry.GetHostPort()),
      m_strHostPc(entry.GetHostPc()),
      m_nRecvCount(entry.m_nRecvCount),
      m_closedUs(closedUs)
{
    entry.m_nRecvCount = 0;
}

std::string CClosedCapture::PeerText() const
{
    const std::string port = std::to_string(m_nHostPort);
    return m_strHostIp.find(':') != std::string::npos ? '[' + m_strHostIp + "]:" + port : m_strHostIp + ':' + port;
}
