// What lumox-cli sends: -s and -f with their escapes, repeats and checksums, the echo, UDP
// and multicast, and the port a server is given.
#include "tests/cli/cli_peer.h"
#include "tests/netns.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cstdlib>

// Each test starts lumox-cli as a child, plays its peer with plain sockets and compares the bytes
// that arrive, then the child's status and output. The table of send options is run against a
// listening socket that the child connects to; the server and UDP tests also send data back,
// because the -c count of received pieces is what ends those runs. The temporary directory holds
// the file that the -f rows send. The multicast test has to stay last, as the process does not
// return from the network namespace it enters.
class TestCliSends : public QObject
{
    Q_OBJECT

private slots:
    void sends_data();
    void sends();
    void serverSendsToEachAndEchoes();
    void udpSendsAndReceives();
    void portZeroIsNamed_data();
    void portZeroIsNamed();
    // Last: it moves the test into a network namespace of its own.
    void multicastGroupOnAnInterface();

private:
    QTemporaryDir m_dir;
};

void TestCliSends::sends_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");
    const QString file = m_dir.filePath(QStringLiteral("send.bin"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The length is given because of the NUL inside: five characters of <STX> as plain text, then
    // four bytes.
    const QByteArray fileBytes("<STX>\x00\xff\r\n", 9);
    f.write(fileBytes);
    // Closed here so that the bytes are on disk before a child reads the file.
    f.close();
    // Control names are in capitals and hex pairs in small letters: <ff> is one byte 0xff, and
    // <D1> gives the same 0x11 as DC1 would. In <<STX> the first bracket has no escape of its own
    // and stays a character.
    QTest::newRow("escapes") << QStringList{QStringLiteral("-s"), QStringLiteral("<STX>ABC<ETX><ff><<STX><D1><DC4><12><0a>")}
                             << QByteArray("\x02" "ABC" "\x03\xff<\x02\x11\x14\x12\x0a");
    // The same notation with the case turned round, or with unknown names, goes out unchanged.
    QTest::newRow("not escapes") << QStringList{QStringLiteral("-s"), QStringLiteral("<FF><0A><stx><VT><D5><123><>x<")}
                                 << QByteArray("<FF><0A><stx><VT><D5><123><>x<");
    QTest::newRow("nul and crlf") << QStringList{QStringLiteral("--crlf"), QStringLiteral("-s"), QStringLiteral("a<NUL>b")}
                                  << QByteArray("a\0b\r\n", 5);
    // No encoding is asked for, so this is the default: two bytes for each kanji and one for the
    // half-width kana, five in all.
    QTest::newRow("shift-jis") << QStringList{QStringLiteral("-s"), QStringLiteral("漢字ｱ")}
                               << QByteArray("\x8a\xbf\x8e\x9a\xb1");
    // Escapes are read in -s text only: the <STX> in the file goes out as its five characters.
    QTest::newRow("file as it is") << QStringList{QStringLiteral("-f"), file} << fileBytes;
    // The CR LF is added once, after the last part, not after each.
    QTest::newRow("parts in order")
        << QStringList{QStringLiteral("-f"), file, QStringLiteral("-s"), QStringLiteral("<ETX>"), QStringLiteral("--crlf")}
        << fileBytes + QByteArray("\x03\r\n");
    QTest::newRow("repeat")
        << QStringList{QStringLiteral("-s"), QStringLiteral("<STX>x"), QStringLiteral("--repeat"), QStringLiteral("3"),
                       QStringLiteral("--interval"), QStringLiteral("50")}
        << QByteArray("\x02x\x02x\x02x");
    // The check values of "123456789", in each kind's customary order and turned round.
    const struct {
        const char *name;
        // Null leaves --checksum-order off the command line, so the kind's customary order
        // applies.
        const char *order;
        // The digits add up to 477, or 0x1dd, and sum8 keeps the low byte dd. The order makes no
        // difference to a one-byte sum such as xor8, while crc16-modbus, 0x4b37, goes low byte
        // first unless big is asked for.
        QByteArray tail;
    } sums[] = {
        {"sum8", nullptr, "\xdd"},
        {"xor8", "little", "\x31"},
        {"crc16-modbus", nullptr, "\x37\x4b"},
        {"crc16-modbus", "big", "\x4b\x37"},
        {"crc16-ccitt-false", nullptr, "\x29\xb1"},
        {"crc16-xmodem", nullptr, "\x31\xc3"},
        {"crc16-xmodem", "little", "\xc3\x31"},
        {"crc32", nullptr, "\x26\x39\xf4\xcb"},
        {"crc32", "big", "\xcb\xf4\x39\x26"},
    };
    for (const auto &c : sums) {
        QStringList args{QStringLiteral("-s"), QStringLiteral("123456789"), QStringLiteral("--checksum"),
                         QString::fromLatin1(c.name)};
        if (c.order)
            args << QStringLiteral("--checksum-order") << QString::fromLatin1(c.order);
        QTest::addRow("%s %s", c.name, c.order ? c.order : "customary") << args << QByteArray("123456789") + c.tail;
    }
    // Over the CR LF too, and on every repeat.
    QTest::newRow("checksum after crlf, each send")
        << QStringList{QStringLiteral("--crlf"), QStringLiteral("-s"), QStringLiteral("123456789"), QStringLiteral("--checksum"),
                       QStringLiteral("sum8"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--interval"),
                       QStringLiteral("20")}
        << QByteArray("123456789\r\n\xf4" "123456789\r\n\xf4");
}

// A client sends once connected, byte for byte, and ends with status 0 when the peer closes.
void TestCliSends::sends()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    unsigned port = 0;
    // Listening before the child starts, so its connection cannot be refused.
    const int listener = peer::TcpListen(&port);
    CliProcess cli(options + QStringList{QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"), QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    // Asks for just the expected number of bytes; a surplus is left for the next read to find.
    const std::string got = peer::ReceiveUpTo(fd, size_t(expected.size()));
    QCOMPARE(Bytes(got), expected);
    // Nothing more comes.
    QCOMPARE(peer::ReceiveUpTo(fd, 1, 200), std::string());
    ::close(fd);
    // The connection has to be closed by now, since it is the peer's close that ends this run.
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    // Look-alike escapes go as text and are told on stderr, each once; nothing else is.
    const bool lookAlikes = QByteArray(QTest::currentDataTag()) == "not escapes";
    // Six messages for eight look-alikes: the empty <> and the lone < at the end are sent as text
    // without a word.
    QCOMPARE(r.err, lookAlikes ? QByteArray("lumox-cli: '<FF>' is not an escape: taken as text\n"
                                            "lumox-cli: '<0A>' is not an escape: taken as text\n"
                                            "lumox-cli: '<stx>' is not an escape: taken as text\n"
                                            "lumox-cli: '<VT>' is not an escape: taken as text\n"
                                            "lumox-cli: '<D5>' is not an escape: taken as text\n"
                                            "lumox-cli: '<123>' is not an escape: taken as text\n")
                               : QByteArray());
    ::close(listener);
}

void TestCliSends::serverSendsToEachAndEchoes()
{
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("-e"), QStringLiteral("-s"), QStringLiteral("hi<CR>"), QStringLiteral("-c"),
                    QStringLiteral("2"), QStringLiteral("tcp-server"), QString::number(port)});
    const int a = peer::TcpConnect(port);
    const int b = peer::TcpConnect(port, true);
    QCOMPARE(peer::ReceiveUpTo(a, 3), std::string("hi\r"));
    QCOMPARE(peer::ReceiveUpTo(b, 3), std::string("hi\r"));
    QVERIFY(peer::SendAll(a, "one"));
    // Waiting for the echo before the other client sends keeps the two pieces apart and in order,
    // so stdout is onetwo. The second piece meets -c 2, and its echo must still go out before the
    // run ends.
    QCOMPARE(peer::ReceiveUpTo(a, 3), std::string("one"));
    QVERIFY(peer::SendAll(b, "two"));
    QCOMPARE(peer::ReceiveUpTo(b, 3), std::string("two"));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("onetwo"));
    ::close(a);
    ::close(b);
}

void TestCliSends::udpSendsAndReceives()
{
    unsigned peerPort = 0;
    const int fd = peer::UdpBind(&peerPort);
    const unsigned port = peer::FreePort(SOCK_DGRAM);
    CliProcess cli({QStringLiteral("-s"), QStringLiteral("<STX>ping"), QStringLiteral("-t"), QStringLiteral("-c"),
                    QStringLiteral("2"), QStringLiteral("udp"), QString::number(port), QStringLiteral("127.0.0.1"),
                    QString::number(peerPort)});
    // The ping also shows that the child's socket is open; a datagram sent to it earlier could be
    // lost.
    QCOMPARE(peer::ReceiveUpTo(fd, 5), std::string("\x02ping"));
    QVERIFY(peer::UdpSend(fd, port, "ab"));
    QVERIFY(peer::UdpSend(fd, port, std::string("c\0", 2)));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    // Two records of a heading and a text line, each line ended by a newline, split into four
    // strings and an empty one.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("] 2 bytes from 127.0.0.1:%1").arg(peerPort)));
    QCOMPARE(lines.at(1), QStringLiteral("ab"));
    QVERIFY2(lines.at(2).endsWith(QStringLiteral("] 2 bytes from 127.0.0.1:%1").arg(peerPort)), r.out.constData());
    // The NUL is shown as a half-width dot, so it still takes a place in the line.
    QCOMPARE(lines.at(3), QStringLiteral("c･"));
    ::close(fd);
}

void TestCliSends::portZeroIsNamed_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("zero");
    QTest::newRow("tcp-server 0") << QStringLiteral("tcp-server") << true;
    QTest::newRow("udp 0") << QStringLiteral("udp") << true;
    QTest::newRow("tcp-server on a port given") << QStringLiteral("tcp-server") << false;
}

// On port 0 the system's choice is named on stderr, and that is the port that receives;
// a port given is not repeated.
void TestCliSends::portZeroIsNamed()
{
    QFETCH(QString, command);
    QFETCH(bool, zero);
    const bool udp = command == QStringLiteral("udp");
    // A port given must be free, as the child is to listen on it.
    const unsigned given = zero ? 0 : peer::FreePort();
    CliProcess cli({QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("-c"), QStringLiteral("1"), command,
                    QString::number(given)});
    unsigned port = given;
    if (zero) {
        QByteArray err;
        // The line may come in pieces, so they are gathered until the newline.
        QVERIFY(QTest::qWaitFor([&] { err += cli.Process().readAllStandardError(); return err.endsWith('\n'); }, 5000));
        // Anchored at both ends: the line has to be all that stderr has said so far.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(R"(^lumox-cli: listening on (\d+)\n$)"))
                                              .match(QString::fromUtf8(err));
        QVERIFY2(m.hasMatch(), err.constData());
        port = m.captured(1).toUInt();
        QVERIFY(port != 0);
    }
    int fd = -1;
    if (udp) {
        unsigned from = 0;
        fd = peer::UdpBind(&from);
        // No connection tells whether a UDP socket is open, but the line read above was printed
        // for it, so the datagram has somewhere to go.
        QVERIFY(peer::UdpSend(fd, port, "hi"));
    } else {
        fd = peer::TcpConnect(port);
        QVERIFY(fd >= 0);
        QVERIFY(peer::SendAll(fd, "hi"));
    }
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("hi"));
    if (!zero)
        QCOMPARE(r.err, QByteArray());
}

// A group given as udp's HOST is joined on the interface named, and its datagrams come in.
void TestCliSends::multicastGroupOnAnInterface()
{
    QString why;
    if (!EnterBareNetwork(&why))
        QSKIP(qPrintable(why));
    // The fresh namespace has no route for multicast and its lo is not set for it, so both are
    // added before the child joins.
    QVERIFY(std::system("ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo") == 0);
    const unsigned port = peer::FreePort(SOCK_DGRAM);
    CliProcess cli({QStringLiteral("--multicast-if"), QStringLiteral("lo"), QStringLiteral("-t"), QStringLiteral("-c"),
                    QStringLiteral("1"), QStringLiteral("udp"), QString::number(port), QStringLiteral("239.77.1.2"),
                    QString::number(port)});
    // Joined once the kernel lists the group on lo (239.77.1.2 is 0201 4DEF as /proc shows it).
    auto joined = [] {
        QFile igmp(QStringLiteral("/proc/net/igmp"));
        if (!igmp.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = igmp.readAll();
        // Searching from the entry of lo onwards keeps a group listed under an earlier interface
        // from counting.
        const qsizetype lo = text.indexOf("\tlo");
        return lo >= 0 && text.indexOf("02014DEF", lo) > lo;
    };
    // A datagram sent before the join would be dropped, and -c 1 would then wait for one that
    // never comes.
    QVERIFY(QTest::qWaitFor(joined, 5000));
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    // Sends the group's datagrams out through lo, the interface on which the child has joined.
    QCOMPARE(::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback), 0);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, "239.77.1.2", &group.sin_addr);
    QCOMPARE(::sendto(fd, "grp", 3, 0, reinterpret_cast<sockaddr *>(&group), sizeof group), ssize_t(3));
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    QCOMPARE(lines.size(), 3);
    // The sender was never bound, so the kernel chose its port and only the address can be
    // checked.
    QVERIFY2(lines.at(0).contains(QStringLiteral("] 3 bytes from 127.0.0.1:")), r.out.constData());
    QCOMPARE(lines.at(1), QStringLiteral("grp"));
}

QTEST_GUILESS_MAIN(TestCliSends)
#include "tst_sends.moc"
