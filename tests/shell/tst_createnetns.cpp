// Create commands that need a network of their own: broadcast, and a host name that
// cannot be resolved (a lookup that must not leave the machine).
#include "shellfixture.h"

#include "../netns.h"
#include "shell/statuspanes.h"

#include <poll.h>

class TestCreateNetns : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests, so the sockets they open belong to the private network. A skip
    // here skips the whole class.
    void initTestCase()
    {
        QString why;
        if (!EnterPrivateNetwork(&why))
            QSKIP(qPrintable(why));
    }
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
    }
    // The old fixture has to go before init builds the next one. Its destructor resets the working
    // directory and XDG_CONFIG_HOME, and if it ran during the assignment in init it would undo
    // what the new fixture had just set.
    void cleanup() { m_shell.reset(); }

    void broadcastRow()
    {
        ShellFixture &s = *m_shell;
        Peer peer(SOCK_DGRAM);
        // This server takes row 0, so the broadcast entry below is row 1 and has to take over as
        // the current socket.
        QVERIFY(s.create(TcpServer, QStringLiteral("0")));
        // The host text is not used for a broadcast: the row shows *** in its place, and no
        // message box reports a failed lookup.
        QVERIFY(s.create(Broadcast, QStringLiteral("0"), QString::number(peer.port()),
                         QStringLiteral("ignored")));
        CCommSocket *broadcast = s.last();
        QCOMPARE(s.frame->CurrentSocket(), broadcast);
        QCOMPARE(s.list()->RowImageOf(1), int(CInfoListView::ImageCurrentBroadcast));
        QCOMPARE(s.list()->CellText(1, 0), QStringLiteral("Broadcast"));
        QCOMPARE(s.list()->CellText(1, 4), QString::number(peer.port()));
        QCOMPARE(s.list()->CellText(1, 5), QStringLiteral("***"));
        QCOMPARE(s.list()->CellText(1, 6), QStringLiteral("OFF"));
        QCOMPARE(s.list()->CellText(1, 7), QStringLiteral("0"));
        QVERIFY(s.messages.texts.isEmpty());
    }

    void unresolvableHost()
    {
        ShellFixture &s = *m_shell;
        Peer peer(SOCK_DGRAM);
        // A working entry comes first, so the failed attempts have a current socket and a row
        // count that they must leave alone.
        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())));
        CCommSocket *current = s.frame->CurrentSocket();
        for (int kind : {int(TcpClient), int(UdpSocket)}) {
            // Drops the box of the previous kind, so the count of 1 below belongs to this attempt.
            s.messages.clear();
            // Names under .invalid are reserved and never resolve.
            QVERIFY(!s.create(kind, QStringLiteral("0"), QStringLiteral("7"),
                              QStringLiteral("no-such-host.invalid")));
            QCOMPARE(s.messages.texts.size(), 1);
            QVERIFY(s.messages.texts.first().contains(QStringLiteral("Not Found")));
            QCOMPARE(s.list()->RowCount(), 1);
            QCOMPARE(s.frame->CurrentSocket(), current);
        }
    }

    // An IPv6 host typed in brackets: the row and the sends use the address, the field
    // keeps the text as typed, and the status reads as for IPv4.
    void ipv6HostAsTyped()
    {
        ShellFixture &s = *m_shell;
        // Peer handles only IPv4, so this test opens its own socket. Port 0 lets the system choose
        // one, and getsockname reads it back for the host port field.
        const int peer = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 a {};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        socklen_t length = sizeof a;
        if (peer < 0 || ::bind(peer, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            QSKIP("the loopback has no IPv6 here");
        ::getsockname(peer, reinterpret_cast<sockaddr *>(&a), &length);
        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(ntohs(a.sin6_port)),
                         QStringLiteral("[::1]")));
        QCOMPARE(s.list()->CellText(0, 3), QStringLiteral("::1"));
        QCOMPARE(s.field("1006")->text(), QStringLiteral("[::1]"));
        s.tx()->SetSendText("six");
        s.tx()->SendAll();
        char buffer[16] = {};
        pollfd ready {peer, POLLIN, 0};
        // The poll itself does not wait. QTRY_VERIFY repeats it and runs the event loop in
        // between, so the program can go on working in this same thread.
        QTRY_VERIFY(::poll(&ready, 1, 0) == 1);
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
        QCOMPARE(QByteArray(buffer, int(n)), QByteArray("six"));
        // The 3 is the length of "six".
        QCOMPARE(s.frame->StatusPanes()->PaneText(0), QStringLiteral("   3 Byte  送信しました "));
        QVERIFY(s.messages.texts.isEmpty());
        ::close(peer);
    }

private:
    std::unique_ptr<ShellFixture> m_shell;
};

QTEST_MAIN(TestCreateNetns)
#include "tst_createnetns.moc"
