// IPv6 beside IPv4: a dual-stack server and UDP socket, a client to an IPv6 listener, and
// the host texts that choose IPv6. In a network namespace of its own, so that the name
// lookups of IPv6 addresses ask nobody outside.
#include "sockets/resolve.h"
#include "tests/netns.h"
#include "tests/sockets/testhost.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

sockaddr_in6 Loopback6(unsigned port)
{
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(uint16_t(port));
    a.sin6_addr = in6addr_loopback;
    return a;
}

// A plain IPv6 socket on ::1 (or any address, for listening); its port comes back.
int Bound6(int type, unsigned *port, bool any = false)
{
    const int fd = ::socket(AF_INET6, type | SOCK_CLOEXEC, 0);
    sockaddr_in6 a = Loopback6(0);
    if (any)
        a.sin6_addr = in6addr_any;
    // A kernel without IPv6 fails at socket, a loopback without ::1 at bind. Both give -1, which
    // initTestCase turns into a skip.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        return -1;
    if (type == SOCK_STREAM)
        ::listen(fd, 5);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    *port = ntohs(a.sin6_port);
    return fd;
}

int Connect6(unsigned port)
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a = Loopback6(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Accepts on a plain listener while the loop runs, so our connect can finish.
int AcceptWhileRunning(int listener)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 1) > 0)
            return ::accept(listener, nullptr, nullptr);
        QCoreApplication::processEvents();
    }
    return -1;
}

} // namespace

class TestIpv6 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverTakesBothFamilies();
    void clientExchangesBytes();
    void connectErrorShowsIpv6Text();
    void udpBothWays();
    void hostTexts_data();
    void hostTexts();
    void zoneScopedLinkLocal();
};

void TestIpv6::initTestCase()
{
    QString why;
    // Qt Test runs this function first, and a skip here skips the other tests too, so none of them
    // runs outside the private network.
    if (!EnterPrivateNetwork(&why))
        QSKIP(qPrintable(why));
    unsigned port = 0;
    const int probe = Bound6(SOCK_DGRAM, &port);
    if (probe < 0)
        QSKIP("the loopback has no IPv6 here");
    ::close(probe);
}

// An IPv6 and an IPv4 client at once; the IPv4 one shows exactly as on an IPv4 socket.
void TestIpv6::serverTakesBothFamilies()
{
    TestHost host;
    auto *server = new CCommSocket;
    QVERIFY(server->OpenTcpServer(0));
    host.List(server);
    // The dual-stack socket shows its wildcard address in the IPv4 form, although it takes IPv6
    // clients as well.
    QCOMPARE(server->GetLocalIp(), std::string("0.0.0.0"));
    const int v6 = Connect6(server->GetLocalPort());
    QVERIFY(v6 >= 0);
    // Waiting for this entry before the next client connects fixes the order: entries[0] is the
    // server, 1 the IPv6 connection and 2 the IPv4 one.
    QTRY_COMPARE(host.CountOfKind(TcpAccept), 1);
    const int v4 = peer::TcpConnect(server->GetLocalPort());
    QVERIFY(v4 >= 0);
    QTRY_COMPARE(host.CountOfKind(TcpAccept), 2);
    CCommSocket *first = host.entries[1];
    CCommSocket *second = host.entries[2];
    QCOMPARE(first->GetHostIp(), std::string("::1"));
    QCOMPARE(first->GetLocalIp(), std::string("::1"));
    QCOMPARE(second->GetHostIp(), std::string("127.0.0.1"));
    QCOMPARE(second->GetLocalIp(), std::string("127.0.0.1"));
    // The name may come later than the connection, so it is polled for, unlike the addresses.
    QTRY_COMPARE(second->GetHostPc(), std::string("localhost"));

    // Echo shows what each connection received, on its own family.
    first->m_bEcho = 1;
    second->m_bEcho = 1;
    QCOMPARE(::send(v6, "six", 3, 0), ssize_t(3));
    QCOMPARE(::send(v4, "four", 4, 0), ssize_t(4));
    QCOMPARE(peer::ReceiveUpTo(v6, 3), std::string("six"));
    QCOMPARE(peer::ReceiveUpTo(v4, 4), std::string("four"));
    ::close(v6);
    ::close(v4);
    // Each entry goes away when its peer closes; the server is not counted here and stays listed.
    QTRY_COMPARE(host.CountOfKind(TcpAccept), 0);
}

void TestIpv6::clientExchangesBytes()
{
    TestHost host;
    ProblemCapture &boxes = host.problems;
    unsigned port = 0;
    const int listener = Bound6(SOCK_STREAM, &port);
    QVERIFY(listener >= 0);
    auto *s = new CCommSocket;
    QVERIFY(s->OpenTcpClient(port, "::1"));
    host.List(s);
    const int peerFd = AcceptWhileRunning(listener);
    QVERIFY(peerFd >= 0);
    QTRY_COMPARE(s->GetLocalIp(), std::string("::1"));
    QCOMPARE(s->GetHostIp(), std::string("::1"));
    QCOMPARE(s->GetHostPort(), port);

    const std::string out("\x02hello\x00\xff", 8);
    QCOMPARE(s->SendData(out.data(), int(out.size())), int(out.size()));
    QCOMPARE(peer::ReceiveUpTo(peerFd, out.size()), out);
    // What comes back is what the entry received.
    s->m_bEcho = 1;
    const std::string in = peer::Pattern(70000);
    QVERIFY(peer::SendAll(peerFd, in));
    const std::string back = peer::ReceiveUpTo(peerFd, in.size());
    QCOMPARE(back.size(), in.size());
    QVERIFY(back == in);

    ::close(peerFd);
    QTRY_VERIFY(!host.Has(s));
    QVERIFY(boxes.texts.isEmpty());
    ::close(listener);
}

void TestIpv6::connectErrorShowsIpv6Text()
{
    unsigned port = 0;
    const int closed = Bound6(SOCK_DGRAM, &port); // holds a port nobody listens on for TCP
    TestHost host;
    ProblemCapture &boxes = host.problems;
    auto *s = new CCommSocket;
    QVERIFY(s->OpenTcpClient(port, "::1"));
    host.List(s);
    QTRY_COMPARE(host.removed, 1);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("TCP Client Connect Error !!   \n\n IP= ::1   Port= %1   ").arg(port)});
    ::close(closed);
}

// To an IPv6 host in its family; from IPv6 and IPv4 senders alike.
void TestIpv6::udpBothWays()
{
    TestHost host;
    unsigned peerPort = 0;
    const int peerFd = Bound6(SOCK_DGRAM, &peerPort);
    QVERIFY(peerFd >= 0);
    auto *s = new CCommSocket;
    QVERIFY(s->OpenUdpSocket(0, peerPort, "::1"));
    host.List(s);
    QCOMPARE(s->GetLocalIp(), std::string("0.0.0.0"));
    QCOMPARE(s->SendData("to six", 6), 6);
    // The peer's socket is bound to ::1 and is IPv6, so the bytes arrive only if the entry sent
    // them in that family.
    QCOMPARE(peer::ReceiveUpTo(peerFd, 6), std::string("to six"));

    // Echo goes to the configured IPv6 host, whichever family the datagram came in on.
    s->m_bEcho = 1;
    const sockaddr_in6 to = Loopback6(s->GetLocalPort());
    QCOMPARE(::sendto(peerFd, "from six", 8, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to), ssize_t(8));
    QCOMPARE(peer::ReceiveUpTo(peerFd, 8), std::string("from six"));
    unsigned v4Port = 0;
    const int v4 = peer::UdpBind(&v4Port);
    QVERIFY(peer::UdpSend(v4, s->GetLocalPort(), "from four"));
    // Read from peerFd, not from v4: the echo doesn't go back to the sender.
    QCOMPARE(peer::ReceiveUpTo(peerFd, 9), std::string("from four"));
    // The IPv4 datagram has not replaced the configured host.
    QCOMPARE(s->GetHostIp(), std::string("::1"));
    ::close(v4);
    ::close(peerFd);
}

void TestIpv6::hostTexts_data()
{
    QTest::addColumn<QString>("text");
    // Whether ResolveHost may answer with an IPv6 address.
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QString>("address"); // empty: "Host IP  Not Found !"
    QTest::newRow("loopback") << QStringLiteral("::1") << true << QStringLiteral("::1");
    QTest::newRow("brackets") << QStringLiteral("[::1]") << true << QStringLiteral("::1");
    // Six groups are written, so the gap stands for two more zeros. With the three written ones
    // that makes five zero groups, shortened to a single gap, and the letters become lower case.
    QTest::newRow("shortest text") << QStringLiteral("2001:DB8:0:0:0::5") << true << QStringLiteral("2001:db8::5");
    // A mapped address given as text keeps its prefix, unlike the address of an accepted IPv4
    // client above.
    QTest::newRow("mapped") << QStringLiteral("::ffff:127.0.0.1") << true << QStringLiteral("::ffff:127.0.0.1");
    QTest::newRow("localhost stays IPv4") << QStringLiteral("localhost") << true << QStringLiteral("127.0.0.1");
    QTest::newRow("dotted") << QStringLiteral("127.0.0.1") << true << QStringLiteral("127.0.0.1");
    QTest::newRow("bad digit") << QStringLiteral("::g") << true << QString();
    // With two gaps nobody could tell how many zero groups each one stands for.
    QTest::newRow("two gaps") << QStringLiteral("1::2::3") << true << QString();
    QTest::newRow("open bracket") << QStringLiteral("[::1") << true << QString();
    // The zone must name an existing interface, or the whole text is refused.
    QTest::newRow("unknown zone") << QStringLiteral("fe80::1%nosuch0") << true << QString();
    QTest::newRow("IPv4 only tool") << QStringLiteral("::1") << false << QString();
    QTest::newRow("IPv4 only tool, name") << QStringLiteral("localhost") << false << QStringLiteral("127.0.0.1");
}

void TestIpv6::hostTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, ipv6);
    QFETCH(QString, address);
    std::string a, n;
    QCOMPARE(ResolveHost(a, n, text.toStdString(), ipv6), !address.isEmpty());
    QCOMPARE(QString::fromStdString(a), address);
}

// A link-local address with its zone, on one end of a veth pair.
void TestIpv6::zoneScopedLinkLocal()
{
    if (std::system("ip link add lx6a type veth peer name lx6b") != 0
        || std::system("ip link set lx6a up") != 0 || std::system("ip link set lx6b up") != 0
        || std::system("ip -6 addr add fe80::1/64 dev lx6a nodad") != 0)
        QSKIP("cannot make a veth pair with a link-local address");
    // A busy machine may take a while to give the new pair its carrier; until then the
    // address cannot be reached.
    QTRY_VERIFY_WITH_TIMEOUT(std::system("ip link show lx6a | grep -q LOWER_UP") == 0, 10000);
    std::string address, name;
    QVERIFY(ResolveHost(address, name, "fe80::1%lx6a"));
    QCOMPARE(address, std::string("fe80::1%lx6a"));

    unsigned port = 0;
    const int listener = Bound6(SOCK_STREAM, &port, true);
    QVERIFY(listener >= 0);
    TestHost host;
    ProblemCapture &boxes = host.problems;
    auto *s = new CCommSocket;
    QVERIFY(s->OpenTcpClient(port, address));
    host.List(s);
    const int peerFd = AcceptWhileRunning(listener);
    QVERIFY(peerFd >= 0);
    QTRY_COMPARE(s->GetLocalIp(), std::string("fe80::1%lx6a"));
    QCOMPARE(s->GetHostIp(), std::string("fe80::1%lx6a"));
    QCOMPARE(s->SendData("zone", 4), 4);
    QCOMPARE(peer::ReceiveUpTo(peerFd, 4), std::string("zone"));
    QVERIFY(boxes.texts.isEmpty());
    ::close(peerFd);
    ::close(listener);
}

QTEST_GUILESS_MAIN(TestIpv6)
#include "tst_ipv6.moc"
