// The runner's checks and what it tells on the way: --expect and the peer that closes
// first, --stdin, stdout through its thread, the idle and connect time-outs, --verbose.
#include "cli/clirunner.h"

#include "cli/cliexpect.h"
#include "cli/consolemessages.h"
#include "cli/stdinreader.h"
#include "cli/stdoutwriter.h"
#include "sockets/autoreply.h"
#include "sockets/commsocket.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

QString peerOf(const CCommSocket *entry)
{
    return QString::fromStdString(PeerText(entry->GetHostIp(), entry->GetHostPort()));
}

QString localOf(const CCommSocket *entry)
{
    const std::string &ip = entry->GetLocalIp();
    return QString::fromStdString(ip.empty() ? "*:" + std::to_string(entry->GetLocalPort())
                                             : PeerText(ip, entry->GetLocalPort()));
}

bool isStream(const CCommSocket *entry)
{
    const SocketKind kind = entry->GetKind();
    return kind == TcpClient || kind == TcpAccept || kind == TlsClient || kind == TlsAccept;
}

} // namespace

void CCliRunner::SetExpect(std::unique_ptr<CCliExpect> expect) { m_pExpect = std::move(expect); }

void CCliRunner::SetStdoutWriter(CStdoutWriter *writer)
{
    m_pWriter = writer;
    m_output.SetWriter(writer);
    // Past the bound every read waits, as it does for want of memory: TCP peers wait and
    // nothing is dropped; the loop itself goes on, so timers and signals keep their time.
    connect(writer, &CStdoutWriter::FellBehind, this, [this] { m_pHistoryBudget->SetConsumerBehind(true); });
    connect(writer, &CStdoutWriter::CaughtUp, this, [this] {
        m_pHistoryBudget->SetConsumerBehind(false);
        m_table.ReleaseHeld();
    });
    connect(writer, &CStdoutWriter::Failed, this, &CCliRunner::StdoutFailed);
}

void CCliRunner::SetStdin(CStdinReader *reader)
{
    m_pStdin = reader;
    reader->m_onData = [this](const char *data, size_t size) { StdinData(data, size); };
    reader->m_onEnd = [this](int error) { StdinEnded(error); };
    connect(&m_table, &CSocketTable::SendProgress, this, [this](CCommSocket *entry) { SendQueueMoved(entry); });
    connect(&m_table, &CSocketTable::SendFinished, this, [this](CCommSocket *entry) { SendQueueMoved(entry); });
}

void CCliRunner::StartChecks()
{
    if (m_options.m_bVerbose && m_table.Count() > 0 && IsListeningKind(m_table.At(0)->GetKind()))
        WriteConsoleLine(
            QCoreApplication::translate("CCliRunner", "%1 で待ち受けています").arg(localOf(m_table.At(0))));
    if (m_options.m_bVerbose && m_options.m_nCommand == CliOptions::UdpCommand && m_table.Count() > 0)
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "%1 で受信します").arg(localOf(m_table.At(0))));
    if (m_options.m_nIdleTimeoutMs > 0) {
        Activity();
        m_idle.setSingleShot(true);
        m_idle.setTimerType(Qt::PreciseTimer);
        connect(&m_idle, &QTimer::timeout, this, [this] {
            const auto due = m_lastActivity + std::chrono::milliseconds(m_options.m_nIdleTimeoutMs);
            if (!Reached(m_idle, due))
                return;
            if (m_options.m_bVerbose)
                WriteConsoleLine(QCoreApplication::translate("CCliRunner", "%1 秒間、送受信がありませんでした")
                                     .arg(double(m_options.m_nIdleTimeoutMs) / 1000));
            Stop(CliExitTimeout);
        });
        StartUntil(m_idle, m_lastActivity + std::chrono::milliseconds(m_options.m_nIdleTimeoutMs));
    }
    if (m_options.m_nConnectTimeoutMs > 0 && m_pClient) {
        m_connectTimer.setSingleShot(true);
        m_connectTimer.setTimerType(Qt::PreciseTimer);
        connect(&m_connectTimer, &QTimer::timeout, this, [this] {
            if (m_bConnected || m_bStopped)
                return;
            WriteConsoleLine(
                QCoreApplication::translate("CCliRunner", "%1:%2 に接続できません: %3 秒で時間切れになりました")
                    .arg(m_options.m_strHost)
                    .arg(m_options.m_nHostPort)
                    .arg(double(m_options.m_nConnectTimeoutMs) / 1000));
            Stop(CliExitNetwork);
        });
        m_connectTimer.start(int(std::min<int64_t>(m_options.m_nConnectTimeoutMs, INT32_MAX)));
    }
}

void CCliRunner::ConditionMet()
{
    m_bConditionMet = true;
    Stop(CliExitOk);
}

int CCliRunner::PeerClosedStatus() const
{
    const bool awaited = m_options.m_nCount > 0 || m_options.m_nBytes > 0 || m_pExpect;
    if (!awaited || m_bConditionMet || m_bStopped)
        return CliExitOk;
    WriteConsoleLine(
        QCoreApplication::translate("CCliRunner", "終了条件 (-c, -b, --expect) を満たす前に相手が接続を閉じました"));
    return CliExitPeerClosed;
}

void CCliRunner::TargetReady(CCommSocket *entry)
{
    if (!m_pStdin || m_bStopped)
        return;
    m_stdinTargets.push_back(entry);
    if (m_pStdin->AtEnd() && isStream(entry)) {
        m_halfClosing.insert(entry);
        SendQueueMoved(entry);
    }
    m_pStdin->Start();
}

void CCliRunner::TargetGone(CCommSocket *entry)
{
    if (m_pExpect)
        m_pExpect->Forget(entry);
    std::erase(m_stdinTargets, entry);
    m_halfClosing.erase(entry);
    if (m_pStdin && !m_bStopped)
        SendQueueMoved(nullptr);
}

void CCliRunner::StdinData(const char *data, size_t size)
{
    if (m_bStopped)
        return;
    Activity();
    bool full = false;
    for (CCommSocket *entry : m_stdinTargets) {
        if (entry->SendData(data, int(size)) == SOCKET_ERROR) {
            m_nLostBytes += size;
            SendFailed(entry);
        } else {
            m_nSentBytes += int64_t(size);
        }
        full = full || entry->PendingSendBytes() > kStdinQueueLimit;
    }
    if (Conversations())
        m_sentDrain.start();
    if (full)
        m_pStdin->SetPaused(true);
}

void CCliRunner::StdinEnded(int error)
{
    if (error != 0)
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "標準入力を読めません (%1)")
                             .arg(QString::fromLocal8Bit(std::strerror(error))));
    // Each stream is half-closed once what it was given has gone; it still receives
    // until the peer closes.
    for (CCommSocket *entry : std::vector<CCommSocket *>(m_stdinTargets))
        if (isStream(entry)) {
            m_halfClosing.insert(entry);
            SendQueueMoved(entry);
        }
}

void CCliRunner::SendQueueMoved(CCommSocket *entry)
{
    if (m_bStopped)
        return;
    if (entry && entry->PendingSendBytes() == 0 && m_halfClosing.erase(entry) > 0) {
        entry->ShutdownSend();
        if (m_options.m_bVerbose)
            WriteConsoleLine(QCoreApplication::translate("CCliRunner", "標準入力の終わり: %1 への送信を閉じました")
                                 .arg(peerOf(entry)));
    }
    if (!m_pStdin->AtEnd())
        m_pStdin->SetPaused(std::any_of(m_stdinTargets.begin(), m_stdinTargets.end(),
                                        [](const CCommSocket *e) { return e->PendingSendBytes() > kStdinQueueLimit; }));
}

void CCliRunner::StdoutFailed(int error)
{
    if (m_bStopped)
        return;
    m_options.m_bQuiet = true;
    // A reader that went away (a pipe into head) ends the run as a stop condition.
    if (error == EPIPE) {
        Stop(CliExitOk);
        return;
    }
    WriteConsoleLine(QCoreApplication::translate("CCliRunner", "標準出力に書き込めません (%1)")
                         .arg(QString::fromLocal8Bit(std::strerror(error))));
    Stop(CliExitNetwork);
}

void CCliRunner::TellConnected(CCommSocket *entry, bool accepted)
{
    if (!m_options.m_bVerbose)
        return;
    entry->UpdateSockName();
    entry->UpdatePeerName();
    if (accepted)
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "%1 からの接続を受け付けました (%2)")
                             .arg(peerOf(entry), localOf(entry)));
    else
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "%1 に接続しました (%2 から)")
                             .arg(peerOf(entry), localOf(entry)));
    if (entry->IsTls()) {
        const TlsConnectionInfo info = entry->TlsInfo();
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "TLS: %1、%2")
                             .arg(QString::fromStdString(info.protocol), QString::fromStdString(info.cipher)));
    }
}

void CCliRunner::TellClosed(CCommSocket *entry)
{
    if (!m_options.m_bVerbose || !isStream(entry))
        return;
    switch (entry->EndMark()) {
    case ConnectionMark::ClosedByPeer:
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "%1 が接続を閉じました").arg(peerOf(entry)));
        break;
    case ConnectionMark::Reset:
        WriteConsoleLine(
            QCoreApplication::translate("CCliRunner", "%1 との接続がリセットされました").arg(peerOf(entry)));
        break;
    default:
        WriteConsoleLine(QCoreApplication::translate("CCliRunner", "%1 との接続を閉じました").arg(peerOf(entry)));
        break;
    }
}

void CCliRunner::TellTotals()
{
    if (m_pExpect && m_pExpect->TakeLimitNotice())
        WriteConsoleLine(QCoreApplication::translate(
            "CCliRunner", "--expect-re の正規表現が照合の上限に達し、受信の一部は調べていません"));
    if (!m_options.m_bVerbose)
        return;
    WriteConsoleLine(QCoreApplication::translate("CCliRunner", "合計: 受信 %1 レコード、%2 Byte、送信 %3 Byte")
                         .arg(m_nRecords)
                         .arg(m_nBytes)
                         .arg(m_nSentBytes));
}
