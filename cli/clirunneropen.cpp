// Opening the run's entry: the host looked up in the family the options ask for, and
// the client whose connect outcome reaches the runner.
#include "cli/clirunner.h"

#include "cli/consolemessages.h"
#include "platform/cp932.h"
#include "platform/hostaddress.h"
#include "sockets/commsocket.h"
#include "sockets/resolve.h"
#include "sockets/socketoptions.h"

#include <QCoreApplication>
#include <QFile>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

namespace {

// A name's IPv6 address, which ResolveHost gives only to a name without an IPv4 one.
bool LookupIpv6(const std::string &name, std::string &address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    // A mapped IPv4 address is no IPv6 one.
    bool ok = false;
    for (const addrinfo *a = found; a && !ok; a = a->ai_next) {
        const in6_addr &in = reinterpret_cast<const sockaddr_in6 *>(a->ai_addr)->sin6_addr;
        char text[INET6_ADDRSTRLEN] = {};
        if (IN6_IS_ADDR_V4MAPPED(&in) || !::inet_ntop(AF_INET6, &in, text, sizeof text))
            continue;
        address = text;
        ok = true;
    }
    ::freeaddrinfo(found);
    return ok;
}

} // namespace

// A client entry whose connect outcome reaches the runner; the rest is the window's.
class CCliClient : public CCommSocket
{
public:
    // The run's budget, as the table gives its own entries: the client's reads are held
    // with the others'.
    CCliClient(CCliRunner *runner, std::shared_ptr<CHistoryBudget> budget)
        : CCommSocket(std::move(budget)), m_pRunner(runner)
    {
    }

protected:
    void OnConnect(int error) override
    {
        // A failed connect closes, and so destroys, this entry inside the call.
        CCliRunner *runner = m_pRunner;
        CCommSocket::OnConnect(error);
        if (error == 0)
            runner->ClientConnected(this);
    }

private:
    CCliRunner *m_pRunner;
};

bool CCliRunner::OpenEntry()
{
    std::string address, name;
    if (m_options.m_bHasHost) {
        const QByteArray host = EncodeCp932(m_options.m_strHost);
        if (!ResolveHost(address, name, std::string(host.constData(), size_t(host.size())))) {
            WriteConsoleLine(QCoreApplication::translate("CCliRunner", "ホストが見つかりません: %1").arg(m_options.m_strHost));
            return false;
        }
        if (!HostFitsBinding(address))
            return false;
    }
    auto file = [](const QString &name) { return std::string(QFile::encodeName(name).constData()); };
    SocketOptions socketOptions;
    socketOptions.tls.certFile = file(m_options.m_strCert);
    socketOptions.tls.keyFile = file(m_options.m_strKey);
    socketOptions.tls.caFile = file(m_options.m_strCaFile);
    socketOptions.tls.insecure = m_options.m_bInsecure;
    socketOptions.multicast.interfaceName = m_options.m_strMulticastIf.toStdString();
    socketOptions.multicast.ttl = m_options.m_nMulticastTtl;
    socketOptions.multicast.loop = m_options.m_bMulticastLoop;
    socketOptions.tls.minVersion = m_options.m_nTlsMin;
    socketOptions.tls.maxVersion = m_options.m_nTlsMax;
    socketOptions.tls.alpn = m_options.m_strAlpn.toStdString();
    if (m_options.m_nCommand == CliOptions::TlsClientCommand) {
        // On a client --cert and --key are its own, for a server that asks.
        socketOptions.tls.clientCertFile = socketOptions.tls.certFile;
        socketOptions.tls.clientKeyFile = socketOptions.tls.keyFile;
        socketOptions.tls.certFile.clear();
        socketOptions.tls.keyFile.clear();
    }
    if (m_options.m_bVerifyClient) {
        socketOptions.tls.clientCaFile = socketOptions.tls.caFile;
        socketOptions.tls.caFile.clear();
    }
    socketOptions.local.address = m_options.m_strBind.toStdString();
    socketOptions.local.port = m_options.m_nSourcePort;
    socketOptions.local.family = m_options.m_nFamily;
    switch (m_options.m_nCommand) {
    case CliOptions::WorkspaceCommand:
        return OpenWorkspace();
    case CliOptions::TcpServerCommand:
        return m_table.Open(TcpServer, m_options.m_nLocalPort, 0, std::string(), "***", socketOptions) != nullptr;
    case CliOptions::TlsServerCommand:
        return m_table.Open(TlsServer, m_options.m_nLocalPort, 0, std::string(), "***", socketOptions) != nullptr;
    case CliOptions::TcpClientCommand:
    case CliOptions::TlsClientCommand: {
        // A TLS client checks the certificate against the host as it was typed, or the
        // name --sni asks for.
        const QByteArray typed =
            m_options.m_strSni.isEmpty() ? EncodeCp932(m_options.m_strHost) : m_options.m_strSni.toUtf8();
        const bool tls = m_options.m_nCommand == CliOptions::TlsClientCommand;
        m_pClient = m_table.Open(std::make_unique<CCliClient>(this, m_pHistoryBudget), tls ? TlsClient : TcpClient, 0,
                                 m_options.m_nHostPort, address, name, socketOptions,
                                 std::string(typed.constData(), size_t(typed.size())));
        return m_pClient != nullptr;
    }
    case CliOptions::RelayCommand: {
        const CliRelayOptions &relay = m_options.m_relay;
        socketOptions.relay = relay.m_settings;
        socketOptions.tls.relayIn = relay.m_bTlsIn;
        socketOptions.tls.relayOut = relay.m_bTlsOut;
        const QByteArray typed = EncodeCp932(m_options.m_strHost);
        const SocketKind kind = relay.m_bUdp ? UdpRelay : relay.m_bTlsIn || relay.m_bTlsOut ? TlsRelay : TcpRelay;
        return m_table.Open(kind, m_options.m_nLocalPort, m_options.m_nHostPort, address, name, socketOptions,
                            std::string(typed.constData(), size_t(typed.size())))
               != nullptr;
    }
    case CliOptions::UdpCommand: {
        CCommSocket *entry = m_table.Open(UdpSocket, m_options.m_nLocalPort, m_options.m_nHostPort, address, name,
                                          socketOptions);
        if (entry)
            entry->m_bReplyToSender = m_options.m_bReplyToSender;
        if (entry && m_options.m_bHasHost) {
            StartSending(entry);
            TargetReady(entry);
        }
        return entry != nullptr;
    }
    case CliOptions::ScriptCommand:
        return true;
    }
    return false;
}

bool CCliRunner::HostFitsBinding(std::string &address) const
{
    // -4, -6 or the --bind address decide the family; else any host will do.
    const int family = m_options.m_nFamily != 0            ? m_options.m_nFamily
        : m_options.m_strBind.isEmpty()                    ? 0
        : IsIpv6Literal(m_options.m_strBind.toStdString()) ? 6
                                                           : 4;
    if (family == 0 || (family == 6) == IsIpv6Literal(address))
        return true;
    const QByteArray host = EncodeCp932(m_options.m_strHost);
    if (family == 6 && !IsIpv6Literal(host.toStdString()) && !IsDottedAddress(host.toStdString())
        && LookupIpv6(host.toStdString(), address))
        return true;
    if (m_options.m_nFamily != 0)
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "%1 には IPv%2 のアドレスがありません")
                             .arg(m_options.m_strHost)
                             .arg(family));
    else
        WriteConsoleLine(
            QCoreApplication::translate("CCliRunner", "--bind のアドレス %1 と %2 のアドレス ファミリーが違います")
                .arg(m_options.m_strBind, m_options.m_strHost));
    return false;
}
