#pragma once
// lumox-cli's run: opens the socket of the command, writes each record to stdout and
// the save file, sends on connect, accept or open (with repeats), and stops on the
// first stop condition with the exit status that tells which.
#include "cli/clioptions.h"
#include "cli/clicapture.h"
#include "cli/clioutput.h"
#include "cli/savefile.h"
#include "history/historyproblems.h"
#include "sockets/sockettable.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CAutoReplyEngine;
struct CWorkspace;
class CCliExpect;
class CStdinReader;
class CStdoutWriter;

class CCliRunner : public QObject
{
    Q_OBJECT
public:
    // rules: compiled already (they are the engine's to refuse, before the run).
    CCliRunner(const CliOptions &options, std::string payload, std::unique_ptr<CAutoReplyEngine> replies = {},
               QObject *parent = nullptr);
    ~CCliRunner() override;

    // Opens everything; an exit status when that already failed, else -1 and Finished
    // follows.
    int Start();
    // A clean stop: the status of a stop condition (0), an error (1) or the time-out (3);
    // unsent bytes make it 4.
    void Stop(int status);
    // SIGINT, SIGTERM.
    void StopBySignal(int signalNumber);

    // The client's connect outcome, which the table does not signal.
    void ClientConnected(CCommSocket *entry);

    // What --workspace opens (cliworkspace.cpp), handed over before Start.
    void SetWorkspace(std::unique_ptr<CWorkspace> workspace);
    // Where --run-scripts starts a workspace's scripts; unset, they cannot start here.
    using ScriptStarter =
        std::function<bool(const QString &path, const QStringList &arguments, CSocketTable &table, QString *error)>;
    static void SetScriptStarter(ScriptStarter starter);
    // The table a script opens its entries in (the script command opens none itself).
    CSocketTable &Table() { return m_table; }
    // Before Start: what --expect waits for, the thread stdout goes through, and
    // standard input to send (all optional).
    void SetExpect(std::unique_ptr<CCliExpect> expect);
    void SetStdoutWriter(CStdoutWriter *writer);
    void SetStdin(CStdinReader *reader);

signals:
    void Finished(int status);
    // A read of the entry's history from offset on, just before the runner writes it out
    // and drops it.
    void Taking(CCommSocket *entry, qint64 from, int count);

private:
    struct SendTarget {
        CCommSocket *entry = nullptr;
        int64_t sent = 0;
        std::chrono::steady_clock::time_point start;
        std::chrono::steady_clock::time_point due; // of the next send
        QTimer timer;
    };

    // A QTimer waits at most INT32_MAX ms: a later deadline is reached in steps.
    static void StartUntil(QTimer &timer, std::chrono::steady_clock::time_point due);
    static bool Reached(QTimer &timer, std::chrono::steady_clock::time_point due);

    // What the table tells of its entries.
    void EntryAdded(CCommSocket *entry);
    void EntryReceived(CCommSocket *entry, qint64 from, int count);
    // data, length: the record's bytes when they are wanted (else length 0); size: its count.
    // sent: a record of what went out, shown but not saved nor counted; local: the
    // entry's ADDRESS:PORT.
    void TakeRecord(CCommSocket *entry, int64_t timeUs, const std::string &peer, const char *data, size_t length,
                    int64_t size, bool sent = false, const std::string &local = std::string());
    // With -x: every record the entry's history holds, received and sent, in order (or,
    // sentOnly, what was sent before the next received one); the history is dropped.
    void DrainConversation(CCommSocket *entry, bool sentOnly = false);
    // With --reply-to-sender: the entry's destination becomes the record's sender.
    static void AnswerSender(CCommSocket *entry, const std::string &peer);
    void EntrySendFinished(CCommSocket *entry, qint64 unsent);
    void EntryRemoved(CCommSocket *entry);

    bool OpenEntry();
    // Whether the resolved host is of the family -4, -6 or --bind asks for (a name
    // under -6 is looked up again for its IPv6 address); else says why.
    bool HostFitsBinding(std::string &address) const;
    bool OpenWorkspace();
    // Said once, however many writes fail.
    void SaveFailed(int error);
    void CaptureFailed();
    // With -x or --pcap the histories keep what was sent and are taken whole.
    bool Conversations() const { return m_options.m_bShowSent || !m_options.m_strPcap.isEmpty(); }
    // Said once per connection, however many of its sends fail.
    void SendFailed(CCommSocket *entry);
    void StartSending(CCommSocket *entry);
    void SendNext(SendTarget *target);
    uint64_t UnsentBytes() const;
    void Forget(CCommSocket *entry);

    // The checks, standard input and the verbose lines (cli/clirunnerchecks.cpp).
    void StartChecks();
    // -c, -b or --expect met: the run passed, and repeats still due are no longer owed.
    void ConditionMet();
    // The client's peer closed: 5 when a stop condition was still awaited.
    int PeerClosedStatus() const;
    // A connection or a datagram entry that sends: the payload went, stdin may follow.
    void TargetReady(CCommSocket *entry);
    void TargetGone(CCommSocket *entry);
    void StdinData(const char *data, size_t size);
    void StdinEnded(int error);
    // Standard input waits while a connection has this much queued.
    static constexpr size_t kStdinQueueLimit = size_t(1) << 20;
    void SendQueueMoved(CCommSocket *entry);
    void Activity() { m_lastActivity = std::chrono::steady_clock::now(); }
    void StdoutFailed(int error);
    void TellConnected(CCommSocket *entry, bool accepted);
    void TellClosed(CCommSocket *entry);
    void TellTotals();

    std::unique_ptr<CCliExpect> m_pExpect;
    CStdoutWriter *m_pWriter = nullptr;
    CStdinReader *m_pStdin = nullptr;
    std::vector<CCommSocket *> m_stdinTargets;
    std::set<CCommSocket *> m_halfClosing; // stdin ended: FIN once the queue is sent
    QTimer m_idle;
    QTimer m_connectTimer;
    std::chrono::steady_clock::time_point m_lastActivity;
    bool m_bConditionMet = false;
    int64_t m_nSentBytes = 0;

    CHistoryProblems m_historyProblems;
    CliOptions m_options;
    std::string m_payload;
    CCliOutput m_output;
    CSaveFile m_save;
    CCliCapture m_capture;
    std::map<CCommSocket *, std::unique_ptr<SendTarget>> m_targets;
    // Before the table: its entries go first, and with them the replies' timers.
    std::unique_ptr<CAutoReplyEngine> m_pReplies;
    std::unique_ptr<CWorkspace> m_pWorkspace;
    // What every history of the run shares.
    std::shared_ptr<CHistoryBudget> m_pHistoryBudget = std::make_shared<CHistoryBudget>();
    CSocketTable m_table{m_pHistoryBudget};
    CCommSocket *m_pClient = nullptr;
    QTimer m_timeout;
    std::chrono::steady_clock::time_point m_timeoutDue;
    QTimer m_sentDrain; // with -x: sent records shown once the send has returned
    QTimer m_saveFlush; // hands the save file a wake-up's reads once they are all in
    std::string m_batch; // the bytes of one wake-up's read
    int64_t m_nRecords = 0;
    int64_t m_nBytes = 0;
    uint64_t m_nLostBytes = 0;     // sends refused, repeats of closed connections
    uint64_t m_nReportedBytes = 0; // of those, what the engine already told the user
    bool m_bConnected = false;
    bool m_bStopped = false;
    bool m_bSaveFailTold = false;
    bool m_bCaptureFailTold = false;
    std::set<CCommSocket *> m_sendFailTold;
};
