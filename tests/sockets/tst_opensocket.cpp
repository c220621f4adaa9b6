/*
 * Drives socket entries through opening, by kind, and checks the state, message boxes and console
 * lines that result. Most tests use a bare CCommSocket or one registered with a TestHost, whose
 * ProblemCapture collects box texts and log lines for exact comparison. Opening reports failure at
 * once, but a TCP connect finishes later, so those tests wait with the QTRY macros, which run the
 * event loop. The ping test forks instead, since it gives up a privilege that the remaining
 * process must keep, and hands its result back as an exit code.
 */
#include "tests/receivestores.h"
#include "tests/sockets/testhost.h"

#include <QFile>
#include <QTest>

#include <linux/capability.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace {

// The ICMP echo request of the ping tool: type 8, code 0, then identifier and sequence.
std::string EchoRequest()
{
    std::string m = {8, 0, 0, 0, 0x34, 0x12, 1, 0};
    // 32 letters after the 8 header bytes make 40. The length must stay even, because the sum
    // below reads m[i + 1] for each even i.
    m += "abcdefghijklmnopqrstuvwabcdefghi";
    // Internet checksum over big-endian 16-bit words, taken while the checksum field is still
    // zero. Here the words add up to 0x6E7AF.
    uint32_t sum = 0;
    for (size_t i = 0; i < m.size(); i += 2)
        sum += uint32_t(uint8_t(m[i]) << 8 | uint8_t(m[i + 1]));
    // Folds the carries back into the low 16 bits: 0xE7AF + 6 = 0xE7B5, whose complement 0x184A is
    // stored high byte first as 0x18, 0x4A. A loop, because a fold can itself carry.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    sum = ~sum & 0xFFFF;
    m[2] = char(sum >> 8);
    m[3] = char(sum);
    return m;
}

// Reads the calling thread's capabilities, clears one bit and writes them back, so the others
// survive. False means that either system call failed.
bool DropRawSocketPrivilege()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface passes 64 capability bits as two 32-bit structs, so the kernel
    // fills two elements. CAP_NET_RAW is 13, hence in the first.
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const uint32_t bit = 1u << CAP_NET_RAW;
    data[0].effective &= ~bit;
    // Clearing only the effective bit would let the process raise it again; without the permitted
    // bit it cannot.
    data[0].permitted &= ~bit;
    data[0].inheritable &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Sets which group ids may open unprivileged ICMP sockets, as "low high". "1 0" is an empty range
// and admits nobody; "0 0" admits group 0 alone. The setting belongs to the current network
// namespace, so call this after unshare.
bool AllowPingGroup(const char *range)
{
    FILE *f = std::fopen("/proc/sys/net/ipv4/ping_group_range", "w");
    if (!f)
        return false;
    std::fputs(range, f);
    // The text is buffered until here, so a value the kernel rejects shows up in the result of
    // fclose, not of fputs.
    return std::fclose(f) == 0;
}

} // namespace

// Qt Test runs the private slots in this order; a slot with a _data partner runs once per row of
// it.
class TestOpenSocket : public QObject
{
    Q_OBJECT

private slots:
    void entryConstruction();
    void checkPortNo_data();
    void checkPortNo();
    void opensEachKind_data();
    void opensEachKind();
    void tcpClientConnectsLater();
    void failedConnectDeletesEntry();
    void portInUse_data();
    void portInUse();
    void bindToForeignAddress();
    void pingSocketFallsBackWithoutPrivilege();
};

void TestOpenSocket::entryConstruction()
{
    CCommSocket fresh;
    QCOMPARE(fresh.m_bEcho, 0);
    QCOMPARE(fresh.m_nRecvCount, 0);
    QCOMPARE(fresh.m_nSocketType, 1);
    QCOMPARE(fresh.GetKind(), int32_t(TcpServer));
    QCOMPARE(fresh.m_hSocket, int(INVALID_SOCKET));

    // Copying a live listener keeps its socket type and local address, but not the handle, echo
    // flag, host fields or send text. The copy therefore never shares the listener's descriptor.
    CCommSocket listener;
    QVERIFY(listener.OpenTcpServer(0));
    listener.SetHostPc("***");
    listener.m_bEcho = 1;
    listener.SendText() = CSendText("text");
    CCommSocket copy(listener);
    QCOMPARE(copy.m_nSocketType, 1);
    QCOMPARE(copy.GetLocalIp(), std::string("0.0.0.0"));
    QCOMPARE(copy.GetLocalPort(), listener.GetLocalPort());
    QCOMPARE(copy.m_bEcho, 0);
    QVERIFY(copy.GetHostPc().empty() && copy.GetHostIp().empty() && copy.SendText().Text().empty());
    QCOMPARE(copy.GetHostPort(), 0u);
    QCOMPARE(copy.m_hSocket, int(INVALID_SOCKET));

    // The array index is the kind's number, so reordering either the names or the kinds breaks
    // this.
    const char *names[] = {"TCP Server", "TCP Client", "UDP Socket", "Broadcast", "TCP Accept", "Ping Socket"};
    for (int kind = 0; kind < 6; ++kind)
        QCOMPARE(CCommSocket::KindName(kind), names[kind]);
}

void TestOpenSocket::checkPortNo_data()
{
    QTest::addColumn<uint32_t>("port");
    QTest::addColumn<bool>("ok");
    QTest::newRow("0") << 0u << true;
    QTest::newRow("65535") << 65535u << true;
    QTest::newRow("65536") << 65536u << false;
    // The port is unsigned, so -1 arrives as 4294967295 and is refused as too large.
    QTest::newRow("-1") << uint32_t(-1) << false;
}

void TestOpenSocket::checkPortNo()
{
    QFETCH(uint32_t, port);
    QFETCH(bool, ok);
    TestHost host;
    ProblemCapture &boxes = host.problems;
    QCOMPARE(host.table.CheckPortNo(port), ok);
    if (ok) {
        QVERIFY(boxes.texts.isEmpty());
        return;
    }
    QCOMPARE(boxes.texts, QStringList{QString::fromUtf8("Invalied Port No !! \n\nInput Port No ( 0 ～ 65535 )  ")});
}

void TestOpenSocket::opensEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("hostIp");
    QTest::addColumn<uint32_t>("hostPort");
    QTest::newRow("server") << int(TcpServer) << 1 << QString() << 0u;
    QTest::newRow("udp") << int(UdpSocket) << 2 << QStringLiteral("127.0.0.1") << 4000u;
    QTest::newRow("broadcast") << int(Broadcast) << 2 << QStringLiteral("255.255.255.255") << 9u;
    QTest::newRow("ping") << int(PingSocket) << 3 << QStringLiteral("127.0.0.1") << 0u;
}

// Port 0 gets a port from the system; the broadcast ignores the local port it is given.
void TestOpenSocket::opensEachKind()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(QString, hostIp);
    QFETCH(uint32_t, hostPort);
    CCommSocket s;
    bool ok = false;
    switch (kind) {
    case TcpServer: ok = s.OpenTcpServer(0); break;
    case UdpSocket: ok = s.OpenUdpSocket(0, hostPort, hostIp.toStdString()); break;
    case Broadcast: ok = s.OpenBroadcast(4321, hostPort); break;
    default:
        ok = s.OpenPingSocket(hostIp.toStdString());
        // Ends this row only; the other kinds still count.
        if (!ok)
            QSKIP("no ICMP socket here");
    }
    QVERIFY(ok);
    QCOMPARE(s.GetKind(), int32_t(kind));
    QCOMPARE(s.m_nSocketType, type);
    QCOMPARE(s.GetLocalIp(), std::string("0.0.0.0"));
    // ICMP has no ports, so 0 is right here. For the rest, 4321 is the number handed to
    // OpenBroadcast above and must not come back.
    if (kind == PingSocket)
        QCOMPARE(s.GetLocalPort(), 0u);
    else
        QVERIFY(s.GetLocalPort() != 0 && s.GetLocalPort() != 4321);
    QCOMPARE(QString::fromStdString(s.GetHostIp()), hostIp);
    QCOMPARE(s.GetHostPort(), hostPort);
    int broadcast = 0;
    socklen_t length = sizeof broadcast;
    ::getsockopt(s.m_hSocket, SOL_SOCKET, SO_BROADCAST, &broadcast, &length);
    QCOMPARE(broadcast != 0, kind == Broadcast);
    // Datagram sockets keep a burst in a 4 MiB buffer (the kernel reports twice what it
    // was given); without privilege the system's limit caps it.
    if (type == 2) {
        int buffer = 0;
        length = sizeof buffer;
        ::getsockopt(s.m_hSocket, SOL_SOCKET, SO_RCVBUF, &buffer, &length);
        // 4194304 bytes, so 8388608 are expected back. If an ordinary user's rmem_max were 212992,
        // the limit would drop to that and 425984 would do.
        int limit = 4 << 20;
        if (geteuid() != 0) {
            QFile max(QStringLiteral("/proc/sys/net/core/rmem_max"));
            if (max.open(QIODevice::ReadOnly))
                limit = std::min(limit, max.readAll().trimmed().toInt());
        }
        QVERIFY2(buffer >= 2 * limit, qPrintable(QString::number(buffer)));
    }
}

// Open returns while the connect is under way; the peer's address arrives with OnConnect.
void TestOpenSocket::tcpClientConnectsLater()
{
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    TestHost host;
    auto *s = new CCommSocket;
    QVERIFY(s->OpenTcpClient(port, "127.0.0.1"));
    host.List(s);
    QCOMPARE(s->GetKind(), int32_t(TcpClient));
    QCOMPARE(s->GetHostPort(), port);
    QVERIFY(s->GetLocalPort() != 0);
    // Needs no event loop: the kernel completes the handshake of a connect already started. Our
    // side learns of it only in the QTRY below.
    const int accepted = ::accept(listener, nullptr, nullptr);
    QVERIFY(accepted >= 0);
    ::send(accepted, "hi", 2, 0);
    // Once the data is here the connect has been handled too, so the checks that follow need no
    // waiting.
    QTRY_COMPARE(RawOf(*s), std::string("hi"));
    QCOMPARE(s->GetHostIp(), std::string("127.0.0.1"));
    QCOMPARE(host.current, s);
    QCOMPARE(s->SendData("back", 4), 4);
    QCOMPARE(peer::ReceiveUpTo(accepted, 4), std::string("back"));
    ::close(accepted);
    // The peer's close takes the entry off the host's list; s must not be used after this.
    QTRY_VERIFY(!host.Has(s));
    ::close(listener);
}

void TestOpenSocket::failedConnectDeletesEntry()
{
    unsigned port = 0;
    ::close(peer::TcpListen(&port)); // nobody listens there any more
    TestHost host;
    ProblemCapture &boxes = host.problems;
    auto *s = new CCommSocket;
    QVERIFY(s->OpenTcpClient(port, "127.0.0.1"));
    host.List(s);
    // The refusal arrives through the event loop, after OpenTcpClient has already returned true.
    QTRY_COMPARE(host.removed, 1);
    QVERIFY(host.entries.empty());
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("TCP Client Connect Error !!   \n\n IP= 127.0.0.1   Port= %1   ").arg(port)});
    QCOMPARE(boxes.lines, QStringList{QStringLiteral("TCP Client Connect エラー: 127.0.0.1:%1 (%2)")
                                          .arg(port).arg(QString::fromLocal8Bit(std::strerror(ECONNREFUSED)))});

    // A host text that is no address fails at once, with the connect's error number.
    boxes.clear();
    QVERIFY(!host.table.Open(TcpClient, 0, port, "", ""));
    QCOMPARE(boxes.texts, QStringList{QStringLiteral(" TCP Client Socket Open  Error (code = %1)  ").arg(EINVAL)});
}

void TestOpenSocket::portInUse_data()
{
    QTest::addColumn<bool>("stream");
    QTest::addColumn<QString>("step");
    QTest::newRow("tcp server") << true << QStringLiteral("TCP Server Socket Open");
    QTest::newRow("udp") << false << QStringLiteral("UDP Server Socket Open");
}

// The box reports the bind's error although the socket was closed after it.
void TestOpenSocket::portInUse()
{
    QFETCH(bool, stream);
    QFETCH(QString, step);
    // Stays open to the end, holding the port against both attempts: a bare socket, to see its
    // handle reset, and the table, to see the message.
    CCommSocket first;
    QVERIFY(stream ? first.OpenTcpServer(0) : first.OpenUdpSocket(0, 0, "127.0.0.1"));
    CCommSocket second;
    QVERIFY(!(stream ? second.OpenTcpServer(first.GetLocalPort())
                     : second.OpenUdpSocket(first.GetLocalPort(), 0, "127.0.0.1")));
    QCOMPARE(second.m_hSocket, int(INVALID_SOCKET));
    TestHost host;
    ProblemCapture &boxes = host.problems;
    QVERIFY(!host.table.Open(stream ? TcpServer : UdpSocket, first.GetLocalPort(), 0, "127.0.0.1", ""));
    QCOMPARE(boxes.texts, QStringList{QStringLiteral(" %1  Error (code = %2)  ").arg(step).arg(EADDRINUSE)});
    QCOMPARE(boxes.lines, QStringList{QStringLiteral("%1 エラー: ポート %2 (%3)")
                                          .arg(step).arg(first.GetLocalPort()).arg(QString::fromLocal8Bit(std::strerror(EADDRINUSE)))});
}

void TestOpenSocket::bindToForeignAddress()
{
    CCommSocket s;
    QVERIFY(!s.CreateAndBind(0, SOCK_TYPE_DGRAM, 0, 63, "192.0.2.1"));
    QCOMPARE(s.m_hSocket, int(INVALID_SOCKET));
    QCOMPARE(CAsyncSocket::GetLastError(), EADDRNOTAVAIL);
}

// Without the raw-socket privilege the entry opens an unprivileged ICMP socket whose
// replies still read as raw ones; where that is refused too, the box names the raw
// socket's error. Runs in a child that gives up the privilege in a namespace of its own.
void TestOpenSocket::pingSocketFallsBackWithoutPrivilege()
{
    // The child reports by _exit, never by the QTest macros, which would act on its copy of the
    // test run. Codes 77 to 79 mean the setup was impossible and become skips; 1 to 6 name the
    // step that failed.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // A new namespace starts with its loopback down, and the empty group range closes the
        // fallback for the first attempt.
        if (::unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0
            || !AllowPingGroup("1 0"))
            ::_exit(77);
        if (!DropRawSocketPrivilege())
            ::_exit(78);
        {
            TestHost host;
            // EPERM is the raw socket's refusal; the ICMP datagram socket turned away by the group
            // range gives EACCES, which must not reach the box.
            if (host.table.Open(PingSocket, 0, 0, "127.0.0.1", "")
                || host.problems.texts != QStringList{QStringLiteral(" RAW Ping Socket Open  Error (code = %1)  ").arg(EPERM)})
                ::_exit(1);
        }
        if (!AllowPingGroup("0 0"))
            ::_exit(79);
        CCommSocket s;
        if (!s.OpenPingSocket("127.0.0.1"))
            ::_exit(2);
        const std::string request = EchoRequest();
        if (s.SendData(request.data(), int(request.size())) != int(request.size()))
            ::_exit(3);
        // No event loop runs in the child, so it waits on the descriptor itself, for up to 3
        // seconds.
        pollfd p{s.m_hSocket, POLLIN, 0};
        if (::poll(&p, 1, 3000) != 1)
            ::_exit(4);
        unsigned char reply[65536];
        const int n = s.Receive(reply, sizeof reply);
        // 20 bytes of IPv4 header plus the 40 of the request: 60. An unprivileged ICMP socket
        // delivers no IP header, so Receive has to supply one.
        if (n != 20 + int(request.size()))
            ::_exit(5);
        // Version 4 with five header words, protocol ICMP, TTL 64, a source of 127.x.x.1, and a
        // total length equal to n.
        const bool headerOk = reply[0] == 0x45 && reply[9] == 1 && reply[8] == 64
                              && reply[12] == 127 && reply[15] == 1 && (reply[2] << 8 | reply[3]) == n;
        // Type 0 is an echo reply. Only the payload, from 20 + 8, is compared, since type and
        // checksum differ and the kernel puts its own identifier into the request.
        if (!headerOk || reply[20] != 0 || std::memcmp(reply + 28, request.data() + 8, request.size() - 8) != 0)
            ::_exit(6);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // False if a signal killed the child, in which case the exit code would mean nothing.
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        QSKIP("cannot make a network namespace with its own ping group range (need root)");
    if (WEXITSTATUS(status) == 78)
        QSKIP("cannot drop the raw-socket privilege here");
    if (WEXITSTATUS(status) == 79)
        QSKIP("cannot allow unprivileged ICMP sockets in the namespace");
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(TestOpenSocket)
#include "tst_opensocket.moc"
