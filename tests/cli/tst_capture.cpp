// lumox-cli --pcap against plain peers on loopback, the capture read back by tshark: a
// stream both ways, a run ended by SIGTERM, a Modbus/TCP exchange, a file that cannot
// be written.
#include "tests/cli/cli_peer.h"
#include "tests/tsharkreader.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// A run of lumox-cli as a client of a plain listener: it sends request on connect, the
// peer answers reply and closes. The listener's port comes back.
CliRun ClientExchange(const QStringList &options, const QString &request, size_t requestSize, const std::string &reply,
                      unsigned *port)
{
    const int listener = peer::TcpListen(port);
    CliProcess cli(options + QStringList{QStringLiteral("-s"), request, QStringLiteral("-w"), QStringLiteral("10"),
                                         QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"), QString::number(*port)});
    const int fd = peer::Accept(listener);
    ::close(listener);
    bool ok = fd >= 0 && peer::ReceiveUpTo(fd, requestSize).size() == requestSize;
    ok = ok && peer::SendAll(fd, reply);
    ::close(fd);
    CliRun r = cli.Finish();
    if (!ok)
        r.status = -3;
    return r;
}

} // namespace

class TestCliCapture : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void streamBothWays_data();
    void streamBothWays();
    void wholeAfterSigterm();
    void modbusExchange();
    void captureThatCannotBeWritten();
};

void TestCliCapture::streamBothWays_data()
{
    QTest::addColumn<bool>("showSent");
    QTest::newRow("sent kept, not shown") << false;
    QTest::newRow("with -x") << true;
}

// The capture holds both directions and the peer's close; the sent bytes reach stdout
// only with -x.
void TestCliCapture::streamBothWays()
{
    REQUIRE_TSHARK();
    QFETCH(bool, showSent);
    const QString path = m_dir.filePath(QStringLiteral("both.pcapng"));
    QStringList options{QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("--pcap"), path};
    if (showSent)
        options << QStringLiteral("-x");
    unsigned port = 0;
    const std::string reply = "one\0two\r\n" + peer::Pattern(200000);
    const CliRun r = ClientExchange(options, QStringLiteral("hi<CR>"), 3, reply, &port);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QByteArray());
    if (showSent)
        QVERIFY(r.out.contains("hi\r"));
    else
        QVERIFY(r.out == QByteArray::fromStdString(reply));
    QCOMPARE(tshark::Follow(path), std::make_pair(QByteArray("hi\r"), QByteArray::fromStdString(reply)));
    QCOMPARE(tshark::Read(path, {QStringLiteral("-Y"), QStringLiteral("tcp.flags.fin==1 && tcp.srcport==%1").arg(port)}).size(), 1);
}

// SIGTERM in the middle of a connection: the file is whole, every received byte in it.
void TestCliCapture::wholeAfterSigterm()
{
    REQUIRE_TSHARK();
    const QString path = m_dir.filePath(QStringLiteral("term.pcapng"));
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("-q"), QStringLiteral("--pcap"), path, QStringLiteral("-s"), QStringLiteral("ready"),
                    QStringLiteral("tcp-server"), QString::number(port)});
    const int fd = peer::TcpConnect(port);
    QVERIFY(fd >= 0);
    QCOMPARE(peer::ReceiveUpTo(fd, 5), std::string("ready"));
    const std::string data = peer::Pattern(1 << 20);
    QVERIFY(peer::SendAll(fd, data));
    // Once the file holds it all the connection is still open: the capture ends mid-stream.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > qint64(data.size()), 10000);
    QTest::qWait(200);
    cli.Terminate();
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QByteArray());
    const auto [opener, other] = tshark::Follow(path);
    QVERIFY(opener == QByteArray::fromStdString(data));
    QCOMPARE(other, QByteArray("ready"));
    QCOMPARE(tshark::Read(path, {QStringLiteral("-Y"), QStringLiteral("_ws.malformed || _ws.expert.severity >= error")}),
             QStringList());
}

// A Modbus/TCP read request and its reply, on a port tshark is told is Modbus.
void TestCliCapture::modbusExchange()
{
    REQUIRE_TSHARK();
    const QString path = m_dir.filePath(QStringLiteral("modbus.pcapng"));
    unsigned port = 0;
    const std::string reply("\x00\x01\x00\x00\x00\x07\x01\x03\x04\x00\x0a\x00\x0b", 13);
    const CliRun r = ClientExchange({QStringLiteral("-q"), QStringLiteral("--pcap"), path},
                                    QStringLiteral("<00><01><00><00><00><06><01><03><00><00><00><02>"), 12, reply, &port);
    QCOMPARE(r.status, 0);
    const QStringList lines = tshark::Read(path, {QStringLiteral("-d"), QStringLiteral("tcp.port==%1,mbtcp").arg(port),
                                            QStringLiteral("-Y"), QStringLiteral("mbtcp"), QStringLiteral("-T"),
                                            QStringLiteral("fields"), QStringLiteral("-e"), QStringLiteral("mbtcp.trans_id"),
                                            QStringLiteral("-e"), QStringLiteral("modbus.func_code")});
    // Off port 502 tshark cannot tell the request from the response: both decode alike.
    QCOMPARE(lines, (QStringList{QStringLiteral("1\t3"), QStringLiteral("1\t3")}));
}

// A capture that cannot be written ends the run with status 1 and one line naming it.
void TestCliCapture::captureThatCannotBeWritten()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-q"), QStringLiteral("--pcap"),
                    QStringLiteral("/dev/full"), QStringLiteral("tcp-server"), QString::number(port)});
    const int fd = peer::TcpConnect(port);
    QVERIFY(fd >= 0);
    QVERIFY(peer::SendAll(fd, "hello"));
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, QByteArray("lumox-cli: Cannot write the capture file: /dev/full (")
                        + QByteArray(std::strerror(ENOSPC)) + QByteArray(")\n"));
}

QTEST_GUILESS_MAIN(TestCliCapture)
#include "tst_capture.moc"
