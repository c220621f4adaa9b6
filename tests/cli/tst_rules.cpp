// lumox-cli's automatic replies from a rules file, and the rules files it refuses.
#include "tests/cli/cli_peer.h"
#include "tests/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>

namespace {

QString WriteFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

class TestCliRules : public QObject
{
    Q_OBJECT

private slots:
    void rulesAnswer();
    void delayedReplyCutByStop();
    void repliesToAResetPeerToldOnce();
    void rulesFileRefused_data();
    void rulesFileRefused();
    void rulesFifoRefused();

private:
    QTemporaryDir m_dir;
};

// The window's rules file, run by the window's engine: the first rule that matches
// answers (the earlier on a tie), a regex group goes into the reply, a pattern split across reads still
// matches, an exact rule wants the whole datagram, and a scope keeps a rule off.
void TestCliRules::rulesAnswer()
{
    const QString rules = WriteFile(m_dir, "rules.json", R"({
  "version": 1,
  "rules": [
    {"name": "status", "match": "exact", "pattern": "<STX>ST?<ETX>", "reply": "<STX>OK<ETX>"},
    {"name": "off", "enabled": false, "match": "contains", "pattern": "ID=", "reply": "never"},
    {"name": "id", "match": "regex", "pattern": "ID=([0-9]+);", "reply": "ACK $1<0d><0a>"},
    {"name": "tie", "match": "contains", "pattern": "ID=42;", "reply": "late"},
    {"name": "elsewhere", "match": "hex", "pattern": "01 03 ?? ??", "reply": "port", "scope": "port", "port": 1}
  ]
})");
    const unsigned port = peer::FreePort();
    CliProcess tcp({QStringLiteral("-r"), rules, QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("-b"),
                    QStringLiteral("17"), QStringLiteral("tcp-server"), QString::number(port)});
    const int fd = peer::TcpConnect(port);
    QVERIFY(peer::SendAll(fd, "xxID=4"));
    QTest::qWait(100);
    QVERIFY(peer::SendAll(fd, "2;"));
    QCOMPARE(peer::ReceiveUpTo(fd, 8), std::string("ACK 42\r\n"));
    QVERIFY(peer::SendAll(fd, std::string("\x01\x03\x00\x01", 4)));
    QVERIFY(peer::ReceiveUpTo(fd, 1, 300).empty());
    QVERIFY(peer::SendAll(fd, "\x02ST?\x03"));
    QCOMPARE(peer::ReceiveUpTo(fd, 4), std::string("\x02OK\x03"));
    const CliRun t = tcp.Finish();
    QCOMPARE(t.status, 0);
    QCOMPARE(t.err, QByteArray());
    ::close(fd);

    unsigned peerPort = 0;
    const int u = peer::UdpBind(&peerPort);
    const unsigned local = peer::FreePort(SOCK_DGRAM);
    CliProcess udp({QStringLiteral("-r"), rules, QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("3"),
                    QStringLiteral("udp"), QString::number(local), QStringLiteral("127.0.0.1"), QString::number(peerPort)});
    QTest::qWait(200);
    QVERIFY(peer::UdpSend(u, local, "\x02ST?\x03x"));
    QVERIFY(peer::UdpSend(u, local, "\x02ST?\x03"));
    QVERIFY(peer::UdpSend(u, local, "ID=7;"));
    QCOMPARE(peer::ReceiveUpTo(u, 4), std::string("\x02OK\x03"));
    QCOMPARE(peer::ReceiveUpTo(u, 7), std::string("ACK 7\r\n"));
    const CliRun quiet = udp.Finish();
    QCOMPARE(quiet.status, 0);
    QCOMPARE(quiet.out, QByteArray());
    ::close(u);
}

// A stop condition met while a delayed reply waits: the reply is counted as not sent.
void TestCliRules::delayedReplyCutByStop()
{
    const QString rules = WriteFile(m_dir, "delayed.json", R"({
  "version": 1,
  "rules": [{"name": "later", "match": "contains", "pattern": "ping", "reply": "pong!", "delay": 5000}]
})");
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-r"), rules, QStringLiteral("-q"),
                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("tcp-server"), QString::number(port)});
    const int fd = peer::TcpConnect(port);
    QVERIFY(peer::SendAll(fd, "ping"));
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 4);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.err, QByteArray("lumox-cli: Bytes not sent: 5\n"));
}

// Requests keep coming out of the history after the peer reset the connection: each
// reply fails the same way, and stderr says so once for the connection.
void TestCliRules::repliesToAResetPeerToldOnce()
{
    const QString rules = WriteFile(m_dir, "echo-q.json",
                                    R"({"version": 1, "rules": [{"match": "contains", "pattern": "q", "reply": "a"}]})");
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-q"), QStringLiteral("-r"), rules,
                    QStringLiteral("-w"), QStringLiteral("2"), QStringLiteral("tcp-server"), QString::number(port)});
    const int fd = peer::TcpConnect(port);
    QVERIFY(fd >= 0);
    QVERIFY(peer::SendAll(fd, std::string(200000, 'q')));
    const linger reset{1, 0};
    QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    ::close(fd);
    const CliRun r = cli.Finish();
    QVERIFY2(r.status == 3 || r.status == 4, r.err.constData());
    // The peer is named when the connection lived long enough to be asked for it.
    QVERIFY2(r.err.count("Could not send") == 1, r.err.constData());
}

void TestCliRules::rulesFileRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("{\n  \"version\": 1,\n  \"rules\": [ x ]\n}\n") << QStringLiteral("(line 3)");
    QTest::newRow("bad match kind")
        << QByteArray("{\"version\": 1, \"rules\": [\n {\"match\": \"exact\", \"pattern\": \"a\"},\n {\"match\": \"glob\"}\n]}")
        << QStringLiteral("(line 3) Rule 2");
    QTest::newRow("regex that cannot compile")
        << QByteArray("{\"version\": 1,\n\"rules\": [{\"match\": \"regex\", \"pattern\": \"(a\"}]}") << QStringLiteral("(line 2) Rule 1");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("no-such.json");
}

// Status 2 before anything opens, with the reader's message on one line, and the file left as it was.
void TestCliRules::rulesFileRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = content.isEmpty() ? m_dir.filePath(QStringLiteral("no-such.json"))
                                           : WriteFile(m_dir, "bad.json", content);
    const unsigned port = peer::FreePort();
    const CliRun r = RunCli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-r"), path,
                             QStringLiteral("tcp-server"), QString::number(port)});
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QByteArray());
    const QString err = QString::fromUtf8(r.err);
    QCOMPARE(err.count(u'\n'), 1);
    QVERIFY2(err.startsWith(QStringLiteral("lumox-cli: ")) && err.contains(reason), r.err.constData());
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
    // Nothing listened.
    QCOMPARE(peer::TcpConnect(port, false, 100), -1);
}

// A FIFO given as the rules file is refused unopened. Were it opened, the fixture would
// feed it valid rules and the run would go on serving: the child's time limit fails it.
void TestCliRules::rulesFifoRefused()
{
    const QString path = m_dir.filePath(QStringLiteral("fifo.json"));
    FifoFile fifo(path, "{\"version\": 1, \"rules\": [{\"match\": \"contains\", \"pattern\": \"a\"}]}");
    QVERIFY(fifo.made());
    const unsigned port = peer::FreePort();
    const CliRun r = RunCli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-r"), path,
                             QStringLiteral("tcp-server"), QString::number(port)},
                            5000);
    QCOMPARE(r.status, 2);
    QCOMPARE(r.err, "lumox-cli: " + path.toUtf8() + " is not a regular file. Automatic-reply rules are not loaded.\n");
    QVERIFY(fifo.stillFifo());
}

QTEST_GUILESS_MAIN(TestCliRules)
#include "tst_rules.moc"
