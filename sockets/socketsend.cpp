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

std::string CCommSocket::AddressPortText(const std::string &address, unsigned port)
{
    const std::string host = address.find(':') != std::string::npos ? '[' + address + ']' : address;
    return host + ':' + std::to_string(port);
}

void CCommSocket::RecordSent(const char *data, int sent)
{
    if (sent < 0 || (m_pTable && !m_pTable->RecordsSent()))
        return;
    const bool datagram = m_nKind == UdpSocket || m_nKind == Broadcast || m_nKind == PingSocket;
    const uint32_t peer = datagram ? m_recvHistory.InternPeer(AddressPortText(m_strHostIp, m_nHostPort)) : 0;
    m_recvHistory.AddSent(data, size_t(sent), RecvClockUs(), peer);
}

void CCommSocket::RecordConnectionBegin()
{
    if (m_bConnectionBegun || (m_pTable && !m_pTable->RecordsSent()))
        return;
    m_bConnectionBegun = true;
    m_recvHistory.AddConnection(RecvClockUs(), ConnectionMark::Begin, AddressPortText(m_strLocalIp, m_nLocalPort),
                                AddressPortText(m_strHostIp, m_nHostPort));
}

void CCommSocket::RecordConnectionEnd(ConnectionMark mark)
{
    if (!m_bConnectionBegun)
        return;
    m_bConnectionBegun = false;
    m_recvHistory.AddConnection(RecvClockUs(), mark, AddressPortText(m_strLocalIp, m_nLocalPort),
                                AddressPortText(m_strHostIp, m_nHostPort));
}

int CCommSocket::SendData(const void *data, int count)
{
    switch (m_nKind) {
    case UdpSocket:
    case Broadcast:
    case PingSocket: {
        const int sent = SendTo(data, count, m_nHostPort, m_strHostIp.c_str(), 0);
        RecordSent(static_cast<const char *>(data), sent);
        return sent;
    }
    case TcpServer:
        return Send(data, count, 0);
    case RelayPair:
    case UdpRelay:
        return SendRelayed(static_cast<const char *>(data), count);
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
    if (sent > 0)
        RecordSent(data, sent);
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
        if (sent > 0)
            RecordSent(m_sendQueue.Front(), sent);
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
    const size_t unsent = m_sendQueue.Size();
    // What the kernel took but the peer had not acknowledged when the connection ended
    // may well have arrived (a peer that reads everything and resets): it is told apart
    // from what never left. Over TLS the kernel holds records, ours included (a
    // close_notify), not the user's bytes, so only the queue counts there.
    size_t unconfirmed = 0;
    if (m_bStreamSent && !IsTls() && (unsent > 0 || error != 0))
        unconfirmed = size_t(KernelUnsent());
    if (unsent == 0 && unconfirmed == 0)
        return;
    m_bUnsentReported = true;
    m_sendQueue.Clear();
    if (m_pTable && unsent > 0)
        emit m_pTable->SendFinished(this, qint64(unsent));
    const QString peer = DecodeCp932(m_strHostIp);
    const QString port = QString::number(m_nHostPort);
    QString text;
    if (unconfirmed == 0) {
        text = why == SendEnd::DeletedByUser
            ? QCoreApplication::translate("CCommSocket", "送信が終わる前にユーザーが削除しました　　\n\n"
                                                         " 未送信= %1 Byte   IP= %2   Port= %3   ")
            : QCoreApplication::translate("CCommSocket", "送信が終わる前に接続が終了しました　　\n\n"
                                                         " 未送信= %1 Byte   IP= %2   Port= %3   ");
        text = text.arg(unsent).arg(peer, port);
    } else if (unsent == 0) {
        text = QCoreApplication::translate("CCommSocket", "相手が受け取りを確認する前に接続が終了しました　　\n\n"
                                                          " 送信済み・相手の確認なし= %1 Byte   IP= %2   Port= %3   ")
                   .arg(unconfirmed)
                   .arg(peer, port);
    } else {
        text = why == SendEnd::DeletedByUser
            ? QCoreApplication::translate("CCommSocket", "送信が終わる前にユーザーが削除しました　　\n\n"
                                                         " 未送信= %1 Byte   送信済み・相手の確認なし= %2 Byte   IP= %3   Port= %4   ")
            : QCoreApplication::translate("CCommSocket", "送信が終わる前に接続が終了しました　　\n\n"
                                                         " 未送信= %1 Byte   送信済み・相手の確認なし= %2 Byte   IP= %3   Port= %4   ");
        text = text.arg(unsent).arg(unconfirmed).arg(peer, port);
    }
    const QString where = PeerAddressText(m_strHostIp, m_nHostPort);
    QString line;
    if (unconfirmed == 0)
        line = (why == SendEnd::DeletedByUser
                    ? QCoreApplication::translate("CCommSocket", "送信が終わる前にユーザーが削除しました: %1 (未送信 %2 Byte)")
                    : QCoreApplication::translate("CCommSocket", "送信が終わる前に接続が終了しました: %1 (未送信 %2 Byte)"))
                   .arg(where, QString::number(unsent));
    else if (unsent == 0)
        line = QCoreApplication::translate("CCommSocket", "相手が受け取りを確認する前に接続が終了しました: %1 (送信済み・相手の確認なし %2 Byte)")
                   .arg(where, QString::number(unconfirmed));
    else
        line = (why == SendEnd::DeletedByUser
                    ? QCoreApplication::translate("CCommSocket", "送信が終わる前にユーザーが削除しました: %1 (未送信 %2 Byte、送信済み・相手の確認なし %3 Byte)")
                    : QCoreApplication::translate("CCommSocket", "送信が終わる前に接続が終了しました: %1 (未送信 %2 Byte、送信済み・相手の確認なし %3 Byte)"))
                   .arg(where, QString::number(unsent), QString::number(unconfirmed));
    Report(text, line);
}

size_t CCommSocket::CancelSend()
{
    const size_t dropped = m_sendQueue.Size();
    m_sendQueue.Clear();
    if (dropped && m_pTable)
        emit m_pTable->SendFinished(this, qint64(dropped));
    return dropped;
}
