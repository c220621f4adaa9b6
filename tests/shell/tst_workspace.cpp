/*
 * Checks that a workspace file carries a set-up, with its sockets, auto-reply rules, frames and
 * scripts, into a new main window, and the sockets and rules into the command-line program too.
 * The tests save a file from a window or write one themselves, open it in a ShellFixture, and look
 * at what the window then holds, which message boxes it raised and which files it left behind.
 * Plain socket peers stand at the other end of the entries where traffic matters. Each test has
 * its own temporary directory and windows, so none depends on another having run.
 */
#include "shellfixture.h"

#include "../cli/cli_peer.h"
#include "../testfiles.h"
#include "shell/autoreplyservice.h"
#include "sockets/autoreply.h"
#include "sockets/sockettable.h"
#include "sockets/workspacefile.h"
#include "scripting/script.h"
#include "scripting/scripthost.h"
#include "views/framepanel.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// The name is the same for every rule, so two rules from here differ only in pattern and reply.
CAutoReplyRule Rule(const std::string &pattern, const std::string &reply)
{
    CAutoReplyRule r;
    r.name = "ping";
    r.pattern = pattern;
    r.reply = reply;
    return r;
}

// Sends to a stream peer and reads what comes back within a while.
QByteArray Exchange(int fd, const std::string &bytes, qsizetype want)
{
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // The receive must not block: qWaitFor runs the event loop between tries, and a server living
    // in this process can answer only while that loop runs. After 5 s whatever came is returned,
    // so a missing answer shows up in the caller's comparison.
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            char buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                got.append(buf, n);
            return got.size() >= want;
        },
        5000);
    return got;
}

// Takes the entries in table order, so that two windows can be compared index by index, even after
// the first one is gone.
std::vector<CWorkspaceEntry> EntriesOf(const CSocketTable &table)
{
    std::vector<CWorkspaceEntry> entries;
    for (int i = 0; i < table.Count(); ++i)
        entries.push_back(WorkspaceEntryOf(*table.At(i)));
    return entries;
}

} // namespace

// Qt Test runs each private slot as a test, and scriptsAskFirst once for each row of
// scriptsAskFirst_data.
class TestWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void savedReopenedAndRunByCli();
    void failedEntriesToldInOneMessage();
    void scriptsAskFirst_data();
    void scriptsAskFirst();
    void saidYesScriptsRunInTheScriptsDialog();
    void rulesAndFramesStayInTheWorkspace();
    void dropAndNames();
};

// A bench set-up saved from one window opens alike in a window with a fresh
// configuration, and lumox-cli --workspace answers as the window did.
void TestWorkspace::savedReopenedAndRunByCli()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"bench.lumox"_s);
    // The server needs a port known beforehand, because the first window, the second and the
    // command-line program listen on it in turn.
    const unsigned serverPort = peer::FreePort();
    unsigned devicePort = 0;
    const int device = peer::TcpListen(&devicePort);
    Peer datagrams(SOCK_DGRAM);
    const CAutoReplyRule rule = Rule("PING", "PONG<CR>");
    CSavedFrame frame;
    frame.name = u"start"_s;
    frame.text = u"<STX>S${n}<ETX>"_s;
    // Declared outside the block, to outlive the first window.
    std::vector<CWorkspaceEntry> saved;
    {
        // The block ends this window before the next one starts, as both want to listen on
        // serverPort.
        ShellFixture a;
        QVERIFY(a.start());
        QVERIFY(a.create(TcpServer, QString::number(serverPort)));
        QVERIFY(a.create(UdpSocket, u"0"_s, QString::number(datagrams.port())));
        a.last()->m_bEcho = true;
        QVERIFY(a.create(TcpClient, u"0"_s, QString::number(devicePort)));
        a.last()->SetReconnect({true, 2, 5});
        // SaveSendText moves the pane's text into the current entry, the TCP client just created,
        // so it has to come before the workspace is saved. The check of saved[2] below relies on
        // it.
        a.tx()->SetSendText("<STX>HELLO<ETX>");
        a.frame->TxView()->SaveSendText();
        QVERIFY(a.frame->AutoReply()->Engine().SetRules({rule}));
        a.frame->FramePanel()->SetFrames({frame});
        QVERIFY(a.frame->SaveWorkspace(path));
        saved = EntriesOf(*a.frame->SocketTable());
        QVERIFY(a.messages.texts.isEmpty());
    }
    QCOMPARE(saved.size(), size_t(3));
    QCOMPARE(saved[2].sendText, std::string("<STX>HELLO<ETX>"));

    {
        ShellFixture b;
        QVERIFY(b.start({path}));
        QCOMPARE(b.frame->WorkspacePath(), QFileInfo(path).absoluteFilePath());
        std::vector<CWorkspaceEntry> reopened = EntriesOf(*b.frame->SocketTable());
        // The sizes are compared first because the loop indexes reopened by the length of saved.
        QCOMPARE(reopened.size(), saved.size());
        for (size_t i = 0; i < saved.size(); ++i) {
            if (CCommSocket::CanReconnect(saved[i].kind))
                reopened[i].localPort = saved[i].localPort = 0; // the system's choice each time
            QVERIFY2(reopened[i] == saved[i], qPrintable(QString::number(i)));
        }
        QCOMPARE(b.frame->AutoReply()->Engine().Rules(), std::vector<CAutoReplyRule>{rule});
        QCOMPARE(b.frame->FramePanel()->Frames(), std::vector<CSavedFrame>{frame});
        const int conn = peer::TcpConnect(serverPort);
        QVERIFY(conn >= 0);
        // The <CR> of the rule goes out as one byte, so the answer is five bytes: PONG and a
        // carriage return.
        QCOMPARE(Exchange(conn, "PING", 3), QByteArray("PONG\r"));
        ::close(conn);
        QVERIFY(b.messages.texts.isEmpty());
        // The window is stopped before looking for files, so that anything it writes on closing is
        // there to be found.
        b.stop();
        // The user's own files are left as they were: none.
        QVERIFY(!QFile::exists(b.path(u"AutoReply.json"_s)));
        QVERIFY(!QFile::exists(b.path(u"Frames.json"_s)));
    }

    // Started only after the second window is gone, since it listens on the same serverPort.
    CliProcess cli({u"--workspace"_s, path, u"-c"_s, u"1"_s});
    const int conn = peer::TcpConnect(serverPort);
    QVERIFY(conn >= 0);
    QCOMPARE(Exchange(conn, "PING", 3), QByteArray("PONG\r"));
    // The device's client comes too.
    ::fcntl(device, F_SETFL, O_NONBLOCK);
    int fromCli = -1;
    QVERIFY(QTest::qWaitFor([&] { return (fromCli = ::accept(device, nullptr, nullptr)) >= 0; }, 5000));
    const CliRun run = cli.Finish();
    QCOMPARE(run.status, 0);
    // The output holds only the PING that was received; the PONG sent back is not in it.
    QCOMPARE(run.out, QByteArray("PING"));
    ::close(conn);
    ::close(fromCli);
    ::close(device);
}

// Entries that cannot open are listed together, each with why; the others open.
void TestWorkspace::failedEntriesToldInOneMessage()
{
    QTemporaryDir dir;
    unsigned busyPort = 0;
    // This listener keeps the port taken until the end of the test, which is what makes the
    // entries for it fail.
    const int busy = peer::TcpListen(&busyPort);
    CWorkspace w;
    // Two entries fail on the same port, to show that both land in one message; port 0 lets the
    // system choose, so the third opens. Hence one row in the list, one box, and the busy port
    // named twice in it.
    for (unsigned port : {busyPort, busyPort, 0u}) {
        CWorkspaceEntry e;
        e.kind = TcpServer;
        e.localPort = port;
        w.entries.push_back(e);
    }
    const QString path = dir.filePath(u"busy.lumox"_s);
    QString error;
    QVERIFY(WriteWorkspaceFile(path, w, &error));
    ShellFixture s;
    QVERIFY(s.start());
    // Opening counts as successful even though two of the three entries failed.
    QVERIFY(s.frame->OpenWorkspace(path));
    QCOMPARE(s.list()->RowCount(), 1);
    QCOMPARE(s.messages.texts.size(), 1);
    const QString text = s.messages.texts[0];
    QCOMPARE(text.count(QString::number(busyPort)), 2);
    QVERIFY2(text.contains(u"TCP Server Socket Open"_s), qPrintable(text));
    ::close(busy);
}

void TestWorkspace::scriptsAskFirst_data()
{
    QTest::addColumn<int>("answer");
    // How many times the starter is called: once for each of the two scripts after Yes, not at all
    // after No.
    QTest::addColumn<int>("started");
    QTest::newRow("no") << int(IDNO) << 0;
    QTest::newRow("yes") << int(IDYES) << 2;
}

// A workspace from elsewhere starts no script by itself: the list is shown first, No the
// default, and only Yes hands them to the starter.
void TestWorkspace::scriptsAskFirst()
{
    QFETCH(int, answer);
    QFETCH(int, started);
    QTemporaryDir dir;
    CWorkspace w;
    // One script has an argument and one has none. Neither file has to exist, because the starter
    // set below only records its calls.
    w.scripts = {{u"/bench/setup.lua"_s, {u"--fast"_s}}, {u"/bench/poll.lua"_s, {}}};
    const QString path = dir.filePath(u"scripts.lumox"_s);
    QString error;
    QVERIFY(WriteWorkspaceFile(path, w, &error));
    ShellFixture s;
    QVERIFY(s.start());
    QStringList calls;
    s.frame->SetScriptStarter([&](const QString &script, const QStringList &args, QString *) {
        calls << (QStringList{script} + args).join(u' ');
        return true;
    });
    // The answer has to be set first, as the question is asked inside OpenWorkspace.
    s.messages.setAnswer(answer);
    QVERIFY(s.frame->OpenWorkspace(path));
    QCOMPARE(s.messages.texts.size(), 1);
    QVERIFY(s.messages.texts[0].contains(u"/bench/setup.lua --fast"_s));
    QVERIFY(s.messages.types[0] & MB_DEFBUTTON2);
    QCOMPARE(calls.size(), started);
}

// The window's own starter runs them as the Scripts dialog's, with their logs there.
void TestWorkspace::saidYesScriptsRunInTheScriptsDialog()
{
    QTemporaryDir dir;
    const QString script = dir.filePath(u"hello.lua"_s);
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Lua counts from 1, so args[1] is the first argument, here bench, and the logged line is
    // "hello bench".
    file.write("lumox.log('hello ' .. lumox.args[1])\n");
    // Closing flushes the buffered line to disk before the window runs the script.
    file.close();
    CWorkspace w;
    w.scripts = {{script, {u"bench"_s}}};
    const QString path = dir.filePath(u"scripts.lumox"_s);
    QString error;
    QVERIFY(WriteWorkspaceFile(path, w, &error));
    ShellFixture s;
    QVERIFY(s.start());
    s.messages.setAnswer(IDYES);
    QVERIFY(s.frame->OpenWorkspace(path));
    QCOMPARE(s.messages.texts.size(), 1);
    CScriptHost *host = s.frame->ScriptHost();
    QCOMPARE(host->Count(), 1);
    CScript *started = host->At(0);
    QStringList log;
    connect(started, &CScript::Log, this, [&](const QString &line) { log << line; });
    // The wait runs the event loop, during which the lambda above gathers the log. The exit status
    // is read only once the script has ended.
    QTRY_VERIFY(started->GetState() == CScript::State::Ended);
    QCOMPARE(started->ExitStatus(), 0);
    QVERIFY2(log.join(u'\n').contains(u"hello bench"_s), qPrintable(log.join(u'\n')));
}

// While a workspace is open its rules and frames are the ones in use, and what is changed
// of them goes back into it.
void TestWorkspace::rulesAndFramesStayInTheWorkspace()
{
    QTemporaryDir dir;
    CWorkspace w;
    w.rules = {Rule("A", "B")};
    const QString path = dir.filePath(u"rules.lumox"_s);
    QString error;
    QVERIFY(WriteWorkspaceFile(path, w, &error));
    ShellFixture s;
    // The user's own rule file is there before the window starts. It holds no rules, so if the
    // workspace's rule leaked into it the byte comparison at the end would fail.
    WriteFile(s.path(u"AutoReply.json"_s), R"({"version": 1, "rules": []})");
    QVERIFY(s.start());
    QVERIFY(s.frame->OpenWorkspace(path));
    CSavedFrame f;
    f.name = u"n"_s;
    f.text = u"${n}"_s;
    // Only the frames are changed, and the test never calls SaveWorkspace: the window itself has
    // to write them back by the time it has stopped. The rules must come through that write
    // unchanged.
    s.frame->FramePanel()->SetFrames({f});
    s.stop();
    CWorkspace back;
    QVERIFY(ReadWorkspaceFile(path, back, &error));
    QCOMPARE(back.rules, w.rules);
    QCOMPARE(back.frames, std::vector<CSavedFrame>{f});
    QCOMPARE(ReadFile(s.path(u"AutoReply.json"_s)), QByteArray(R"({"version": 1, "rules": []})"));
    QVERIFY(!QFile::exists(s.path(u"Frames.json"_s)));
}

// A workspace is known by its extension; any other file, JSON or not, is send text, and
// a file that is not a workspace is told.
void TestWorkspace::dropAndNames()
{
    QVERIFY(CMainFrame::IsWorkspaceFile(u"/a/b.lumox"_s));
    // The extension matches in either case, but it has to be the last one: b.lumox.txt is refused.
    QVERIFY(CMainFrame::IsWorkspaceFile(u"B.LUMOX"_s));
    QVERIFY(!CMainFrame::IsWorkspaceFile(u"b.json"_s));
    QVERIFY(!CMainFrame::IsWorkspaceFile(u"b.lumox.txt"_s));
    QTemporaryDir dir;
    const QString bad = dir.filePath(u"bad.lumox"_s);
    // This is well-formed JSON, so the file is refused for its content and not for its syntax.
    WriteFile(bad, "{\"version\": 9}");
    ShellFixture s;
    QVERIFY(s.start());
    QVERIFY(!s.frame->OpenWorkspace(bad));
    QCOMPARE(s.messages.texts.size(), 1);
    QVERIFY(s.messages.texts[0].contains(bad));
    // A failed open leaves the window with no workspace, not with the path of the bad file.
    QVERIFY(s.frame->WorkspacePath().isEmpty());
}

// A class with Q_OBJECT in a source file needs its moc output included in that same file, or its
// meta-object is left undefined.
QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
