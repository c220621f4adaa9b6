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

std::string CClosedCapture::PeerText(const std::string &ip, uint32_t port)
{
    const std::string number = std::to_string(port);
    return ip.find(':') != std::string::npos ? '[' + ip + "]:" + number : ip + ':' + number;
}
