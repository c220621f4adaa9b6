// lumox-cli --workspace: what it opens, what it refuses, and its scripts, which never
// start unless asked for.
#include "tests/cli/cli_peer.h"

#include "sockets/workspacefile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The program is judged only from outside, by exit status, output and stderr, so the expected
// messages here are tied to its wording.
class TestCliWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void scriptsNeedRunScripts_data();
    void scriptsNeedRunScripts();

private:
    // Gives the path on success but the error text on failure. A failed write therefore isn't
    // caught here: the text goes to the program as if it were a workspace path.
    QString Write(const CWorkspace &w, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QString error;
        return WriteWorkspaceFile(path, w, &error) ? path : error;
    }
    QTemporaryDir m_dir;
};

void TestCliWorkspace::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stderrHas");
    // x.lumox is never created. The argument rows expect a message about the combination of
    // options, so that check has to win over opening the file.
    QTest::newRow("with a command") << QStringList{u"--workspace"_s, u"x.lumox"_s, u"tcp-server"_s, u"0"_s}
                                    << u"--workspace cannot be given with a command"_s;
    QTest::newRow("with a send") << QStringList{u"--workspace"_s, u"x.lumox"_s, u"-s"_s, u"A"_s}
                                 << u"the workspace decides"_s;
    QTest::newRow("run-scripts alone") << QStringList{u"--run-scripts"_s, u"tcp-server"_s, u"0"_s}
                                       << u"--run-scripts needs --workspace"_s;
    // Only the path is expected, which leaves the rest of the message free to change.
    QTest::newRow("missing file") << QStringList{u"--workspace"_s, u"/nonexistent/x.lumox"_s}
                                  << u"/nonexistent/x.lumox"_s;
}

void TestCliWorkspace::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, stderrHas);
    const CliRun run = RunCli(arguments);
    // Bad arguments and a file that cannot be opened share this one status.
    QCOMPARE(run.status, 2);
    QVERIFY2(QString::fromUtf8(run.err).contains(stderrHas), run.err.constData());
}

void TestCliWorkspace::scriptsNeedRunScripts_data()
{
    QTest::addColumn<bool>("runScripts");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("not asked") << false << u"Workspace script not started (--run-scripts starts it): /bench/poll.lua"_s;
    // Needs a machine without /bench/poll.lua. The status is still expected to be 0, so a script
    // that fails to start does not fail the run.
    QTest::newRow("asked, none here") << true << u"Cannot start the script: /bench/poll.lua"_s;
    QTest::newRow("asked, one here") << true << u"script ran beside the entries"_s;
}

// The entries open and run either way; a script is only ever started when asked for.
void TestCliWorkspace::scriptsNeedRunScripts()
{
    QFETCH(bool, runScripts);
    QFETCH(QString, stderrHas);
    CWorkspace w;
    CWorkspaceEntry server;
    server.kind = TcpServer;
    // Chosen before the program starts, because the same port goes into the workspace file and
    // into the connection below.
    server.localPort = peer::FreePort();
    w.entries = {server};
    w.scripts = {{u"/bench/poll.lua"_s, {}}};
    // The row is picked by its tag, so renaming it in the data function without changing this
    // leaves the /bench path in place and the row fails.
    if (qstrcmp(QTest::currentDataTag(), "asked, one here") == 0) {
        const QString script = m_dir.filePath(u"ran.lua"_s);
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("lumox.log('script ran beside the entries')\n");
        // Flushes the script to disk before the program is started and reads it.
        file.close();
        w.scripts = {{script, {}}};
    }
    const QString path = Write(w, u"scripts.lumox"_s);
    QStringList arguments{u"--workspace"_s, path, u"-c"_s, u"1"_s};
    if (runScripts)
        arguments << u"--run-scripts"_s;
    CliProcess cli(arguments);
    const int conn = peer::TcpConnect(server.localPort);
    QVERIFY(conn >= 0);
    ::send(conn, "x", 1, MSG_NOSIGNAL);
    // The socket is closed only after this returns, so the program has to finish without the
    // client hanging up.
    const CliRun run = cli.Finish();
    ::close(conn);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("x"));
    QVERIFY2(QString::fromUtf8(run.err).contains(stderrHas), run.err.constData());
}

QTEST_GUILESS_MAIN(TestCliWorkspace)
#include "tst_workspace.moc"
