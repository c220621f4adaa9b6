/*
 * Drives CAsyncSocket over loopback with real sockets and checks which notifications arrive, how
 * often and with what error. Probe overrides the handlers to count calls and keep received data,
 * while QTRY_COMPARE and qWait run the event loop that delivers them. The open helpers bind to
 * port 0 so that the kernel picks a free port, which LocalPort then reads back. A qWait after an
 * expected count gives a surplus notification time to show up.
 */
#include "platform/asyncsocket.h"

#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace {

// Records every notification; reads what arrives unless told not to.
class Probe : public CAsyncSocket
{
public:
    using CAsyncSocket::CAsyncSocket;
    // A listener owns the probes it accepted, so references such as server in the tests are valid
    // only while the listener lives.
    ~Probe() override
    {
        for (Probe *p : accepted)
            delete p;
    }

    int accepts = 0, connects = 0, receives = 0, closes = 0;
    // -1 means not notified yet, since 0 is the value handed over on success.
    int connectError = -1, closeError = -1;
    bool readOnReceive = true;
    bool acceptOnAccept = true;
    bool deleteOnReceive = false;
    // Points to a counter outside the probe, so the count can still be read after the probe has
    // deleted itself.
    int *deliveredAfterDelete = nullptr;
    // Holds the result of each Receive, including 0, so an empty datagram leaves a trace although
    // data does not grow.
    std::vector<int> lengths;
    std::string data;
    std::vector<Probe *> accepted;

protected:
    void OnAccept(int) override
    {
        ++accepts;
        if (!acceptOnAccept)
            return;
        // Accept needs a fresh socket object to attach the connection to; it is kept only on
        // success, so accepted holds connected probes alone.
        auto *p = new Probe;
        if (Accept(*p))
            accepted.push_back(p);
        else
            delete p;
    }
    void OnConnect(int error) override
    {
        ++connects;
        connectError = error;
    }
    void OnReceive(int) override
    {
        ++receives;
        if (deliveredAfterDelete)
            ++*deliveredAfterDelete;
        if (deleteOnReceive) {
            // The handler must return straight after this, because no member may be touched once
            // the object is gone.
            delete this;
            return;
        }
        if (!readOnReceive)
            return;
        // Larger than the biggest UDP payload over IPv4, 65507 bytes, so one Receive takes a whole
        // datagram without cutting it.
        char buffer[70000];
        int n = Receive(buffer, sizeof buffer);
        lengths.push_back(n);
        if (n > 0)
            data.append(buffer, size_t(n));
    }
    void OnClose(int error) override
    {
        ++closes;
        closeError = error;
    }
};

unsigned LocalPort(const CAsyncSocket &s)
{
    std::string address;
    unsigned port = 0;
    s.GetSockName(address, port);
    return port;
}

bool OpenListener(Probe &listener)
{
    // The order matters, and && stops at the first failure. Listen reports success as 0, unlike
    // the two bool calls before it.
    return listener.Socket(SOCK_TYPE_STREAM) && listener.Bind(0, "127.0.0.1")
           && listener.Listen(5) == 0;
}

bool OpenUdp(Probe &s)
{
    return s.Socket(SOCK_TYPE_DGRAM) && s.Bind(0, "127.0.0.1");
}

} // namespace

class TestAsyncSocket : public QObject
{
    Q_OBJECT

private slots:
    void streamLifecycle();
    void connectRefused();
    void peerEnd_data();
    void peerEnd();
    void datagrams();
    void nextReadinessWaitsForRead();
    void handlerMayDeleteItself();
    void acceptPausesWithoutDescriptors();
    void lookups();
};

// Connect, accept, data and close each arrive once, in order; a quiet connected socket
// raises nothing (a write notifier left on would repeat OnConnect).
void TestAsyncSocket::streamLifecycle()
{
    Probe listener;
    QVERIFY(OpenListener(listener));
    const unsigned port = LocalPort(listener);

    Probe client;
    QVERIFY(client.Socket(SOCK_TYPE_STREAM));
    QVERIFY(client.Bind(0));
    const bool now = client.Connect("127.0.0.1", port);
    // A non-blocking connect either completes at once or reports EINPROGRESS; OnConnect must
    // arrive once in both cases.
    QVERIFY(now || CAsyncSocket::GetLastError() == EINPROGRESS);
    QTRY_COMPARE(client.connects, 1);
    QCOMPARE(client.connectError, 0);
    QTRY_COMPARE(listener.accepted.size(), size_t(1));
    Probe &server = *listener.accepted.front();

    std::string address;
    unsigned peerPort = 0;
    QVERIFY(server.GetPeerName(address, peerPort));
    QCOMPARE(address, std::string("127.0.0.1"));
    QCOMPARE(peerPort, LocalPort(client));

    QCOMPARE(client.Send("hello", 5), 5);
    QTRY_COMPARE(server.data, std::string("hello"));
    QTest::qWait(100);
    QCOMPARE(client.connects, 1);
    QCOMPARE(server.receives, 1);
    // The counters never go down, so a zero sum proves that both are zero.
    QCOMPARE(client.receives + client.closes, 0);

    client.Close();
    QTRY_COMPARE(server.closes, 1);
    QCOMPARE(server.closeError, 0);
    QTest::qWait(100);
    QCOMPARE(server.closes, 1);
    // The end of the stream also makes the socket readable, but it must be reported as OnClose and
    // not as another OnReceive.
    QCOMPARE(server.receives, 1);
}

void TestAsyncSocket::connectRefused()
{
    Probe spare;
    QVERIFY(OpenUdp(spare));
    Probe closedPort; // a port nobody listens on: take one and let it go
    QVERIFY(closedPort.Socket(SOCK_TYPE_STREAM) && closedPort.Bind(0, "127.0.0.1"));
    const unsigned port = LocalPort(closedPort);
    // With the socket closed nothing answers on this port, so the connection attempt is refused.
    closedPort.Close();

    Probe client;
    QVERIFY(client.Socket(SOCK_TYPE_STREAM));
    // The return value is not checked, because the outcome is taken from OnConnect.
    client.Connect("127.0.0.1", port);
    QTRY_COMPARE(client.connects, 1);
    QCOMPARE(client.connectError, ECONNREFUSED);
    QTest::qWait(100);
    QCOMPARE(client.connects, 1);
    QCOMPARE(client.receives + client.closes, 0);

    QVERIFY(!client.Connect("", port));
    QCOMPARE(CAsyncSocket::GetLastError(), EINVAL);
    // 70000 is beyond the 16-bit port range and must be rejected; cut to 16 bits it would quietly
    // become port 4464.
    QCOMPARE(client.SendTo("x", 1, 70000, "127.0.0.1"), int(SOCKET_ERROR));
}

void TestAsyncSocket::peerEnd_data()
{
    // 0 closes the client, 1 shuts down its sending direction only, and 2 aborts the connection.
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("error");
    QTest::newRow("close") << 0 << 0;
    QTest::newRow("half-close") << 1 << 0;
    QTest::newRow("reset") << 2 << int(ECONNRESET);
}

// Whatever came before the end is received first; the end is one OnClose.
void TestAsyncSocket::peerEnd()
{
    QFETCH(int, how);
    QFETCH(int, error);
    Probe listener;
    QVERIFY(OpenListener(listener));
    Probe client;
    QVERIFY(client.Socket(SOCK_TYPE_STREAM));
    client.Connect("127.0.0.1", LocalPort(listener));
    QTRY_COMPARE(listener.accepted.size(), size_t(1));
    Probe &server = *listener.accepted.front();
    QTRY_COMPARE(client.connects, 1);

    if (how == 2) {
        QTRY_COMPARE(server.receives, 0);
        // Lingering switched on with a zero timeout makes close send a reset instead of an orderly
        // end, so it must be set before Close.
        linger off{1, 0};
        QCOMPARE(::setsockopt(client.m_hSocket, SOL_SOCKET, SO_LINGER, &off, sizeof off), 0);
        client.Close();
    } else {
        QCOMPARE(client.Send("abc", 3), 3);
        if (how == 1)
            ::shutdown(client.m_hSocket, SHUT_WR);
        else
            client.Close();
    }
    QTRY_COMPARE(server.closes, 1);
    QCOMPARE(server.closeError, error);
    if (how != 2)
        QCOMPARE(server.data, std::string("abc"));
    if (how == 1) {
        // Half-closed: the other direction still works.
        QCOMPARE(server.Send("back", 4), 4);
        QTRY_COMPARE(client.data, std::string("back"));
    }
    // A socket at its end stays readable, so a read notifier left on would repeat OnClose during
    // this wait.
    QTest::qWait(50);
    QCOMPARE(server.closes, 1);
}

// Empty datagrams are receives, and a datagram near the largest size arrives whole.
void TestAsyncSocket::datagrams()
{
    Probe a, b;
    QVERIFY(OpenUdp(a));
    QVERIFY(OpenUdp(b));
    // 65507 is the 65535-byte IPv4 packet limit less 20 bytes of IP header and 8 of UDP header.
    const std::string big(65507, 'z');
    // For a datagram socket a length of 0 is an ordinary result, not an end, so closes must still
    // be 0 below.
    QCOMPARE(a.SendTo("", 0, LocalPort(b), "127.0.0.1"), 0);
    QCOMPARE(a.SendTo(big.data(), int(big.size()), LocalPort(b), "localhost"), int(big.size()));
    QTRY_COMPARE(b.receives, 2);
    QCOMPARE(b.lengths, (std::vector<int>{0, 65507}));
    QCOMPARE(b.data, big);
    QCOMPARE(b.closes, 0);

    // The outputs are filled beforehand to show that a failed GetPeerName, here for want of a
    // peer, leaves both untouched.
    std::string address = "kept";
    unsigned port = 7;
    QVERIFY(!b.GetPeerName(address, port));
    QCOMPARE(address, std::string("kept"));
    QCOMPARE(port, 7u);
}

// As with window-message readiness, the next OnReceive waits until the data is read.
void TestAsyncSocket::nextReadinessWaitsForRead()
{
    Probe a, b;
    QVERIFY(OpenUdp(a));
    QVERIFY(OpenUdp(b));
    b.readOnReceive = false;
    a.SendTo("1", 1, LocalPort(b), "127.0.0.1");
    a.SendTo("2", 1, LocalPort(b), "127.0.0.1");
    QTRY_COMPARE(b.receives, 1);
    QTest::qWait(100);
    QCOMPARE(b.receives, 1);
    b.readOnReceive = true;
    char c;
    // Reading "1" directly arms the notification again; OnReceive then reads "2" itself, which is
    // why data holds only "2". readOnReceive has to be set before this.
    QCOMPARE(b.Receive(&c, 1), 1);
    QTRY_COMPARE(b.receives, 2);
    QCOMPARE(b.data, std::string("2"));
}

void TestAsyncSocket::handlerMayDeleteItself()
{
    Probe a;
    QVERIFY(OpenUdp(a));
    // Allocated with new because the handler deletes it; b must not be used once events have run,
    // so the port is fetched beforehand.
    auto *b = new Probe;
    QVERIFY(OpenUdp(*b));
    int delivered = 0;
    b->deleteOnReceive = true;
    b->deliveredAfterDelete = &delivered;
    const unsigned port = LocalPort(*b);
    a.SendTo("1", 1, port, "127.0.0.1");
    a.SendTo("2", 1, port, "127.0.0.1");
    QTRY_COMPARE(delivered, 1);
    // A new socket may reuse the descriptor at once; it must not get the old one's events.
    Probe c;
    QVERIFY(OpenUdp(c));
    QTest::qWait(100);
    QCOMPARE(delivered, 1);
}

// A listener out of descriptors keeps its connection queued and tries again now and then
// instead of spinning; once descriptors are free the connection is accepted.
void TestAsyncSocket::acceptPausesWithoutDescriptors()
{
    Probe listener;
    QVERIFY(OpenListener(listener));
    const unsigned port = LocalPort(listener);
    // Opened before the descriptors run out, since it needs one itself.
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit changes, so the saved value can be restored at the end. At most 512
    // keeps the filling loop short.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::dup(0)) >= 0 && fillers.size() < 100000;)
        fillers.push_back(fd);
    // The kernel completes the handshake in the listen queue, so this succeeds although the
    // listener has no descriptor to accept with.
    QCOMPARE(::connect(client, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    QTest::qWait(500);
    // OnAccept counts failed attempts too, so this is the number of tries made during the
    // shortage.
    const int tries = listener.accepts;
    for (int fd : fillers)
        ::close(fd);

    // At most 20 tries in 500 ms means no more than one per 25 ms on average. The check comes
    // after the fillers are closed, so a failure does not leave the process without descriptors.
    QVERIFY2(tries >= 1 && tries <= 20, qPrintable(QString::number(tries)));
    QTRY_COMPARE(listener.accepted.size(), size_t(1));
    ::close(client);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

void TestAsyncSocket::lookups()
{
    uint32_t address = 0;
    std::string name;
    QVERIFY(LookupHostByName("localhost", &address, &name));
    QCOMPARE(ntohl(address), uint32_t(INADDR_LOOPBACK));
    QCOMPARE(name, std::string("localhost"));
    QVERIFY(LookupNameByAddress(htonl(INADDR_LOOPBACK), &name));
    QCOMPARE(name, std::string("localhost"));
    // This address has the same bits as INADDR_NONE, the error value of inet_addr, so success has
    // to be told by the return value and not by the address.
    QVERIFY(HostTextToAddress("255.255.255.255", &address));
    QCOMPARE(address, 0xFFFFFFFFu);
    QVERIFY(!HostTextToAddress("", &address));
}

QTEST_GUILESS_MAIN(TestAsyncSocket)
#include "tst_asyncsocket.moc"
