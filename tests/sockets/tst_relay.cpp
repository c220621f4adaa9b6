// Relays between real peers on 127.0.0.1: Python peers moving 64 MiB each way, and the
// test's own sockets where the history or a disturbance is looked at closely.
#include "history/historybudget.h"
#include "sockets/relaylistener.h"
#include "sockets/relaypair.h"
#include "sockets/sockettable.h"
#include "sockets/udprelay.h"
#include "tests/relaypeers.h"
#include "tests/sockets/testhost.h"
#include "tests/sockets/tlsentries_barepeer.h"
#include "tests/tlspeers.h"

#include <QSignalSpy>
#include <QTest>

namespace {

constexpr qint64 kBig = qint64(64) << 20;

struct Relay {
    std::shared_ptr<CHistoryBudget> budget = std::make_shared<CHistoryBudget>();
    CSocketTable table{budget};
    CCommSocket *listener = nullptr;

    Relay(SocketKind kind, unsigned serverPort, const SocketOptions &options = SocketOptions())
    {
        listener = table.Open(kind, 0, serverPort, "127.0.0.1", "localhost", options);
    }
    unsigned Port() const { return listener ? listener->GetLocalPort() : 0; }
    CRelayPair *Pair() const
    {
        for (int i = 0; i < table.Count(); ++i)
            if (table.At(i)->GetKind() == RelayPair)
                return static_cast<CRelayPair *>(table.At(i));
        return nullptr;
    }
    int Pairs() const
    {
        int n = 0;
        for (int i = 0; i < table.Count(); ++i)
            n += table.At(i)->GetKind() == RelayPair;
        return n;
    }
};

// "R<side>:bytes" for what came from the client (c) or server (s), "S:bytes" for what
// went on changed, "B"/"E<mark>" for the connections.
QStringList Conversation(const CRecvHistory &h)
{
    std::vector<ConversationRecord> records;
    h.ReadConversation(0, h.ConversationCount(), records);
    QStringList items;
    for (const ConversationRecord &r : records) {
        std::string bytes;
        switch (r.direction) {
        case RecordDirection::Received:
            h.Read(r.offset, r.length, bytes);
            items << QStringLiteral("R%1:").arg(r.peer) + QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
            break;
        case RecordDirection::Sent:
            h.ReadSent(r.offset, r.length, bytes);
            items << QStringLiteral("S:") + QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
            break;
        case RecordDirection::Connection:
            items << (r.mark == ConnectionMark::Begin ? QStringLiteral("B") : QStringLiteral("E%1").arg(int(r.mark)));
            break;
        }
    }
    return items;
}

// A relay between two of the test's own sockets: client connected, server accepted.
struct Wired {
    unsigned serverPort = 0;
    int listening = peer::TcpListen(&serverPort);
    Relay relay;
    int client = -1;
    int server = -1;
    CRelayPair *pair = nullptr;

    explicit Wired(const RelaySettings &settings = RelaySettings())
        : relay(TcpRelay, serverPort, [&] {
              SocketOptions o;
              o.relay = settings;
              return o;
          }())
    {
        client = peer::TcpConnect(relay.Port());
        for (int i = 0; i < 400 && server < 0; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pollfd p{listening, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0)
                server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        }
        for (int i = 0; i < 400 && !(pair && pair->IsServerConnected()); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pair = relay.Pair();
        }
    }
    ~Wired()
    {
        ::close(client);
        ::close(server);
        ::close(listening);
    }
    bool Ok() const { return client >= 0 && server >= 0 && pair && pair->IsServerConnected(); }
};

} // namespace

class TestRelay : public QObject
{
    Q_OBJECT

private slots:
    void bothWaysIntact_data();
    void bothWaysIntact();
    void halfClosePasses();
    void resetPasses();
    void serverRefusedResetsClient();
    void serverTlsEndReachesClient_data();
    void serverTlsEndReachesClient();
    void historyHoldsBothConnections();
    void sendPaneGoesToServer();
    void slowServerHoldsClientBack();
    void disturbances_data();
    void disturbances();
    void udpBothWaysIntact();
    void udpMappingCloses();
};

void TestRelay::bothWaysIntact_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("tlsIn");
    QTest::addColumn<bool>("tlsOut");
    QTest::newRow("tcp") << int(TcpRelay) << false << false;
    QTest::newRow("tls in, plain out") << int(TlsRelay) << true << false;
    QTest::newRow("plain in, tls out") << int(TlsRelay) << false << true;
    QTest::newRow("tls both") << int(TlsRelay) << true << true;
}

// 64 MiB each way at once, the SHA-256 of each direction equal on both ends.
void TestRelay::bothWaysIntact()
{
    QFETCH(int, kind);
    QFETCH(bool, tlsIn);
    QFETCH(bool, tlsOut);
    tlspeer::Certificates certs;
    QVERIFY(certs.ok);
    // TLS has no half-close: each end reads what it knows is coming.
    const QString mode = tlsIn || tlsOut ? QStringLiteral("exact") : QStringLiteral("eof");
    QProcess server;
    quint16 serverPort = 0;
    const QString serverTls =
        tlsOut ? certs.Path(QStringLiteral("good.crt")) + u':' + certs.Path(QStringLiteral("good.key")) : QString();
    QVERIFY(relaypeer::Start(server, QStringLiteral("server"), kBig, 0, mode, serverTls, &serverPort));
    SocketOptions options;
    options.tls.relayIn = tlsIn;
    options.tls.relayOut = tlsOut;
    options.tls.certFile = certs.File(QStringLiteral("good.crt"));
    options.tls.keyFile = certs.File(QStringLiteral("good.key"));
    options.tls.caFile = certs.File(QStringLiteral("ca.crt"));
    Relay relay(SocketKind(kind), serverPort, options);
    QVERIFY(relay.listener);
    // The histories keep none of it: only the relaying is looked at here.
    QObject::connect(&relay.table, &CSocketTable::Received, &relay.table,
                     [](CCommSocket *entry, qint64, int) { entry->ClearRecvData(); });
    QProcess client;
    QVERIFY(relaypeer::Start(client, QStringLiteral("client"), kBig, quint16(relay.Port()), mode,
                             tlsIn ? QStringLiteral("tls") : QString()));
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning && server.state() == QProcess::NotRunning, 300000);
    const QList<QByteArray> c = relaypeer::Lines(client), s = relaypeer::Lines(server);
    QVERIFY2(!relaypeer::Field(c, "sent").isEmpty(), client.readAllStandardError().constData());
    QCOMPARE(relaypeer::Field(s, "recv"), relaypeer::Field(c, "sent"));
    QCOMPARE(relaypeer::Field(c, "recv"), relaypeer::Field(s, "sent"));
    QVERIFY(relaypeer::Field(c, "recv").endsWith(QByteArray::number(kBig)));
    // Both ends gone: so is the pair.
    if (mode == QStringLiteral("eof"))
        QTRY_COMPARE(relay.Pairs(), 0);
}

// The client half-closes after sending; the server reads to the end and only then
// answers, which the half-closed client still gets.
void TestRelay::halfClosePasses()
{
    QProcess server, client;
    quint16 serverPort = 0;
    QVERIFY(relaypeer::Start(server, QStringLiteral("server"), 0, 0, QStringLiteral("reply"), QString(), &serverPort));
    Relay relay(TcpRelay, serverPort);
    QVERIFY(relay.listener);
    QVERIFY(
        relaypeer::Start(client, QStringLiteral("client"), 1 << 20, quint16(relay.Port()), QStringLiteral("reply")));
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning && server.state() == QProcess::NotRunning, 60000);
    const QList<QByteArray> c = relaypeer::Lines(client);
    const QByteArray sent = relaypeer::Field(c, "sent");
    QVERIFY(!sent.isEmpty());
    QCOMPARE(relaypeer::Field(c, "counted"), QByteArray::number(1 << 20) + ' ' + sent.left(64));
    QTRY_COMPARE(relay.Pairs(), 0);
}

void TestRelay::resetPasses()
{
    QProcess server, client;
    quint16 serverPort = 0;
    QVERIFY(
        relaypeer::Start(server, QStringLiteral("server"), 4096, 0, QStringLiteral("reset"), QString(), &serverPort));
    Relay relay(TcpRelay, serverPort);
    QVERIFY(relay.listener);
    CCommSocket *pair = nullptr;
    QStringList records;
    QObject::connect(&relay.table, &CSocketTable::Removed, &relay.table,
                     [&](CCommSocket *entry) { records = Conversation(entry->RecvHistory()); });
    QVERIFY(relaypeer::Start(client, QStringLiteral("client"), 4096, quint16(relay.Port()), QStringLiteral("exact")));
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning && server.state() == QProcess::NotRunning, 60000);
    QVERIFY2(relaypeer::Lines(client).value(0).startsWith("reset"), relaypeer::Lines(client).join(' ').constData());
    QTRY_COMPARE(relay.Pairs(), 0);
    Q_UNUSED(pair);
    // The server reset its connection; the relay ended (reset) the client's.
    QVERIFY(records.size() >= 4);
    QCOMPARE(records.mid(records.size() - 2), (QStringList{QStringLiteral("E2"), QStringLiteral("E3")}));
}

void TestRelay::serverRefusedResetsClient()
{
    unsigned port = 0;
    ::close(peer::TcpListen(&port)); // nobody listens there now
    Relay relay(TcpRelay, port);
    QSignalSpy problems(&relay.table, &CSocketTable::Problem);
    const int client = peer::TcpConnect(relay.Port());
    QVERIFY(client >= 0);
    QTRY_COMPARE(problems.count(), 1);
    QVERIFY(problems.at(0).at(1).toString().contains(QString::number(port)));
    char byte;
    pollfd p{client, POLLIN, 0};
    QTRY_VERIFY(::poll(&p, 1, 0) > 0);
    QCOMPARE(::recv(client, &byte, 1, 0), -1);
    QCOMPARE(errno, ECONNRESET);
    ::close(client);
    QTRY_COMPARE(relay.Pairs(), 0);
}

void TestRelay::serverTlsEndReachesClient_data()
{
    QTest::addColumn<int>("ending");
    QTest::addColumn<int>("clientEnd"); // what the client's last recv gives: 0 or -errno
    QTest::newRow("broken record resets") << int(BareClosingPeer::Ending::BrokenRecord) << -ECONNRESET;
    QTest::newRow("bare close ends") << int(BareClosingPeer::Ending::BareClose) << 0;
}

// A TLS server that breaks its stream after the handshake resets the plain client; one
// that just closes TCP ends the client's stream in order, its data delivered first.
void TestRelay::serverTlsEndReachesClient()
{
    QFETCH(int, ending);
    QFETCH(int, clientEnd);
    tlspeer::Certificates certs;
    QVERIFY(certs.ok);
    BareClosingPeer server(true, BareClosingPeer::Ending(ending));
    QVERIFY(server.StartServer(certs.File(QStringLiteral("good.crt")), certs.File(QStringLiteral("good.key")),
                               TLS1_3_VERSION));
    SocketOptions options;
    options.tls.relayIn = false;
    options.tls.relayOut = true;
    options.tls.caFile = certs.File(QStringLiteral("ca.crt"));
    Relay relay(TlsRelay, server.Port(), options);
    QVERIFY(relay.listener);
    const int client = peer::TcpConnect(relay.Port());
    QVERIFY(client >= 0);
    QByteArray got;
    int last = 1;
    // Reads until the end, which only the first recv after it tells as it was.
    auto readSome = [&] {
        pollfd p{client, POLLIN, 0};
        if (last <= 0 || ::poll(&p, 1, 0) <= 0)
            return false;
        char buffer[256];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n > 0)
            got.append(buffer, qsizetype(n));
        else
            last = n == 0 ? 0 : -errno;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT((readSome(), got == "before close\n"), 20000);
    server.Close();
    QTRY_VERIFY_WITH_TIMEOUT((readSome(), last <= 0), 20000);
    QCOMPARE(got, QByteArray("before close\n"));
    QCOMPARE(last, clientEnd);
    ::close(client);
    QTRY_COMPARE(relay.Pairs(), 0);
}

void TestRelay::historyHoldsBothConnections()
{
    Wired w;
    QVERIFY(w.Ok());
    QVERIFY(peer::SendAll(w.client, "hello"));
    QCOMPARE(peer::ReceiveUpTo(w.server, 5), std::string("hello"));
    QVERIFY(peer::SendAll(w.server, "world"));
    QCOMPARE(peer::ReceiveUpTo(w.client, 5), std::string("world"));
    const CRecvHistory &h = w.pair->RecvHistory();
    const QStringList items = Conversation(h);
    // Unchanged bytes are not recorded again as sent; each arrival names its side.
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.mid(0, 2), (QStringList{QStringLiteral("B"), QStringLiteral("B")}));
    QVERIFY(items.at(2).endsWith(QStringLiteral(":hello")));
    QVERIFY(items.at(3).endsWith(QStringLiteral(":world")));
    QVERIFY(items.at(2).section(u':', 0, 0) != items.at(3).section(u':', 0, 0));
    std::vector<ConversationRecord> records;
    h.ReadConversation(0, h.ConversationCount(), records);
    QCOMPARE(QString::fromStdString(h.StoreRef().PeerName(records[2].peer)),
             QStringLiteral("127.0.0.1:%1").arg(w.pair->GetHostPort()));
    QCOMPARE(QString::fromStdString(h.StoreRef().PeerName(records[3].peer)),
             QStringLiteral("127.0.0.1:%1").arg(w.serverPort));
    QStringList records2;
    QObject::connect(&w.relay.table, &CSocketTable::Removed, &w.relay.table,
                     [&](CCommSocket *entry) { records2 = Conversation(entry->RecvHistory()); });
    ::shutdown(w.client, SHUT_WR);
    ::shutdown(w.server, SHUT_WR);
    QTRY_COMPARE(w.relay.Pairs(), 0);
    QCOMPARE(records2.mid(4), (QStringList{QStringLiteral("E1"), QStringLiteral("E1")}));
}

void TestRelay::sendPaneGoesToServer()
{
    Wired w;
    QVERIFY(w.Ok());
    QCOMPARE(w.pair->SendData("ping", 4), 4);
    QCOMPARE(peer::ReceiveUpTo(w.server, 4), std::string("ping"));
    QCOMPARE(Conversation(w.pair->RecvHistory()).last(), QStringLiteral("S:ping"));
    QCOMPARE(w.pair->SentMarks().back().mark, CRelayPair::kMarkSendPane);
}

// A server that does not read: the relay stops reading the client once its bound waits,
// and every byte arrives once the server reads.
void TestRelay::slowServerHoldsClientBack()
{
    Wired w;
    QVERIFY(w.Ok());
    const std::string data = peer::Pattern(48 << 20);
    size_t done = 0;
    size_t most = 0;
    for (int stalled = 0; done < data.size() && stalled < 300;) {
        const ssize_t n = ::send(w.client, data.data() + done, data.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            stalled = 0;
        } else {
            ++stalled;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        most = std::max(most, w.pair->QueuedTo(RelayServer));
    }
    QVERIFY2(done < data.size(), "the client was never held back");
    QVERIFY(most <= CRelayPair::kQueueLimit + 65536);
    std::string got;
    char buffer[1 << 16];
    while (got.size() < data.size()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (done < data.size()) {
            const ssize_t n = ::send(w.client, data.data() + done, data.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                done += size_t(n);
        }
        const ssize_t r = ::recv(w.server, buffer, sizeof buffer, MSG_DONTWAIT);
        if (r > 0)
            got.append(buffer, size_t(r));
        else if (r == 0)
            break;
        else
            ::poll(nullptr, 0, 1);
    }
    QVERIFY(got == data);
}

void TestRelay::disturbances_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("direction");
    QTest::newRow("delay from client") << QStringLiteral("delay") << int(RelayClient);
    QTest::newRow("delay from server") << QStringLiteral("delay") << int(RelayServer);
    QTest::newRow("throttle") << QStringLiteral("throttle") << int(RelayClient);
    QTest::newRow("split") << QStringLiteral("split") << int(RelayServer);
    QTest::newRow("cut after, close") << QStringLiteral("cut") << int(RelayClient);
    QTest::newRow("cut after, reset") << QStringLiteral("reset") << int(RelayServer);
}

void TestRelay::disturbances()
{
    QFETCH(QString, what);
    QFETCH(int, direction);
    RelaySettings settings;
    RelayDisturbance &d = settings.disturb[direction];
    const size_t size = what == QStringLiteral("throttle") ? 40000 : 3000;
    if (what == QStringLiteral("delay"))
        d.delayMs = 300;
    else if (what == QStringLiteral("throttle"))
        d.throttleBps = 100000;
    else if (what == QStringLiteral("split"))
        d.splitBytes = 100;
    else
        d.cutAfter = 1000, d.cutReset = what == QStringLiteral("reset");
    Wired w(settings);
    QVERIFY(w.Ok());
    const int from = direction == RelayClient ? w.client : w.server;
    const int to = direction == RelayClient ? w.server : w.client;
    const std::string data = peer::Pattern(size);
    QVERIFY(peer::SendAll(from, data));
    const std::string got = peer::ReceiveUpTo(to, size, 3000);
    if (what == QStringLiteral("cut") || what == QStringLiteral("reset")) {
        // The direction's first 1000 bytes go on, then both connections end.
        QCOMPARE(got, data.substr(0, 1000));
        char byte;
        errno = 0;
        const ssize_t r = ::recv(from, &byte, 1, 0);
        if (what == QStringLiteral("reset"))
            QVERIFY(r < 0 && errno == ECONNRESET);
        else
            QCOMPARE(r, ssize_t(0));
        QTRY_COMPARE(w.relay.Pairs(), 0);
        return;
    }
    const CRecvHistory &h = w.pair->RecvHistory();
    std::vector<ConversationRecord> records;
    h.ReadConversation(0, h.ConversationCount(), records);
    int64_t firstIn = 0, lastOut = 0, sent = 0;
    uint32_t longest = 0;
    for (const ConversationRecord &r : records) {
        if (r.direction == RecordDirection::Received && firstIn == 0)
            firstIn = r.timeUs;
        if (r.direction == RecordDirection::Sent) {
            lastOut = r.timeUs;
            sent += r.length;
            longest = std::max(longest, r.length);
        }
    }
    QVERIFY(got == data);
    // What went on differently is in the history as sent: all of it, after the pause.
    QCOMPARE(sent, int64_t(size));
    if (what == QStringLiteral("delay"))
        QVERIFY(lastOut - firstIn >= 300000);
    if (what == QStringLiteral("throttle"))
        QVERIFY(lastOut - firstIn >= 300000); // 40000 bytes at 100000 a second
    if (what == QStringLiteral("split"))
        QCOMPARE(longest, 100u);
}

// 64 MiB each way through a UDP relay: the Python client keeps a window of datagrams in
// flight and the server sends each back, so nothing is lost for want of room.
void TestRelay::udpBothWaysIntact()
{
    static const char *script = R"PY(
import hashlib, os, socket, sys
role, port = sys.argv[1], int(sys.argv[2])
if role == 'server':
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('127.0.0.1', 0))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    print('port', s.getsockname()[1], flush=True)
    while True:
        d, a = s.recvfrom(65536)
        if d == b'end':
            s.sendto(d, a); break
        s.sendto(d, a)
else:
    total = 64 << 20; size = 8192; window = 16
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.connect(('127.0.0.1', port)); s.settimeout(10)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    sent = hashlib.sha256(); got = hashlib.sha256(); n = 0; inflight = 0; recv = 0
    while recv < total:
        while inflight < window and n < total:
            b = os.urandom(size); sent.update(b); s.send(b); n += size; inflight += 1
        d = s.recv(65536); got.update(d); recv += len(d); inflight -= 1
    s.send(b'end'); s.recv(16)
    print(sent.hexdigest(), got.hexdigest(), recv, flush=True)
)PY";
    QProcess server, client;
    server.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral("server"), QStringLiteral("0")});
    QVERIFY(server.waitForStarted());
    for (int i = 0; i < 60 && !server.canReadLine(); ++i)
        server.waitForReadyRead(1000);
    const unsigned serverPort = server.readLine().trimmed().mid(5).toUInt();
    QVERIFY(serverPort != 0);
    Relay relay(UdpRelay, serverPort);
    QVERIFY(relay.listener);
    QObject::connect(&relay.table, &CSocketTable::Received, &relay.table,
                     [](CCommSocket *entry, qint64, int) { entry->ClearRecvData(); });
    client.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral("client"), QString::number(relay.Port())});
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 300000);
    if (!server.waitForFinished(2000))
        server.kill();
    const QList<QByteArray> fields = client.readAllStandardOutput().trimmed().split(' ');
    QVERIFY2(fields.size() == 3, client.readAllStandardError().constData());
    QCOMPARE(fields.at(0), fields.at(1));
    QCOMPARE(fields.at(2), QByteArray::number(64 << 20));
    QCOMPARE(static_cast<CUdpRelay *>(relay.listener)->Unpassed(), 0);
}

// Each client has its own mapping; one idle for the set time goes, and a datagram after
// that opens a new one.
void TestRelay::udpMappingCloses()
{
    unsigned serverPort = 0;
    const int server = peer::UdpBind(&serverPort);
    SocketOptions options;
    options.relay.udpIdleMs = 200;
    Relay relay(UdpRelay, serverPort, options);
    QVERIFY(relay.listener);
    auto *udp = static_cast<CUdpRelay *>(relay.listener);
    unsigned clientPort = 0;
    const int client = peer::UdpBind(&clientPort);
    QVERIFY(peer::UdpSend(client, relay.Port(), "one"));
    QCOMPARE(peer::ReceiveUpTo(server, 3), std::string("one"));
    QCOMPARE(udp->MappingCount(), 1);
    QTRY_COMPARE(udp->MappingCount(), 0);
    QVERIFY(peer::UdpSend(client, relay.Port(), "two"));
    sockaddr_in from{};
    socklen_t length = sizeof from;
    char buffer[16];
    pollfd p{server, POLLIN, 0};
    QTRY_VERIFY(::poll(&p, 1, 0) > 0);
    QCOMPARE(::recvfrom(server, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length), ssize_t(3));
    // The answer goes back to the client from the relay's port.
    QVERIFY(::sendto(server, "back", 4, 0, reinterpret_cast<sockaddr *>(&from), length) == 4);
    QCOMPARE(peer::ReceiveUpTo(client, 4), std::string("back"));
    ::close(client);
    ::close(server);
}

QTEST_GUILESS_MAIN(TestRelay)
#include "tst_relay.moc"
