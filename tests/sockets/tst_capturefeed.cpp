// Histories filled by real loopback sockets, fed into a capture as a live log does
// (again after each step) and read back by tshark: both directions of a stream, the
// datagrams' addresses and lengths, and the records' time stamps to the microsecond.
#include "history/capturefeed.h"
#include "sockets/closedcapture.h"
#include "tests/sockets/testhost.h"
#include "tests/tsharkreader.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>

namespace {

// The time stamps of the data records, as tshark prints frame.time_epoch.
QStringList DataStamps(const CRecvHistory &h)
{
    // The range 0 to ConversationCount() is the whole history, so the list holds the stamps of
    // sent and received data alike, in recorded order.
    std::vector<ConversationRecord> records;
    h.ReadConversation(0, h.ConversationCount(), records);
    QStringList stamps;
    // Connection records carry no payload to compare, so they are passed over. The microseconds
    // are padded to six digits: 1000042 gives "1.000042", while without the padding it would read
    // "1.42" and no longer match tshark's text.
    for (const ConversationRecord &r : records)
        if (r.direction != RecordDirection::Connection)
            stamps << QStringLiteral("%1.%2").arg(r.timeUs / 1000000).arg(r.timeUs % 1000000, 6, 10, QLatin1Char('0'));
    return stamps;
}

} // namespace

class TestCaptureFeed : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void parseEndpoint_data();
    void parseEndpoint();
    void tcpLive_data();
    void tcpLive();
    void tcpWithoutConnectionRecords();
    void udpPeers();
};

void TestCaptureFeed::parseEndpoint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("port");
    // The port column is compared only in rows marked ok; the 0 in the refused rows is a filler.
    QTest::newRow("v4") << QStringLiteral("127.0.0.1:502") << true << 502;
    QTest::newRow("v6") << QStringLiteral("[::1]:65535") << true << 65535;
    // Without brackets the last colon could belong to the address as well as set off the port, so
    // this form has to be refused.
    QTest::newRow("v6 unbracketed") << QStringLiteral("::1:80") << false << 0;
    QTest::newRow("port too big") << QStringLiteral("127.0.0.1:65536") << false << 0;
    QTest::newRow("no port") << QStringLiteral("127.0.0.1:") << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
}

void TestCaptureFeed::parseEndpoint()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, port);
    const std::optional<CCaptureEndpoint> e = CCaptureEndpoint::Parse(text.toStdString());
    // QCOMPARE leaves the function when it fails, so the port below is read only from an endpoint
    // that was really parsed.
    QCOMPARE(e.has_value(), ok);
    if (ok)
        QCOMPARE(int(e->port), port);
}

void TestCaptureFeed::tcpLive_data()
{
    QTest::addColumn<bool>("v6");
    // The rows differ in who opened the connection as well as in address family: here the peer
    // connects to the entry, in the next row the entry connects out.
    QTest::newRow("v4, accepted") << false;
    QTest::newRow("v6, client") << true;
}

// Fed after every step, the capture follows as one stream, both directions whole, the
// peer's close included, each data record's frames stamped with its time.
void TestCaptureFeed::tcpLive()
{
    REQUIRE_TSHARK();
    QFETCH(bool, v6);
    TestHost host;
    CCommSocket *entry = nullptr;
    int fd = -1;
    if (v6) {
        const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(listener, 1) == 0);
        // The port was left at zero for bind, so the kernel picked a free one; getsockname writes
        // it back into the address for the client to use.
        socklen_t length = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length);
        auto *s = new CCommSocket;
        QVERIFY(s->OpenTcpClient(ntohs(a.sin6_port), "::1"));
        entry = host.List(s);
        pollfd p{listener, POLLIN, 0};
        // accept would block this thread, and with it the event loop the entry runs on, so it is
        // called only once poll reports a waiting connection. QTRY_VERIFY keeps handling events
        // between its polls.
        QTRY_VERIFY(::poll(&p, 1, 0) > 0);
        fd = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        // The connection's own record has to be in the history before the feed starts, and the
        // addresses read for the feed below belong to an established connection.
        QTRY_COMPARE(entry->RecvHistory().ConversationCount(), int64_t(1));
    } else {
        auto *server = new CCommSocket;
        QVERIFY(server->OpenTcpServer(0));
        host.List(server);
        fd = peer::TcpConnect(server->GetLocalPort());
        // The server accepts from the event loop, which this wait keeps running. Only then is
        // there an accepted entry to look up.
        QTRY_COMPARE(host.CountOfKind(TcpAccept), 1);
        entry = host.LastOfKind(TcpAccept);
    }
    QVERIFY(fd >= 0);

    const QString path = m_dir.filePath(QStringLiteral("tcp.pcapng"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    CPcapngWriter writer(&file);
    // The endpoints are given as local, then peer, and the last argument names the side that
    // opened the connection. That choice decides which direction tshark lists first when the
    // stream is followed below.
    CCaptureFeed feed(writer, CCaptureKind::Tcp, CClosedCapture::PeerText(entry->GetLocalIp(), entry->GetLocalPort()),
                      CClosedCapture::PeerText(entry->GetHostIp(), entry->GetHostPort()),
                      v6 ? CCaptureSide::Local : CCaptureSide::Peer);
    const CRecvHistory &h = entry->RecvHistory();
    QVERIFY(feed.Feed(h));

    const std::string big = peer::Pattern(300000); // several records, segments cut
    std::string fromPeer, fromEntry;
    QVERIFY(peer::SendAll(fd, "hello"));
    fromPeer += "hello";
    // Size() counts received bytes only. After the 300000 bytes sent below it is still expected to
    // reach just 9, the 5 of "hello" and the 4 that follow.
    QTRY_COMPARE(h.Size(), int64_t(fromPeer.size()));
    QVERIFY(feed.Feed(h));
    QCOMPARE(entry->SendData(big.data(), int(big.size())), int(big.size()));
    fromEntry += big;
    QCOMPARE(peer::ReceiveUpTo(fd, big.size(), 10000).size(), big.size());
    // SendData reports the full size even when part of it is still queued, so the test waits for
    // the queue to drain before feeding.
    QTRY_COMPARE(entry->PendingSendBytes(), size_t(0));
    QVERIFY(feed.Feed(h, 1)); // a step at a time, as a save goes
    // Each Feed goes on where the last one stopped. A record written twice or skipped would show
    // up as a difference in the followed streams.
    QVERIFY(feed.Feed(h));
    QVERIFY(feed.AtEnd(h));
    // The length is given because the first byte is NUL; built from the bare literal, the string
    // would be empty.
    QVERIFY(peer::SendAll(fd, std::string("\0\r\n\xff", 4)));
    fromPeer += std::string("\0\r\n\xff", 4);
    QTRY_COMPARE(h.Size(), int64_t(fromPeer.size()));

    QStringList stamps;
    bool fed = false;
    // The history belongs to the entry that is leaving the table, so the last feed and the stamps
    // are taken inside the signal, and h is not read after it. A failed QVERIFY in the lambda
    // would leave only the lambda, hence the flag that is checked outside.
    QObject::connect(&host.table, &CSocketTable::Removed, &host.table, [&](CCommSocket *gone) {
        if (gone == entry) {
            fed = feed.Feed(h);
            stamps = DataStamps(h);
        }
    });
    ::close(fd);
    // The stamps double as the sign that the handler ran: data records exist by now, so the list
    // cannot stay empty.
    QTRY_VERIFY(!stamps.isEmpty());
    QVERIFY(fed);
    // tshark opens the file by its path, so the writer's data must go to the file and the file be
    // closed before the first read.
    QVERIFY(writer.Flush());
    file.close();

    const auto [first, second] = tshark::Follow(path);
    const QByteArray opener = QByteArray::fromStdString(v6 ? fromEntry : fromPeer);
    const QByteArray other = QByteArray::fromStdString(v6 ? fromPeer : fromEntry);
    QVERIFY(first == opener);
    QVERIFY(second == other);
    // Only the peer closed, so exactly one frame may carry FIN.
    QCOMPARE(tshark::Read(path, {QStringLiteral("-Y"), QStringLiteral("tcp.flags.fin==1")}).size(), 1);
    // Each data record's first frame carries its stamp.
    QStringList frames = tshark::Fields(path, QStringLiteral("frame.time_epoch tcp.len"));
    QStringList dataStamps;
    // A line reads "time,length". One that ends in ",0" is a frame without payload, such as a
    // handshake or a bare acknowledgement; a length of 10 ends in ",10" and is kept.
    for (const QString &f : frames)
        if (!f.endsWith(QLatin1String(",0"))) {
            const QString t = f.section(QLatin1Char(','), 0, 0);
            // The point and six digits are kept, cutting tshark's finer fraction to microseconds.
            // Equal neighbours count once because a large record is cut into several frames that
            // share its stamp.
            if (dataStamps.isEmpty() || dataStamps.last() != t.left(t.indexOf(QLatin1Char('.')) + 7))
                dataStamps << t.left(t.indexOf(QLatin1Char('.')) + 7);
        }
    QCOMPARE(dataStamps, stamps);
}

// Without connection records (sent data not recorded) the stream is begun at its first
// record, between the endpoints the caller gave.
void TestCaptureFeed::tcpWithoutConnectionRecords()
{
    REQUIRE_TSHARK();
    TestHost host;
    host.table.SetRecordSent(false);
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    auto *s = new CCommSocket;
    QVERIFY(s->OpenTcpClient(port, "127.0.0.1"));
    CCommSocket *entry = host.List(s);
    QTest::qWait(0);
    const int fd = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    QVERIFY(fd >= 0);
    QVERIFY(peer::SendAll(fd, "ping"));
    QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(4));

    const QString path = m_dir.filePath(QStringLiteral("bare.pcapng"));
    {
        // The block ends before tshark runs, which closes the file. The writer and the feed are
        // declared after the file and so are destroyed before it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        CPcapngWriter writer(&file);
        // These ports are made up and differ from the socket's own, so finding them in the capture
        // shows that the endpoints come from the caller.
        CCaptureFeed feed(writer, CCaptureKind::Tcp, "127.0.0.1:7001", "127.0.0.1:7002");
        QVERIFY(feed.Feed(entry->RecvHistory()));
        QVERIFY(writer.Flush());
    }
    ::close(fd);
    // The first direction is that of the local side, which sent nothing, so all the data stands in
    // the second.
    QCOMPARE(tshark::Follow(path), std::make_pair(QByteArray(), QByteArray("ping")));
    // The first frame is a SYN from 7001: with no side named and no connection record, the local
    // end counts as the opener.
    QCOMPARE(tshark::Fields(path, QStringLiteral("tcp.srcport tcp.dstport tcp.flags.syn")).first(), QStringLiteral("7001,7002,1"));
}

// Each datagram goes between the entry and the peer of its record, with its length;
// the entry's sends go to its destination.
void TestCaptureFeed::udpPeers()
{
    REQUIRE_TSHARK();
    TestHost host;
    unsigned portA = 0, portB = 0;
    const int a = peer::UdpBind(&portA);
    const int b = peer::UdpBind(&portB);
    auto *s = new CCommSocket;
    QVERIFY(s->OpenUdpSocket(0, portA, "127.0.0.1"));
    CCommSocket *entry = host.List(s);
    const unsigned local = entry->GetLocalPort();
    const CRecvHistory &h = entry->RecvHistory();

    const QString path = m_dir.filePath(QStringLiteral("udp.pcapng"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    CPcapngWriter writer(&file);
    CCaptureFeed feed(writer, CCaptureKind::Udp, CClosedCapture::PeerText("127.0.0.1", local),
                      CClosedCapture::PeerText("127.0.0.1", portA));
    QVERIFY(peer::UdpSend(a, local, "one"));
    QTRY_COMPARE(h.Size(), int64_t(3));
    QVERIFY(feed.Feed(h));
    QVERIFY(peer::UdpSend(b, local, std::string(1400, 'b')));
    QVERIFY(peer::UdpSend(a, local, std::string()));
    // The empty datagram adds nothing to Size(), which would stop at 1403 with or without it, so
    // the wait counts datagrams instead.
    QTRY_COMPARE(entry->m_nRecvCount, 3);
    QCOMPARE(entry->SendData("back", 4), 4);
    QVERIFY(feed.Feed(h));
    QVERIFY(writer.Flush());
    file.close();
    ::close(a);
    ::close(b);

    const QString l = QString::number(local), pa = QString::number(portA), pb = QString::number(portB);
    // udp.length includes the 8 byte UDP header: 3 bytes give 11, 1400 give 1408, the empty
    // datagram gives 8 and "back" gives 12. The last row has the ports swapped because the entry
    // sent it.
    QCOMPARE(tshark::Fields(path, QStringLiteral("ip.src udp.srcport ip.dst udp.dstport udp.length")),
             (QStringList{QStringLiteral("127.0.0.1,%1,127.0.0.1,%2,11").arg(pa, l),
                          QStringLiteral("127.0.0.1,%1,127.0.0.1,%2,1408").arg(pb, l),
                          QStringLiteral("127.0.0.1,%1,127.0.0.1,%2,8").arg(pa, l),
                          QStringLiteral("127.0.0.1,%1,127.0.0.1,%2,12").arg(l, pa)}));
    QStringList times;
    for (const QString &t : tshark::Fields(path, QStringLiteral("frame.time_epoch")))
        times << t.left(t.indexOf(QLatin1Char('.')) + 7);
    // Each datagram is one frame, so the stamps are compared one to one without merging equal
    // neighbours.
    QCOMPARE(times, DataStamps(h));
}

// A QCoreApplication is enough here: the tests need an event loop for the sockets and the QTRY
// waits, but no display.
QTEST_GUILESS_MAIN(TestCaptureFeed)
#include "tst_capturefeed.moc"
