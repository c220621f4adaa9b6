#include "cli/clirunner.h"

#include "cli/cliexpect.h"
#include "cli/consolemessages.h"
#include "history/recvrecord.h"
#include "history/recvstore.h"
#include "platform/cp932.h"
#include "platform/hostaddress.h"
#include "sockets/autoreply.h"
#include "sockets/commsocket.h"
#include "sockets/problemline.h"
#include "sockets/resolve.h"
#include "sockets/socketoptions.h"
#include "sockets/workspacefile.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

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

CCliRunner::CCliRunner(const CliOptions &options, std::string payload, std::unique_ptr<CAutoReplyEngine> replies,
                       QObject *parent)
    : QObject(parent),
      m_options(options),
      m_payload(std::move(payload)),
      m_output(options.m_nMode, options.m_bCp932, options.m_bTimestamps),
      m_pReplies(std::move(replies))
{
    m_output.SetUtf8Text(m_options.m_bUtf8);
    if (m_pReplies) {
        // Fed record by record below, not through Attach: the runner drops each batch
        // from the history once it has read it.
        connect(m_pReplies.get(), &CAutoReplyEngine::Problem, this, [](const QString &text) { WriteConsoleLine(text); });
        connect(m_pReplies.get(), &CAutoReplyEngine::Replied, this,
                [this](CCommSocket *entry, int, qint64 bytes, int, int result) {
            if (Conversations())
                m_sentDrain.start();
            if (result != SOCKET_ERROR) {
                m_nSentBytes += bytes;
                Activity();
                return;
            }
            m_nLostBytes += uint64_t(bytes);
            SendFailed(entry);
        });
    }
    m_timeout.setSingleShot(true);
    m_timeout.setTimerType(Qt::PreciseTimer);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (Reached(m_timeout, m_timeoutDue))
            Stop(CliExitTimeout);
    });
    m_saveFlush.setSingleShot(true);
    m_saveFlush.setInterval(0);
    connect(&m_saveFlush, &QTimer::timeout, this, [this] { m_save.Flush(); });
    // Sent records are shown once the send's handler has returned, in order with the
    // received ones: the conversation of every entry is taken whole.
    m_table.SetRecordSent(Conversations());
    m_sentDrain.setSingleShot(true);
    m_sentDrain.setInterval(0);
    connect(&m_sentDrain, &QTimer::timeout, this, [this] {
        for (int i = 0; i < m_table.Count() && !m_bStopped; ++i)
            if (m_table.At(i)->RecvHistory().ConversationCount() > 0)
                DrainConversation(m_table.At(i));
    });
    if (Conversations())
        connect(&m_table, &CSocketTable::SendProgress, this, [this] { m_sentDrain.start(); });
    connect(&m_table, &CSocketTable::Added, this, &CCliRunner::EntryAdded);
    connect(&m_table, &CSocketTable::Received, this, &CCliRunner::EntryReceived);
    connect(&m_table, &CSocketTable::SendFinished, this, &CCliRunner::EntrySendFinished);
    connect(&m_table, &CSocketTable::Removed, this, &CCliRunner::EntryRemoved);
    // Nothing here waits on the user: the line goes out at once, inside a handler or not.
    connect(&m_table, &CSocketTable::Problem, this, [](const QString &, const QString &line) { WriteConsoleLine(line); });
    m_pHistoryBudget->SetProblems(&m_historyProblems);
    connect(&m_historyProblems, &CHistoryProblems::Problem, this,
            [](const QString &text) { WriteConsoleLine(JoinedSentences(text)); });
}

CCliRunner::~CCliRunner()
{
    m_targets.clear();
    m_pHistoryBudget->SetProblems(nullptr);
}

int CCliRunner::Start()
{
    // A write that fails while the stream is quiet still ends the run.
    const auto failed = [this](int error) {
        QMetaObject::invokeMethod(this, [this, error] {
            if (m_bStopped)
                return;
            SaveFailed(error);
            Stop(CliExitNetwork);
        }, Qt::QueuedConnection);
    };
    if (!m_options.m_strSave.isEmpty() && !m_save.Open(m_options.m_strSave, failed)) {
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "保存ファイルを開けません: %1 (%2)")
                             .arg(m_options.m_strSave, errnoText(errno)));
        return CliExitNetwork;
    }
    if (!m_options.m_strPcap.isEmpty() && !m_capture.Open(m_options.m_strPcap)) {
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "キャプチャ ファイルを開けません: %1 (%2)")
                             .arg(m_options.m_strPcap, errnoText(errno)));
        return CliExitNetwork;
    }
    if (!OpenEntry())
        return CliExitNetwork;
    // A port the system chose is of no use unless the user learns it. Not translated:
    // scripts read it.
    if (m_options.m_nCommand != CliOptions::WorkspaceCommand && m_options.m_nLocalPort == 0 && m_table.Count() > 0
        && m_table.At(0)->GetKind() != TcpClient
        && m_table.At(0)->GetKind() != TlsClient)
        WriteConsoleLine(QStringLiteral("listening on %1").arg(m_table.At(0)->GetLocalPort()));
    StartChecks();
    if (m_options.m_nTimeoutMs > 0) {
        m_timeoutDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.m_nTimeoutMs);
        StartUntil(m_timeout, m_timeoutDue);
    }
    return -1;
}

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

void CCliRunner::StartSending(CCommSocket *entry)
{
    if (m_payload.empty() || m_bStopped)
        return;
    auto target = std::make_unique<SendTarget>();
    SendTarget *t = target.get();
    t->entry = entry;
    t->start = std::chrono::steady_clock::now();
    t->timer.setSingleShot(true);
    t->timer.setTimerType(Qt::PreciseTimer);
    connect(&t->timer, &QTimer::timeout, this, [this, t] {
        if (Reached(t->timer, t->due))
            SendNext(t);
    });
    m_targets[entry] = std::move(target);
    SendNext(t);
}

void CCliRunner::SendNext(SendTarget *t)
{
    if (m_bStopped)
        return;
    const int sent = t->entry->SendData(m_payload.data(), int(m_payload.size()));
    Activity();
    if (Conversations())
        m_sentDrain.start();
    if (sent == SOCKET_ERROR) {
        m_nLostBytes += m_payload.size();
        SendFailed(t->entry);
    } else {
        m_nSentBytes += int64_t(m_payload.size());
    }
    ++t->sent;
    if (t->sent >= m_options.m_nRepeat)
        return;
    // Each send has its own deadline from the first: a late one does not push the rest.
    t->due = t->start + std::chrono::milliseconds(t->sent * m_options.m_nIntervalMs);
    StartUntil(t->timer, t->due);
}

void CCliRunner::StartUntil(QTimer &timer, std::chrono::steady_clock::time_point due)
{
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    timer.start(int(std::clamp<int64_t>(wait.count(), 0, INT32_MAX)));
}

bool CCliRunner::Reached(QTimer &timer, std::chrono::steady_clock::time_point due)
{
    if (std::chrono::steady_clock::now() >= due)
        return true;
    StartUntil(timer, due);
    return false;
}

void CCliRunner::EntryAdded(CCommSocket *entry)
{
    if (IsListeningKind(entry->GetKind()))
        return;
    // A workspace's entries bring their own echo.
    if (m_options.m_nCommand != CliOptions::WorkspaceCommand)
        entry->m_bEcho = m_options.m_bEcho;
    // A relay's connection rewrites by the rules itself.
    if (m_pReplies)
        m_pReplies->ServeRelay(*entry);
    // A TLS connection is listed once its handshake is done.
    if (entry->GetKind() == TcpAccept || entry->GetKind() == TlsAccept || entry->GetKind() == RelayPair) {
        TellConnected(entry, true);
        StartSending(entry);
        TargetReady(entry);
    }
}

void CCliRunner::ClientConnected(CCommSocket *entry)
{
    m_bConnected = true;
    m_connectTimer.stop();
    TellConnected(entry, false);
    StartSending(entry);
    TargetReady(entry);
}

void CCliRunner::DrainConversation(CCommSocket *entry, bool sentOnly)
{
    CRecvHistory &history = entry->RecvHistory();
    const std::shared_ptr<const CRecvStore> held = history.Store();
    const CRecvStore &store = *held;
    std::vector<ConversationRecord> records(size_t(store.ConversationCount()));
    store.ReadConversation(0, int64_t(records.size()), records.data());
    if (records.empty())
        return;
    if (m_capture.IsOpen() && !m_capture.Feed(entry)) {
        CaptureFailed();
        Stop(CliExitNetwork);
        return;
    }
    // Dropped before anything is answered, as a received batch is.
    history.Clear();
    const std::string local = PeerText(entry->GetLocalIp(), entry->GetLocalPort());
    const std::string stream = PeerText(entry->GetHostIp(), entry->GetHostPort());
    std::string bytes;
    for (const ConversationRecord &r : records) {
        const bool sent = r.direction == RecordDirection::Sent;
        if ((m_bStopped && !sentOnly) || (sentOnly && r.direction == RecordDirection::Received))
            return;
        if (r.direction == RecordDirection::Connection)
            continue;
        bytes.resize(r.length);
        if (sent)
            store.ReadSent(r.offset, r.length, bytes.data());
        else
            store.Read(r.offset, r.length, bytes.data());
        const std::string &name = store.PeerName(r.peer);
        const std::string peer = name.empty() ? stream : name;
        if (sent) {
            if (!m_options.m_bShowSent)
                continue;
            TakeRecord(entry, r.timeUs, peer, bytes.data(), bytes.size(), int64_t(bytes.size()), true, local);
            continue;
        }
        if (m_pReplies && entry->m_bReplyToSender)
            AnswerSender(entry, peer);
        if (m_pReplies)
            m_pReplies->EntryReceived(*entry, bytes.data(), int(bytes.size()), r.timeUs);
        TakeRecord(entry, r.timeUs, peer, bytes.data(), bytes.size(), int64_t(bytes.size()), false, local);
    }
    if (m_save.HasUnflushed() && !m_saveFlush.isActive())
        m_saveFlush.start();
}

void CCliRunner::EntryReceived(CCommSocket *entry, qint64 from, int count)
{
    if (m_bStopped || count <= 0)
        return;
    // A datagram entry answering its senders starts its sends with the first of them.
    if (entry->m_bReplyToSender && !m_options.m_bHasHost && !m_targets.count(entry))
        StartSending(entry);
    emit Taking(entry, from, count);
    if (Conversations()) {
        DrainConversation(entry);
        return;
    }
    // One wake-up may have read a batch of datagrams: each is a record of its own, with
    // its sender. The store is held while its bytes are taken: the history is cleared
    // below, before a reply may close the entry.
    const std::shared_ptr<const CRecvStore> held = entry->RecvHistory().Store();
    const CRecvStore &store = *held;
    std::vector<RecvRecord> records(size_t(store.RecordCount()));
    store.ReadRecords(0, int64_t(records.size()), records.data());
    // A batch reports the last datagram's length; the history has them all.
    const int64_t total = entry->RecvHistory().Size() - from;
    // Taken where they lie; across a segment edge, into a buffer that only grows.
    const bool wanted = m_save.IsOpen() || !m_options.m_bQuiet || m_pReplies || m_pExpect;
    const char *bytes = nullptr;
    if (wanted) {
        int64_t avail = 0;
        bytes = store.Direct(from, avail);
        if (!bytes || avail < total) {
            if (m_batch.size() < size_t(total))
                m_batch.resize(size_t(total));
            store.Read(from, total, m_batch.data());
            bytes = m_batch.data();
        }
    }
    // Each read is shown once and nothing is redisplayed: the history is dropped after
    // every batch, so it stays one small block in the cache, never a segment to fill,
    // index and spill.
    std::vector<std::string> peers;
    for (const RecvRecord &r : records)
        peers.push_back(store.PeerName(r.peer));
    entry->RecvHistory().Clear();
    if (records.empty())
        records.push_back(RecvRecord{RecvClockUs(), uint32_t(total), 0});
    const std::string local = m_options.m_nMode == CliJson ? PeerText(entry->GetLocalIp(), entry->GetLocalPort())
                                                            : std::string();
    size_t at = 0;
    for (size_t i = 0; i < records.size() && !m_bStopped; ++i) {
        const size_t size = std::min<size_t>(records[i].length, size_t(total) - at);
        const char *data = wanted ? bytes + at : nullptr;
        const size_t shown = wanted ? size : 0;
        at += size;
        const std::string peer = i < peers.size() && !peers[i].empty()
            ? peers[i] : PeerText(entry->GetHostIp(), entry->GetHostPort());
        // The answer goes before the record may meet a stop condition, to this record's
        // sender when each datagram is answered where it came from.
        if (m_pReplies && entry->m_bReplyToSender)
            AnswerSender(entry, peer);
        if (m_pReplies)
            m_pReplies->EntryReceived(*entry, data, int(shown), records[i].timeUs);
        TakeRecord(entry, records[i].timeUs, peer, data, shown, int64_t(size), false, local);
    }
    if (m_save.HasUnflushed() && !m_saveFlush.isActive())
        m_saveFlush.start();
}

void CCliRunner::AnswerSender(CCommSocket *entry, const std::string &peer)
{
    // "ADDRESS:PORT", "[ADDRESS]:PORT" for IPv6.
    const size_t colon = peer.rfind(':');
    if (colon == std::string::npos)
        return;
    std::string address = peer.substr(0, colon);
    if (address.size() > 1 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    entry->SetHostIp(address);
    entry->SetHostPort(uint32_t(std::strtoul(peer.c_str() + colon + 1, nullptr, 10)));
}

void CCliRunner::TakeRecord(CCommSocket *entry, int64_t timeUs, const std::string &peer, const char *data,
                            size_t length, int64_t size, bool sent, const std::string &local)
{
    if (!sent && m_save.IsOpen() && !m_save.Write(data, length)) {
        SaveFailed(errno);
        Stop(CliExitNetwork);
        return;
    }
    if (!m_options.m_bQuiet && !m_output.WriteRecord(entry, timeUs, peer, data, length, sent, local)) {
        // A reader that went away (a pipe into head) ends the run as a stop condition.
        if (errno == EPIPE) {
            m_options.m_bQuiet = true;
            Stop(CliExitOk);
        } else {
            WriteConsoleLine(QCoreApplication::translate("CCliRunner", "標準出力に書き込めません (%1)")
                                 .arg(errnoText(errno)));
            Stop(CliExitNetwork);
        }
        return;
    }
    // What was sent shows beside what came; the stop conditions count what came.
    if (sent)
        return;
    Activity();
    ++m_nRecords;
    m_nBytes += size;
    if (m_options.m_bEcho)
        m_nSentBytes += size;
    if ((m_options.m_nCount > 0 && m_nRecords >= m_options.m_nCount)
        || (m_options.m_nBytes > 0 && m_nBytes >= m_options.m_nBytes)
        || (m_pExpect && m_pExpect->Feed(entry, data, length)))
        ConditionMet();
}

void CCliRunner::SaveFailed(int error)
{
    if (m_bSaveFailTold)
        return;
    m_bSaveFailTold = true;
    WriteConsoleLine(QCoreApplication::translate("CCliRunner", "保存ファイルに書き込めません: %1 (%2)")
                         .arg(m_options.m_strSave, errnoText(error)));
}

void CCliRunner::CaptureFailed()
{
    if (m_bCaptureFailTold)
        return;
    m_bCaptureFailTold = true;
    WriteConsoleLine(QCoreApplication::translate("CCliRunner", "キャプチャ ファイルに書き込めません: %1 (%2)")
                         .arg(m_options.m_strPcap, errnoText(m_capture.Error())));
}

void CCliRunner::SendFailed(CCommSocket *entry)
{
    // A peer that is gone fails every later send the same way.
    if (!m_sendFailTold.insert(entry).second)
        return;
    const QString reason = errnoText(CCommSocket::GetLastError());
    // A connection reset before it was accepted has no peer address to name.
    if (entry->GetHostIp().empty())
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "送信できませんでした (%1)").arg(reason));
    else
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "送信できませんでした: %1 (%2)")
                             .arg(QString::fromStdString(PeerText(entry->GetHostIp(), entry->GetHostPort())), reason));
}

void CCliRunner::EntrySendFinished(CCommSocket *, qint64 unsent)
{
    // The engine's own message tells the user of these.
    m_nLostBytes += uint64_t(unsent);
    m_nReportedBytes += uint64_t(unsent);
}

void CCliRunner::Forget(CCommSocket *entry)
{
    TargetGone(entry);
    m_sendFailTold.erase(entry);
    m_capture.Forget(entry);
    if (m_pReplies) {
        m_nLostBytes += m_pReplies->PendingReplyBytes(entry);
        m_pReplies->EntryClosing(*entry);
    }
    if (const auto it = m_targets.find(entry); it != m_targets.end()) {
        const int64_t left = m_options.m_nRepeat - it->second->sent;
        m_nLostBytes += uint64_t(left) * m_payload.size();
        m_targets.erase(it);
    }
    if (!m_options.m_bQuiet)
        m_output.EndEntry(entry);
}

void CCliRunner::EntryRemoved(CCommSocket *entry)
{
    if (Conversations() && !m_bStopped)
        DrainConversation(entry);
    // A connect that failed has said so; what is still open at the stop was told then.
    if (!m_bStopped && !IsListeningKind(entry->GetKind()) && (entry != m_pClient || m_bConnected))
        TellClosed(entry);
    Forget(entry);
    if (entry != m_pClient)
        return;
    m_pClient = nullptr;
    // The connect error is already on stderr.
    Stop(m_bConnected ? PeerClosedStatus() : CliExitNetwork);
}

void CCliRunner::StopBySignal(int)
{
    Stop(CliExitOk);
}

uint64_t CCliRunner::UnsentBytes() const
{
    uint64_t unsent = m_nLostBytes;
    if (m_pReplies)
        unsent += m_pReplies->PendingReplyBytes();
    for (int i = 0; i < m_table.Count(); ++i)
        unsent += m_table.At(i)->PendingSendBytes();
    // Repeats a met stop condition cut short were never owed.
    if (!m_bConditionMet)
        for (const auto &[entry, target] : m_targets)
            unsent += uint64_t(m_options.m_nRepeat - target->sent) * m_payload.size();
    return unsent;
}

void CCliRunner::Stop(int status)
{
    if (m_bStopped)
        return;
    m_bStopped = true;
    m_timeout.stop();
    m_idle.stop();
    m_connectTimer.stop();
    // What went out since the last read is shown before the end.
    if (m_options.m_bShowSent && !m_options.m_bQuiet)
        for (int i = 0; i < m_table.Count(); ++i)
            DrainConversation(m_table.At(i), true);
    m_sentDrain.stop();
    // What the histories still hold goes into the capture before it is closed.
    if (m_capture.IsOpen()) {
        bool written = true;
        for (int i = 0; i < m_table.Count(); ++i)
            written = written && m_capture.Feed(m_table.At(i));
        if (!m_capture.Close() || !written) {
            CaptureFailed();
            status = CliExitNetwork;
        }
    }
    const uint64_t unsent = UnsentBytes();
    for (auto &[entry, target] : m_targets)
        target->timer.stop();
    if (!m_options.m_bQuiet)
        m_output.Finish();
    m_saveFlush.stop();
    if (!m_save.Close()) {
        SaveFailed(errno);
        status = CliExitNetwork;
    }
    if (unsent > m_nReportedBytes)
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "送信できなかったデータ: %1 Byte")
                             .arg(unsent - m_nReportedBytes));
    if (status != CliExitNetwork && unsent > 0)
        status = CliExitUnsent;
    // The connections still open close here; those the peer ended were told already.
    for (int i = 0; i < m_table.Count(); ++i) {
        CCommSocket *entry = m_table.At(i);
        if (!IsListeningKind(entry->GetKind()) && entry->EndMark() == ConnectionMark::ClosedHere
            && (entry != m_pClient || m_bConnected))
            TellClosed(entry);
    }
    // After the line of whatever stopped the run, which its handler writes once this
    // returns.
    QMetaObject::invokeMethod(this, [this] { TellTotals(); }, Qt::QueuedConnection);
    // The entries go with the runner, after the handler that stopped it has returned.
    emit Finished(status);
}
