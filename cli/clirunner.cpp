#include "cli/clirunner.h"

#include "cli/clihost.h"
#include "cli/consolemessages.h"
#include "platform/cp932.h"
#include "sockets/commsocket.h"
#include "sockets/resolve.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Past this much, an entry's history is dropped after its record went out: the runner
// shows each read once and keeps nothing to redisplay.
constexpr int64_t kHistoryKeep = 1 << 20;

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

CCliRunner::CCliRunner(const CliOptions &options, std::string payload, QObject *parent)
    : QObject(parent),
      m_options(options),
      m_payload(std::move(payload)),
      m_output(options.m_nMode, options.m_bCp932, options.m_bTimestamps)
{
    m_timeout.setSingleShot(true);
    m_timeout.setTimerType(Qt::PreciseTimer);
    connect(&m_timeout, &QTimer::timeout, this, [this] { Stop(CliExitTimeout); });
}

CCliRunner::~CCliRunner()
{
    m_targets.clear();
    CCliHost::Detach(this);
    for (CCommSocket *entry : m_entries)
        delete entry;
}

int CCliRunner::Start()
{
    if (!m_options.m_strSave.isEmpty() && !m_save.Open(m_options.m_strSave)) {
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "保存ファイルを開けません: %1 (%2)")
                             .arg(m_options.m_strSave, errnoText(errno)));
        return CliExitNetwork;
    }
    CCliHost::Attach(this);
    if (!OpenEntry())
        return CliExitNetwork;
    if (m_options.m_nTimeoutMs > 0)
        m_timeout.start(int(std::min<int64_t>(m_options.m_nTimeoutMs, INT32_MAX)));
    return -1;
}

bool CCliRunner::OpenEntry()
{
    const bool echo = m_options.m_bEcho;
    std::string address, name;
    if (m_options.m_bHasHost) {
        const QByteArray host = EncodeCp932(m_options.m_strHost);
        if (!ResolveHost(address, name, std::string(host.constData(), size_t(host.size()))))
            return false;
    }
    switch (m_options.m_nCommand) {
    case CliOptions::TcpServerCommand: {
        auto *entry = new CCommSocket;
        entry->SetHostPc("***");
        if (!entry->OpenTcpServer(m_options.m_nLocalPort)) {
            delete entry;
            return false;
        }
        m_entries.push_back(entry);
        return true;
    }
    case CliOptions::TcpClientCommand: {
        CCommSocket *entry = CCliHost::NewClient();
        entry->SetHostPc(name);
        entry->m_bEcho = echo;
        if (!entry->OpenTcpClient(m_options.m_nHostPort, address)) {
            delete entry;
            return false;
        }
        m_pClient = entry;
        m_entries.push_back(entry);
        return true;
    }
    case CliOptions::UdpCommand: {
        auto *entry = new CCommSocket;
        entry->SetHostPc(name);
        entry->m_bEcho = echo;
        if (!entry->OpenUdpSocket(m_options.m_nLocalPort, m_options.m_nHostPort, address)) {
            delete entry;
            return false;
        }
        m_entries.push_back(entry);
        if (m_options.m_bHasHost)
            StartSending(entry);
        return true;
    }
    }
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
    connect(&t->timer, &QTimer::timeout, this, [this, t] { SendNext(t); });
    m_targets[entry] = std::move(target);
    SendNext(t);
}

void CCliRunner::SendNext(SendTarget *t)
{
    if (m_bStopped)
        return;
    const int sent = t->entry->SendData(m_payload.data(), int(m_payload.size()));
    if (sent == SOCKET_ERROR) {
        m_nLostBytes += m_payload.size();
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "送信できませんでした (%1)")
                             .arg(errnoText(CCommSocket::GetLastError())));
    }
    ++t->sent;
    if (t->sent >= m_options.m_nRepeat)
        return;
    // Each send has its own deadline from the first: a late one does not push the rest.
    const auto due = t->start + std::chrono::milliseconds(t->sent * m_options.m_nIntervalMs);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    t->timer.start(int(std::clamp<int64_t>(wait.count(), 0, INT32_MAX)));
}

void CCliRunner::EntryAccepted(CCommSocket *entry)
{
    if (m_bStopped) {
        delete entry;
        return;
    }
    entry->m_bEcho = m_options.m_bEcho;
    m_entries.push_back(entry);
    StartSending(entry);
}

void CCliRunner::EntryConnected(CCommSocket *entry)
{
    m_bConnected = true;
    StartSending(entry);
}

void CCliRunner::EntryConnectFailed(CCommSocket *)
{
    m_bConnected = false;
}

void CCliRunner::EntryReceived(CCommSocket *entry, int64_t from)
{
    if (m_bStopped)
        return;
    const int64_t size = entry->m_recvHistory.Size() - from;
    if (size <= 0)
        return;
    m_record.clear();
    entry->m_recvHistory.Read(from, size, m_record);
    if (entry->m_recvHistory.Size() > kHistoryKeep)
        entry->m_recvHistory.Clear();
    if (m_save.IsOpen() && !m_save.Write(m_record.data(), m_record.size())) {
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "保存ファイルに書き込めません: %1 (%2)")
                             .arg(m_options.m_strSave, errnoText(errno)));
        Stop(CliExitNetwork);
        return;
    }
    if (!m_options.m_bQuiet
        && !m_output.WriteRecord(entry, PeerText(entry->GetHostIp(), entry->GetHostPort()), m_record.data(),
                                 m_record.size())) {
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
    ++m_nRecords;
    m_nBytes += size;
    if ((m_options.m_nCount > 0 && m_nRecords >= m_options.m_nCount)
        || (m_options.m_nBytes > 0 && m_nBytes >= m_options.m_nBytes))
        Stop(CliExitOk);
}

void CCliRunner::EntryClosing(CCommSocket *, size_t unsent)
{
    m_nLostBytes += unsent;
    m_nReportedBytes += unsent;
}

void CCliRunner::Forget(CCommSocket *entry)
{
    if (const auto it = m_targets.find(entry); it != m_targets.end()) {
        const int64_t left = m_options.m_nRepeat - it->second->sent;
        m_nLostBytes += uint64_t(left) * m_payload.size();
        m_targets.erase(it);
    }
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), entry), m_entries.end());
    if (!m_options.m_bQuiet)
        m_output.EndEntry(entry);
}

void CCliRunner::EntryRemoved(CCommSocket *entry)
{
    Forget(entry);
    const bool client = entry == m_pClient;
    delete entry;
    if (!client)
        return;
    m_pClient = nullptr;
    // The connect error is already on stderr.
    Stop(m_bConnected ? CliExitOk : CliExitNetwork);
}

void CCliRunner::StopBySignal(int)
{
    Stop(CliExitOk);
}

uint64_t CCliRunner::UnsentBytes() const
{
    uint64_t unsent = m_nLostBytes;
    for (CCommSocket *entry : m_entries)
        unsent += entry->PendingSendBytes();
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
    const uint64_t unsent = UnsentBytes();
    for (auto &[entry, target] : m_targets)
        target->timer.stop();
    if (!m_options.m_bQuiet)
        m_output.Finish();
    m_save.Close();
    if (unsent > m_nReportedBytes)
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "送信できなかったデータ: %1 Byte")
                             .arg(unsent - m_nReportedBytes));
    if (status != CliExitNetwork && unsent > 0)
        status = CliExitUnsent;
    // The entries go with the runner, after the handler that stopped it has returned.
    emit Finished(status);
}
