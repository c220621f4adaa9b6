#include "cli/clicapture.h"

#include "sockets/closedcapture.h"
#include "sockets/commsocket.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CCliCapture::~CCliCapture()
{
    Close();
}

bool CCliCapture::Open(const QString &path)
{
    m_nFd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_nFd < 0)
        return false;
    m_writer = std::make_unique<CPcapngWriter>(m_nFd);
    return true;
}

bool CCliCapture::Feed(CCommSocket *entry)
{
    if (!m_writer || m_writer->Failed())
        return false;
    errno = 0;
    auto it = m_feeds.find(entry);
    if (it == m_feeds.end()) {
        const SocketKind kind = entry->GetKind();
        const bool stream = kind != UdpSocket && kind != Broadcast && kind != PingSocket;
        const bool accepted = kind == TcpAccept || kind == TlsAccept;
        auto feed = std::make_unique<CCaptureFeed>(
            *m_writer, kind == PingSocket ? CCaptureKind::IcmpEcho : stream ? CCaptureKind::Tcp : CCaptureKind::Udp,
            CClosedCapture::PeerText(entry->GetLocalIp(), entry->GetLocalPort()),
            CClosedCapture::PeerText(entry->GetHostIp(), entry->GetHostPort()),
            accepted ? CCaptureSide::Peer : CCaptureSide::Local);
        if (kind == RelayPair)
            feed->SetRelay();
        it = m_feeds.emplace(entry, std::move(feed)).first;
    }
    if (it->second->Feed(entry->RecvHistory()) && m_writer->Flush())
        return true;
    m_nError = errno != 0 ? errno : ENOSPC;
    return false;
}

bool CCliCapture::Close()
{
    if (m_nFd < 0)
        return true;
    errno = 0;
    bool ok = m_writer->Flush();
    if (!ok && m_nError == 0)
        m_nError = errno != 0 ? errno : ENOSPC;
    m_feeds.clear();
    m_writer.reset();
    if (::close(m_nFd) != 0) {
        ok = false;
        if (m_nError == 0)
            m_nError = errno;
    }
    m_nFd = -1;
    return ok && m_nError == 0;
}
