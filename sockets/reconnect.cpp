// A client entry that connects again when its connection ends: the socket is closed and
// opened anew on a timer, while the entry, its history and its send text stay.
#include "sockets/commsocket.h"

#include "platform/cp932.h"
#include "sockets/problemline.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

void CCommSocket::SetReconnect(const ReconnectSettings &settings)
{
    m_reconnect = settings;
    m_reconnect.intervalSec = std::clamp(settings.intervalSec, 1, kMaxReconnectIntervalSec);
    m_reconnect.maxRetries = std::max(0, settings.maxRetries);
    if (!m_reconnect.on && m_bReconnecting) {
        // Turned off while waiting: the entry goes as a closed connection would have.
        m_bReconnecting = false;
        m_nRetries = 0;
        if (m_pReconnectTimer)
            m_pReconnectTimer->stop();
        if (m_pTable && m_hSocket == INVALID_SOCKET)
            QTimer::singleShot(0, m_pTable, [table = m_pTable, self = this] { table->Closed(self); });
        return;
    }
    if (m_pTable)
        emit m_pTable->Changed(this);
}

bool CCommSocket::ScheduleReconnect()
{
    if (!m_reconnect.on || !CanReconnect(m_nKind))
        return false;
    if (m_reconnect.maxRetries > 0 && m_nRetries >= m_reconnect.maxRetries) {
        m_bReconnecting = false;
        Report(QCoreApplication::translate(
                   "CCommSocket", "TCP Client Reconnect Error !!   \n\n IP= %1   Port= %2   \n %3 回試みました   ")
                   .arg(DecodeCp932(m_strHostIp), QString::number(m_nHostPort), QString::number(m_nRetries)),
               FailureLine(QT_TRANSLATE_NOOP("CCommSocket", "TCP Client Reconnect"),
                           PeerAddressText(m_strHostIp, m_nHostPort),
                           QCoreApplication::translate("CCommSocket", "%1 回試みました").arg(m_nRetries)));
        return false;
    }
    Close();
    m_sendQueue.Clear();
    m_bUnsentReported = false;
    m_bStreamSent = false;
    m_bReadDeferred = false;
    if (m_pReadPause)
        m_pReadPause->stop();
    m_bReconnecting = true;
    if (!m_pReconnectTimer) {
        m_pReconnectTimer = std::make_unique<QTimer>();
        m_pReconnectTimer->setSingleShot(true);
        QObject::connect(m_pReconnectTimer.get(), &QTimer::timeout, m_pReconnectTimer.get(),
                         [this] { ReconnectNow(); });
    }
    m_pReconnectTimer->start(m_reconnect.intervalSec * 1000);
    return true;
}

void CCommSocket::ReconnectNow()
{
    if (!m_bReconnecting)
        return;
    ++m_nRetries;
    const bool opened = m_nKind == TlsClient ? OpenTlsClient(m_nHostPort, m_strHostIp, m_strServerName, m_reopenTls)
                                             : OpenTcpClient(m_nHostPort, m_strHostIp);
    if (m_pTable)
        emit m_pTable->Changed(this);
    // A socket that could not even be made waits for the next attempt like a refused one.
    if (!opened && m_pTable)
        m_pTable->Closed(this);
}

void CCommSocket::ReconnectDone()
{
    if (!m_bReconnecting)
        return;
    m_bReconnecting = false;
    m_nRetries = 0;
    ++m_nReconnects;
    if (m_pTable)
        emit m_pTable->Changed(this);
}
