// Opening the TLS kinds and multicast UDP entries, and the end of a TLS handshake.
#include "sockets/commsocket.h"

#include "platform/cp932.h"
#include "platform/hostaddress.h"
#include "platform/selfsignedcert.h"
#include "platform/tlscontext.h"
#include "sockets/peernames.h"
#include "sockets/problemline.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>

namespace {

TlsContextOptions ContextOptions(const TlsSettings &tls)
{
    TlsContextOptions options;
    options.minVersion = tls.minVersion;
    options.maxVersion = tls.maxVersion;
    options.alpn = tls.alpn;
    options.certFile = tls.clientCertFile;
    options.keyFile = tls.clientKeyFile;
    options.clientCaFile = tls.clientCaFile;
    return options;
}

constexpr long AllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
constexpr int kDatagramReceiveBuffer = 4 << 20;

} // namespace

void CCommSocket::ReportTlsSetupError(const char *step, const QString &reason) const
{
    Report(QCoreApplication::translate("CCommSocket", " %1  Error  \n\n %2  ").arg(QCoreApplication::translate("CCommSocket", step), reason),
           FailureLine(step, JoinedSentences(reason)));
}

bool IsMulticastAddress(const std::string &address)
{
    in_addr v4 {};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) & 0xF0000000u) == 0xE0000000u;
    const std::string bare = address.substr(0, address.find('%'));
    in6_addr v6 {};
    return ::inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && v6.s6_addr[0] == 0xFF;
}

bool CCommSocket::OpenTlsServer(uint32_t localPort, const TlsSettings &tls)
{
    static const char *const step = QT_TRANSLATE_NOOP("CCommSocket", "TLS Server Socket Open");
    m_nKind = TlsServer;
    m_nSocketType = SOCK_TYPE_STREAM;
    m_nLocalPort = localPort;
    std::string certFile = tls.certFile;
    std::string keyFile = tls.keyFile;
    QString error;
    if (certFile.empty() && keyFile.empty()) {
        const std::string folder = tls.selfSignedFolder.empty() ? std::string(".") : tls.selfSignedFolder;
        if (!EnsureSelfSignedCertificate(folder, &certFile, &keyFile, &error)) {
            ReportTlsSetupError(step, error);
            return false;
        }
    } else if (certFile.empty() || keyFile.empty()) {
        ReportTlsSetupError(step, QCoreApplication::translate("CCommSocket", "証明書ファイルと鍵ファイルの両方を指定してください"));
        return false;
    }
    std::shared_ptr<CTlsContext> context = CTlsContext::Server(certFile, keyFile, &error, ContextOptions(tls));
    if (!context) {
        ReportTlsSetupError(step, error);
        return false;
    }
    if (!CreateAndBindLocal(localPort, SOCK_TYPE_STREAM, AF_INET6) || Listen(kListenBacklog) == SOCKET_ERROR) {
        ReportSocketError(step, OpenTarget());
        return false;
    }
    SetTls(std::move(context));
    UpdateSockName();
    return true;
}

bool CCommSocket::OpenTlsClient(uint32_t hostPort, const std::string &hostIp, const std::string &serverName,
                                const TlsSettings &tls)
{
    static const char *const step = QT_TRANSLATE_NOOP("CCommSocket", "TLS Client Socket Open");
    m_nKind = TlsClient;
    m_nSocketType = SOCK_TYPE_STREAM;
    m_nHostPort = hostPort;
    m_strHostIp = hostIp;
    m_bUnverified = tls.insecure;
    m_strServerName = serverName;
    m_reopenTls = tls;
    QString error;
    std::shared_ptr<CTlsContext> context = CTlsContext::Client(tls.caFile, !tls.insecure, &error, ContextOptions(tls));
    if (!context) {
        ReportTlsSetupError(step, error);
        return false;
    }
    const int family = IsIpv6Literal(m_strHostIp) ? AF_INET6 : AF_INET;
    if (!CreateAndBindLocal(m_localBinding.port, SOCK_TYPE_STREAM, family)) {
        ReportSocketError(step, OpenTarget());
        return false;
    }
    SetTls(std::move(context), serverName.empty() ? hostIp : serverName);
    if (!Connect(m_strHostIp.c_str(), m_nHostPort) && GetLastError() != EINPROGRESS
        && GetLastError() != EWOULDBLOCK) {
        ReportSocketError(step, OpenTarget());
        return false;
    }
    UpdateSockName();
    return true;
}

bool CCommSocket::OpenMulticast(uint32_t localPort, const MulticastSettings &multicast)
{
    static const char *const step = QT_TRANSLATE_NOOP("CCommSocket", "UDP Server Socket Open");
    const int family = IsIpv6Literal(m_strHostIp) ? AF_INET6 : AF_INET;
    if (!Socket(SOCK_TYPE_DGRAM, AllEvents, 0, family)) {
        ReportSocketError(step, OpenTarget());
        return false;
    }
    SetReceiveBuffer(kDatagramReceiveBuffer);
    // Each group of a port is an entry of its own, all bound to that port.
    SetReuseAddress();
    if (!Bind(localPort)) {
        const int error = GetLastError();
        Close();
        SetLastError(error);
        ReportSocketError(step, OpenTarget());
        return false;
    }
    if (!JoinMulticast(m_strHostIp, multicast.interfaceName, std::clamp(multicast.ttl, 0, 255), multicast.loop)) {
        const int error = GetLastError();
        const QString reason = error == ENODEV ? QCoreApplication::translate("CCommSocket", "そのインターフェースがないか、グループへの経路がありません")
                                               : QString::fromLocal8Bit(std::strerror(error));
        const QString where = multicast.interfaceName.empty() ? QCoreApplication::translate("CCommSocket", "(システムが選択)")
                                                              : QString::fromLocal8Bit(multicast.interfaceName.c_str());
        Close();
        Report(QCoreApplication::translate("CCommSocket", "マルチキャスト グループに参加できません   \n\n グループ= %1   インターフェース= %2   \n %3 (code = %4)   ")
                   .arg(DecodeCp932(m_strHostIp), where, reason)
                   .arg(error),
               QCoreApplication::translate("CCommSocket", "マルチキャスト グループに参加できません: %1 (インターフェース %2: %3)")
                   .arg(DecodeCp932(m_strHostIp), where, reason));
        return false;
    }
    UpdateSockName();
    return true;
}

void CCommSocket::AdoptHandshaking(CCommSocket *entry)
{
    entry->m_pListener = this;
    m_handshaking.emplace_back(entry);
}

void CCommSocket::ReleaseHandshaking(CCommSocket *entry)
{
    const auto it = std::find_if(m_handshaking.begin(), m_handshaking.end(),
                                 [entry](const std::unique_ptr<CCommSocket> &p) { return p.get() == entry; });
    if (it == m_handshaking.end())
        return;
    it->release();
    m_handshaking.erase(it);
    entry->m_pListener = nullptr;
}

void CCommSocket::OnTlsConnect(int error)
{
    if (error == 0) {
        UpdatePeerName();
        RecordConnectionBegin();
        if (CCommSocket *listener = m_pListener) {
            // The accepted connection speaks TLS: now it is listed and made current.
            listener->ReleaseHandshaking(this);
            std::unique_ptr<CCommSocket> entry(this);
            if (listener->m_pTable)
                listener->m_pTable->Add(std::move(entry));
            return;
        }
        ReconnectDone();
        if (m_pTable)
            emit m_pTable->Changed(this);
        return;
    }
    // A refused connection is tried again quietly; a handshake that failed (a certificate,
    // a protocol) would fail alike each time, so it ends the entry and is told.
    const bool quiet = m_reconnect.on && CanReconnect(m_nKind) && TlsFailure().empty();
    if (!TlsFailure().empty())
        m_reconnect.on = false;
    const QString peer = QCoreApplication::translate("CCommSocket", "IP= %1   Port= %2").arg(DecodeCp932(m_strHostIp), QString::number(m_nHostPort));
    const QString where = PeerAddressText(m_strHostIp, m_nHostPort);
    QString text, line;
    if (!TlsFailure().empty()) {
        const std::string fingerprint = TlsPeerFingerprint();
        const QString reason = QString::fromStdString(TlsFailure());
        text = QCoreApplication::translate("CCommSocket", "TLS Handshake Error !!   \n\n %1   \n\n 理由= %2   \n 相手の証明書 SHA-256= %3   ")
                   .arg(peer, reason,
                        fingerprint.empty() ? QCoreApplication::translate("CCommSocket", "(なし)") : QString::fromLatin1(fingerprint.c_str()));
        line = FailureLine(QT_TRANSLATE_NOOP("CCommSocket", "TLS Handshake"), where,
                           fingerprint.empty() ? reason
                                               : QCoreApplication::translate("CCommSocket", "%1、相手の証明書 SHA-256: %2")
                                                     .arg(reason, QString::fromLatin1(fingerprint.c_str())));
    } else {
        text = QCoreApplication::translate("CCommSocket", "TCP Client Connect Error !!   \n\n IP= %1   Port= %2   ")
                   .arg(DecodeCp932(m_strHostIp), QString::number(m_nHostPort));
        line = FailureLine(QT_TRANSLATE_NOOP("CCommSocket", "TCP Client Connect"), where, ErrnoText(error));
    }
    // The entry goes before anyone is told: whoever shows the problem may close anything.
    CSocketTable *table = m_pTable ? m_pTable : m_pListener ? m_pListener->m_pTable : nullptr;
    if (CCommSocket *listener = m_pListener) {
        listener->ReleaseHandshaking(this);
        delete this;
    } else {
        OnClose(error);
    }
    if (!quiet)
        ReportTo(table, text, line);
}

std::pair<QString, QString> CCommSocket::TlsStreamProblem() const
{
    if (!IsTls() || TlsStreamFailure().empty())
        return {};
    const char *step = m_nKind == TlsAccept ? QT_TRANSLATE_NOOP("CCommSocket", "TLS Accept")
                                            : QT_TRANSLATE_NOOP("CCommSocket", "TLS Client");
    const QString reason = QString::fromStdString(TlsStreamFailure());
    const QString peer = QCoreApplication::translate("CCommSocket", "IP= %1   Port= %2").arg(DecodeCp932(m_strHostIp), QString::number(m_nHostPort));
    const QString text = QCoreApplication::translate("CCommSocket", "%1 Error !!   \n\n %2   \n\n 理由= %3   ")
                             .arg(QCoreApplication::translate("CCommSocket", step), peer, reason);
    return {text, FailureLine(step, PeerAddressText(m_strHostIp, m_nHostPort), reason)};
}
