// A network with no default or broadcast route, as on a bench: a veth pair whose far end
// lives in a namespace of its own, where a plain socket listens.
#include "tests/netns.h"
#include "tests/sockets/testhost.h"

#include <QTest>

#include <net/if.h>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

constexpr unsigned FarPort = 40009;

// The far end: a child in a namespace of its own, to which the parent moves lxbb. It
// reports "R" when listening, then passes on the first datagram it gets.
struct FarEnd
{
    pid_t pid = -1;
    // Read end of the child's pipe; once Start has taken the two letters, only the datagram is
    // still to come.
    int control = -1;

    bool Start()
    {
        int ready[2], moved[2];
        if (::pipe(ready) != 0 || ::pipe(moved) != 0)
            return false;
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) {
            // The death signal covers only a parent that dies after this call; comparing getppid
            // catches one that died before it.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent
                || ::unshare(CLONE_NEWNET) != 0)
                ::_exit(1);
            // N says that the new namespace exists. Moving lxbb earlier would leave it in the
            // namespace both still share.
            char c = 'N';
            ::write(ready[1], &c, 1);
            // Waits for the parent's M, since lxbb can't be set up before it has arrived. lxbb
            // gets no address, so there is no route back to the sender, and reverse path filtering
            // could drop the datagram.
            if (::read(moved[0], &c, 1) != 1 || std::system("ip link set lo up") != 0
                || std::system("ip link set lxbb up") != 0
                || std::system("sysctl -q -w net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.lxbb.rp_filter=0") != 0)
                ::_exit(1);
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_port = htons(FarPort);
            // After ten seconds without a datagram the child exits, and Received returns an empty
            // string instead of hanging.
            timeval wait{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0)
                ::_exit(1);
            c = 'R';
            ::write(ready[1], &c, 1);
            char buffer[256];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0)
                ::write(ready[1], buffer, size_t(n));
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(moved[0]);
        // With the parent's write end closed, only the child holds one, so its exit ends the reads
        // on control.
        control = ready[0];
        char c = 0;
        if (pid < 0 || ::read(control, &c, 1) != 1 || c != 'N')
            return false;
        const QByteArray move = "ip link set lxbb netns " + QByteArray::number(pid);
        c = 'M';
        const bool ok = std::system(move.constData()) == 0 && ::write(moved[1], &c, 1) == 1;
        ::close(moved[1]);
        return ok && ::read(control, &c, 1) == 1 && c == 'R';
    }
    std::string Received()
    {
        std::string got;
        char buffer[256];
        ssize_t n;
        // Reads to end of file, which comes when the child exits, so a second call would find
        // nothing.
        while ((n = ::read(control, buffer, sizeof buffer)) > 0)
            got.append(buffer, size_t(n));
        return got;
    }
    ~FarEnd()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (control >= 0)
            ::close(control);
    }
};

} // namespace

class TestBareNet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void broadcastWithoutRoute();

private:
    QString m_why;
};

void TestBareNet::initTestCase()
{
    if (!EnterBareNetwork(&m_why))
        QSKIP(qPrintable(m_why));
    if (std::system("ip link add lxba type veth peer name lxbb") != 0
        || std::system("ip addr add 10.78.0.1/24 dev lxba") != 0
        || std::system("ip link set lxba up") != 0)
        QSKIP("cannot make a veth pair");
}

void TestBareNet::broadcastWithoutRoute()
{
    FarEnd far;
    QVERIFY(far.Start());
    TestHost host;
    auto *s = new CCommSocket;
    QVERIFY(s->OpenBroadcast(0, FarPort));
    host.List(s);
    // Received blocks without running the event loop, so the datagram must have left by the time
    // SendData returns.
    QCOMPARE(s->SendData("wake", 4), 4);
    QCOMPARE(far.Received(), std::string("wake"));
}

QTEST_GUILESS_MAIN(TestBareNet)
#include "tst_barenet.moc"
