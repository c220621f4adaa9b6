#include "sockets/relaylistener.h"

#include "platform/selfsignedcert.h"
#include "platform/tlscontext.h"
#include "sockets/peernames.h"
#include "sockets/relaypair.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>

namespace {

// As a TCP server: a flood of clients leaves the reads and the window their turn.
constexpr int kAcceptsPerWake = 64;

} // namespace

bool CRelayListener::OpenRelay(SocketKind kind, uint32_t localPort, uint32_t hostPort, const std::string &hostIp,
                               const std::string &serverName, const SocketOptions &options)
{
    static const char *const tcpStep = QT_TRANSLATE_NOOP("CCommSocket", "TCP Relay Socket Open");
    static const char *const tlsStep = QT_TRANSLATE_NOOP("CCommSocket", "TLS Relay Socket Open");
    const char *step = kind == TlsRelay ? tlsStep : tcpStep;
    m_nKind = kind;
    m_nSocketType = SOCK_TYPE_STREAM;
    m_nLocalPort = localPort;
    m_nHostPort = hostPort;
    m_strHostIp = hostIp;
    m_settings = options.relay;
    m_strServerName = serverName.empty() ? hostIp : serverName;
    std::shared_ptr<CTlsContext> clientTls;
    QString error;
    if (kind == TlsRelay && options.tls.relayIn) {
        std::string certFile = options.tls.certFile;
        std::string keyFile = options.tls.keyFile;
        if (certFile.empty() && keyFile.empty()) {
            const std::string folder =
                options.tls.selfSignedFolder.empty() ? std::string(".") : options.tls.selfSignedFolder;
            if (!EnsureSelfSignedCertificate(folder, &certFile, &keyFile, &error)) {
                ReportTlsSetupError(step, error);
                return false;
            }
        } else if (certFile.empty() || keyFile.empty()) {
            ReportTlsSetupError(
                step, QCoreApplication::translate("CCommSocket", "証明書ファイルと鍵ファイルの両方を指定してください"));
            return false;
        }
        clientTls = CTlsContext::Server(certFile, keyFile, &error);
        if (!clientTls) {
            ReportTlsSetupError(step, error);
            return false;
        }
    }
    if (kind == TlsRelay && options.tls.relayOut) {
        m_serverTls = CTlsContext::Client(options.tls.caFile, !options.tls.insecure, &error);
        if (!m_serverTls) {
            ReportTlsSetupError(step, error);
            return false;
        }
        m_bUnverifiedOut = options.tls.insecure;
    }
    if (!CreateAndBind(localPort, SOCK_TYPE_STREAM, 0, FD_ACCEPT | FD_CLOSE, nullptr, kFamilyIpv6)
        || Listen(kListenBacklog) == SOCKET_ERROR) {
        ReportSocketError(step, OpenTarget());
        return false;
    }
    if (clientTls)
        SetTls(std::move(clientTls));
    UpdateSockName();
    return true;
}

void CRelayListener::OnAccept(int)
{
    const HandlerScope scope;
    const std::shared_ptr<bool> alive = AliveFlag();
    for (int taken = 0; taken < kAcceptsPerWake && *alive; ++taken)
        if (!AcceptPair())
            return;
}

bool CRelayListener::AcceptPair()
{
    auto pair = std::make_unique<CRelayPair>(*this, m_settings, m_serverTls, m_strServerName);
    if (!pair->Start(*this, m_strHostIp, m_nHostPort))
        return false;
    if (CSocketTable *table = Table())
        table->Add(std::move(pair));
    return true;
}
