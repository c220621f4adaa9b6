// What makes a lumox-cli run pass or fail: --expect however the answer is cut, the peer
// that closes before a stop condition (status 5), repeats a stop condition cuts short,
// look-alike escapes, the idle and connect time-outs, and what --verbose tells.
#include "tests/cli/cli_peer.h"

#include <QRegularExpression>
#include <QTest>

#include <netinet/tcp.h>
#include <thread>

namespace {

const QString kEn = QStringLiteral("--lang"), kEnValue = QStringLiteral("en");

// A one-connection server that writes its pieces apart, so that each is a read of its own.
struct PieceServer {
    unsigned port = 0;
    int listener = -1;
    PieceServer() : listener(peer::TcpListen(&port)) {}
    ~PieceServer() { ::close(listener); }
    QString Port() const { return QString::number(port); }
    // Accepts, sends the pieces 30 ms apart, and keeps the connection until holdMs has
    // passed (or closes at once after the last piece, with holdMs 0).
    void Serve(const std::vector<std::string> &pieces, int holdMs)
    {
        const int fd = peer::Accept(listener);
        if (fd < 0)
            return;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        for (const std::string &p : pieces) {
            peer::SendAll(fd, p);
            QTest::qSleep(30);
        }
        if (holdMs > 0)
            peer::ReceiveUpTo(fd, 1 << 20, holdMs);
        ::close(fd);
    }
};

} // namespace

class TestCliChecks : public QObject
{
    Q_OBJECT

private slots:
    void expectAcrossEverySplit_data();
    void expectAcrossEverySplit();
    void peerClosesFirst_data();
    void peerClosesFirst();
    void repeatsCutShortAreNotUnsent();
    void lookAlikeEscapesToldOnce();
    void checkUsageErrors_data();
    void checkUsageErrors();
    void idleTimeout();
    void connectTimeout();
    void verboseTellsTheRun();
};

void TestCliChecks::expectAcrossEverySplit_data()
{
    QTest::addColumn<QStringList>("expect");
    QTest::newRow("text") << QStringList{QStringLiteral("--expect"), QStringLiteral("<STX>OK 12<ETX>")};
    QTest::newRow("regex") << QStringList{QStringLiteral("--expect-re"), QStringLiteral("OK (\\d+)\\x03")};
    QTest::newRow("hex") << QStringList{QStringLiteral("--expect-hex"), QStringLiteral("02 4f 4b ?? 31 32 03")};
}

// The answer cut in two at every place: the run ends with status 0 once the whole
// pattern is in, having printed everything up to it, never on half of it.
void TestCliChecks::expectAcrossEverySplit()
{
    QFETCH(QStringList, expect);
    const std::string answer = "..\x02OK 1\x02OK 12\x03";
    for (size_t cut = 1; cut < answer.size(); ++cut) {
        PieceServer server;
        CliProcess cli(expect
                       + QStringList{QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("tcp-client"),
                                     QStringLiteral("127.0.0.1"), server.Port()});
        std::thread serve([&] { server.Serve({answer.substr(0, cut), answer.substr(cut)}, 3000); });
        const CliRun r = cli.Finish();
        serve.join();
        QVERIFY2(r.status == 0 && r.out == Bytes(answer),
                 qPrintable(QStringLiteral("cut %1: status %2, out '%3' %4")
                                .arg(cut)
                                .arg(r.status)
                                .arg(QString::fromLatin1(r.out.toHex()), QString::fromUtf8(r.err))));
    }
}

void TestCliChecks::peerClosesFirst_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("status");
    const QString c = QStringLiteral("-c"), one = QStringLiteral("1");
    QTest::newRow("count, accepted and closed") << QStringList{c, one} << QStringList{} << 5;
    QTest::newRow("bytes, short") << QStringList{QStringLiteral("-b"), QStringLiteral("10")}
                                  << QStringList{QStringLiteral("12345")} << 5;
    QTest::newRow("expect, half of it") << QStringList{QStringLiteral("--expect"), QStringLiteral("HELLO")}
                                        << QStringList{QStringLiteral("HEL")} << 5;
    QTest::newRow("expect met, then closed") << QStringList{QStringLiteral("--expect"), QStringLiteral("HELLO")}
                                             << QStringList{QStringLiteral("HEL"), QStringLiteral("LO")} << 0;
    QTest::newRow("count met by the first piece")
        << QStringList{c, one} << QStringList{QStringLiteral("HEL"), QStringLiteral("LO")} << 0;
    QTest::newRow("no condition") << QStringList{} << QStringList{QStringLiteral("x")} << 0;
}

// A server that closes before the awaited answer makes the check fail with 5 and says
// why; with no condition set, or one met, the close is the clean end it always was.
void TestCliChecks::peerClosesFirst()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, pieces);
    QFETCH(int, status);
    PieceServer server;
    CliProcess cli(QStringList{kEn, kEnValue} + options
                   + QStringList{QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"), server.Port()});
    std::vector<std::string> bytes;
    for (const QString &p : pieces)
        bytes.push_back(p.toStdString());
    server.Serve(bytes, 0);
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, status);
    if (status == 5)
        QCOMPARE(r.err,
                 QByteArray("lumox-cli: The peer closed before the stop condition (-c, -b, --expect) was met\n"));
    else
        QCOMPARE(r.err, QByteArray());
}

// An answer to the first of ten sends meets -c 1: the nine repeats not yet due were
// never owed, so nothing is told as unsent and the status is 0, not 4.
void TestCliChecks::repeatsCutShortAreNotUnsent()
{
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    CliProcess cli({kEn, kEnValue, QStringLiteral("-s"), QStringLiteral("q"), QStringLiteral("--repeat"),
                    QStringLiteral("10"), QStringLiteral("--interval"), QStringLiteral("200"), QStringLiteral("-c"),
                    QStringLiteral("1"), QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"),
                    QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    QCOMPARE(peer::ReceiveUpTo(fd, 1), std::string("q"));
    QVERIFY(peer::SendAll(fd, "answer"));
    const CliRun r = cli.Finish();
    ::close(fd);
    ::close(listener);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("answer"));
}

// Each look-alike is told once, whether it stands in -s or --expect, and the bytes go
// out as they were typed.
void TestCliChecks::lookAlikeEscapesToldOnce()
{
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    const QString text = QStringLiteral("<stx>a<stx><0d0a><STX>b<ETX>");
    CliProcess cli({kEn, kEnValue, QStringLiteral("-s"), text, QStringLiteral("-s"), QStringLiteral("<0d0a><STX"),
                    QStringLiteral("--expect"), QStringLiteral("<stx>ok<EOT"), QStringLiteral("tcp-client"),
                    QStringLiteral("127.0.0.1"), QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    const std::string sent = "<stx>a<stx><0d0a>\x02"
                             "b\x03<0d0a><STX";
    QCOMPARE(peer::ReceiveUpTo(fd, sent.size()), sent);
    QVERIFY(peer::SendAll(fd, "<stx>ok<EOT"));
    const CliRun r = cli.Finish();
    ::close(fd);
    ::close(listener);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err,
             QByteArray("lumox-cli: '<stx>' is not an escape: taken as text\n"
                        "lumox-cli: '<0d0a>' is not an escape: taken as text\n"
                        "lumox-cli: '<STX' is not an escape: taken as text\n"
                        "lumox-cli: '<EOT' is not an escape: taken as text\n"));
}

void TestCliChecks::checkUsageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    const QString server = QStringLiteral("tcp-server"), p = QStringLiteral("5000");
    QTest::newRow("two expects") << QStringList{QStringLiteral("--expect"),
                                                QStringLiteral("a"),
                                                QStringLiteral("--expect-hex"),
                                                QStringLiteral("61"),
                                                server,
                                                p}
                                 << QStringLiteral("give one of --expect, --expect-re and --expect-hex, once");
    QTest::newRow("bad regex") << QStringList{QStringLiteral("--expect-re"), QStringLiteral("(a"), server, p}
                               << QStringLiteral("the --expect pattern cannot be used: ");
    QTest::newRow("bad hex") << QStringList{QStringLiteral("--expect-hex"), QStringLiteral("0g"), server, p}
                             << QStringLiteral("the --expect pattern cannot be used: ");
    QTest::newRow("empty expect") << QStringList{QStringLiteral("--expect="), server, p}
                                  << QStringLiteral("--expect needs a pattern");
    QTest::newRow("bad idle") << QStringList{QStringLiteral("-i"), QStringLiteral("0"), server, p}
                              << QStringLiteral("--idle-timeout takes a number of seconds above 0, not '0'");
    QTest::newRow("connect timeout of a server")
        << QStringList{QStringLiteral("--connect-timeout"), QStringLiteral("1"), server, p}
        << QStringLiteral("--connect-timeout is an option of tcp-client and tls-client");
    QTest::newRow("stdin to udp without host") << QStringList{QStringLiteral("--stdin"), QStringLiteral("udp"), p}
                                               << QStringLiteral("--stdin needs the HOST PORT of udp");
}

// Status 2 before anything opens, with the reason.
void TestCliChecks::checkUsageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const CliRun r = RunCli(QStringList{kEn, kEnValue} + args);
    QCOMPARE(r.status, 2);
    QVERIFY2(QString::fromUtf8(r.err).startsWith(QStringLiteral("lumox-cli: ") + says), r.err.constData());
}

// Each record puts the idle time-out off; silence then ends the run with status 3.
void TestCliChecks::idleTimeout()
{
    PieceServer server;
    CliProcess cli({QStringLiteral("-i"), QStringLiteral("1"), QStringLiteral("-m"), QStringLiteral("raw"),
                    QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"), server.Port()});
    std::thread serve([&] {
        const int fd = peer::Accept(server.listener);
        for (const char *piece : {"a", "b", "c", "d"}) {
            peer::SendAll(fd, piece);
            QTest::qSleep(300);
        }
        // Held open: only the silence can end the run.
        peer::ReceiveUpTo(fd, 1, 10000);
        ::close(fd);
    });
    const CliRun r = cli.Finish();
    serve.join();
    QCOMPARE(r.status, 3);
    QCOMPARE(r.out, QByteArray("abcd"));
}

// A listener whose backlog is full answers no SYN: the connect hangs until the
// time-out, which says so and gives status 1.
void TestCliChecks::connectTimeout()
{
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    QCOMPARE(::listen(listener, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a = peer::Address4(port);
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        fillers.push_back(fd);
    }
    QTest::qWait(200);
    const CliRun r = RunCli({kEn, kEnValue, QStringLiteral("--connect-timeout"), QStringLiteral("0.5"),
                             QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"), QString::number(port)});
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
    QCOMPARE(r.status, 1);
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("lumox-cli: Cannot connect to 127.0.0.1:%1: timed out after 0.5 seconds\n").arg(port));
}

// The listening address, each connection and how it ended, the totals: on stderr, in
// the language asked for; stdout keeps only the data.
void TestCliChecks::verboseTellsTheRun()
{
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ja")}) {
        const unsigned port = peer::FreePort();
        CliProcess cli({QStringLiteral("--lang"), lang, QStringLiteral("-v"), QStringLiteral("-c"), QStringLiteral("3"),
                        QStringLiteral("tcp-server"), QString::number(port)});
        const int a = peer::TcpConnect(port);
        QVERIFY(peer::SendAll(a, "one"));
        QTest::qWait(100);
        ::close(a);
        QTest::qWait(100);
        const int b = peer::TcpConnect(port);
        QVERIFY(peer::SendAll(b, "two"));
        QTest::qWait(100);
        // SO_LINGER 0 makes the close a reset.
        const linger reset{1, 0};
        ::setsockopt(b, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(b);
        QTest::qWait(100);
        const int c = peer::TcpConnect(port);
        QVERIFY(peer::SendAll(c, "three"));
        const CliRun r = cli.Finish();
        ::close(c);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QByteArray("onetwothree"));
        const QString err = QString::fromUtf8(r.err);
        const QString peerRe = QStringLiteral(R"(127\.0\.0\.1:\d+)");
        const QStringList want = lang == QStringLiteral("en")
            ? QStringList{QStringLiteral("Listening on \\S+:%1").arg(port),
                          QStringLiteral("Accepted a connection from %1 \\(on %1\\)").arg(peerRe),
                          QStringLiteral("%1 closed the connection").arg(peerRe),
                          QStringLiteral("The connection with %1 was reset").arg(peerRe),
                          QStringLiteral("Closed the connection with %1").arg(peerRe),
                          QStringLiteral("Totals: received 3 records, 11 bytes; sent 0 bytes")}
            : QStringList{QStringLiteral("\\S+:%1 で待ち受けています").arg(port),
                          QStringLiteral("%1 からの接続を受け付けました \\(%1\\)").arg(peerRe),
                          QStringLiteral("%1 が接続を閉じました").arg(peerRe),
                          QStringLiteral("%1 との接続がリセットされました").arg(peerRe),
                          QStringLiteral("%1 との接続を閉じました").arg(peerRe),
                          QStringLiteral("合計: 受信 3 レコード、11 Byte、送信 0 Byte")};
        qsizetype from = 0;
        for (const QString &line : want) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^lumox-cli: ") + line + u'$', QRegularExpression::MultilineOption)
                    .match(err, from);
            QVERIFY2(m.hasMatch(), qPrintable(line + QStringLiteral("\n in \n") + err));
            from = m.capturedEnd();
        }
    }
    // The version moved to -V.
    const CliRun version = RunCli({QStringLiteral("-V")});
    QCOMPARE(version.status, 0);
    QVERIFY(version.out.startsWith("lumox-cli "));
}

QTEST_GUILESS_MAIN(TestCliChecks)
#include "tst_checks.moc"
