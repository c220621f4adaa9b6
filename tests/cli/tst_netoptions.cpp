// lumox-cli's local addresses and families, UDP's answers to their senders, multicast
// hops and loop, UTF-8 texts, and what the command line refuses of them.
#include "tests/cli/cli_peer.h"
#include "tests/netns.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>

namespace {

// One connect to address:port, no retries: whether something listens there.
bool Connects(const char *address, unsigned port)
{
    // Storage large enough for either family. The family field lies at the same place in both
    // views, so a.ss_family below reads what was set through a4 or a6.
    sockaddr_storage a{};
    socklen_t length = 0;
    auto *a4 = reinterpret_cast<sockaddr_in *>(&a);
    auto *a6 = reinterpret_cast<sockaddr_in6 *>(&a);
    // inet_pton() returns 1 only for a valid literal of the family asked for, so the text decides
    // the family: "::1" fails here and passes as IPv6. A host name fits neither and gives false.
    if (::inet_pton(AF_INET, address, &a4->sin_addr) == 1) {
        a4->sin_family = AF_INET;
        a4->sin_port = htons(uint16_t(port));
        length = sizeof *a4;
    } else if (::inet_pton(AF_INET6, address, &a6->sin6_addr) == 1) {
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(uint16_t(port));
        length = sizeof *a6;
    } else {
        return false;
    }
    const int fd = ::socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The connect succeeds as soon as the kernel has queued it for a listener; the program need
    // not have accepted it.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), length) == 0;
    ::close(fd);
    return ok;
}

bool WaitConnects(const char *address, unsigned port)
{
    // Tries again for up to five seconds, as the program needs time to start. The try that
    // succeeds is a real connection, opened and closed at once, which the server sees.
    return QTest::qWaitFor([&] { return Connects(address, port); }, 5000);
}

// The sender's "ADDRESS:PORT" of what fd receives next.
std::string ReceiveFrom(int fd, std::string *data, int waitMs = 5000)
{
    // An empty result means that nothing came in time, and data is then left as it was. Callers
    // use this both to wait for an answer and, with a short wait, to show that none comes.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) != 1)
        return std::string();
    char buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
    if (n < 0)
        return std::string();
    // The length is given, so NUL bytes in the datagram are kept.
    data->assign(buffer, size_t(n));
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return std::string(text) + ':' + std::to_string(ntohs(from.sin_port));
}

// The far end of a connected IPv4 socket, in the form ReceiveFrom() uses. It must be called while
// the connection is open.
std::string PeerOf(int fd)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ::getpeername(fd, reinterpret_cast<sockaddr *>(&a), &length);
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ':' + std::to_string(ntohs(a.sin_port));
}

} // namespace

// Each test starts the program as a process and plays the other end with plain sockets, or just
// reads its refusal. Qt Test runs the slots in the order declared, which the last test relies on.
class TestCliNetOptions : public QObject
{
    Q_OBJECT

private slots:
    void clientSource_data();
    void clientSource();
    void udpSource();
    void serverFamilies_data();
    void serverFamilies();
    void clientFamilies_data();
    void clientFamilies();
    void replyToSender_data();
    void replyToSender();
    void replyToSendersOfABatch_data();
    void replyToSendersOfABatch();
    void utf8Send_data();
    void utf8Send();
    void utf8Text();
    void refused_data();
    void refused();
    // Last: it moves the test into a network namespace of its own.
    void multicastHopsAndLoop_data();
    void multicastHopsAndLoop();

private:
    // A rules file answering "from X" with reply, in place of "rules.json" in options.
    bool UseRules(QStringList &options, const char *reply)
    {
        // Written anew on each call, also for options without a rules file, which then stay as
        // they are.
        QFile rules(m_dir.filePath(QStringLiteral("rules.json")));
        if (!rules.open(QIODevice::WriteOnly))
            return false;
        // The pattern captures one character: with the reply "ACK $1", "from A" is answered by
        // "ACK A".
        rules.write(R"json({"version": 1, "rules": [{"name": "ack", "match": "regex", "pattern": "from (.)", "reply": ")json"
                    + QByteArray(reply) + R"json("}]})json");
        // Closing writes out what QFile has buffered; the program, started later, must find the
        // whole file.
        rules.close();
        for (QString &o : options)
            if (o == QStringLiteral("rules.json"))
                o = rules.fileName();
        return true;
    }

    QTemporaryDir m_dir;
};

// The peer sees the connection come from the address and port asked for.
void TestCliNetOptions::clientSource_data()
{
    QTest::addColumn<QString>("bind"); // empty: none
    QTest::addColumn<bool>("sourcePort");
    QTest::newRow("--bind") << QStringLiteral("127.0.0.2") << false;
    QTest::newRow("--source-port") << QString() << true;
    QTest::newRow("both") << QStringLiteral("127.0.0.3") << true;
}

void TestCliNetOptions::clientSource()
{
    QFETCH(QString, bind);
    QFETCH(bool, sourcePort);
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    // Chosen for all rows but passed on only where sourcePort is set.
    const unsigned source = peer::FreePort();
    QStringList args{QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("-s"), QStringLiteral("hi")};
    if (!bind.isEmpty())
        args += {QStringLiteral("--bind"), bind};
    if (sourcePort)
        args += {QStringLiteral("--source-port"), QString::number(source)};
    CliProcess cli(args
                   + QStringList{QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"), QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    // Asked before the close below, after which the descriptor has no peer to report.
    const std::string from = PeerOf(fd);
    QCOMPARE(peer::ReceiveUpTo(fd, 2), std::string("hi"));
    QVERIFY(peer::SendAll(fd, "ok"));
    ::close(fd);
    ::close(listener);
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("ok"));
    const std::string address = bind.isEmpty() ? std::string("127.0.0.1") : bind.toStdString();
    QVERIFY2(from.rfind(address + ':', 0) == 0, from.c_str());
    // Without --source-port the port is the kernel's choice, so it is compared only here.
    if (sourcePort)
        QCOMPARE(from, address + ':' + std::to_string(source));
}

// A datagram entry bound to one address sends from it.
void TestCliNetOptions::udpSource()
{
    unsigned port = 0;
    const int fd = peer::UdpBind(&port);
    // TCP and UDP have separate port numbers, so a free one is asked for by socket type.
    const unsigned local = peer::FreePort(SOCK_DGRAM);
    CliProcess cli({QStringLiteral("--bind"), QStringLiteral("127.0.0.2"), QStringLiteral("-s"), QStringLiteral("hi"),
                    QStringLiteral("-w"), QStringLiteral("5"), QStringLiteral("-c"), QStringLiteral("1"),
                    QStringLiteral("udp"), QString::number(local), QStringLiteral("127.0.0.1"), QString::number(port)});
    std::string data;
    QCOMPARE(ReceiveFrom(fd, &data), "127.0.0.2:" + std::to_string(local));
    QCOMPARE(data, std::string("hi"));
    // No datagram is sent back, so the test ends the run itself rather than wait for the time-out.
    cli.Terminate();
    cli.Finish();
    ::close(fd);
}

// Which local addresses a server takes connections on.
void TestCliNetOptions::serverFamilies_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("ready"); // an address it listens on
    QTest::addColumn<QStringList>("refused");
    // The empty list marks the default row, for which serverFamilies() also connects to ::1.
    QTest::newRow("default: both") << QStringList() << QStringLiteral("127.0.0.1") << QStringList{};
    QTest::newRow("-6") << QStringList{QStringLiteral("-6")} << QStringLiteral("::1")
                        << QStringList{QStringLiteral("127.0.0.1")};
    QTest::newRow("-4") << QStringList{QStringLiteral("-4")} << QStringLiteral("127.0.0.1")
                        << QStringList{QStringLiteral("::1")};
    QTest::newRow("--bind 127.0.0.2") << QStringList{QStringLiteral("--bind"), QStringLiteral("127.0.0.2")}
                                      << QStringLiteral("127.0.0.2")
                                      << QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    QTest::newRow("--bind ::1") << QStringList{QStringLiteral("--bind"), QStringLiteral("::1")} << QStringLiteral("::1")
                                << QStringList{QStringLiteral("127.0.0.1")};
    // The brackets, as written around an IPv6 address in front of a port, are accepted too.
    QTest::newRow("--bind [::1] -6") << QStringList{QStringLiteral("-6"), QStringLiteral("--bind"),
                                                    QStringLiteral("[::1]")}
                                     << QStringLiteral("::1") << QStringList{QStringLiteral("127.0.0.1")};
}

void TestCliNetOptions::serverFamilies()
{
    QFETCH(QStringList, options);
    QFETCH(QString, ready);
    QFETCH(QStringList, refused);
    const unsigned port = peer::FreePort();
    CliProcess cli(options + QStringList{QStringLiteral("-q"), QStringLiteral("tcp-server"), QString::number(port)});
    // This must come before the checks for refusal: until the server listens, any address refuses
    // and they would prove nothing.
    QVERIFY(WaitConnects(ready.toLatin1().constData(), port));
    // The default takes both families.
    if (refused.isEmpty())
        QVERIFY(Connects("::1", port));
    for (const QString &address : refused)
        QVERIFY2(!Connects(address.toLatin1().constData(), port), qPrintable(address));
    // A server that is told to terminate ends with status 0.
    cli.Terminate();
    QCOMPARE(cli.Finish().status, 0);
}

// A client of one family: an address of the other is refused before any connect.
void TestCliNetOptions::clientFamilies_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("says"); // empty: reaches the peer on ::1
    QTest::newRow("-6 ::1") << QStringList{QStringLiteral("-6")} << QStringLiteral("::1") << QString();
    QTest::newRow("--bind ::1") << QStringList{QStringLiteral("--bind"), QStringLiteral("::1")} << QStringLiteral("::1")
                                << QString();
    QTest::newRow("-4 ::1") << QStringList{QStringLiteral("-4")} << QStringLiteral("::1")
                            << QStringLiteral("lumox-cli: ::1 has no IPv4 address\n");
    QTest::newRow("-6 127.0.0.1") << QStringList{QStringLiteral("-6")} << QStringLiteral("127.0.0.1")
                                  << QStringLiteral("lumox-cli: 127.0.0.1 has no IPv6 address\n");
    QTest::newRow("--bind of the other family")
        << QStringList{QStringLiteral("--bind"), QStringLiteral("127.0.0.1")} << QStringLiteral("::1")
        << QStringLiteral("lumox-cli: The --bind address 127.0.0.1 and ::1 are of different address families\n");
}

void TestCliNetOptions::clientFamilies()
{
    QFETCH(QStringList, options);
    QFETCH(QString, host);
    QFETCH(QString, says);
    // The listener takes IPv6 only, so an IPv4 connection cannot reach it and be mistaken for
    // success.
    const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    // Port 0 lets the kernel choose, so the number is read back after the bind.
    sockaddr_in6 a = peer::Address6(0);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ::listen(listener, 1);
    const unsigned port = peer::BoundPort(listener);
    CliProcess cli(options
                   + QStringList{QStringLiteral("-s"), QStringLiteral("hi"), QStringLiteral("--lang"),
                                 QStringLiteral("en"), QStringLiteral("tcp-client"), host, QString::number(port)});
    // Where a message is expected no connection comes, so accept is not tried. The status is 1,
    // while refused() expects 2 for command lines that are wrong in themselves.
    if (!says.isEmpty()) {
        const CliRun r = cli.Finish();
        ::close(listener);
        QCOMPARE(r.status, 1);
        QCOMPARE(QString::fromUtf8(r.err), says);
        return;
    }
    const int fd = peer::Accept(listener);
    ::close(listener);
    QVERIFY(fd >= 0);
    QCOMPARE(peer::ReceiveUpTo(fd, 2), std::string("hi"));
    ::close(fd);
    QCOMPARE(cli.Finish().status, 0);
}

// Two clients take turns: each answer goes to the one that sent last, with no HOST PORT.
void TestCliNetOptions::replyToSender_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("answerA");
    QTest::addColumn<QByteArray>("answerB");
    QTest::newRow("echo") << QStringList{QStringLiteral("-e")} << QByteArray("from A") << QByteArray("from B");
    QTest::newRow("rules") << QStringList{QStringLiteral("-r"), QStringLiteral("rules.json")} << QByteArray("ACK A")
                           << QByteArray("ACK B");
    // The first send waits for a sender; the repeat goes to the sender of then.
    QTest::newRow("sends") << QStringList{QStringLiteral("-s"),         QStringLiteral("hello"),
                                          QStringLiteral("--repeat"),   QStringLiteral("2"),
                                          QStringLiteral("--interval"), QStringLiteral("800")}
                           << QByteArray("hello") << QByteArray("hello");
}

void TestCliNetOptions::replyToSender()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, answerA);
    QFETCH(QByteArray, answerB);
    // The rules row expects "ACK A" and "ACK B"; the other rows do not read the file.
    QVERIFY(UseRules(options, "ACK $1"));
    const unsigned port = peer::FreePort(SOCK_DGRAM);
    CliProcess cli(options
                   + QStringList{QStringLiteral("--reply-to-sender"), QStringLiteral("-q"), QStringLiteral("-w"),
                                 QStringLiteral("10"), QStringLiteral("udp"), QString::number(port)});
    unsigned portA = 0, portB = 0;
    // Two sockets with ports of their own are two senders to the program, though they share an
    // address.
    const int a = peer::UdpBind(&portA);
    const int b = peer::UdpBind(&portB);
    std::string data;
    // Until the program has bound its port, datagrams are lost: A says it again.
    std::string from;
    // Up to 50 tries of 100 ms each, about five seconds; the wait for an answer is also the pause
    // between tries.
    for (int i = 0; i < 50 && from.empty(); ++i) {
        QVERIFY(peer::UdpSend(a, port, "from A"));
        from = ReceiveFrom(a, &data, 100);
    }
    // The answer must come from the port the program was reached on, not from another socket.
    QCOMPARE(from, "127.0.0.1:" + std::to_string(port));
    QCOMPARE(Bytes(data), answerA);
    // Once is enough here, as A's answer has shown that the port is bound.
    QVERIFY(peer::UdpSend(b, port, "from B"));
    QCOMPARE(ReceiveFrom(b, &data), "127.0.0.1:" + std::to_string(port));
    QCOMPARE(Bytes(data), answerB);
    // Nothing more reached A.
    QCOMPARE(ReceiveFrom(a, &data, 300), std::string());
    ::close(a);
    ::close(b);
    cli.Terminate();
    cli.Finish();
}

// Datagrams of two senders read in one batch: each reply goes to the sender of the
// datagram it answers, not to the batch's last.
void TestCliNetOptions::replyToSendersOfABatch_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("echo") << QStringList{QStringLiteral("-e")};
    QTest::newRow("rules") << QStringList{QStringLiteral("-r"), QStringLiteral("rules.json")};
    // With -x the replies are fed from the whole conversation.
    QTest::newRow("rules, sent shown") << QStringList{QStringLiteral("-r"), QStringLiteral("rules.json"),
                                                      QStringLiteral("-x")};
}

void TestCliNetOptions::replyToSendersOfABatch()
{
    QFETCH(QStringList, options);
    // This reply repeats the datagram, "from A" for "from A", so echo and rules can be checked
    // against the same texts.
    QVERIFY(UseRules(options, "from $1"));
    const unsigned port = peer::FreePort(SOCK_DGRAM);
    CliProcess cli(options
                   + QStringList{QStringLiteral("--reply-to-sender"), QStringLiteral("-q"), QStringLiteral("-w"),
                                 QStringLiteral("10"), QStringLiteral("udp"), QString::number(port)});
    unsigned portA = 0, portB = 0;
    const int a = peer::UdpBind(&portA);
    const int b = peer::UdpBind(&portB);
    std::string data;
    std::string from;
    // One answered datagram shows that the program has bound its port; stopped before that, it
    // would lose the two sent below.
    for (int i = 0; i < 50 && from.empty(); ++i) {
        QVERIFY(peer::UdpSend(a, port, "from A"));
        from = ReceiveFrom(a, &data, 100);
    }
    QVERIFY(!from.empty());
    // Both wait in the socket while the program is stopped, and are read together.
    const pid_t pid = pid_t(cli.Process().processId());
    // A stopped process reads nothing, but the kernel goes on queueing datagrams for its socket.
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QVERIFY(peer::UdpSend(a, port, "from A"));
    QVERIFY(peer::UdpSend(b, port, "from B"));
    // Time for both datagrams to be queued before the program goes on.
    QTest::qWait(50);
    QCOMPARE(::kill(pid, SIGCONT), 0);
    // If both replies went to the batch's last sender, B would get two and this wait would run
    // out.
    QVERIFY(!ReceiveFrom(a, &data).empty());
    QCOMPARE(data, std::string("from A"));
    QVERIFY(!ReceiveFrom(b, &data).empty());
    QCOMPARE(data, std::string("from B"));
    // A sent one datagram in the batch and has its one reply, so a second would be B's.
    QCOMPARE(ReceiveFrom(a, &data, 300), std::string());
    ::close(a);
    ::close(b);
    cli.Terminate();
    cli.Finish();
}

// -s texts in UTF-8 or Shift-JIS, escapes read the same in both.
void TestCliNetOptions::utf8Send_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("bytes");
    // The same two characters and a carriage return: five bytes in Shift-JIS, seven in UTF-8.
    QTest::newRow("Shift-JIS") << false << QByteArray("\x93\xfa\x96\x7b\x0d");
    QTest::newRow("--utf8") << true << QByteArray("\xe6\x97\xa5\xe6\x9c\xac\x0d");
}

void TestCliNetOptions::utf8Send()
{
    QFETCH(bool, utf8);
    QFETCH(QByteArray, bytes);
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    // --expect is encoded as -s is: the echoed bytes end the run.
    QStringList args{QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("日本<CR>"), QStringLiteral("--expect"),
                     QStringLiteral("本<CR>"), QStringLiteral("-w"), QStringLiteral("10")};
    if (utf8)
        args += QStringLiteral("--utf8");
    CliProcess cli(args
                   + QStringList{QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"), QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    // The number of bytes to read comes from the row, 5 or 7.
    QCOMPARE(Bytes(peer::ReceiveUpTo(fd, size_t(bytes.size()), 2000)), bytes);
    // The text for --expect is the tail of what is sent back: 96 7b 0d in Shift-JIS, e6 9c ac 0d
    // in UTF-8.
    QVERIFY(peer::SendAll(fd, std::string(bytes.constData(), size_t(bytes.size()))));
    // The connection is still open here, so it is the expected text that ends the run, not the
    // peer's close.
    QCOMPARE(cli.Finish().status, 0);
    ::close(fd);
    ::close(listener);
}

// -m txt --utf8: a character split between two reads is whole, a byte that starts none
// is U+FFFD, NUL the middle dot the Shift-JIS text shows.
void TestCliNetOptions::utf8Text()
{
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    // The two sends below make 2 + 8 = 10 bytes, the number given to -b, and the run ends with the
    // connection still open.
    CliProcess cli({QStringLiteral("--utf8"), QStringLiteral("-b"), QStringLiteral("10"), QStringLiteral("tcp-client"),
                    QStringLiteral("127.0.0.1"), QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    // The first two of the three bytes of 日, e6 97 a5.
    QVERIFY(peer::SendAll(fd, "\xe6\x97"));
    // The pause lets the program read these two bytes before the rest arrives; sent together, they
    // would not test the split.
    QTest::qWait(200);
    // The length is given because the text holds a NUL, at which a plain C string would end.
    QVERIFY(peer::SendAll(fd, std::string("\xa5\xe6\x9c\xac\xff\x00x\n", 8)));
    const CliRun r = cli.Finish();
    ::close(fd);
    ::close(listener);
    QCOMPARE(r.status, 0);
    // a5 completes 日, e6 9c ac is 本, ff becomes U+FFFD, the NUL U+FF65, and x and the newline
    // stay.
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("日本\uFFFD\uFF65x\n"));
}

// Status 2 and the line that says why, for options where they mean nothing.
void TestCliNetOptions::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    const QString p = QStringLiteral("5000"), h = QStringLiteral("127.0.0.1");
    const QString server = QStringLiteral("tcp-server"), client = QStringLiteral("tcp-client");
    // A complete tls-server command. The rows put their options in front of it, so the option
    // under test is what gets refused.
    const QStringList tls{QStringLiteral("--cert"), QStringLiteral("c.pem"),      QStringLiteral("--key"),
                          QStringLiteral("k.pem"),  QStringLiteral("tls-server"), p};
    auto row = [](const char *name, const QStringList &args, const char *says) {
        QTest::newRow(name) << args << QString::fromUtf8(says);
    };
    row("-4 and -6", {QStringLiteral("-4"), QStringLiteral("-6"), server, p}, "-4 and -6 cannot be given together");
    row("--bind a name", {QStringLiteral("--bind"), QStringLiteral("localhost"), server, p},
        "--bind takes an IPv4 or IPv6 address ('localhost' is not one)");
    // An IPv4 address together with -6; either alone would be accepted.
    row("--bind against -6", {QStringLiteral("-6"), QStringLiteral("--bind"), h, server, p},
        "The --bind address is not of the address family of -4 or -6");
    row("--bind on a group", {QStringLiteral("--bind"), h, QStringLiteral("udp"), p, QStringLiteral("239.1.2.3"), p},
        "--bind cannot be used with a udp multicast group");
    row("--source-port on a server", {QStringLiteral("--source-port"), p, server, p},
        "--source-port is an option of tcp-client and tls-client");
    // One of the values outside the range: ports are 16 bits wide and end at 65535.
    row("--source-port too big", {QStringLiteral("--source-port"), QStringLiteral("70000"), client, h, p},
        "a port is a number from 0 to 65535, not '70000'");
    row("--sni on tcp", {QStringLiteral("--sni"), QStringLiteral("x"), client, h, p},
        "--sni is an option of tls-client and takes a name");
    row("--tls-min 1.1", QStringList{QStringLiteral("--tls-min"), QStringLiteral("1.1")} + tls,
        "--tls-min takes 1.2 or 1.3 ('1.1' is not one)");
    row("--tls-min above --tls-max",
        QStringList{QStringLiteral("--tls-min"), QStringLiteral("1.3"), QStringLiteral("--tls-max"),
                    QStringLiteral("1.2")}
            + tls,
        "--tls-min is a later version than --tls-max");
    row("--tls-max on tcp", {QStringLiteral("--tls-max"), QStringLiteral("1.2"), server, p},
        "--tls-min and --tls-max are options of tls-server and tls-client");
    // Between the two commas is a name of 0 bytes, below the least length of 1.
    row("--alpn with an empty name", QStringList{QStringLiteral("--alpn"), QStringLiteral("h2,,x")} + tls,
        "--alpn takes comma-separated protocol names of 1 to 255 bytes ('h2,,x' is not such a list)");
    // The two options need each other: this row leaves out the file, the next one the demand for a
    // client certificate.
    row("--verify-client without --cafile", QStringList{QStringLiteral("--verify-client")} + tls,
        "--verify-client is an option of tls-server and goes with --cafile FILE");
    row("--cafile on a server alone", QStringList{QStringLiteral("--cafile"), QStringLiteral("ca.pem")} + tls,
        "--cafile of tls-server goes with --verify-client");
    row("--cert without --key on a client",
        {QStringLiteral("--cert"), QStringLiteral("c.pem"), QStringLiteral("tls-client"), h, p},
        "--cert and --key of tls-client go together");
    row("--reply-to-sender on tcp", {QStringLiteral("--reply-to-sender"), server, p},
        "--reply-to-sender is an option of udp");
    row("--multicast-ttl without a group",
        {QStringLiteral("--multicast-ttl"), QStringLiteral("4"), QStringLiteral("udp"), p, h, p},
        "--multicast-ttl and --no-multicast-loop need a multicast group as udp's HOST");
    // A hop limit is one byte, so 256 is the first number too large. The group address is a valid
    // one, which leaves the number as the only fault.
    row("--multicast-ttl 256",
        {QStringLiteral("--multicast-ttl"), QStringLiteral("256"), QStringLiteral("udp"), p,
         QStringLiteral("239.1.2.3"), p},
        "--multicast-ttl takes a number from 0 to 255 ('256' is not one)");
    row("--utf8 with --cp932", {QStringLiteral("--utf8"), QStringLiteral("--cp932"), server, p},
        "--utf8 and --cp932 cannot be given together");
}

void TestCliNetOptions::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const CliRun r = RunCli(QStringList{QStringLiteral("--lang"), QStringLiteral("en")} + args);
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QByteArray());
    // Just the first line is compared; what follows it on stderr is left open.
    QCOMPARE(QString::fromUtf8(r.err).section(u'\n', 0, 0), QStringLiteral("lumox-cli: ") + says);
}

// In a namespace of its own, the group routed out of one end of a veth pair whose other
// end is down (loopback would bring every datagram back whatever the loop says): the
// hop limit asked for is the one the looped copy carries, and without the loop no
// socket of the host, the program's own included, gets one.
void TestCliNetOptions::multicastHopsAndLoop_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("ttl"); // -1: the datagram does not come back to the program
    // Multicast leaves with a hop limit of 1 unless told otherwise.
    QTest::newRow("default") << QStringList() << 1;
    QTest::newRow("--multicast-ttl 7") << QStringList{QStringLiteral("--multicast-ttl"), QStringLiteral("7")} << 7;
    QTest::newRow("--no-multicast-loop") << QStringList{QStringLiteral("--no-multicast-loop")} << -1;
}

void TestCliNetOptions::multicastHopsAndLoop()
{
    QFETCH(QStringList, options);
    QFETCH(int, ttl);
    // Qt Test calls this function once per row in the same process. The namespace is entered and
    // its interfaces are made the first time only, as adding v0 again would fail.
    static bool entered = false;
    if (!entered) {
        QString why;
        // Where the system does not allow a namespace the row is skipped with the reason, and the
        // next row tries again.
        if (!EnterBareNetwork(&why))
            QSKIP(qPrintable(why));
        // The commands are joined by &&, so the first that fails makes the result non-zero. v1 is
        // never brought up.
        QVERIFY(std::system("ip link add v0 type veth peer name v1 && ip link set v0 up"
                            " && ip addr add 10.9.9.1/24 dev v0 && ip route add 224.0.0.0/4 dev v0")
                == 0);
        entered = true;
    }
    // A member of the group that reads each datagram's TTL.
    const unsigned port = peer::FreePort(SOCK_DGRAM);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets this socket and the program share the port, and IP_RECVTTL has the kernel
    // deliver the hop limit with each datagram.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(uint16_t(port));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof any), 0);
    ip_mreq join{};
    ::inet_pton(AF_INET, "239.77.1.3", &join.imr_multiaddr);
    ::inet_pton(AF_INET, "10.9.9.1", &join.imr_interface);
    QCOMPARE(::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);
    // The program has ended when this returns; a looped copy waits in the buffer of fd until it is
    // read below.
    const CliRun r = RunCli(options
                            + QStringList{QStringLiteral("--multicast-if"), QStringLiteral("v0"), QStringLiteral("-s"),
                                          QStringLiteral("grp"), QStringLiteral("-c"), QStringLiteral("1"),
                                          QStringLiteral("-w"), QStringLiteral("1"), QStringLiteral("udp"),
                                          QString::number(port), QStringLiteral("239.77.1.3"), QString::number(port)});
    char data[16];
    char control[64];
    iovec iov{data, sizeof data};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    pollfd p{fd, POLLIN, 0};
    // The datagram, if any, is already there, so a short wait will do; 3 is the length of "grp".
    const bool came = ::poll(&p, 1, 100) == 1 && ::recvmsg(fd, &m, 0) == 3;
    // Stays -1 if nothing came, the value the table has for that case.
    int seen = -1;
    // The headers are walked only after a successful receive, since otherwise m holds no control
    // data. memcpy() is used because the data need not be aligned for an int.
    for (cmsghdr *c = came ? CMSG_FIRSTHDR(&m) : nullptr; c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL)
            std::memcpy(&seen, CMSG_DATA(c), sizeof seen);
    ::close(fd);
    QCOMPARE(seen, ttl);
    // Its own datagram back is the record that ends the run; without the loop the time-out does.
    QCOMPARE(r.status, ttl < 0 ? 3 : 0);
    // The program joins the group as well, so its output is its own datagram, or nothing when the
    // loop is off.
    QCOMPARE(r.out, ttl < 0 ? QByteArray() : QByteArray("grp"));
}

QTEST_GUILESS_MAIN(TestCliNetOptions)
#include "tst_netoptions.moc"
