// lumox-cli relay -r RULES between the test's own client and server on 127.0.0.1: each
// action on the direction its rule names, a match cut across the client's writes.
#include "tests/cli/cli_peer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A relay child is placed between two sockets the test holds itself, and bytes pushed in at one
// end are compared with what comes out at the other. The order of setup matters: the server end
// must listen first because its port goes on the relay's command line, and the relay's own port is
// known only from its stderr line. The client then connects to the relay, and the connection
// accepted on the listener is the relay's outgoing one. Both directions run over this single pair.
int Listen(unsigned *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(fd, 16);
    // The port was left zero for bind, so the kernel picked a free one; getsockname reads it back.
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
    *port = ntohs(a.sin_port);
    return fd;
}

int Connect(unsigned port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What arrives until nothing more comes for quietMs (or the end).
std::string Quiet(int fd, int quietMs = 300)
{
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The wait starts afresh after each chunk, so quietMs limits a gap, not the whole call. A
        // poll error ends the loop like a timeout.
        if (::poll(&p, 1, quietMs) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
    }
    return got;
}

bool Send(int fd, const std::string &data)
{
    // A partial send counts as failure. MSG_NOSIGNAL turns a closed peer into an error return
    // instead of a SIGPIPE that would kill the test.
    return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
}

// The rules, one of each action, each on the direction it names.
const char *const kRules = R"({"version": 2, "rules": [
  {"match": "regex", "pattern": "PASS=[a-z]+;", "reply": "PASS=***;", "direction": "from-client", "action": "replace"},
  {"match": "contains", "pattern": "NOISE", "direction": "from-server", "action": "drop"},
  {"match": "contains", "pattern": "SLOW", "delay": 300, "direction": "from-server", "action": "delay"},
  {"match": "contains", "pattern": "PING", "reply": "PONG", "direction": "from-client", "action": "reply"}
]})";

} // namespace

class TestCliRelayRules : public QObject
{
    Q_OBJECT

private slots:
    void rulesActOnEachDirection();
};

void TestCliRelayRules::rulesActOnEachDirection()
{
    QTemporaryDir dir;
    const QString rules = dir.filePath(QStringLiteral("rules.json"));
    {
        // The block closes the file, and so flushes it, before the relay is started to read it.
        QFile f(rules);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kRules);
    }
    unsigned serverPort = 0;
    const int listening = Listen(&serverPort);
    CliProcess cli({QStringLiteral("-q"), QStringLiteral("-r"), rules, QStringLiteral("relay"), QStringLiteral("0"),
                    QStringLiteral("127.0.0.1"), QString::number(serverPort)});
    QProcess &p = cli.Process();
    // canReadLine and readLine below work on the current read channel, which is stdout by default.
    p.setReadChannel(QProcess::StandardError);
    for (int i = 0; i < 100 && !p.canReadLine(); ++i)
        p.waitForReadyRead(100);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(listening on (\d+))")).match(QString::fromUtf8(p.readLine()));
    QVERIFY(m.hasMatch());
    const int client = Connect(m.captured(1).toUInt());
    QVERIFY(client >= 0);
    pollfd accepted{listening, POLLIN, 0};
    QVERIFY(::poll(&accepted, 1, 5000) > 0);
    const int server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    QVERIFY(server >= 0);

    // A match cut between two writes, apart long enough to be two reads.
    QVERIFY(Send(client, "user PAS"));
    QTest::qWait(20);
    QVERIFY(Send(client, "S=secret; PING ok"));
    // The regex spans both writes: PASS=secret; becomes PASS=***;. PING is taken out, leaving its
    // two neighbouring spaces, and its answer goes back to the client.
    QCOMPARE(Quiet(server), std::string("user PASS=***;  ok"));
    QCOMPARE(Quiet(client), std::string("PONG"));
    // The server's way: dropped, and delayed with what follows it behind.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(Send(server, "aNOISEbSLOWc"));
    std::string got;
    // 12 bytes less the 5 of NOISE make 7. Quiet may return empty during the 300 ms delay, hence
    // the loop.
    while (got.size() < 7 && clock.elapsed() < 5000)
        got += Quiet(client, 50);
    QCOMPARE(got, std::string("abSLOWc"));
    QVERIFY(clock.elapsed() >= 300);
    ::close(client);
    ::close(server);
    ::close(listening);
    cli.Terminate();
    const CliRun run = cli.Finish();
    QVERIFY2(!run.err.contains("rror"), run.err.constData());
}

QTEST_GUILESS_MAIN(TestCliRelayRules)
#include "tst_relayrules.moc"
