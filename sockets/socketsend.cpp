#include "sockets/commsocket.h"

#include "platform/cp932.h"
#include "sockets/problemline.h"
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
        Report(QCoreApplication::translate("CCommSocket",
                                           "送信待ちのデータが上限を超えるため送信できません　　\n\n"
                                           " 送信待ち= %1 Byte   今回= %2 Byte   上限= %3 Byte   ")
                   .arg(m_sendQueue.Size())
                   .arg(count)
                   .arg(CSendQueue::kLimit),
               QCoreApplication::translate("CCommSocket", "送信待ちのデータが上限を超えるため送信できません: %1 (送信待ち %2 Byte、今回 %3 Byte、上限 %4 Byte)")
                   .arg(PeerAddressText(m_strHostIp, m_nHostPort), QString::number(m_sendQueue.Size()),
                        QString::number(count), QString::number(CSendQueue::kLimit)));
        SetLastError(ENOBUFS);
        return SOCKET_ERROR;
    }
    // Anything sent now goes after what already waits.
    if (!m_sendQueue.IsEmpty()) {
        m_sendQueue.Append(data, size_t(count));
        if (m_pTable)
            emit m_pTable->SendProgress(this, qint64(m_sendQueue.RunGone()), qint64(m_sendQueue.RunQueued()));
        return count;
    }
    int sent = Send(data, count, 0);
    if (sent == SOCKET_ERROR) {
        if (!WouldBlock(GetLastError()))
            return SOCKET_ERROR;
        sent = 0;
    }
    m_bStreamSent = m_bStreamSent || sent > 0;
    m_sendQueue.Append(data + sent, size_t(count - sent), size_t(sent));
    if (!m_sendQueue.IsEmpty() && m_pTable)
        emit m_pTable->SendProgress(this, qint64(m_sendQueue.RunGone()), qint64(m_sendQueue.RunQueued()));
    return count;
}

void CCommSocket::OnSend(int)
{
    const HandlerScope scope;
    while (!m_sendQueue.IsEmpty()) {
        const size_t piece = m_sendQueue.FrontSize();
        const int sent = Send(m_sendQueue.Front(), int(std::min<size_t>(piece, 1 << 30)), 0);
        if (sent == SOCKET_ERROR) {
            // The platform calls again once the socket can take more.
            if (!WouldBlock(GetLastError()))
                ReportUnsent(SendEnd::ConnectionEnded, GetLastError());
            return;
        }
        const size_t queued = m_sendQueue.RunQueued();
        m_bStreamSent = m_bStreamSent || sent > 0;
        m_sendQueue.Consume(size_t(sent));
        if (m_pTable)
            emit m_pTable->SendProgress(this, qint64(queued - m_sendQueue.Size()), qint64(queued));
        if (size_t(sent) < piece)
            return;
        if (m_sendQueue.IsEmpty() && m_pTable)
            emit m_pTable->SendFinished(this, 0);
    }
}

void CCommSocket::ReportUnsent(SendEnd why, int error)
{
    if (m_bUnsentReported)
        return;
    size_t unsent = m_sendQueue.Size();
    if (m_bStreamSent && (unsent > 0 || error != 0))
        unsent += size_t(KernelUnsent());
    if (unsent == 0)
        return;
    m_bUnsentReported = true;
    m_sendQueue.Clear();
    if (m_pTable)
        emit m_pTable->SendFinished(this, qint64(unsent));
    const QString text = why == SendEnd::DeletedByUser
        ? QCoreApplication::translate("CCommSocket", "送信が終わる前にユーザーが削除しました　　\n\n"
                                                     " 未送信= %1 Byte   IP= %2   Port= %3   ")
        : QCoreApplication::translate("CCommSocket", "送信が終わる前に接続が終了しました　　\n\n"
                                                     " 未送信= %1 Byte   IP= %2   Port= %3   ");
    const QString line = why == SendEnd::DeletedByUser
        ? QCoreApplication::translate("CCommSocket", "送信が終わる前にユーザーが削除しました: %1 (未送信 %2 Byte)")
        : QCoreApplication::translate("CCommSocket", "送信が終わる前に接続が終了しました: %1 (未送信 %2 Byte)");
    Report(text.arg(unsent).arg(DecodeCp932(m_strHostIp), QString::number(m_nHostPort)),
           line.arg(PeerAddressText(m_strHostIp, m_nHostPort), QString::number(unsent)));
}

size_t CCommSocket::CancelSend()
{
    const size_t dropped = m_sendQueue.Size();
    m_sendQueue.Clear();
    if (dropped && m_pTable)
        emit m_pTable->SendFinished(this, qint64(dropped));
    return dropped;
}
