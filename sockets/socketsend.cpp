#include "sockets/commsocket.h"

#include "platform/cp932.h"
#include "platform/messagebox.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>

namespace {

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

int CCommSocket::SendData(const void *data, int count)
{
    switch (m_nKind) {
    case UdpSocket:
    case Broadcast:
    case PingSocket:
        return SendTo(data, count, m_nHostPort, m_strHostIp.c_str(), 0);
    case TcpServer:
        return Send(data, count, 0);
    default:
        return SendStream(static_cast<const char *>(data), count);
    }
}

int CCommSocket::SendStream(const char *data, int count)
{
    if (count <= 0)
        return Send(data, count, 0);
    if (!m_sendQueue.Fits(size_t(count))) {
        LxMessageBox(QCoreApplication::translate("CCommSocket",
                                                 "送信待ちのデータが上限を超えるため送信できません　　\n\n"
                                                 " 送信待ち= %1 Byte   今回= %2 Byte   上限= %3 Byte   ")
                         .arg(m_sendQueue.Size())
                         .arg(count)
                         .arg(CSendQueue::kLimit),
                     MB_OK);
        SetLastError(ENOBUFS);
        return SOCKET_ERROR;
    }
    // Anything sent now goes after what already waits.
    if (!m_sendQueue.IsEmpty()) {
        m_sendQueue.Append(data, size_t(count));
        return count;
    }
    int sent = Send(data, count, 0);
    if (sent == SOCKET_ERROR) {
        if (!WouldBlock(GetLastError()))
            return SOCKET_ERROR;
        sent = 0;
    }
    m_sendQueue.Append(data + sent, size_t(count - sent));
    return count;
}

void CCommSocket::OnSend(int)
{
    while (!m_sendQueue.IsEmpty()) {
        const size_t piece = m_sendQueue.FrontSize();
        const int sent = Send(m_sendQueue.Front(), int(std::min<size_t>(piece, 1 << 30)), 0);
        if (sent == SOCKET_ERROR) {
            // The platform calls again once the socket can take more.
            if (!WouldBlock(GetLastError()))
                ReportUnsent();
            return;
        }
        m_sendQueue.Consume(size_t(sent));
        if (size_t(sent) < piece)
            return;
        if (m_sendQueue.IsEmpty() && m_pTable)
            emit m_pTable->SendFinished(this, 0);
    }
}

void CCommSocket::ReportUnsent()
{
    if (m_sendQueue.IsEmpty())
        return;
    const size_t unsent = m_sendQueue.Size();
    m_sendQueue.Clear();
    if (m_pTable)
        emit m_pTable->SendFinished(this, qint64(unsent));
    LxMessageBox(QCoreApplication::translate("CCommSocket",
                                             "送信が終わる前に接続が終了しました　　\n\n"
                                             " 未送信= %1 Byte   IP= %2   Port= %3   ")
                     .arg(unsent)
                     .arg(DecodeCp932(m_strHostIp), QString::number(m_nHostPort)),
                 MB_OK);
}
