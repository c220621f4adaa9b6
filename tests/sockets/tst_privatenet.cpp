// Traffic and lookups that must not reach the machine's network: broadcast, and names
// no resolver here can know. The whole program runs in a network namespace of its own.
#include "sockets/resolve.h"
#include "tests/netns.h"
#include "tests/sockets/testhost.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

bool WriteFile(const char *path, const char *text)
{
    FILE *f = std::fopen(path, "w");
    if (!f)
        return false;
    std::fputs(text, f);
    return std::fclose(f) == 0;
}

// A name server on 127.0.0.1 that answers every A query with 127.0.0.9 and every PTR
// query with "slow.test", but only after delayMs: long after a lookup of ours has given
// up, well before the resolver would. Other queries get an empty answer at once.
pid_t StartSlowNameServer(int delayMs)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = peer::Loopback(53);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        return -1;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(fd);
        return child;
    }
    // Goes with the test, however the test ends.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(0);
    for (;;) {
        unsigned char m[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd, m, sizeof m - 16, 0, reinterpret_cast<sockaddr *>(&from), &length);
        if (n < 12)
            continue;
        size_t end = 12;
        while (end < size_t(n) && m[end] != 0)
            end += m[end] + 1u;
        end += 5; // the root label, type and class
        if (end > size_t(n))
            continue;
        const int type = m[end - 4] << 8 | m[end - 3];
        static const unsigned char a[] = {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 9};
        static const unsigned char ptr[] = {0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 60, 0, 11,
                                            4, 's', 'l', 'o', 'w', 4, 't', 'e', 's', 't', 0};
        size_t size = 0;
        if (type == 1 || type == 12) {
            ::usleep(useconds_t(delayMs) * 1000);
            size = type == 1 ? sizeof a : sizeof ptr;
            std::memcpy(m + end, type == 1 ? a : ptr, size);
        }
        m[2] = 0x81;
        m[3] = 0x80;
        m[6] = 0;
        m[7] = size ? 1 : 0; // answers
        m[8] = m[9] = m[10] = m[11] = 0;
        ::sendto(fd, m, end + size, 0, reinterpret_cast<sockaddr *>(&from), length);
    }
}

} // namespace

class TestPrivateNet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void broadcastReachesReceiver();
    void unknownNameIsNotFound();
    void dottedAddressWithoutName();
    void connectTimesOut();
    void slowLookupIsKeptForTheNextAsk();
    void slowPeerNameFillsCellLater();
    void cleanupTestCase();

private:
    bool UseSlowNameServer();

    QTemporaryDir m_dir;
    pid_t m_nameServer = -1;
};

void TestPrivateNet::initTestCase()
{
    QString why;
    if (!EnterPrivateNetwork(&why))
        QSKIP(qPrintable(why));
}

void TestPrivateNet::broadcastReachesReceiver()
{
    int receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    socklen_t length = sizeof any;
    QCOMPARE(::bind(receiver, reinterpret_cast<sockaddr *>(&any), sizeof any), 0);
    ::getsockname(receiver, reinterpret_cast<sockaddr *>(&any), &length);
    const unsigned port = ntohs(any.sin_port);

    TestHost host;
    auto *s = new CCommSocket;
    QVERIFY(s->OpenBroadcast(0, port));
    host.List(s);
    QCOMPARE(s->SendData("wake", 4), 4);
    QCOMPARE(peer::ReceiveUpTo(receiver, 4), std::string("wake"));
    ::close(receiver);
}

void TestPrivateNet::unknownNameIsNotFound()
{
    std::string address, name;
    QVERIFY(!ResolveHost(address, name, "no-such-host.invalid"));
    QVERIFY(address.empty());
    QCOMPARE(name, std::string("no-such-host.invalid"));
    QCOMPARE(GetHostNameOf("no-such-host.invalid"), std::string());
}

void TestPrivateNet::dottedAddressWithoutName()
{
    std::string address, name;
    QVERIFY(ResolveHost(address, name, "127.0.0.2"));
    QCOMPARE(address, std::string("127.0.0.2"));
    QVERIFY(name.empty());
    QCOMPARE(GetHostNameOf("127.0.0.2"), std::string());
}

// A connect nobody answers: the time-out is a failed connect like any other, and it
// comes within about half a minute even with the kernel's default of 6 SYN retries,
// which alone take over two minutes.
void TestPrivateNet::connectTimesOut()
{
    if (!WriteFile("/proc/sys/net/ipv4/tcp_syn_retries", "6"))
        QSKIP("cannot set the connect retries in this namespace");
    // A listener with a full queue drops further requests without an answer.
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    ::listen(listener, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_in a = peer::Loopback(port);
        ::connect(fillers.back(), reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    const int before = peer::OpenDescriptors();
    TestHost host;
    ProblemCapture &boxes = host.problems;
    auto *s = new CCommSocket;
    QVERIFY(s->OpenTcpClient(port, "127.0.0.1"));
    host.List(s);
    QTRY_COMPARE_WITH_TIMEOUT(host.removed, 1, 45000);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("TCP Client Connect Error !!   \n\n IP= 127.0.0.1   Port= %1   ").arg(port)});
    QVERIFY(host.entries.empty());
    QCOMPARE(peer::OpenDescriptors(), before);
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

bool TestPrivateNet::UseSlowNameServer()
{
    if (m_nameServer > 0)
        return true;
    const QByteArray conf = m_dir.filePath(QStringLiteral("resolv.conf")).toLocal8Bit();
    if (!WriteFile(conf.constData(), "nameserver 127.0.0.1\noptions timeout:20 attempts:1\n")
        || ::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount(conf.constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return false;
    m_nameServer = StartSlowNameServer(3000);
    return m_nameServer > 0;
}

void TestPrivateNet::cleanupTestCase()
{
    if (m_nameServer > 0) {
        ::kill(m_nameServer, SIGKILL);
        ::waitpid(m_nameServer, nullptr, 0);
    }
}

// A resolver that answers after the wait counts as no answer, but the answer is kept:
// asked again, the same name is found at once rather than "not found" for good.
void TestPrivateNet::slowLookupIsKeptForTheNextAsk()
{
    if (!UseSlowNameServer())
        QSKIP("cannot put a resolver configuration of our own in place");
    std::string address, name;
    QVERIFY(!ResolveHost(address, name, "late.test"));
    QVERIFY(address.empty());

    QVERIFY(ResolveHost(address, name, "late.test"));
    QCOMPARE(address, std::string("127.0.0.9"));
}

// The name of an accepted peer is looked up while the connection is already listed and
// fills its cell when the slow answer comes, long after a blocking wait would have ended.
void TestPrivateNet::slowPeerNameFillsCellLater()
{
    if (!UseSlowNameServer())
        QSKIP("cannot put a resolver configuration of our own in place");
    TestHost host;
    auto *server = new CCommSocket;
    QVERIFY(server->OpenTcpServer(0));
    host.List(server);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from = peer::Loopback(0);
    from.sin_addr.s_addr = htonl(0x7F000002);
    QCOMPARE(::bind(client, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
    sockaddr_in to = peer::Loopback(server->GetLocalPort());
    QCOMPARE(::connect(client, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    QTRY_COMPARE(host.CountOfKind(TcpAccept), 1);
    CCommSocket *entry = host.LastOfKind(TcpAccept);
    QCOMPARE(entry->GetHostIp(), std::string("127.0.0.2"));
    QVERIFY(entry->GetHostPc().empty());
    const int redraws = host.rowRedraws;
    QTRY_COMPARE_WITH_TIMEOUT(entry->GetHostPc(), std::string("slow.test"), 10000);
    QVERIFY(host.rowRedraws > redraws);

    // Known now: the next connection from there is named at once.
    const int second = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QCOMPARE(::bind(second, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
    QCOMPARE(::connect(second, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    QTRY_COMPARE(host.CountOfKind(TcpAccept), 2);
    QCOMPARE(host.LastOfKind(TcpAccept)->GetHostPc(), std::string("slow.test"));
    ::close(second);
    ::close(client);
}

QTEST_GUILESS_MAIN(TestPrivateNet)
#include "tst_privatenet.moc"
