// Captures written to real files and read back by tshark: streams followed byte for
// byte, datagrams with their addresses, time stamps, a Modbus exchange decoded, the ends
// of connections, and no malformed packet or bad checksum anywhere.
#include "history/pcapngwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

// Microseconds since the Unix epoch. The 64-bit cast comes first because the product is far beyond
// 32 bits, and the fraction of 123456 uses six digits, so a time stamp cut to milliseconds would
// not match.
constexpr int64_t kT0 = int64_t(1766000000) * 1000000 + 123456;

// These are ::1 and fd00:4c58::2 in network byte order. udpDatagrams spells both out as text, so a
// change here has to be made there too.
const uint8_t kV6Local[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const uint8_t kV6Peer[16] = {0xfd, 0x00, 0x4c, 0x58, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};

// IPv4 addresses go in as plain numbers with the first octet highest: 0x7F000001 is read back as
// 127.0.0.1. The opener keeps its default unless the caller sets it, as followTcp does.
CCaptureConversation Conversation(CCaptureKind kind, bool v6, uint16_t localPort = 40000, uint16_t peerPort = 5020)
{
    CCaptureConversation c;
    c.kind = kind;
    c.local = v6 ? CCaptureAddress::V6(kV6Local) : CCaptureAddress::V4(0x7F000001);
    c.peer = v6 ? CCaptureAddress::V6(kV6Peer) : CCaptureAddress::V4(0x7F000002);
    c.localPort = localPort;
    c.peerPort = peerPort;
    return c;
}

// followTcp uses one list of these both to feed the writer and to work out the expected turns, so
// the two cannot drift apart.
struct Rec {
    int64_t timeUs;
    CCaptureSide from;
    QByteArray bytes;
};

// Keeps the low byte of each draw. The generator is passed by reference, so successive calls go on
// in its sequence, and with the fixed seeds of the callers a failure can be repeated.
QByteArray RandomBytes(std::mt19937 &rng, int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (char &c : b)
        c = char(rng());
    return b;
}

// The result is empty when no tshark is on the search path; REQUIRE_TSHARK relies on that.
QString Tshark()
{
    return QStandardPaths::findExecutable(QStringLiteral("tshark"));
}

// tshark's standard output, one string per line.
QStringList Read(const QString &file, const QStringList &args)
{
    QProcess p;
    // The switch -n keeps tshark from turning addresses and ports into names, since the tests
    // compare them as numbers.
    p.start(Tshark(), QStringList{QStringLiteral("-n"), QStringLiteral("-r"), file} + args);
    // A run that fails gives the same empty list as a filter that matches no frame. A test that
    // expects no rows therefore also has to count frames it does expect, as noErrorsOrBadChecksums
    // does.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning() << "tshark failed:" << p.readAllStandardError();
        return {};
    }
    // Skipping empty parts drops the piece after the last newline. A row of several empty fields
    // survives because its tabs remain, but a row of one empty field would vanish and shift the
    // rows after it.
    return QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One row per frame, in file order, with the fields separated by tabs. A field the frame lacks
// leaves its column empty, and one that occurs several times is joined by commas, which is why the
// expected strings contain bare tabs and "10,20".
QStringList Fields(const QString &file, const QStringList &fields, const QStringList &more = {})
{
    QStringList args{QStringLiteral("-T"), QStringLiteral("fields")};
    for (const QString &f : fields)
        args << QStringLiteral("-e") << f;
    return Read(file, args + more);
}

// This has to be a macro: QSKIP returns from the function it is expanded in, so inside a helper it
// would leave only the helper and the test would run on. The do-while makes it a single statement.
#define REQUIRE_TSHARK()                                                                  \
    do {                                                                                  \
        if (Tshark().isEmpty())                                                           \
            QSKIP("tshark is not installed: install Debian's tshark to read the captures"); \
    } while (0)

// Each slot writes its own capture and then checks it. Qt Test calls a slot once per row of the
// function with the same name plus _data. The rows share a file name in m_dir, which works because
// opening with WriteOnly empties the file first.
class TestPcapngWriter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    void followTcp_data();
    void followTcp();
    void udpDatagrams_data();
    void udpDatagrams();
    void timeStamps();
    void modbus();
    void endings_data();
    void endings();
    void beginAgain();
    void icmpEcho_data();
    void icmpEcho();
    void noErrorsOrBadChecksums();
    void streamsInPieces();
    void writeErrors_data();
    void writeErrors();
    void oversizeDatagram();
};

void TestPcapngWriter::followTcp_data()
{
    QTest::addColumn<bool>("v6");
    QTest::addColumn<bool>("peerOpens");
    // Upper limit of the random record lengths, and the exact length of record 3. It is also part
    // of the random seed, so changing it changes the bytes as well.
    QTest::addColumn<int>("maxLen");
    QTest::newRow("v4 small") << false << false << 3000;
    QTest::newRow("v6 small, peer opens") << true << true << 3000;
    // Several records longer than a segment, one of them several segments long.
    QTest::newRow("v4 cut") << false << false << 200000;
    QTest::newRow("v6 cut, peer opens") << true << true << 200000;
}

// Follow TCP Stream gives each side's bytes in order, with the turns where they are.
void TestPcapngWriter::followTcp()
{
    REQUIRE_TSHARK();
    QFETCH(bool, v6);
    QFETCH(bool, peerOpens);
    QFETCH(int, maxLen);
    std::mt19937 rng(uint32_t(maxLen + v6));
    std::vector<Rec> recs;
    int64_t t = kT0;
    for (int i = 0; i < 12; ++i) {
        // Two records in a row come from each side: 0 and 1 local, 2 and 3 peer, 4 and 5 local
        // again. The twelve records thus make six turns, and each turn has to be joined from two
        // records.
        const CCaptureSide from = (i / 2) % 2 ? CCaptureSide::Peer : CCaptureSide::Local;
        recs.push_back(Rec{t += 1500, from, RandomBytes(rng, 1 + int(rng() % uint32_t(maxLen)))});
    }
    // A random length may turn out short, so one record is set to the full maximum. With 200000
    // bytes it cannot fit into one IP packet and has to be cut into several segments.
    recs[3].bytes = RandomBytes(rng, maxLen);

    const QString path = Path("follow.pcapng");
    {
        // The file is declared before the writer, so at the end of the block the writer goes
        // first, while its device is still open, and then the file is closed. Only after that does
        // tshark read the capture. The other tests use the same block, mostly without a Flush of
        // their own.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        CPcapngWriter w(&f);
        CCaptureConversation cv = Conversation(CCaptureKind::Tcp, v6);
        cv.opener = peerOpens ? CCaptureSide::Peer : CCaptureSide::Local;
        // The returned number names the conversation in Begin, Write and End, so one writer can
        // carry several at a time.
        const int c = w.AddConversation(cv);
        QVERIFY(w.Begin(c, kT0));
        for (const Rec &r : recs)
            QVERIFY(w.Write(c, CCaptureRecord{r.timeUs, r.from, r.bytes}));
        QVERIFY(w.End(c, t + 10, CCaptureEnd::Fin, CCaptureSide::Peer));
        QVERIFY(w.Flush());
    }

    // Node 0 opened the connection; node 1's data lines start with a tab.
    const CCaptureSide node0 = peerOpens ? CCaptureSide::Peer : CCaptureSide::Local;
    std::vector<std::pair<bool, QByteArray>> expected, got;
    for (const Rec &r : recs) {
        // Follow TCP Stream numbers the sides by who opened the connection, not by local and peer.
        // When the peer opens, the first turn, which is local, belongs to node 1.
        const bool node1 = r.from != node0;
        // Neighbouring records from one side become one turn, because the TCP stream keeps no
        // border between them. The output of tshark is gathered by the same rule below, so both
        // lists compare turn by turn.
        if (expected.empty() || expected.back().first != node1)
            expected.emplace_back(node1, QByteArray());
        expected.back().second += r.bytes;
    }
    // In raw mode the payload is printed as hex digits; the final 0 picks the first stream of the
    // file, and -q suppresses the packet list.
    const QStringList lines = Read(path, {QStringLiteral("-q"), QStringLiteral("-z"), QStringLiteral("follow,tcp,raw,0")});
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines) {
        // The tab has to be looked for before the line is trimmed, since trimming removes it and
        // with it the only sign of the side.
        const bool node1 = line.startsWith(QLatin1Char('\t'));
        const QString hex = line.trimmed();
        // Skips the frame around the data: the rulers of equal signs and the heading lines, which
        // contain a colon. Hex digits contain neither, so no payload line is lost.
        if (hex.isEmpty() || hex.contains(QLatin1Char(':')) || hex.startsWith(QLatin1Char('=')))
            continue;
        if (got.empty() || got.back().first != node1)
            got.emplace_back(node1, QByteArray());
        got.back().second += QByteArray::fromHex(hex.toLatin1());
    }
    // The sizes have to agree before the loop, which uses one index for both lists.
    QCOMPARE(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].first, expected[i].first);
        QVERIFY2(got[i].second == expected[i].second, qPrintable(QStringLiteral("turn %1 differs").arg(i)));
    }
}

void TestPcapngWriter::udpDatagrams_data()
{
    QTest::addColumn<bool>("v6");
    QTest::newRow("v4") << false;
    QTest::newRow("v6") << true;
}

void TestPcapngWriter::udpDatagrams()
{
    REQUIRE_TSHARK();
    QFETCH(bool, v6);
    const QString path = Path("udp.pcapng");
    // The length field of IPv4 covers its own 20-byte header, so 65535 - 20 - 8 = 65507 bytes are
    // left for data. The IPv6 field does not count the fixed header, which gives 65535 - 8 =
    // 65527.
    const int largest = v6 ? 65527 : 65507;
    // Covers an empty datagram and the largest one the family allows. The 1472 bytes make a packet
    // of 1500 together with 28 bytes of IPv4 and UDP headers.
    const std::vector<int> lengths{5, 0, 1472, largest, 1};
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        CPcapngWriter w(&f);
        const int c = w.AddConversation(Conversation(CCaptureKind::Udp, v6, 7000, 9000));
        QVERIFY(w.Begin(c, kT0)); // no handshake for datagrams
        for (size_t i = 0; i < lengths.size(); ++i) {
            const QByteArray b(lengths[i], char('a' + i));
            // Even indexes go out from the local side and odd ones come from the peer; the
            // expected rows below swap addresses and ports by the same rule.
            QVERIFY(w.Write(c, CCaptureRecord{kT0 + int64_t(i), i % 2 ? CCaptureSide::Peer : CCaptureSide::Local, b}));
        }
    }
    const QString ip = v6 ? QStringLiteral("ipv6") : QStringLiteral("ip");
    const QStringList rows = Fields(path, {ip + QStringLiteral(".src"), QStringLiteral("udp.srcport"), ip + QStringLiteral(".dst"),
                                           QStringLiteral("udp.dstport"), QStringLiteral("udp.length"), QStringLiteral("data.len")});
    QCOMPARE(rows.size(), qsizetype(lengths.size()));
    const QString local = v6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
    const QString peer = v6 ? QStringLiteral("fd00:4c58::2") : QStringLiteral("127.0.0.2");
    for (size_t i = 0; i < lengths.size(); ++i) {
        const bool sent = i % 2 == 0;
        // An empty datagram has no data field at all, so the column is blank rather than 0. For
        // index 1 over IPv4 the row ends in length 8, a tab and nothing more.
        const QString dataLen = lengths[i] ? QString::number(lengths[i]) : QString();
        // The UDP length includes its 8-byte header, so 5 bytes of data are shown as 13.
        const QString want = QStringList{sent ? local : peer, sent ? QStringLiteral("7000") : QStringLiteral("9000"),
                                         sent ? peer : local, sent ? QStringLiteral("9000") : QStringLiteral("7000"),
                                         QString::number(8 + lengths[i]), dataLen}
                                 .join(QLatin1Char('\t'));
        QCOMPARE(rows[qsizetype(i)], want);
    }
}

// Every frame carries its record's time to the microsecond; a record's segments and a
// begin's handshake share one time.
void TestPcapngWriter::timeStamps()
{
    REQUIRE_TSHARK();
    const QString path = Path("times.pcapng");
    std::vector<int64_t> expected;
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        CPcapngWriter w(&f);
        const int tcp = w.AddConversation(Conversation(CCaptureKind::Tcp, false));
        const int udp = w.AddConversation(Conversation(CCaptureKind::Udp, true));
        QVERIFY(w.Begin(tcp, kT0));
        // SYN, SYN with ACK, and ACK: Begin on a TCP conversation puts three frames into the file.
        expected.insert(expected.end(), 3, kT0);
        // Checks the split into seconds and fraction: kT0 + 999999 carries into the next second as
        // .123455, and the last stamp has 2^32 seconds, one more than 32 bits can hold. The stamps
        // also run backwards, to one second after the epoch, so the frames must stay in the order
        // written and keep the times they were given.
        const int64_t stamps[] = {kT0 + 1, kT0 + 999999, kT0 + 1000000, 1000000, 4294967296LL * 1000000 + 7};
        for (int64_t s : stamps) {
            // One byte more than a segment holds forces a second segment, hence two expected
            // frames with the same stamp.
            QVERIFY(w.Write(tcp, CCaptureRecord{s, CCaptureSide::Local, QByteArray(CPcapngWriter::kTcpSegmentV4 + 1, 'x')}));
            expected.insert(expected.end(), 2, s);
            // The UDP conversation was never begun: datagrams need no handshake, and Write accepts
            // them without one.
            QVERIFY(w.Write(udp, CCaptureRecord{s + 3, CCaptureSide::Peer, QByteArray(10, 'y')}));
            expected.push_back(s + 3);
        }
    }
    const QStringList rows = Fields(path, {QStringLiteral("frame.time_epoch")});
    QCOMPARE(rows.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        // tshark prints nine decimals while the records have microseconds, so three zeros follow.
        // The padding to six digits matters: the last TCP stamp has a fraction of 7 and has to
        // read 4294967296.000007000.
        const QString want = QString::number(expected[i] / 1000000) + QLatin1Char('.')
                             + QStringLiteral("%1").arg(expected[i] % 1000000, 6, 10, QLatin1Char('0')) + QStringLiteral("000");
        QCOMPARE(rows[qsizetype(i)], want);
    }
}

// A read holding registers request and its response: tshark tells a request from a
// response by the server port, which it knows for 502 only.
void TestPcapngWriter::modbus()
{
    REQUIRE_TSHARK();
    const QString path = Path("modbus.pcapng");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        CPcapngWriter w(&f);
        const int c = w.AddConversation(Conversation(CCaptureKind::Tcp, false, 40001, 502));
        QVERIFY(w.Begin(c, kT0));
        // The fields come back in the expected rows: 002a is transaction 42, 11 is unit 17, 03 the
        // function, 0064 the reference number 100 and 0002 the word count. The response repeats
        // the first three and carries the registers 000a and 0014, which are 10 and 20.
        QVERIFY(w.Write(c, CCaptureRecord{kT0 + 10, CCaptureSide::Local, QByteArray::fromHex("002a00000006110300640002")}));
        QVERIFY(w.Write(c, CCaptureRecord{kT0 + 20, CCaptureSide::Peer, QByteArray::fromHex("002a00000007110304000a0014")}));
        QVERIFY(w.End(c, kT0 + 30, CCaptureEnd::Fin, CCaptureSide::Local));
    }
    // The display filter leaves only frames decoded as Modbus/TCP. Handshake and closing frames
    // drop out, and the two messages remain as rows 0 and 1.
    const QStringList rows = Fields(path,
                                    {QStringLiteral("mbtcp.trans_id"), QStringLiteral("mbtcp.unit_id"), QStringLiteral("modbus.func_code"),
                                     QStringLiteral("modbus.reference_num"), QStringLiteral("modbus.word_cnt"),
                                     QStringLiteral("modbus.regval_uint16")},
                                    {QStringLiteral("-d"), QStringLiteral("tcp.port==502,mbtcp"), QStringLiteral("-Y"), QStringLiteral("mbtcp")});
    QCOMPARE(rows.size(), 2);
    // Empty columns are part of the check: the request has no register value, and the response
    // names neither a reference number nor a word count.
    QCOMPARE(rows[0], QStringLiteral("42\t17\t3\t100\t2\t"));
    QCOMPARE(rows[1], QStringLiteral("42\t17\t3\t\t\t10,20"));
}

void TestPcapngWriter::endings_data()
{
    // The two enumerations travel as int and are cast back in endings.
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("by");
    QTest::addColumn<QStringList>("last"); // source, FIN, RST of the last frames
    // A Fin ending takes two frames: the FIN of the side that closes, then a frame from the other
    // side with neither flag, which acknowledges it. A reset is a single frame with no answer.
    QTest::newRow("fin by local") << int(CCaptureEnd::Fin) << int(CCaptureSide::Local)
                                  << QStringList{QStringLiteral("127.0.0.1\t1\t0"), QStringLiteral("127.0.0.2\t0\t0")};
    QTest::newRow("fin by peer") << int(CCaptureEnd::Fin) << int(CCaptureSide::Peer)
                                 << QStringList{QStringLiteral("127.0.0.2\t1\t0"), QStringLiteral("127.0.0.1\t0\t0")};
    QTest::newRow("reset by local") << int(CCaptureEnd::Reset) << int(CCaptureSide::Local)
                                    << QStringList{QStringLiteral("127.0.0.1\t0\t1")};
    QTest::newRow("reset by peer") << int(CCaptureEnd::Reset) << int(CCaptureSide::Peer)
                                   << QStringList{QStringLiteral("127.0.0.2\t0\t1")};
}

void TestPcapngWriter::endings()
{
    REQUIRE_TSHARK();
    QFETCH(int, how);
    QFETCH(int, by);
    QFETCH(QStringList, last);
    const QString path = Path("end.pcapng");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        CPcapngWriter w(&f);
        const int c = w.AddConversation(Conversation(CCaptureKind::Tcp, false));
        QVERIFY(w.Begin(c, kT0));
        QVERIFY(w.Write(c, CCaptureRecord{kT0 + 1, CCaptureSide::Local, "ping"}));
        QVERIFY(w.Write(c, CCaptureRecord{kT0 + 2, CCaptureSide::Peer, "pong"}));
        QVERIFY(w.End(c, kT0 + 3, CCaptureEnd(how), CCaptureSide(by)));
    }
    const QStringList rows = Fields(path, {QStringLiteral("ip.src"), QStringLiteral("tcp.flags.fin"), QStringLiteral("tcp.flags.reset"),
                                           QStringLiteral("tcp.analysis.flags")});
    // Five frames come before the ending: three of the handshake, then "ping" and "pong". A Fin
    // capture has 7 frames in all and a reset one 6, so an additional acknowledgement frame would
    // fail here.
    QCOMPARE(rows.size(), 5 + last.size());
    // The last column holds what tshark has to say about sequence numbers and acknowledgements.
    // The tab is appended with nothing after it because that column has to be empty.
    for (qsizetype i = 0; i < last.size(); ++i)
        QCOMPARE(rows[5 + i], last[i] + QLatin1Char('\t')); // and no analysis complaint
}

// A conversation reset before any data and begun again reads as a second connection,
// not as its first SYN sent again.
void TestPcapngWriter::beginAgain()
{
    REQUIRE_TSHARK();
    const QString path = Path("again.pcapng");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        CPcapngWriter w(&f);
        const int c = w.AddConversation(Conversation(CCaptureKind::Tcp, false));
        QVERIFY(w.Begin(c, kT0));
        QVERIFY(w.End(c, kT0 + 1, CCaptureEnd::Reset, CCaptureSide::Peer));
        // Addresses and ports are the same as before. tshark opens a new stream for such a SYN
        // only if its sequence number differs from that of the first, so the writer must not start
        // again from the same number.
        QVERIFY(w.Begin(c, kT0 + 2));
        QVERIFY(w.Write(c, CCaptureRecord{kT0 + 3, CCaptureSide::Local, "second"}));
        QVERIFY(w.End(c, kT0 + 4, CCaptureEnd::Fin, CCaptureSide::Local));
    }
    // The filter keeps data frames and the opening SYN of each connection; SYN with ACK, bare
    // acknowledgements, the reset and the FIN fall away.
    const QStringList rows = Fields(path, {QStringLiteral("tcp.stream"), QStringLiteral("tcp.len"), QStringLiteral("tcp.analysis.retransmission"),
                                           QStringLiteral("tcp.analysis.reused_ports")},
                                    {QStringLiteral("-Y"), QStringLiteral("tcp.len > 0 || (tcp.flags.syn == 1 && tcp.flags.ack == 0)")});
    // Expected are the first SYN in stream 0, the second in stream 1 marked as reused ports but
    // not as a retransmission, and the six bytes of "second". The parentheses keep the macro from
    // splitting the list at its commas.
    QCOMPARE(rows, (QStringList{QStringLiteral("0\t0\t\t"), QStringLiteral("1\t0\t\t1"), QStringLiteral("1\t6\t\t")}));
}

void TestPcapngWriter::icmpEcho_data()
{
    QTest::addColumn<bool>("v6");
    QTest::newRow("v4") << false;
    QTest::newRow("v6") << true;
}

// The ping entry's messages as they were sent (checksum left to the kernel) and received.
void TestPcapngWriter::icmpEcho()
{
    REQUIRE_TSHARK();
    QFETCH(bool, v6);
    const QString path = Path("icmp.pcapng");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        CPcapngWriter w(&f);
        const int c = w.AddConversation(Conversation(CCaptureKind::IcmpEcho, v6));
        const QByteArray data(32, 'P');
        // The digits are type, code, checksum, identifier and sequence number, in that order. The
        // request has a zero checksum and the reply 1234, which does not fit its data, yet both
        // rows expect status 1: the writer has to put the right checksum into either message.
        const QByteArray request = QByteArray::fromHex(v6 ? "80000000abcd0007" : "08000000abcd0007") + data;
        const QByteArray reply = QByteArray::fromHex(v6 ? "81001234abcd0007" : "00001234abcd0007") + data;
        QVERIFY(w.Write(c, CCaptureRecord{kT0, CCaptureSide::Local, request}));
        QVERIFY(w.Write(c, CCaptureRecord{kT0 + 250, CCaptureSide::Peer, reply}));
    }
    const QString p = v6 ? QStringLiteral("icmpv6") : QStringLiteral("icmp");
    const QStringList rows = Fields(path, {p + QStringLiteral(".type"), v6 ? QStringLiteral("icmpv6.echo.identifier") : QStringLiteral("icmp.ident"),
                                           p + QStringLiteral(".checksum.status"), QStringLiteral("data.len")});
    QCOMPARE(rows.size(), 2);
    // tshark shows this identifier in hex for ICMPv6 but in decimal for ICMP: 0xabcd is 43981.
    const QString id = v6 ? QStringLiteral("0xabcd") : QStringLiteral("43981");
    QCOMPARE(rows[0], (v6 ? QStringLiteral("128\t") : QStringLiteral("8\t")) + id + QStringLiteral("\t1\t32"));
    QCOMPARE(rows[1], (v6 ? QStringLiteral("129\t") : QStringLiteral("0\t")) + id + QStringLiteral("\t1\t32"));
}

// Everything the writer makes in one capture, read with every checksum checked (ICMP's
// always are).
void TestPcapngWriter::noErrorsOrBadChecksums()
{
    REQUIRE_TSHARK();
    const QString path = Path("all.pcapng");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        CPcapngWriter w(&f);
        std::mt19937 rng(7);
        int64_t t = kT0;
        for (bool v6 : {false, true}) {
            // Adding the bool gives each family its own local port, 40000 or 40001.
            const int tcp = w.AddConversation(Conversation(CCaptureKind::Tcp, v6, 40000 + v6, 80));
            const int tcp2 = w.AddConversation(Conversation(CCaptureKind::Tcp, v6, 41000 + v6, 81));
            const int udp = w.AddConversation(Conversation(CCaptureKind::Udp, v6, 5000, 5001));
            const int icmp = w.AddConversation(Conversation(CCaptureKind::IcmpEcho, v6));
            QVERIFY(w.Begin(tcp, ++t));
            QVERIFY(w.Begin(tcp2, ++t));
            for (int i = 0; i < 8; ++i) {
                const CCaptureSide from = i % 2 ? CCaptureSide::Peer : CCaptureSide::Local;
                // Record 3 takes 150000 bytes, which go into three segments; these are the two
                // additional ones in the count below. The other records stay at 1500 bytes or less
                // and take one frame each.
                QVERIFY(w.Write(tcp, CCaptureRecord{++t, from, RandomBytes(rng, i == 3 ? 150000 : 1 + int(rng() % 1500))}));
                // Lengths of 1 to 3 bytes bring in odd payloads, where the last byte has to be
                // padded for the 16-bit checksum. The interleaved writes also make the writer keep
                // the sequence numbers of two connections apart.
                QVERIFY(w.Write(tcp2, CCaptureRecord{++t, from, RandomBytes(rng, 1 + int(rng() % 3))}));
                QVERIFY(w.Write(udp, CCaptureRecord{++t, from, RandomBytes(rng, int(rng() % 2000))}));
            }
            QVERIFY(w.Write(icmp, CCaptureRecord{++t, CCaptureSide::Local, QByteArray::fromHex(v6 ? "8000000000010001" : "0800000000010001") + "abc"}));
            QVERIFY(w.End(tcp, ++t, CCaptureEnd::Fin, CCaptureSide::Local));
            QVERIFY(w.End(tcp2, ++t, CCaptureEnd::Reset, CCaptureSide::Peer));
        }
    }
    // Without these preferences tshark leaves TCP, UDP and IPv4 header checksums unverified, and
    // the search for good ones further down would find none.
    const QStringList checks{QStringLiteral("-o"), QStringLiteral("tcp.check_checksum:TRUE"), QStringLiteral("-o"),
                             QStringLiteral("udp.check_checksum:TRUE"), QStringLiteral("-o"), QStringLiteral("ip.check_checksum:TRUE")};
    // Per family: two handshakes, 24 records with two more segments, FIN and ACK, RST, ICMP.
    const int tcpAndUdp = 6 + 24 + 2 + 3;
    QCOMPARE(Fields(path, {QStringLiteral("frame.number")}, checks).size(), 2 * (tcpAndUdp + 1));
    // Status 0 means a bad checksum. The lower of the two severity levels is not applied to frames
    // with RST, because tshark attaches a warning to a reset as such, and this capture contains
    // resets on purpose.
    const QStringList bad = Fields(path, {QStringLiteral("frame.number"), QStringLiteral("_ws.expert.message")},
                                   checks + QStringList{QStringLiteral("-Y"),
                                                        QStringLiteral("_ws.malformed || _ws.expert.severity >= 0x00800000"
                                                                       " || (_ws.expert.severity >= 0x00600000 && !tcp.flags.reset)"
                                                                       " || ip.checksum.status == 0 || tcp.checksum.status == 0"
                                                                       " || udp.checksum.status == 0 || icmp.checksum.status == 0"
                                                                       " || icmpv6.checksum.status == 0")});
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
    // An unverified checksum is neither bad nor good, so finding no bad one is not enough. This
    // counts the TCP and UDP frames that were verified as good: 70, without the two ICMP messages.
    const QStringList good = Fields(path, {QStringLiteral("frame.number")},
                                    checks + QStringList{QStringLiteral("-Y"), QStringLiteral("tcp.checksum.status == 1 || udp.checksum.status == 1")});
    QCOMPARE(good.size(), 2 * tcpAndUdp);
}

// Bytes reach the file as they are written, not at the end.
void TestPcapngWriter::streamsInPieces()
{
    const QString path = Path("stream.pcapng");
    QFile f(path);
    // Unbuffered, so that QFile holds nothing back and the size on disk shows what the writer
    // itself has passed on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    CPcapngWriter w(&f);
    const int c = w.AddConversation(Conversation(CCaptureKind::Tcp, false));
    const QByteArray small(1000, 's');
    const QByteArray large(100000, 'L');
    qint64 payload = 0;
    for (int i = 0; i < 40; ++i) {
        QVERIFY(w.Write(c, CCaptureRecord{kT0 + i, CCaptureSide::Local, i % 2 ? large : small}));
        payload += (i % 2 ? large : small).size();
    }
    // Payload comes to 20 * 1000 + 20 * 100000 = 2020000 bytes. Before the flush at most about 300
    // KiB of it may still be held in memory; afterwards the file has to be larger than the
    // payload, because headers come on top.
    QVERIFY(QFileInfo(path).size() > payload - (qint64(300) << 10));
    QVERIFY(w.Flush());
    QVERIFY(QFileInfo(path).size() > payload);
}

void TestPcapngWriter::writeErrors_data()
{
    // Both constructors are covered, the one for a descriptor and the one for a QIODevice. Small
    // records may be gathered before anything is written, so their error can come much later than
    // that of a large one.
    QTest::addColumn<bool>("useFd");
    QTest::addColumn<int>("recordSize");
    QTest::newRow("descriptor, large record") << true << 100000;
    QTest::newRow("descriptor, small records") << true << 100;
    QTest::newRow("device, large record") << false << 100000;
    QTest::newRow("device, small records") << false << 100;
}

// A device that takes no more bytes fails the writer, with the reason, for good.
void TestPcapngWriter::writeErrors()
{
    QFETCH(bool, useFd);
    QFETCH(int, recordSize);
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    QFile f(QStringLiteral("/dev/full"));
    // /dev/full opens normally and refuses each write for lack of space. The descriptor is opened
    // and closed by the test; the inner block makes sure the writer is gone before the close.
    const int fd = useFd ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
    QVERIFY(useFd ? fd >= 0 : f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    {
        std::unique_ptr<CPcapngWriter> w = useFd ? std::make_unique<CPcapngWriter>(fd) : std::make_unique<CPcapngWriter>(&f);
        const int c = w->AddConversation(Conversation(CCaptureKind::Udp, false));
        bool ok = true;
        // Stops at the first refusal. The limit of 10000 records allows 1000000 bytes even at 100
        // bytes each, and Flush below brings out an error that no Write has reported by then.
        for (int i = 0; ok && i < 10000; ++i)
            ok = w->Write(c, CCaptureRecord{kT0, CCaptureSide::Local, QByteArray(recordSize, 'z')});
        ok = ok && w->Flush();
        QVERIFY(!ok);
        QVERIFY(w->Failed());
        QVERIFY(!w->ErrorString().isEmpty());
        // Once failed, the writer has to refuse even a single byte, and a Flush as well, rather
        // than try the device again.
        QVERIFY(!w->Write(c, CCaptureRecord{kT0, CCaptureSide::Local, "x"}));
        QVERIFY(!w->Flush());
    }
    if (fd >= 0)
        ::close(fd);
}

void TestPcapngWriter::oversizeDatagram()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("big.pcapng")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    CPcapngWriter w(&f);
    const int c = w.AddConversation(Conversation(CCaptureKind::Udp, false));
    // 65507 bytes are the most an IPv4 datagram can carry, so this one passes and the next, one
    // byte longer, is refused. The error has to name the length that did not fit.
    QVERIFY(w.Write(c, CCaptureRecord{kT0, CCaptureSide::Local, QByteArray(65507, 'u')}));
    QVERIFY(!w.Write(c, CCaptureRecord{kT0, CCaptureSide::Local, QByteArray(65508, 'u')}));
    QVERIFY(w.ErrorString().contains(QStringLiteral("65508")));
}

} // namespace

QTEST_GUILESS_MAIN(TestPcapngWriter)
#include "tst_pcapngwriter.moc"
