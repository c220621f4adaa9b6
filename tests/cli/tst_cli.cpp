// lumox-cli as users run it: the built program against real peers on loopback.
#include "tests/cli/cli_peer.h"
#include "tests/netns.h"
#include "tests/testfiles.h"
#include "tests/tlspeers.h"

#include "codecs/renderings.h"
#include "platform/cp932.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <thread>

namespace {

// The length is passed explicitly, so bytes after a NUL survive. The renderings test depends on
// this: its first part begins with byte 0, and a plain C-string conversion would end right there.
QByteArray Bytes(const std::string &s) { return QByteArray(s.data(), qsizetype(s.size())); }

// The receive pane's text of bytes in a mode, as UTF-8, or as the rendering's own bytes.
QByteArray PaneText(const std::string &bytes, const QString &mode, bool cp932)
{
    // The three render calls take two strings, but only store is read here. chunk exists to
    // satisfy their signature, and its content plays no part in the expected text.
    std::string store, chunk;
    if (mode == QStringLiteral("raw"))
        return Bytes(bytes);
    // The whole input is rendered in one call, while the program under test gets it in separate
    // reads. Comparing the two shows that a double-byte character split between reads comes out as
    // if it had never been split. A mode outside these three leaves store empty, so the function
    // would return an empty array.
    if (mode == QStringLiteral("hex"))
        RenderHex(bytes.data(), int(bytes.size()), store, chunk);
    else if (mode == QStringLiteral("chr"))
        RenderChr(bytes.data(), int(bytes.size()), store, chunk);
    else if (mode == QStringLiteral("txt"))
        RenderTxt(bytes.data(), int(bytes.size()), store, chunk);
    // store holds Shift-JIS text. With cp932 set its bytes are the expectation as they are;
    // otherwise they are decoded and encoded again as UTF-8, which is what stdout carries without
    // --cp932.
    return cp932 ? Bytes(store) : DecodeCp932(store).toUtf8();
}

// In spite of the name, usageErrors compares this with the complete second line of stderr, not
// with a prefix. Any change to the English usage's first line has to be made here as well.
const QString kUsageStart = QStringLiteral("Usage: lumox-cli [options] tcp-server PORT");

// Turns a NUL-terminated UTF-16 literal into Shift-JIS bytes, so that test data can be written as
// readable text. A kanji becomes two bytes and a half-width kana one.
std::string Sjis(const char16_t *text)
{
    const QByteArray b = EncodeCp932(QString::fromUtf16(text));
    return std::string(b.constData(), size_t(b.size()));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot named with _data fills
// the table of rows for the slot it is named after. Most tests follow one path: start the program,
// play its peer over loopback, wait for it to finish, then compare exit status, stdout and stderr.
// The order matters for the last slot, because the change of network namespace would otherwise
// affect the tests after it.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void renderings_data();
    void renderings();
    void timestampLines();
    void timestampsAreArrivalTimes();
    void sends_data();
    void sends();
    void serverSendsToEachAndEchoes();
    void saveFileInterleavesWholeRecords();
    void udpSendsAndReceives();
    void portZeroIsNamed_data();
    void portZeroIsNamed();
    void tlsClient_data();
    void tlsClient();
    void tlsClientEndsOnDataAndCloseNotify();
    void tlsServer();
    void tlsServerProtectedKey();
    void rulesAnswer();
    void delayedReplyCutByStop();
    void repliesToAResetPeerToldOnce();
    void rulesFileRefused_data();
    void rulesFileRefused();
    void rulesFifoRefused();
    void exitStatuses_data();
    void exitStatuses();
    void errorLines_data();
    void errorLines();
    void unsentSends_data();
    void unsentSends();
    void unconfirmedAtReset();
    void sigtermLeavesWholeSaveFile();
    void saveFileThatCannotBeWritten();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void messagesInTheChosenLanguage();
    void linksNoGui();
    // Last: it moves the test into a network namespace of its own.
    void multicastGroupOnAnInterface();

private:
    // Shared by all tests and removed together with the object, so files from earlier tests stay
    // around while later ones run. A new test should pick a file name of its own, unless it
    // rewrites the file before use as the bad.json rows do.
    QTemporaryDir m_dir;
};

// The rows hold only the mode and the flag; the expected output is worked out by PaneText in the
// test itself. hex and raw get no --cp932 row, since that flag is tried with the two text modes.
void TestCli::renderings_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("cp932");
    for (const char *mode : {"hex", "chr", "txt", "raw"})
        QTest::newRow(mode) << QString::fromLatin1(mode) << false;
    QTest::newRow("chr --cp932") << QStringLiteral("chr") << true;
    QTest::newRow("txt --cp932") << QStringLiteral("txt") << true;
}

// Three reads: every byte value with a lead byte at the end, its trail byte and more
// double-byte text with another lead byte at the end, then the rest. stdout is the pane's
// text of the whole, and the save file the bytes.
void TestCli::renderings()
{
    QFETCH(QString, mode);
    QFETCH(bool, cp932);
    std::string all;
    // Covers all 256 values, NUL and the line breaks included, so a place that treats the stream
    // as a C string or as lines would show up as a difference.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    // The splits fall inside characters: 88 ends the first part and 9f opens the second, 81 ends
    // the second and 40 opens the third. Each pair is one Shift-JIS character, so a lead byte has
    // to be held over until the next read. The space after \x40 also ends the escape; an e
    // straight after it would be taken for one more hex digit.
    const std::vector<std::string> parts = {all + "\x88", "\x9f" + Sjis(u"漢字ｶﾅ") + "\x81", "\x40 end\r\n"};
    std::string sent;
    for (const std::string &p : parts)
        sent += p;
    // The mode and the flag are both in the name, so the chr row and the chr --cp932 row do not
    // share a save file.
    const QString save = m_dir.filePath(QStringLiteral("render-%1-%2.bin").arg(mode).arg(cp932));
    const unsigned port = peer::FreePort();
    // Stopping at the third record shows that the parts came as three reads.
    QStringList args = {QStringLiteral("-m"), mode, QStringLiteral("-o"), save, QStringLiteral("-c"),
                        QStringLiteral("3"), QStringLiteral("tcp-server"), QString::number(port)};
    if (cp932)
        args.prepend(QStringLiteral("--cp932"));
    CliProcess cli(args);
    const int fd = peer::TcpConnect(port);
    QVERIFY(fd >= 0);
    for (const std::string &p : parts) {
        QVERIFY(peer::SendAll(fd, p));
        QTest::qWait(150); // each part its own read
    }
    // The socket is closed only after the run has finished. That way the end comes from the count
    // of three and not from the peer's close.
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, PaneText(sent, mode, cp932));
    QFile f(save);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The save file is compared with the bytes sent in each mode, so neither -m nor --cp932 may
    // influence what -o stores.
    QCOMPARE(f.readAll(), Bytes(sent));
}

// One line before each record: local time, seconds since the previous record of any
// entry, the count and the peer as the list shows it.
void TestCli::timestampLines()
{
    const unsigned port = peer::FreePort();
    // hex keeps each rendering on one line: the CR LF sent as the third record appears as 0d 0a
    // and adds no line break of its own. The fixed number of output lines below relies on that.
    CliProcess cli({QStringLiteral("-t"), QStringLiteral("-m"), QStringLiteral("hex"), QStringLiteral("-c"),
                    QStringLiteral("3"), QStringLiteral("tcp-server"), QString::number(port)});
    const int a = peer::TcpConnect(port);
    QVERIFY(peer::SendAll(a, "ABC"));
    QTest::qWait(300);
    // This connection goes over IPv6, as the expected [::1] below shows. It makes the test cover
    // the bracketed address form and a second peer at the same time.
    const int b = peer::TcpConnect(port, true);
    // The string is built with a count because the literal "\0" would convert to an empty
    // std::string and nothing would be sent.
    QVERIFY(peer::SendAll(b, std::string(1, '\0')));
    QTest::qWait(100);
    QVERIFY(peer::SendAll(a, "\r\n"));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    QCOMPARE(lines.size(), 7); // three stamps, three renderings, the end
    // Groups 1 to 3 are the time of day and 4 its microseconds, 5 and 6 the seconds since the
    // previous record, 7 the byte count, 8 the address and 9 the port. The code below picks them
    // by number, so a new group in the middle shifts them all.
    const QRegularExpression form(QStringLiteral(
        R"(^\[(\d\d):(\d\d):(\d\d)\.(\d{6}) \+(\d+)\.(\d{6})\] (\d+) bytes from (127\.0\.0\.1|\[::1\]):(\d+)$)"));
    struct Want {
        int count;
        QString address;
        unsigned port;
        QString text;
    };
    // Listed in the order sent. The waits between the sends fix that order even though the records
    // come over two connections. The port expected is the one the connecting socket is bound to,
    // since the program names the remote end.
    const Want want[] = {{3, QStringLiteral("127.0.0.1"), peer::BoundPort(a), QStringLiteral("41 42 43 ")},
                         {1, QStringLiteral("[::1]"), peer::BoundPort(b), QStringLiteral("00 ")},
                         {2, QStringLiteral("127.0.0.1"), peer::BoundPort(a), QStringLiteral("0d 0a ")}};
    const QTime now = QTime::currentTime();
    for (int i = 0; i < 3; ++i) {
        const QRegularExpressionMatch m = form.match(lines.at(2 * i));
        QVERIFY2(m.hasMatch(), qPrintable(lines.at(2 * i)));
        QCOMPARE(m.captured(7).toInt(), want[i].count);
        QCOMPARE(m.captured(8), want[i].address);
        QCOMPARE(m.captured(9).toUInt(), want[i].port);
        QCOMPARE(lines.at(2 * i + 1), want[i].text);
        const QTime at(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // The stamp has no date, so midnight may lie between it and now. From 23:59:59 to 00:00:01
        // secsTo gives -86398, whose absolute value is above 86340, that is 86400 less the same 60
        // seconds of tolerance.
        QVERIFY(std::abs(at.secsTo(now)) < 60 || std::abs(at.secsTo(now)) > 86340);
        // The six decimals are captured as an integer: +0.300123 gives 0 + 300123 / 1e6. This
        // works only because the pattern insists on exactly six digits.
        const double since = m.captured(5).toDouble() + m.captured(6).toDouble() / 1e6;
        // The first record has none before it and must show zero. The lower limit of 0.05 is below
        // the shorter of the two waits, 100 ms, and the wide upper limit leaves room for a slow
        // machine.
        if (i == 0)
            QCOMPARE(since, 0.0);
        else
            QVERIFY2(since > 0.05 && since < 10, qPrintable(lines.at(2 * i)));
    }
    ::close(a);
    ::close(b);
}

// Datagrams that wait while the runner cannot read come in one batch, yet each line
// tells when its datagram arrived.
void TestCli::timestampsAreArrivalTimes()
{
    unsigned peerPort = 0;
    const int fd = peer::UdpBind(&peerPort);
    const unsigned port = peer::FreePort(SOCK_DGRAM);
    CliProcess cli({QStringLiteral("-t"), QStringLiteral("-c"), QStringLiteral("3"), QStringLiteral("udp"),
                    QString::number(port)});
    // Bound once the port is taken.
    QVERIFY(QTest::qWaitFor([&] {
        // Tries to bind the same port itself: failure means the program holds it by now. A
        // datagram sent earlier would find no socket and be lost, and the count of three would not
        // be reached.
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = peer::Address4(port);
        const bool taken = ::bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0;
        ::close(probe);
        return taken;
    }));
    // SIGSTOP freezes the program, so the three datagrams queue in the kernel until SIGCONT. If
    // the stamps were taken when the program reads, they would lie almost on top of each other;
    // the 300 ms and 100 ms gaps can only come from the time of arrival.
    const pid_t pid = pid_t(cli.Process().processId());
    ::kill(pid, SIGSTOP);
    QVERIFY(peer::UdpSend(fd, port, "a"));
    QTest::qWait(300);
    QVERIFY(peer::UdpSend(fd, port, "bc"));
    QTest::qWait(100);
    QVERIFY(peer::UdpSend(fd, port, "d"));
    ::kill(pid, SIGCONT);
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    QCOMPARE(lines.size(), 7);
    const QRegularExpression form(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\.\d{6} \+(\d+\.\d{6})\] (\d) bytes from 127\.0\.0\.1:(\d+)$)"));
    // One pair of limits per record: zero for the first, then a little under the 300 ms and 100 ms
    // waits as the lower limit. The upper ones are loose because a wait can last longer than asked
    // for.
    const double low[] = {0, 0.28, 0.08}, high[] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        const QRegularExpressionMatch m = form.match(lines.at(2 * i));
        QVERIFY2(m.hasMatch(), qPrintable(lines.at(2 * i)));
        QCOMPARE(m.captured(3).toUInt(), peerPort);
        const double since = m.captured(1).toDouble();
        QVERIFY2(since >= low[i] && since <= high[i], qPrintable(lines.at(2 * i)));
    }
    QCOMPARE(lines.at(3), QStringLiteral("bc"));
    ::close(fd);
}

// Besides filling the table it writes the file that the -f rows send. The data function runs
// before the rows, so the file is complete by the time the program is started.
void TestCli::sends_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");
    const QString file = m_dir.filePath(QStringLiteral("send.bin"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Nine bytes: the five characters of <STX> plus 00 ff 0d 0a. The size is given because of the
    // NUL. The file holds <STX> as plain characters, and the rows expect them back unchanged:
    // escapes apply to -s text, not to file content.
    const QByteArray fileBytes("<STX>\x00\xff\r\n", 9);
    f.write(fileBytes);
    f.close();
    // Taken in order: <STX> is 02, ABC stays, <ETX> is 03, <ff> is ff. In <<STX> the first bracket
    // opens no escape and goes out as itself, followed by 02. Then <D1> is 11, <DC4> 14, <12> the
    // byte 12 and <0a> the byte 0a.
    QTest::newRow("escapes") << QStringList{QStringLiteral("-s"), QStringLiteral("<STX>ABC<ETX><ff><<STX><D1><DC4><12><0a>")}
                             << QByteArray("\x02" "ABC" "\x03\xff<\x02\x11\x14\x12\x0a");
    // Near misses that must go out as typed: hex digits in upper case, a name in lower case, names
    // that are not in the set, three digits, empty brackets and a bracket left open.
    QTest::newRow("not escapes") << QStringList{QStringLiteral("-s"), QStringLiteral("<FF><0A><stx><VT><D5><123><>x<")}
                                 << QByteArray("<FF><0A><stx><VT><D5><123><>x<");
    // The expected array needs its length of 5, as it holds a NUL in the middle: a, 00, b, 0d, 0a.
    QTest::newRow("nul and crlf") << QStringList{QStringLiteral("--crlf"), QStringLiteral("-s"), QStringLiteral("a<NUL>b")}
                                  << QByteArray("a\0b\r\n", 5);
    QTest::newRow("shift-jis") << QStringList{QStringLiteral("-s"), QStringLiteral("漢字ｱ")}
                               << QByteArray("\x8a\xbf\x8e\x9a\xb1");
    QTest::newRow("file as it is") << QStringList{QStringLiteral("-f"), file} << fileBytes;
    // The parts go out in the order of the command line, and --crlf adds a single CR LF after the
    // last one. The file's bytes are therefore followed directly by 03 and then 0d 0a.
    QTest::newRow("parts in order")
        << QStringList{QStringLiteral("-f"), file, QStringLiteral("-s"), QStringLiteral("<ETX>"), QStringLiteral("--crlf")}
        << fileBytes + QByteArray("\x03\r\n");
    // The number after --repeat is the total: 3 means three sends, not one send and three more.
    QTest::newRow("repeat")
        << QStringList{QStringLiteral("-s"), QStringLiteral("<STX>x"), QStringLiteral("--repeat"), QStringLiteral("3"),
                       QStringLiteral("--interval"), QStringLiteral("50")}
        << QByteArray("\x02x\x02x\x02x");
    // The check values of "123456789", in each kind's customary order and turned round.
    const struct {
        const char *name;
        // A null order leaves --checksum-order off the command line, so the checksum goes out in
        // its customary order: 37 4b for crc16-modbus but 31 c3 for crc16-xmodem, whose low byte
        // comes last.
        const char *order;
        // The bytes expected after the text. For sum8 the nine digits add up to 477, or 1dd in
        // hex, and the low byte dd is kept. In the CR LF row further down 0d and 0a are added too,
        // which makes 1f4 and so f4.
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
        // The null order is replaced by a word here because a null pointer must not be handed to
        // the %s of addRow.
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
void TestCli::sends()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    CliProcess cli(options + QStringList{QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"), QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    // Asks for exactly the expected number of bytes; the short second read after the comparison
    // catches surplus ones. In the repeat row a fourth send would be due 50 ms after the third,
    // well inside those 200 ms.
    const std::string got = peer::ReceiveUpTo(fd, size_t(expected.size()));
    QCOMPARE(Bytes(got), expected);
    // Nothing more comes.
    QCOMPARE(peer::ReceiveUpTo(fd, 1, 200), std::string());
    ::close(fd);
    // No stop condition is given, so it is the close just above that ends the run. Without it the
    // program would keep the connection open.
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QByteArray());
    ::close(listener);
}

// With -s a server greets each connection, and with -e it returns what it receives to the
// connection it came from. The test keeps two connections open and reads from each only what
// belongs to it, then lets the second record end the run through -c 2.
void TestCli::serverSendsToEachAndEchoes()
{
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("-e"), QStringLiteral("-s"), QStringLiteral("hi<CR>"), QStringLiteral("-c"),
                    QStringLiteral("2"), QStringLiteral("tcp-server"), QString::number(port)});
    const int a = peer::TcpConnect(port);
    const int b = peer::TcpConnect(port, true);
    // Both greetings are read before anything is sent. Left in the socket, they would come out in
    // front of the echoes and break the comparisons below.
    QCOMPARE(peer::ReceiveUpTo(a, 3), std::string("hi\r"));
    QCOMPARE(peer::ReceiveUpTo(b, 3), std::string("hi\r"));
    QVERIFY(peer::SendAll(a, "one"));
    QCOMPARE(peer::ReceiveUpTo(a, 3), std::string("one"));
    // Sent only after the echo of the first record has come back, so the order of the records, and
    // with it the onetwo on stdout, is certain. This record also meets -c 2, and its echo must
    // still get out before the run ends.
    QVERIFY(peer::SendAll(b, "two"));
    QCOMPARE(peer::ReceiveUpTo(b, 3), std::string("two"));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("onetwo"));
    ::close(a);
    ::close(b);
}

// Two connections to one server sending at once, in blocks with pauses: the save file
// is their blocks whole, each connection's in its order, all of them, nothing else.
void TestCli::saveFileInterleavesWholeRecords()
{
    constexpr int kBlocks = 40;
    constexpr size_t kBlockSize = 3000;
    // Blocks that differ from their first byte on: the peer's letter, then the index.
    const auto block = [](char who, int i) {
        // Counting from 1000 keeps the index at four digits up to 1039, so the head is six
        // characters long, such as A1000:, and the pattern fills the other 2994. Equal sizes let
        // the check below step through the file by block.
        std::string b = who + std::to_string(1000 + i) + ':';
        b += peer::Pattern(kBlockSize - b.size());
        return b;
    };
    const QString save = m_dir.filePath(QStringLiteral("two.bin"));
    const unsigned port = peer::FreePort();
    // The byte limit is the full total, 2 * 40 * 3000 = 240000. The run therefore ends by itself
    // once the last byte of both senders is in, and not before.
    CliProcess cli({QStringLiteral("-q"), QStringLiteral("-o"), save, QStringLiteral("-b"),
                    QString::number(2 * kBlocks * kBlockSize), QStringLiteral("tcp-server"), QString::number(port)});
    const int a = peer::TcpConnect(port);
    const int b = peer::TcpConnect(port, true);
    QVERIFY(a >= 0 && b >= 0);
    // Shared by both sender threads, hence atomic. A failed send in one of them makes the other
    // stop at its next block too.
    std::atomic<bool> ok{true};
    const auto sender = [&](int fd, char who, int pauseMs) {
        // fd, who and pauseMs are captured by value because they are parameters of the outer
        // lambda and gone once it returns. ok and block are captured by reference, which holds
        // because both threads are joined before this function ends.
        return std::thread([&, fd, who, pauseMs] {
            for (int i = 0; i < kBlocks && ok; ++i) {
                ok = ok && peer::SendAll(fd, block(who, i));
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
        });
    };
    // The pauses differ, so the two senders drift against each other and their blocks meet in
    // changing order instead of one fixed pattern.
    std::thread ta = sender(a, 'A', 7);
    std::thread tb = sender(b, 'B', 11);
    ta.join();
    tb.join();
    // Checked only after both joins. A failing QVERIFY returns from the function, and destroying a
    // thread that is still joinable would terminate the whole test program.
    QVERIFY(ok);
    const CliRun r = cli.Finish();
    ::close(a);
    ::close(b);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray());
    QFile f(save);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    QCOMPARE(saved.size(), qsizetype(2 * kBlocks * kBlockSize));
    // next[k] is the index of the block awaited from peer k, with 0 for A and 1 for B. It advances
    // only when that very block is found whole, so a lost, repeated or swapped block fails at its
    // offset.
    int next[2] = {0, 0};
    int switches = 0;
    char last = 0;
    // The size check above makes the last step end exactly at the end of the file. A record broken
    // up by the other peer's data would put the wrong bytes at one of these offsets.
    for (qsizetype at = 0; at < saved.size(); at += qsizetype(kBlockSize)) {
        const char who = saved.at(at);
        QVERIFY2(who == 'A' || who == 'B', qPrintable(QStringLiteral("offset %1").arg(at)));
        const int k = who == 'A' ? 0 : 1;
        QVERIFY2(next[k] < kBlocks && saved.mid(at, qsizetype(kBlockSize)) == Bytes(block(who, next[k])),
                 qPrintable(QStringLiteral("offset %1: not block %2 of %3 whole").arg(at).arg(next[k]).arg(who)));
        ++next[k];
        // Counts changes of sender. last is 0 before the first block, so that one does not count.
        // All of A followed by all of B would give exactly 1, which is why the check below asks
        // for more.
        switches += last && who != last ? 1 : 0;
        last = who;
    }
    QCOMPARE(next[0], kBlocks);
    QCOMPARE(next[1], kBlocks);
    // Both came in at once, not one after the other.
    QVERIFY(switches > 1);
}

// One socket is both the target of -s and the source of the two records, so the program's sending
// and receiving are tested over the same pair of ports.
void TestCli::udpSendsAndReceives()
{
    unsigned peerPort = 0;
    const int fd = peer::UdpBind(&peerPort);
    const unsigned port = peer::FreePort(SOCK_DGRAM);
    CliProcess cli({QStringLiteral("-s"), QStringLiteral("<STX>ping"), QStringLiteral("-t"), QStringLiteral("-c"),
                    QStringLiteral("2"), QStringLiteral("udp"), QString::number(port), QStringLiteral("127.0.0.1"),
                    QString::number(peerPort)});
    // Waiting for the greeting also shows that the program's socket is up. The two datagrams sent
    // next therefore have somewhere to arrive, without a fixed wait.
    QCOMPARE(peer::ReceiveUpTo(fd, 5), std::string("\x02ping"));
    QVERIFY(peer::UdpSend(fd, port, "ab"));
    QVERIFY(peer::UdpSend(fd, port, std::string("c\0", 2)));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    // Two stamp lines, two text lines and the empty piece after the last line break. With -t each
    // text ends its line although the datagrams contain no line break.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("] 2 bytes from 127.0.0.1:%1").arg(peerPort)));
    QCOMPARE(lines.at(1), QStringLiteral("ab"));
    QVERIFY2(lines.at(2).endsWith(QStringLiteral("] 2 bytes from 127.0.0.1:%1").arg(peerPort)), r.out.constData());
    // No -m is given, so this is the default mode, in which the NUL byte is shown as a half-width
    // middle dot.
    QCOMPARE(lines.at(3), QStringLiteral("c･"));
    ::close(fd);
}

void TestCli::portZeroIsNamed_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("zero");
    QTest::newRow("tcp-server 0") << QStringLiteral("tcp-server") << true;
    QTest::newRow("udp 0") << QStringLiteral("udp") << true;
    QTest::newRow("tcp-server on a port given") << QStringLiteral("tcp-server") << false;
}

// On port 0 the system's choice is named on stderr, and that is the port that receives;
// a port given is not repeated.
void TestCli::portZeroIsNamed()
{
    QFETCH(QString, command);
    QFETCH(bool, zero);
    const bool udp = command == QStringLiteral("udp");
    // Passing 0 leaves the choice to the system, so the test cannot know the port in advance and
    // has to read it from stderr. With a port given, the one passed is used directly.
    const unsigned given = zero ? 0 : peer::FreePort();
    CliProcess cli({QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("-c"), QStringLiteral("1"), command,
                    QString::number(given)});
    unsigned port = given;
    if (zero) {
        QByteArray err;
        // Each read empties what has arrived so far, so the pieces are gathered in err until a
        // line break closes the line. The match below then works on the complete line, and its
        // anchors admit no second one.
        QVERIFY(QTest::qWaitFor([&] { err += cli.Process().readAllStandardError(); return err.endsWith('\n'); }, 5000));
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

// Against openssl s_server: the certificate checked by the CA given, or taken as it is
// with --insecure, or refused with the window's message and status 1.
void TestCli::tlsClient_data()
{
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("trusted");
    // ca.crt is only a file name here. The certificates are made inside tlsClient, which replaces
    // an option ending in .crt with its real path before the program is started.
    QTest::newRow("by --cafile") << QStringLiteral("good") << QStringList{QStringLiteral("--cafile"), QStringLiteral("ca.crt")} << true;
    QTest::newRow("--insecure") << QStringLiteral("self") << QStringList{QStringLiteral("--insecure")} << true;
    QTest::newRow("untrusted") << QStringLiteral("self") << QStringList() << false;
    QTest::newRow("another name") << QStringLiteral("other") << QStringList{QStringLiteral("--cafile"), QStringLiteral("ca.crt")}
                                  << false;
}

void TestCli::tlsClient()
{
    QFETCH(QString, leaf);
    QFETCH(QStringList, options);
    QFETCH(bool, trusted);
    // Static, so the certificates are made once and serve all rows. The other TLS tests each hold
    // a static set of their own.
    static tlspeer::Certificates certs;
    QVERIFY(certs.ok);
    for (QString &o : options)
        if (o.endsWith(QStringLiteral(".crt")))
            o = certs.Path(o);
    const unsigned port = tlspeer::FreePort();
    QProcess server;
    QVERIFY(tlspeer::StartServer(server, port, {QStringLiteral("-quiet"), QStringLiteral("-cert"), certs.Path(leaf + QStringLiteral(".crt")),
                                                QStringLiteral("-key"), certs.Path(leaf + QStringLiteral(".key"))}));
    CliProcess cli(options + QStringList{QStringLiteral("-s"), QStringLiteral("ping<LF>"), QStringLiteral("-c"), QStringLiteral("1"),
                                         QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("tls-client"),
                                         QStringLiteral("127.0.0.1"), QString::number(port)});
    // In the refused rows the handshake fails before any data could flow, so there is no ping to
    // wait for. The program must end by itself, and the server is stopped here because the normal
    // path below is not reached.
    if (!trusted) {
        const CliRun r = cli.Finish();
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.startsWith("lumox-cli: TLS Handshake Error: 127.0.0.1:" + QByteArray::number(port) + " ("), r.err.constData());
        QCOMPARE(r.err.count('\n'), 1);
        server.kill();
        server.waitForFinished();
        return;
    }
    // The answer is written only after the server has shown the ping. This proves the client's own
    // send, and makes pong the one record that meets -c 1.
    QVERIFY(QTest::qWaitFor([&] { return server.readAllStandardOutput().contains("ping"); }, 10000));
    server.write("pong\n");
    QVERIFY(server.waitForBytesWritten(5000));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("pong\n"));
    server.kill();
    server.waitForFinished();
}

// A server whose data and close_notify come together, TCP left open: the data is printed
// and the run ends there, without waiting for -w.
void TestCli::tlsClientEndsOnDataAndCloseNotify()
{
    static tlspeer::Certificates certs;
    QVERIFY(certs.ok);
    QProcess server;
    // Port 0 lets the server choose, and PortPrinted below supplies the number it got. A port that
    // another process might take in between is thus avoided.
    QVERIFY(tlspeer::StartDataThenCloseNotify(server, 0, certs.Path(QStringLiteral("good.crt")),
                                              certs.Path(QStringLiteral("good.key"))));
    const unsigned port = tlspeer::PortPrinted(server);
    QVERIFY(port != 0);
    const CliRun r = RunCli({QStringLiteral("--cafile"), certs.Path(QStringLiteral("ca.crt")), QStringLiteral("-m"),
                             QStringLiteral("raw"), QStringLiteral("tls-client"), QStringLiteral("127.0.0.1"), QString::number(port)},
                            10000);
    server.kill();
    server.waitForFinished();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("AAAAA"));
    QVERIFY2(r.err.isEmpty(), r.err.constData());
}

// openssl s_client connects; the greeting goes once the handshake is done, and what the
// client sends comes out as it was sent.
void TestCli::tlsServer()
{
    static tlspeer::Certificates certs;
    QVERIFY(certs.ok);
    const unsigned port = tlspeer::FreePort();
    // The limit of -b 4 equals the four bytes the client sends later, so the run ends as soon as
    // they have all been decrypted and printed.
    CliProcess cli({QStringLiteral("--cert"), certs.Path(QStringLiteral("good.crt")), QStringLiteral("--key"),
                    certs.Path(QStringLiteral("good.key")), QStringLiteral("-s"), QStringLiteral("hi<CR><LF>"), QStringLiteral("-m"),
                    QStringLiteral("raw"), QStringLiteral("-b"), QStringLiteral("4"), QStringLiteral("tls-server"), QString::number(port)});
    // s_client connects once and does not try again, so it is started only after the port is
    // listening.
    QVERIFY(QTest::qWaitFor([&] { return tlspeer::Listening(port); }, 10000));
    QProcess client;
    tlspeer::StartClient(client, port, {QStringLiteral("-quiet"), QStringLiteral("-CAfile"), certs.Path(QStringLiteral("ca.crt"))});
    QByteArray got;
    QVERIFY(QTest::qWaitFor([&] { got += client.readAllStandardOutput(); return got.contains("hi\r\n"); }, 10000));
    // The literal is split after \x02 because a and b are hex digits too: written in one piece
    // they would become part of the escape.
    client.write(QByteArray("\x02" "ab\x03", 4));
    QVERIFY(client.waitForBytesWritten(5000));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("\x02" "ab\x03", 4));
    client.kill();
    client.waitForFinished();
}

// A key protected by a passphrase: one line on stderr, its sentences kept apart, status 1,
// and no prompt, with no terminal and stdin at its end.
void TestCli::tlsServerProtectedKey()
{
    static tlspeer::Certificates certs;
    QVERIFY(certs.ok);
    tlspeer::LeaveTerminal();
    const QString key = certs.Path(QStringLiteral("protected.key"));
    QVERIFY(tlspeer::EncryptKey(certs.Path(QStringLiteral("good.key")), key, {QStringLiteral("-aes256")}));
    CliProcess cli({QStringLiteral("--cert"), certs.Path(QStringLiteral("good.crt")), QStringLiteral("--key"), key,
                    QStringLiteral("tls-server"), QString::number(tlspeer::FreePort())});
    // Closing the write channel puts the program's stdin at its end. If it did ask for the
    // passphrase it would read nothing there, instead of waiting for input.
    cli.Process().closeWriteChannel();
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("lumox-cli: TLS Server Socket Open Error: The key file is protected by a passphrase: " + key.toLocal8Bit()
                              + ". A key protected"),
             r.err.constData());
    QVERIFY2(r.err.contains("openssl pkey -in KEY -out NEW"), r.err.constData());
    // A single line break means that the whole explanation, the openssl hint included, stands on
    // one line, as a script reading stderr would want it.
    QCOMPARE(r.err.count('\n'), 1);
}

namespace {

// Returns the path even when the file could not be opened; the run that uses it then fails and
// shows the trouble. The QFile is closed when the function returns, so the bytes are on disk
// before the program is started.
QString WriteFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

// The window's rules file, run by the window's engine: the first rule that matches
// answers (the earlier on a tie), a regex group goes into the reply, a pattern split across reads still
// matches, an exact rule wants the whole datagram, and a scope keeps a rule off.
void TestCli::rulesAnswer()
{
    // The rule named off stands before id and would match ID= as soon as the first piece is in, so
    // any reply of never would mean that disabled rules run. tie matches the same text as id but
    // stands later. elsewhere fits the four bytes sent below except for its port.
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
    // The 17 bytes of -b are all that the test sends over TCP: 6 for xxID=4, 2 for 2; and 4 for
    // the binary request, then 5 for the status request. The run ends with the last of them, and
    // its reply still has to go out.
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
    // One byte too many for the exact rule, so it gets no answer. If it did, a second OK would
    // arrive where ACK 7 is expected below. The datagram still counts as one of the three of -c 3.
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
void TestCli::delayedReplyCutByStop()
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
    // The socket stays open until the run has ended, so it is the stop condition that cuts off the
    // waiting reply, not a close by the peer. The five bytes reported are those of pong!, and they
    // turn the status into 4.
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 4);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.err, QByteArray("lumox-cli: Bytes not sent: 5\n"));
}

// Requests keep coming out of the history after the peer reset the connection: each
// reply fails the same way, and stderr says so once for the connection.
void TestCli::repliesToAResetPeerToldOnce()
{
    const QString rules = WriteFile(m_dir, "echo-q.json",
                                    R"({"version": 1, "rules": [{"match": "contains", "pattern": "q", "reply": "a"}]})");
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-q"), QStringLiteral("-r"), rules,
                    QStringLiteral("-w"), QStringLiteral("2"), QStringLiteral("tcp-server"), QString::number(port)});
    const int fd = peer::TcpConnect(port);
    QVERIFY(fd >= 0);
    // Each q in this block matches the rule and asks for a reply, so many replies are still to be
    // sent when the reset arrives.
    QVERIFY(peer::SendAll(fd, std::string(200000, 'q')));
    // With lingering switched on and a time of zero, close drops the connection with a reset
    // instead of the orderly end.
    const linger reset{1, 0};
    QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    ::close(fd);
    const CliRun r = cli.Finish();
    // Status 3 is the time-out of -w and 4 stands for unsent bytes. Either may come out, depending
    // on how far the replies got before the reset, so the firm check is the one on the number of
    // messages.
    QVERIFY2(r.status == 3 || r.status == 4, r.err.constData());
    // The peer is named when the connection lived long enough to be asked for it.
    QVERIFY2(r.err.count("Could not send") == 1, r.err.constData());
}

// Each row pairs the file's content with a piece of the message it must cause. Empty content
// stands for a file that is not created at all.
void TestCli::rulesFileRefused_data()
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
void TestCli::rulesFileRefused()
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
    // The reader's message may be long, but it must not be spread over several lines.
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
void TestCli::rulesFifoRefused()
{
    // Opening a FIFO for reading can block until a writer turns up, so the kind of file has to be
    // found out before the open.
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

// The situation is a keyword that exitStatuses turns into arguments and peer behaviour; an unknown
// one falls into the time-out branch. An empty stderrHas does not mean unchecked: stderr must then
// be empty.
void TestCli::exitStatuses_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("peer closes") << QStringLiteral("close") << 0 << QString();
    QTest::newRow("connect refused") << QStringLiteral("refused") << 1 << QStringLiteral("TCP Client Connect Error: 127.0.0.1:");
    QTest::newRow("port taken") << QStringLiteral("taken") << 1 << QStringLiteral("TCP Server Socket Open Error: port ");
    QTest::newRow("unknown host") << QStringLiteral("host") << 1 << QStringLiteral("Host not found: no-such-host.invalid");
    QTest::newRow("time-out") << QStringLiteral("timeout") << 3 << QString();
}

void TestCli::exitStatuses()
{
    QFETCH(QString, situation);
    QFETCH(int, status);
    QFETCH(QString, stderrHas);
    // The listener is opened for all rows and serves them differently. It is the peer in close,
    // the occupant of the port in taken, and the source of a port with nobody behind it in
    // refused.
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    QStringList args = {QStringLiteral("--lang"), QStringLiteral("en")};
    if (situation == QStringLiteral("close") || situation == QStringLiteral("refused")) {
        if (situation == QStringLiteral("refused"))
            ::close(listener);
        args << QStringLiteral("tcp-client") << QStringLiteral("127.0.0.1") << QString::number(port);
    } else if (situation == QStringLiteral("taken")) {
        args << QStringLiteral("tcp-server") << QString::number(port);
    } else if (situation == QStringLiteral("host")) {
        args << QStringLiteral("tcp-client") << QStringLiteral("no-such-host.invalid") << QString::number(port);
    } else {
        args << QStringLiteral("-w") << QStringLiteral("0.3") << QStringLiteral("tcp-server")
             << QString::number(peer::FreePort());
    }
    CliProcess cli(args);
    if (situation == QStringLiteral("close")) {
        // Accepts and closes without sending a byte. As no stop condition is set, this counts as a
        // normal end with status 0.
        const int fd = peer::Accept(listener);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, status);
    if (stderrHas.isEmpty()) {
        QCOMPARE(r.err, QByteArray());
    } else {
        // One line, naming what failed.
        QVERIFY2(r.err.startsWith("lumox-cli: ") && r.err.count('\n') == 1, r.err.constData());
        QVERIFY2(r.err.contains(stderrHas.toUtf8()), r.err.constData());
    }
    // In the refused row the listener was closed at the start. A second close could hit an
    // unrelated descriptor that has been given the same number since.
    if (situation != QStringLiteral("refused"))
        ::close(listener);
}

// Each situation gives two rows, one per language, from a single table entry. The English text is
// plain ASCII and the Japanese one UTF-16, hence the two conversions in the loop.
void TestCli::errorLines_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("line"); // %1 the port, %2 the key file
    // The system's reasons as the C locale has them: the program runs with LC_ALL=C.
    const struct {
        const char *situation;
        const char *en;
        const char16_t *ja;
    } rows[] = {
        {"unknown host", "Host not found: nonexistent.invalid", u"ホストが見つかりません: nonexistent.invalid"},
        {"port in use", "TCP Server Socket Open Error: port %1 (Address already in use)",
         u"TCP Server Socket Open エラー: ポート %1 (Address already in use)"},
        {"connection refused", "TCP Client Connect Error: 127.0.0.1:%1 (Connection refused)",
         u"TCP Client Connect エラー: 127.0.0.1:%1 (Connection refused)"},
        {"key file missing", "TLS Server Socket Open Error: Cannot open the key file: %2 (No such file or directory)",
         u"TLS Server Socket Open エラー: 鍵ファイルを開けません: %2 (No such file or directory)"},
    };
    for (const auto &r : rows) {
        QTest::addRow("%s, en", r.situation) << QString::fromLatin1(r.situation) << QStringLiteral("en")
                                             << QString::fromLatin1(r.en);
        QTest::addRow("%s, ja", r.situation) << QString::fromLatin1(r.situation) << QStringLiteral("ja")
                                             << QString::fromUtf16(r.ja);
    }
}

// What failed, on what, and why, on one line in the language asked for.
void TestCli::errorLines()
{
    QFETCH(QString, situation);
    QFETCH(QString, lang);
    QFETCH(QString, line);
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    // Neither this file nor absent.crt is ever created. The expected line names the key file, so
    // with both missing the key is the one reported.
    const QString key = m_dir.filePath(QStringLiteral("absent.key"));
    QStringList args = {QStringLiteral("--lang"), lang};
    if (situation == QStringLiteral("unknown host")) {
        args << QStringLiteral("tcp-client") << QStringLiteral("nonexistent.invalid") << QString::number(port);
    } else if (situation == QStringLiteral("port in use")) {
        args << QStringLiteral("tcp-server") << QString::number(port);
    } else if (situation == QStringLiteral("connection refused")) {
        ::close(listener);
        args << QStringLiteral("tcp-client") << QStringLiteral("127.0.0.1") << QString::number(port);
    } else {
        args << QStringLiteral("--cert") << m_dir.filePath(QStringLiteral("absent.crt")) << QStringLiteral("--key") << key
             << QStringLiteral("tls-server") << QString::number(peer::FreePort());
    }
    const CliRun r = RunCli(args);
    if (situation != QStringLiteral("connection refused"))
        ::close(listener);
    QCOMPARE(r.status, 1);
    // replace is used instead of arg because the lines differ in what they contain: the host line
    // has no placeholder, others have only %1 or only %2. A missing one is simply left alone.
    line.replace(QStringLiteral("%1"), QString::number(port)).replace(QStringLiteral("%2"), key);
    QCOMPARE(QString::fromUtf8(r.err), QStringLiteral("lumox-cli: ") + line + u'\n');
}

void TestCli::unsentSends_data()
{
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("peer resets") << false;
    QTest::newRow("SIGTERM") << true;
}

// A peer that does not read leaves most of a large send waiting: when the connection is
// cut or the program told to stop, the waiting bytes are counted on stderr and the
// status is 4.
void TestCli::unsentSends()
{
    QFETCH(bool, bySignal);
    const QString file = m_dir.filePath(QStringLiteral("big.bin"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 64 MiB is far more than the socket buffers of both ends take up, so a large part is still
    // waiting in the program when the run is cut.
    f.write(QByteArray(64 << 20, 'x'));
    f.close();
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    CliProcess cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-f"), file,
                    QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"), QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    // Gives the program time to fill the buffers until it can send no more. After that the amount
    // waiting is stable.
    QTest::qWait(500);
    if (bySignal) {
        cli.Terminate();
    } else {
        // Unread data makes the close a reset.
        QVERIFY(peer::ReceiveUpTo(fd, 1000).size() >= 1000);
        ::close(fd);
    }
    const CliRun r = cli.Finish();
    // In the signal case the peer stays connected until the run is over. Closed earlier, it could
    // end the connection before SIGTERM does, and the row would test the wrong thing.
    if (bySignal)
        ::close(fd);
    ::close(listener);
    QCOMPARE(r.status, 4);
    // The entry's line when the connection ends first, else the runner's own.
    const QRegularExpression count(QStringLiteral(R"(\((\d+) bytes not sent[;)]|Bytes not sent: (\d+))"));
    const QRegularExpressionMatch m = count.match(QString::fromUtf8(r.err));
    QVERIFY2(m.hasMatch(), r.err.constData());
    // Only one of the two alternatives can match, and the capture of the other is empty, so
    // joining both strings gives the number. It must be above 0 and below the full 64 MiB, since
    // the kernel has accepted a part.
    const qint64 unsent = (m.captured(1) + m.captured(2)).toLongLong();
    QVERIFY2(unsent > 0 && unsent < (64 << 20), r.err.constData());
    QCOMPARE(r.err.count('\n'), qsizetype(1));
}

// A peer that reads the whole send and resets before it acknowledges: the bytes are told
// as sent but not confirmed, and the run ends as a clean close, not with unsent bytes.
void TestCli::unconfirmedAtReset()
{
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    const QString payload(180, QLatin1Char('x'));
    // Delayed acknowledgements from the start: the accepted socket takes the setting over.
    const int off = 0;
    // With TCP_QUICKACK off, the kernel may hold back the acknowledgement for a moment. The reset
    // has to go out inside that moment; once the bytes are acknowledged there is nothing
    // unconfirmed to report.
    QCOMPARE(::setsockopt(listener, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off), 0);
    CliProcess cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-s"), payload, QStringLiteral("tcp-client"),
                    QStringLiteral("127.0.0.1"), QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    // All 180 bytes are read first, so the peer really has them and nothing unread is left. The
    // reset then comes from the linger setting alone.
    QCOMPARE(peer::ReceiveUpTo(fd, 180).size(), size_t(180));
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    const CliRun r = cli.Finish();
    ::close(listener);
    QVERIFY2(r.err.contains("Sent, not confirmed by the peer: 180 bytes"), (r.err + " status " + QByteArray::number(r.status)).constData());
    QVERIFY2(!r.err.contains("Not sent"), r.err.constData());
    QCOMPARE(r.err.count('\n'), qsizetype(1));
    // Status 4 is for bytes that did not leave the program. These did leave, so the run counts as
    // successful and only the line on stderr tells of the doubt.
    QCOMPARE(r.status, 0);
}

// SIGTERM while a stream pours in: the save file holds every record up to the last one
// whole, the same bytes stdout got, and nothing the peer did not send.
void TestCli::sigtermLeavesWholeSaveFile()
{
    const QString save = m_dir.filePath(QStringLiteral("term.bin"));
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("-o"), save, QStringLiteral("tcp-server"),
                    QString::number(port)});
    const int fd = peer::TcpConnect(port);
    QVERIFY(fd >= 0);
    // Sixteen times the 4 MiB after which the signal is sent, so the stream is still running when
    // the program has to stop.
    const std::string data = peer::Pattern(64 << 20);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    bool terminated = false;
    QElapsedTimer t;
    t.start();
    // Ends when all is sent, after 20 seconds, on a send error, or once the terminated program is
    // gone. Sending goes on after the signal on purpose, so that the program has to stop in the
    // middle of incoming data.
    while (sent < data.size() && t.elapsed() < 20000) {
        // sent counts only what the kernel accepted, which is the upper limit for the save file
        // later. MSG_NOSIGNAL turns a write to the closed connection into an error; a SIGPIPE
        // would end the test program.
        const ssize_t n = ::send(fd, data.data() + sent, std::min<size_t>(65536, data.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        else if (n < 0 && errno != EAGAIN)
            break;
        else
            QTest::qWait(1);
        // The growth of the file is the trigger, not a fixed time, so the signal surely falls into
        // a run that is already saving. The flag keeps it from being sent twice.
        if (!terminated && QFileInfo(save).size() > (4 << 20)) {
            cli.Terminate();
            terminated = true;
        }
        if (terminated && cli.Process().state() == QProcess::NotRunning)
            break;
    }
    // The loop may also have ended by the time limit or a failed send. Without this check such a
    // run would be judged as if it had been stopped by the signal.
    QVERIFY(terminated);
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 0);
    QFile f(save);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // Three checks together: at least as much as was seen before the signal, no more than was
    // sent, and byte for byte the beginning of the stream. A record cut out or written twice fails
    // the last one.
    QVERIFY(saved.size() >= (4 << 20));
    QVERIFY(size_t(saved.size()) <= sent);
    QVERIFY(saved == Bytes(data.substr(0, size_t(saved.size()))));
    QVERIFY(r.out == saved);
}

// A write to the save file fails once the stream has gone quiet: the run still ends,
// with status 1 and one line naming the file.
void TestCli::saveFileThatCannotBeWritten()
{
    // /dev/full can be opened like a normal file, but each write to it fails with ENOSPC. The
    // failure therefore comes at the write and not at the open, which has a message of its own.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-m"), QStringLiteral("raw"),
                    QStringLiteral("-o"), QStringLiteral("/dev/full"), QStringLiteral("tcp-server"), QString::number(port)});
    const int fd = peer::TcpConnect(port);
    QVERIFY(fd >= 0);
    const std::string data = peer::Pattern(100000);
    // One call has to take all 100000 bytes, and nothing follows. The write error must end the run
    // without any new data, close or signal to wake the program up.
    QCOMPARE(::send(fd, data.data(), data.size(), MSG_NOSIGNAL), ssize_t(data.size()));
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, QByteArray("lumox-cli: Cannot write the save file: /dev/full (")
                        + QByteArray(std::strerror(ENOSPC)) + QByteArray(")\n"));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withUsage");
    QTest::addColumn<QString>("says"); // the whole first line, where it matters
    // The defaults fit the usual row, a malformed command line that is answered with the usage, so
    // most rows need only a name and arguments. says is left empty where the wording is not
    // checked.
    auto row = [](const char *name, QStringList args, bool withUsage = true, const QString &says = QString()) {
        QTest::newRow(name) << args << withUsage << says;
    };
    const QString p = QStringLiteral("5000");
    row("no command", {});
    row("unknown command", {QStringLiteral("tcp-listen"), p});
    row("unknown option", {QStringLiteral("--colour"), QStringLiteral("tcp-server"), p});
    row("bad mode", {QStringLiteral("-m"), QStringLiteral("bin"), QStringLiteral("tcp-server"), p});
    // One above 65535, the highest port a 16-bit field can hold.
    row("port too big", {QStringLiteral("tcp-server"), QStringLiteral("65536")});
    row("negative port", {QStringLiteral("tcp-server"), QStringLiteral("-1")});
    row("missing port", {QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1")});
    row("extra argument", {QStringLiteral("tcp-server"), p, p});
    row("udp send without host", {QStringLiteral("-s"), QStringLiteral("x"), QStringLiteral("udp"), p});
    row("count zero", {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("tcp-server"), p});
    row("bad timeout", {QStringLiteral("-w"), QStringLiteral("soon"), QStringLiteral("tcp-server"), p});
    row("bad language", {QStringLiteral("--lang"), QStringLiteral("fr"), QStringLiteral("tcp-server"), p});
    row("repeat without send", {QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("tcp-server"), p});
    const QString s = QStringLiteral("-s"), x = QStringLiteral("x");
    // crc16 is the start of several valid names but none itself, so the row also shows that a
    // shortened name is not completed.
    row("unknown checksum", {s, x, QStringLiteral("--checksum"), QStringLiteral("crc16"), QStringLiteral("tcp-server"), p});
    row("checksum none", {s, x, QStringLiteral("--checksum"), QStringLiteral("none"), QStringLiteral("tcp-server"), p});
    row("bad checksum order", {s, x, QStringLiteral("--checksum"), QStringLiteral("crc32"), QStringLiteral("--checksum-order"),
                               QStringLiteral("network"), QStringLiteral("tcp-server"), p});
    row("checksum order alone", {s, x, QStringLiteral("--checksum-order"), QStringLiteral("big"), QStringLiteral("tcp-server"), p});
    row("checksum without send", {QStringLiteral("--checksum"), QStringLiteral("crc32"), QStringLiteral("tcp-server"), p});
    row("udp rules without host", {QStringLiteral("-r"), QStringLiteral("rules.json"), QStringLiteral("udp"), p});
    const QString c = QStringLiteral("--cert"), k = QStringLiteral("--key"), f = QStringLiteral("c.pem");
    row("tls-server without key", {c, f, QStringLiteral("tls-server"), p});
    row("cert for a client", {c, f, k, f, QStringLiteral("tls-client"), QStringLiteral("localhost"), p});
    row("insecure for a server", {QStringLiteral("--insecure"), c, f, k, f, QStringLiteral("tls-server"), p});
    row("cafile for tcp", {QStringLiteral("--cafile"), f, QStringLiteral("tcp-client"), QStringLiteral("localhost"), p});
    row("multicast-if without a group", {QStringLiteral("--multicast-if"), QStringLiteral("lo"), QStringLiteral("udp"), p,
                                         QStringLiteral("127.0.0.1"), p});
    // From here on the command line is well formed and only a value cannot be used. Showing the
    // usage would not help, so withUsage is false.
    row("send file missing", {QStringLiteral("-f"), QStringLiteral("/nonexistent/x"), QStringLiteral("tcp-server"), p}, false);
    // The character lies outside Shift-JIS. The text is refused as a whole instead of being sent
    // with a substitute in its place.
    row("text not shift-jis", {QStringLiteral("-s"), QStringLiteral("\U0001F600"), QStringLiteral("tcp-server"), p}, false);
    // The pane's fourth mode has no rendering: nothing would ever reach stdout.
    row("txt2 has no text", {QStringLiteral("-m"), QStringLiteral("txt2"), QStringLiteral("tcp-server"), p}, false,
        QStringLiteral("lumox-cli: --mode txt2 cannot be used: the receive pane's TXT2 view has no text to write"));
}

// Status 2, nothing on stdout, one line saying what is wrong, and the usage after a
// malformed command line.
void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(bool, withUsage);
    QFETCH(QString, says);
    const CliRun r = RunCli(args);
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QByteArray());
    // The text ends with a line break, so the split leaves an empty last piece. Eight pieces are
    // thus the error line, six lines of usage and that piece; two are the error line alone.
    const QStringList lines = QString::fromUtf8(r.err).split(u'\n');
    QVERIFY2(lines.first().startsWith(QStringLiteral("lumox-cli: ")), r.err.constData());
    if (!says.isEmpty())
        QCOMPARE(lines.first(), says);
    if (withUsage) {
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.at(1), kUsageStart);
    } else {
        QCOMPARE(lines.size(), 2);
    }
}

void TestCli::helpAndVersion()
{
    const CliRun help = RunCli({QStringLiteral("-h")});
    QCOMPARE(help.status, 0);
    for (const char *text : {"tcp-server PORT", "tcp-client HOST PORT", "udp LOCAL_PORT [HOST PORT]", "tls-server PORT",
                             "tls-client HOST PORT", "--cert <FILE>", "--cafile <FILE>", "--insecure", "--multicast-if <NAME>",
                             "-m, --mode <hex|chr|txt|raw|json>", "-t, --timestamps", "-x, --show-sent", "-w, --timeout <SECONDS>",
                             "[HH:MM:SS.uuuuuu +S.uuuuuu] N bytes from ADDRESS:PORT"})
        QVERIFY2(help.out.contains(text), text);
    for (const char *text : {"-r, --rules <FILE>", "--checksum <NAME>", "--checksum-order <little|big>", "crc16-ccitt-false",
                             "Exit status: 0"})
        QVERIFY2(help.out.contains(text), text);
    // txt2 is refused by --mode, so the help must not offer it.
    QVERIFY(!help.out.contains("txt2"));
    // The help is in the interface language as a whole, the stamp line's form aside.
    const CliRun ja = RunCli({QStringLiteral("--lang"), QStringLiteral("ja"), QStringLiteral("--help")});
    QCOMPARE(ja.status, 0);
    const QString jaHelp = QString::fromUtf8(ja.out);
    for (const QString &text : {QStringLiteral("使い方: lumox-cli [オプション] tcp-server PORT"), QStringLiteral("オプション:"),
                                QStringLiteral("-r, --rules <FILE>"), QStringLiteral("--checksum-order <little|big>"),
                                QStringLiteral("チェックサム"), QStringLiteral("終了ステータス"),
                                QStringLiteral("[HH:MM:SS.uuuuuu +S.uuuuuu] N bytes from ADDRESS:PORT")})
        QVERIFY2(jaHelp.contains(text), qPrintable(text));
    QVERIFY(!jaHelp.contains(QStringLiteral("Usage")) && !jaHelp.contains(QStringLiteral("Options")));
    // Nothing wider than a terminal.
    for (const QString &line : jaHelp.split(u'\n')) {
        // Characters from U+1100 up count as two columns, so 使い方 takes six. Half-width kana are
        // counted double as well, which can only make the limit stricter.
        int columns = 0;
        for (const QChar c : line)
            columns += c.unicode() >= 0x1100 ? 2 : 1;
        QVERIFY2(columns <= 79, qPrintable(line));
    }
    const CliRun version = RunCli({QStringLiteral("--version")});
    QCOMPARE(version.status, 0);
    QVERIFY(QRegularExpression(QStringLiteral(R"(^lumox-cli \d+\.\d+(\.\d+)?\n$)")).match(QString::fromUtf8(version.out)).hasMatch());
}

// The same arguments run once per language, so only the wording may differ. The path's directory
// does not exist, which makes the open fail; that is a failure of the run with status 1, while the
// bad count further down is a usage error with status 2.
void TestCli::messagesInTheChosenLanguage()
{
    const QStringList args = {QStringLiteral("-o"), QStringLiteral("/nonexistent/x.bin"), QStringLiteral("tcp-server"),
                              QString::number(peer::FreePort())};
    const CliRun ja = RunCli(QStringList{QStringLiteral("--lang"), QStringLiteral("ja")} + args);
    QCOMPARE(ja.status, 1);
    QVERIFY2(QString::fromUtf8(ja.err).startsWith(QStringLiteral("lumox-cli: 保存ファイルを開けません: /nonexistent/x.bin")),
             ja.err.constData());
    const CliRun en = RunCli(QStringList{QStringLiteral("--lang"), QStringLiteral("en")} + args);
    QCOMPARE(en.status, 1);
    QVERIFY2(en.err.startsWith("lumox-cli: Cannot open the save file: /nonexistent/x.bin"), en.err.constData());
    // The command line's own errors and the usage too.
    const CliRun usage = RunCli({QStringLiteral("--lang"), QStringLiteral("ja"), QStringLiteral("-c"), QStringLiteral("0"),
                                 QStringLiteral("tcp-server"), QStringLiteral("1")});
    QCOMPARE(usage.status, 2);
    const QStringList lines = QString::fromUtf8(usage.err).split(u'\n');
    // The message names the long form although -c was typed. value gives an empty string when the
    // line is missing, so short output leads to a failed comparison and not to an access past the
    // end.
    QCOMPARE(lines.value(0), QStringLiteral("lumox-cli: --count には 1 以上の整数を指定してください ('0' は指定できません)"));
    QCOMPARE(lines.value(1), QStringLiteral("使い方: lumox-cli [オプション] tcp-server PORT"));
}

// ldd also lists the libraries that other libraries pull in, so a GUI dependency that arrives
// indirectly is found too.
void TestCli::linksNoGui()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(LUMOX_CLI_PATH)});
    QVERIFY(ldd.waitForFinished());
    const QByteArray libs = ldd.readAllStandardOutput();
    // Guards the checks below: if ldd printed nothing useful, none of the unwanted names would be
    // found and the test would pass without having looked at anything.
    QVERIFY(libs.contains("libQt6Core"));
    for (const char *gui : {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libGL", "libEGL", "libQt6PrintSupport"})
        QVERIFY2(!libs.contains(gui), gui);
}

// A group given as udp's HOST is joined on the interface named, and its datagrams come in.
void TestCli::multicastGroupOnAnInterface()
{
    QString why;
    if (!EnterBareNetwork(&why))
        QSKIP(qPrintable(why));
    // The loopback interface does not have multicast switched on by default, and the fresh network
    // has no route for group addresses. Both are changed only inside the namespace of this test.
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
        // The table lists each interface with its groups beneath it, so the group is searched for
        // only after the entry of lo.
        const qsizetype lo = text.indexOf("\tlo");
        return lo >= 0 && text.indexOf("02014DEF", lo) > lo;
    };
    QVERIFY(QTest::qWaitFor(joined, 5000));
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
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
    // The sending socket was not bound, so the system picks its port and the check stops at the
    // colon.
    QVERIFY2(lines.at(0).contains(QStringLiteral("] 3 bytes from 127.0.0.1:")), r.out.constData());
    QCOMPARE(lines.at(1), QStringLiteral("grp"));
}

// Gives the test a main with a core application and no GUI, so it runs without a display. The moc
// file is included below because the class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
