/*
 * Drives CCommSocket entries through real loopback sockets and checks what a TestHost records of
 * it. A test lists an entry in the host, sends from a plain peer descriptor, then waits in a QTRY_
 * macro, which runs the event loop so that accepts, reads and removals can happen. Only after that
 * wait are the entry's history, its counters and the host's view, current entry and call log
 * compared with what was sent. Connection and Datagrams build the usual TCP and UDP setups, and
 * leave entry null when setup fails, so tests check it first.
 */
#include "tests/netns.h"
#include "tests/receivestores.h"
#include "codecs/renderings.h"
#include "tests/sockets/testhost.h"

#include <QTest>

#include <csignal>
#include <numeric>

namespace {

// A listed server with one accepted connection from a plain peer socket.
struct Connection
{
    TestHost &host;
    CCommSocket *server = nullptr;
    CCommSocket *entry = nullptr;
    // Negative means there is nothing to close. A test that closes the peer itself must set this
    // back to -1, or the destructor would close that descriptor number a second time.
    int peer = -1;

    explicit Connection(TestHost &h) : host(h)
    {
        server = new CCommSocket;
        if (!server->OpenTcpServer(0))
            return;
        host.List(server);
        peer = peer::TcpConnect(server->GetLocalPort());
        // Read before the event loop runs in the next line, so the connection just made is not yet
        // in the count.
        const int before = host.CountOfKind(TcpAccept);
        // On a timeout the macro returns from the constructor, which leaves entry null.
        QTRY_COMPARE(host.CountOfKind(TcpAccept), before + 1);
        entry = host.LastOfKind(TcpAccept);
    }
    ~Connection()
    {
        if (peer >= 0)
            ::close(peer);
    }
};

// A listed UDP entry aimed at a plain peer socket on 127.0.0.1, which also sends to it.
struct Datagrams
{
    // Must stay declared before sender: members are initialised in declaration order, and UdpBind
    // stores the bound port here while sender is being initialised. Declared after it, the 0 would
    // overwrite that port.
    unsigned port = 0;
    int sender = -1;
    CCommSocket *entry = nullptr;

    explicit Datagrams(TestHost &host) : sender(peer::UdpBind(&port))
    {
        auto *s = new CCommSocket;
        // Local port 0 lets the system choose a free one; tests ask GetLocalPort for it when they
        // send.
        if (!s->OpenUdpSocket(0, port, "127.0.0.1")) {
            delete s;
            return;
        }
        entry = host.List(s);
    }
    ~Datagrams() { ::close(sender); }
};

// Renders all the data in one call and returns only the store text. An entry's own store is built
// read by read, so comparing the two shows whether a boundary between reads left a trace.
std::string Rendered(void (*render)(const char *, int, std::string &, std::string &), const std::string &data)
{
    std::string store, chunk;
    render(data.data(), int(data.size()), store, chunk);
    return store;
}

} // namespace

class TestSocketEvents : public QObject
{
    Q_OBJECT

private slots:
    void acceptsConnections();
    void largeStreamArrivesWholeInEveryRendering();
    void dataOnAnotherSocket_data();
    void dataOnAnotherSocket();
    void receiveViewGetsChunkOfMode_data();
    void receiveViewGetsChunkOfMode();
    void datagrams();
    void datagramBurstFromTwoSenders();
    void echo_data();
    void echo();
    void peerEndRemovesEntry_data();
    void peerEndRemovesEntry();
    void peerClosesWhileSending();
    void pingReplyStep_data();
    void pingReplyStep();
    void pingSocketReceivesEchoReply();
    void manyConnectionsGiveBackDescriptors();
};

// Each connection becomes a current TcpAccept entry named after its peer; text typed for
// the previous socket stays with it.
void TestSocketEvents::acceptsConnections()
{
    TestHost host;
    auto *server = new CCommSocket;
    QVERIFY(server->OpenTcpServer(0));
    server->SetHostPc("***");
    host.List(server);
    // Listing the server makes nothing current, so a current entry seen below comes from an
    // accept.
    QCOMPARE(host.current, nullptr);

    std::vector<int> peers;
    for (int i = 0; i < 3; ++i) {
        host.sendPane = "typed " + std::to_string(i);
        host.calls.clear();
        peers.push_back(peer::TcpConnect(server->GetLocalPort()));
        QTRY_COMPARE(host.CountOfKind(TcpAccept), i + 1);
        CCommSocket *e = host.LastOfKind(TcpAccept);
        QCOMPARE(host.current, e);
        QCOMPARE(host.marked, e);
        QVERIFY(host.sendPane.empty());
        // The typed text has to be saved while the previous socket is still the current one, so
        // this order matters. Calls after the first three are left open.
        QCOMPARE(host.calls.mid(0, 3), (QStringList{QStringLiteral("SaveSendText"), QStringLiteral("SetCurrentSocket"),
                                                    QStringLiteral("AddSocket")}));
        // The peer's own address, as its end of the connection reports it, is what the entry must
        // give as its host. sin_port is in network byte order.
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(peers.back(), reinterpret_cast<sockaddr *>(&local), &length);
        QCOMPARE(e->GetHostIp(), std::string("127.0.0.1"));
        QCOMPARE(e->GetHostPort(), unsigned(ntohs(local.sin_port)));
        // Waited for, since the name may be filled in later than the address.
        QTRY_COMPARE(e->GetHostPc(), std::string("localhost"));
        QCOMPARE(e->GetLocalIp(), std::string("127.0.0.1"));
        QCOMPARE(e->GetLocalPort(), server->GetLocalPort());
        QCOMPARE(e->m_nSocketType, 1);
        // entries[0] is the server, so entries[i] is the connection accepted in round i - 1. In
        // round 1 the text "typed 1" must end up with the first accepted entry, which was current
        // until then.
        if (i > 0)
            QCOMPARE(host.entries[size_t(i)]->SendText().Text(), "typed " + std::to_string(i));
    }
    QCOMPARE(server->m_nRecvCount, 0);
    for (int fd : peers)
        ::close(fd);
}

// Reads are at most 50000 bytes, one per notification, and nothing is lost or reordered.
void TestSocketEvents::largeStreamArrivesWholeInEveryRendering()
{
    TestHost host;
    Connection c(host);
    QVERIFY(c.entry);
    // Three reads of 50000 bytes take only 150000, so 170001 bytes need at least four.
    const std::string data = peer::Pattern(170001);
    QVERIFY(peer::SendAll(c.peer, data));
    QTRY_COMPARE(RawOf(*c.entry).size(), data.size());
    QVERIFY(RawOf(*c.entry) == data);
    QVERIFY(StoreOf(*c.entry, HEX) == Rendered(RenderHex, data));
    QVERIFY(StoreOf(*c.entry, CHR) == Rendered(RenderChr, data));
    QVERIFY(StoreOf(*c.entry, TXT) == Rendered(RenderTxt, data));
    QVERIFY(StoreOf(*c.entry, TXT2).empty());
    QVERIFY(host.view == StoreOf(*c.entry, TXT));

    QCOMPARE(size_t(c.entry->m_nRecvCount), host.lengths.size());
    QVERIFY(c.entry->m_nRecvCount >= 4);
    QCOMPARE(std::accumulate(host.lengths.begin(), host.lengths.end(), 0), int(data.size()));
    // At least one read has to fill the whole limit, and none may pass it.
    QCOMPARE(*std::max_element(host.lengths.begin(), host.lengths.end()), 50000);
    QCOMPARE(host.rowRedraws, c.entry->m_nRecvCount);
}

void TestSocketEvents::dataOnAnotherSocket_data()
{
    QTest::addColumn<int>("viewChange");
    QTest::newRow("switching allowed") << 1;
    QTest::newRow("switching locked") << 0;
}

void TestSocketEvents::dataOnAnotherSocket()
{
    QFETCH(int, viewChange);
    TestHost host;
    unsigned senderPort = 0;
    const int sender = peer::UdpBind(&senderPort);
    auto *a = new CCommSocket;
    auto *b = new CCommSocket;
    // Both entries aim at the same sender but have local ports of their own, so a datagram sent to
    // a's port reaches a alone.
    QVERIFY(a->OpenUdpSocket(0, senderPort, "127.0.0.1"));
    QVERIFY(b->OpenUdpSocket(0, senderPort, "127.0.0.1"));
    host.List(a);
    host.List(b);
    QVERIFY(peer::UdpSend(sender, a->GetLocalPort(), "old "));
    QTRY_COMPARE(a->m_nRecvCount, 1);

    // Set up only after the first datagram, so that the next one arrives for a while b is on show
    // with text of its own.
    host.viewChange = viewChange;
    host.current = b;
    host.marked = b;
    host.view = "view of b";
    host.sendPane = "typed for b";
    QVERIFY(peer::UdpSend(sender, a->GetLocalPort(), "new"));
    QTRY_COMPARE(a->m_nRecvCount, 2);
    QCOMPARE(RawOf(*a), std::string("old new"));
    if (viewChange) {
        QCOMPARE(host.current, a);
        QCOMPARE(host.marked, a);
        QCOMPARE(b->SendText().Text(), std::string("typed for b"));
        // The view is filled with all that a has received, not just with the new datagram.
        QCOMPARE(host.view, std::string("old new"));
    } else {
        // With switching locked the data still goes into a's history, but neither the view nor the
        // send pane of b is touched.
        QCOMPARE(host.current, b);
        QCOMPARE(host.view, std::string("view of b"));
        QCOMPARE(host.sendPane, std::string("typed for b"));
    }
    ::close(sender);
}

void TestSocketEvents::receiveViewGetsChunkOfMode_data()
{
    QTest::addColumn<int>("mode");
    // The text that the two bytes 0x41 0x02 must add to the view in each mode; in TXT2 nothing is
    // added.
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("HEX") << 0 << QByteArray("41 02 ");
    QTest::newRow("CHR") << 1 << QByteArray("A <STX> ");
    QTest::newRow("TXT") << 2 << QByteArray("A\x02");
    QTest::newRow("TXT2") << 3 << QByteArray();
}

void TestSocketEvents::receiveViewGetsChunkOfMode()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, shown);
    TestHost host;
    host.dispMode = mode;
    Datagrams d(host);
    QVERIFY(d.entry);
    // Text already in the view shows that the chunk is appended and does not replace it.
    host.view = "before|";
    QVERIFY(peer::UdpSend(d.sender, d.entry->GetLocalPort(), "A\x02"));
    QTRY_COMPARE(d.entry->m_nRecvCount, 1);
    QCOMPARE(host.view, "before|" + shown.toStdString());
}

// Empty datagrams count as receives and keep the entry; the largest datagram comes whole.
void TestSocketEvents::datagrams()
{
    TestHost host;
    Datagrams d(host);
    QVERIFY(d.entry);
    // The most a UDP datagram carries over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
    // header.
    const std::string big = peer::Pattern(65507);
    QVERIFY(peer::UdpSend(d.sender, d.entry->GetLocalPort(), std::string()));
    // The length is given because a plain C string would end at the first zero byte.
    QVERIFY(peer::UdpSend(d.sender, d.entry->GetLocalPort(), std::string("\0a\0", 3)));
    QVERIFY(peer::UdpSend(d.sender, d.entry->GetLocalPort(), std::string()));
    QVERIFY(peer::UdpSend(d.sender, d.entry->GetLocalPort(), big));
    QTRY_COMPARE(d.entry->m_nRecvCount, 4);
    // A wake-up may take in several datagrams; the status bar shows the last one's length.
    QCOMPARE(host.lengths.back(), 65507);
    QVERIFY(RawOf(*d.entry) == std::string("\0a\0", 3) + big);
    // Each datagram is a record, empty ones included, with its sender.
    const CRecvStore &store = d.entry->RecvHistory().StoreRef();
    QCOMPARE(store.RecordCount(), int64_t(4));
    RecvRecord recs[4];
    store.ReadRecords(0, 4, recs);
    const std::string sender = "127.0.0.1:" + std::to_string(d.port);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(int(recs[i].length), (std::vector<int>{0, 3, 0, 65507})[size_t(i)]);
        QCOMPARE(store.PeerName(recs[i].peer), sender);
        QVERIFY(i == 0 || recs[i].timeUs >= recs[i - 1].timeUs);
    }
    // Times are in microseconds; the first record may lie up to 60 seconds from now.
    QVERIFY(std::abs(recs[0].timeUs - RecvClockUs()) < int64_t(60) * 1000000);
    // On a stream a read of zero bytes means the peer has ended; here it must not remove the
    // entry.
    QVERIFY(host.Has(d.entry));
    // A datagram entry has no peer: the configured destination stays.
    QCOMPARE(d.entry->GetHostIp(), std::string("127.0.0.1"));
    QCOMPARE(d.entry->GetHostPort(), d.port);
}

// A burst larger than one batch from two senders: every datagram a record, each sender's
// in its order, the count one per datagram.
void TestSocketEvents::datagramBurstFromTwoSenders()
{
    TestHost host;
    Datagrams d(host);
    QVERIFY(d.entry);
    unsigned otherPort = 0;
    const int other = peer::UdpBind(&otherPort);
    constexpr int kEach = 700;
    // No wait runs the event loop between these sends, so the datagrams can pile up and be taken
    // in batches.
    for (int i = 0; i < kEach; ++i) {
        QVERIFY(peer::UdpSend(d.sender, d.entry->GetLocalPort(), "a" + std::to_string(i) + ";"));
        QVERIFY(peer::UdpSend(other, d.entry->GetLocalPort(), "b" + std::to_string(i) + ";"));
    }
    QTRY_COMPARE(d.entry->m_nRecvCount, 2 * kEach);
    ::close(other);
    const CRecvStore &store = d.entry->RecvHistory().StoreRef();
    QCOMPARE(store.RecordCount(), int64_t(2 * kEach));
    std::vector<RecvRecord> recs(2 * kEach);
    store.ReadRecords(0, int64_t(recs.size()), recs.data());
    const std::string raw = RawOf(*d.entry);
    // Offset of the current record in the raw bytes. Records hold lengths only, so adding them up
    // finds each text: after "a0;" it is 3.
    int64_t at = 0;
    int next[2] = {0, 0};
    for (const RecvRecord &r : recs) {
        const std::string text = raw.substr(size_t(at), r.length);
        at += r.length;
        const int who = text[0] == 'a' ? 0 : 1;
        // Each sender has its own counter, so the two may interleave in whatever way, but a lost,
        // repeated or swapped datagram breaks the comparison.
        QCOMPARE(text, std::string(1, text[0]) + std::to_string(next[who]++) + ";");
        QCOMPARE(store.PeerName(r.peer), "127.0.0.1:" + std::to_string(who == 0 ? d.port : otherPort));
    }
    QCOMPARE(at, int64_t(raw.size()));
    QCOMPARE(store.PeerCount(), size_t(3));
}

void TestSocketEvents::echo_data()
{
    QTest::addColumn<bool>("stream");
    QTest::newRow("tcp peer") << true;
    QTest::newRow("udp configured host") << false;
}

// TCP echoes to its peer; UDP to its configured host, not to the sender.
void TestSocketEvents::echo()
{
    QFETCH(bool, stream);
    TestHost host;
    if (stream) {
        Connection c(host);
        QVERIFY(c.entry);
        c.entry->m_bEcho = 1;
        // More than two full reads of 50000 bytes, so the echo is put together from several.
        const std::string data = peer::Pattern(120000);
        QVERIFY(peer::SendAll(c.peer, data));
        // Asks for one byte more than was sent, so that an echo with extra data would be noticed.
        const std::string back = peer::ReceiveUpTo(c.peer, data.size() + 1, 500);
        QVERIFY(back == data);
        return;
    }
    unsigned targetPort = 0, senderPort = 0;
    const int target = peer::UdpBind(&targetPort);
    const int sender = peer::UdpBind(&senderPort);
    auto *s = new CCommSocket;
    QVERIFY(s->OpenUdpSocket(0, targetPort, "127.0.0.1"));
    host.List(s);
    s->m_bEcho = 1;
    const std::string data = peer::Pattern(30000);
    QVERIFY(peer::UdpSend(sender, s->GetLocalPort(), data));
    QVERIFY(peer::ReceiveUpTo(target, data.size()) == data);
    // The sender differs from the configured host and must hear nothing back.
    QVERIFY(peer::ReceiveUpTo(sender, 1, 200).empty());
    ::close(target);
    ::close(sender);
}

void TestSocketEvents::peerEndRemovesEntry_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("close") << 0;
    QTest::newRow("half-close") << 1;
    QTest::newRow("reset") << 2;
}

void TestSocketEvents::peerEndRemovesEntry()
{
    QFETCH(int, how);
    TestHost host;
    Connection c(host);
    QVERIFY(c.entry);
    CCommSocket *entry = c.entry;
    const std::string data = peer::Pattern(80000);
    QVERIFY(peer::SendAll(c.peer, data.substr(0, 40000)));
    // Reading has begun before the second half is sent, so the peer's end can follow closely on
    // data not yet read.
    QTRY_VERIFY(RawOf(*entry).size() > 0);
    QVERIFY(peer::SendAll(c.peer, data.substr(40000)));
    if (how == 2) {
        // Lingering switched on with a time of zero makes close send a reset instead of an orderly
        // end.
        linger off{1, 0};
        ::setsockopt(c.peer, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    }
    if (how == 1) {
        ::shutdown(c.peer, SHUT_WR);
    } else {
        ::close(c.peer);
        c.peer = -1;
    }
    // The entry may be gone at any moment now; watch it only through the list.
    QTRY_VERIFY(!host.Has(entry));
    // A reset may discard bytes that were not yet read, so only a correct beginning of the data is
    // required. After a close or half-close all 80000 bytes must be there.
    if (how == 2)
        QVERIFY(data.compare(0, host.removedRaw.size(), host.removedRaw) == 0);
    else
        QVERIFY(host.removedRaw == data);
    QCOMPARE(host.current, nullptr);
    QVERIFY(host.view.empty());
    QCOMPARE(host.CountOfKind(TcpServer), 1);
}

// With SIGPIPE at its default a send to a vanished peer must fail, not end the program.
void TestSocketEvents::peerClosesWhileSending()
{
    // This holds for the whole process and is not put back, so the tests after this one run with
    // it too.
    std::signal(SIGPIPE, SIG_DFL);
    TestHost host;
    Connection c(host);
    QVERIFY(c.entry);
    ::close(c.peer);
    c.peer = -1;
    const std::string data(60000, 'x');
    int result = 0;
    // The first sends can succeed, because the kernel takes the bytes before it learns that the
    // peer is gone. Up to 50 tries 10 ms apart give the reset time to arrive. No event loop runs
    // here, so the entry is not removed between sends.
    for (int i = 0; i < 50 && result != SOCKET_ERROR; ++i) {
        result = c.entry->SendData(data.data(), int(data.size()));
        ::usleep(10000);
    }
    QCOMPARE(result, int(SOCKET_ERROR));
    QVERIFY(CAsyncSocket::GetLastError() == EPIPE || CAsyncSocket::GetLastError() == ECONNRESET);
    QTRY_COMPARE(host.CountOfKind(TcpAccept), 0);
}

void TestSocketEvents::pingReplyStep_data()
{
    QTest::addColumn<int>("accumulate");
    QTest::newRow("latest only") << 0;
    QTest::newRow("accumulating") << 1;
}

// While a reply is awaited, the first datagram on any socket is it: with accumulation off
// the socket's earlier data goes first, and byte 8 becomes the TTL.
void TestSocketEvents::pingReplyStep()
{
    QFETCH(int, accumulate);
    TestHost host;
    Datagrams d(host);
    QVERIFY(d.entry);
    QVERIFY(peer::UdpSend(d.sender, d.entry->GetLocalPort(), "earlier"));
    QTRY_COMPARE(d.entry->m_nRecvCount, 1);
    QVERIFY(host.ttls.empty());

    // Set only after "earlier" was received, which therefore counted as ordinary data and gave no
    // TTL.
    host.pingWaiting = true;
    host.accumulate = accumulate;
    QVERIFY(peer::UdpSend(d.sender, d.entry->GetLocalPort(), "0123456789"));
    QTRY_COMPARE(host.ttls.size(), size_t(1));
    // Byte 8 is where an IPv4 header holds its TTL; in this text it is the character '8', so 56 is
    // reported.
    QCOMPARE(host.ttls.front(), int('8'));
    QCOMPARE(RawOf(*d.entry), std::string(accumulate ? "earlier0123456789" : "0123456789"));
    // With accumulation off the count starts again along with the data, so the reply is receive
    // number 1.
    QCOMPARE(d.entry->m_nRecvCount, accumulate ? 2 : 1);
    QCOMPARE(host.view, std::string(accumulate ? "earlier0123456789" : "0123456789"));
}

// The ping socket receives the echo reply, IPv4 header in front, and nothing of the
// request it sent itself.
void TestSocketEvents::pingSocketReceivesEchoReply()
{
    // A raw socket sees every echo reply of its network: other programs' pings on
    // loopback would count too. Without root the socket is an ICMP datagram socket,
    // which sees its own replies only.
    QString why;
    if (geteuid() == 0)
        QVERIFY2(EnterPrivateNetwork(&why), qPrintable(why));
    TestHost host;
    auto *s = new CCommSocket;
    if (!s->OpenPingSocket("")) {
        delete s;
        QSKIP("no ICMP socket here");
    }
    host.List(s);
    s->SetHostIp("127.0.0.1");
    // An ICMP echo request: type 8, code 0, two checksum bytes that must be zero while the sum is
    // made, then identifier and sequence number.
    std::string request = {8, 0, 0, 0, 0x34, 0x12, 0, 0};
    request += "abcdefgh";
    // The Internet checksum over 16-bit words, taken low byte first and stored the same way. The
    // length is 16, so i + 1 stays in range.
    uint32_t sum = 0;
    for (size_t i = 0; i < request.size(); i += 2)
        sum += uint32_t(uint8_t(request[i]) | uint8_t(request[i + 1]) << 8);
    // Carries above 16 bits are added back in. Here the sum 0x1A7CC folds to 0xA7CD, whose
    // complement 0x5832 is stored as 0x32, 0x58.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    request[2] = char(~sum & 0xFF);
    request[3] = char((~sum >> 8) & 0xFF);

    host.pingWaiting = true;
    QCOMPARE(s->SendData(request.data(), int(request.size())), int(request.size()));
    QTRY_COMPARE(host.ttls.size(), size_t(1));
    // Linux sends with a TTL of 64 by default, and loopback has no router to lower it.
    QCOMPARE(host.ttls.front(), 64);
    // Leaves time for a copy of the request to turn up, which would raise the count to 2.
    QTest::qWait(100);
    QCOMPARE(s->m_nRecvCount, 1);
    // 20 bytes of IPv4 header and the 16 bytes of the ICMP message make 36.
    QCOMPARE(RawOf(*s).size(), size_t(20) + request.size());
    // The first ICMP byte is the type: 0 for an echo reply, where the request has 8.
    QCOMPARE(uint8_t(RawOf(*s)[20]), uint8_t(0));
    // The payload "abcdefgh" starts after 20 bytes of IPv4 header and 8 of ICMP header.
    QCOMPARE(RawOf(*s).substr(28), request.substr(8));
}

// Every one of many connections goes away with its peer, and so do its descriptors.
void TestSocketEvents::manyConnectionsGiveBackDescriptors()
{
    TestHost host;
    auto *server = new CCommSocket;
    QVERIFY(server->OpenTcpServer(0));
    host.List(server);
    // Taken with the server already listening, so only what the connections use can make a
    // difference at the end.
    const int before = peer::OpenDescriptors();
    std::vector<int> peers;
    for (int i = 0; i < 200; ++i) {
        peers.push_back(peer::TcpConnect(server->GetLocalPort()));
        QVERIFY(peers.back() >= 0);
        // Waiting for each accept keeps connections from queuing up at the listener.
        QTRY_COMPARE(host.CountOfKind(TcpAccept), i + 1);
    }
    for (int fd : peers)
        ::close(fd);
    QTRY_COMPARE(host.CountOfKind(TcpAccept), 0);
    QCOMPARE(host.removed, 200);
    // A connection's descriptor is closed by a helper thread, soon after.
    QTRY_COMPARE(peer::OpenDescriptors(), before);
}

QTEST_GUILESS_MAIN(TestSocketEvents)
#include "tst_socketevents.moc"
