// UDP entries whose host is a multicast group, inside two network namespaces of the
// test's own (its process's and a child's) joined by a veth pair; socat in the other
// namespace is the peer.
#include "tests/msgcapture.h"
#include "tests/netns.h"
#include "tests/sockets/testhost.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

CPeerNetwork g_peer;

bool Sh(const QString &command)
{
    return std::system(command.toLocal8Bit().constData()) == 0;
}

// socat in the peer namespace.
void Peer(QProcess &process, const QStringList &arguments)
{
    const QStringList command = g_peer.Wrap(QStringLiteral("socat"), arguments);
    process.start(command.front(), command.mid(1));
    process.waitForStarted(10000);
}

void PeerSend(const QString &address, const QByteArray &data)
{
    QProcess process;
    Peer(process, {QStringLiteral("-u"), QStringLiteral("STDIN"), address});
    process.write(data);
    process.closeWriteChannel();
    process.waitForFinished(10000);
}

QByteArray Memberships(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestMulticast : public QObject
{
    Q_OBJECT

    CCommSocket *Open(TestHost &host, const std::string &group, const std::string &interfaceName)
    {
        SocketOptions options;
        options.multicast.interfaceName = interfaceName;
        return host.table.Open(UdpSocket, 5000, 5000, group, std::string(), options);
    }

private slots:
    void initTestCase()
    {
        QString why;
        if (!EnterBareNetwork(&why))
            QSKIP(qPrintable(why));
        if (!Sh(QStringLiteral("command -v socat >/dev/null")))
            QSKIP("socat is not installed");
        if (!g_peer.Start(&why))
            QSKIP(qPrintable(why));
        // Both ends of the pair live in namespaces of this run alone: their names meet no other.
        if (!Sh(QStringLiteral("ip link add mcA type veth peer name mcB netns %1").arg(g_peer.Handle())))
            QSKIP("cannot make a veth pair into the peer's namespace");
        QVERIFY(Sh(QStringLiteral("ip addr add 10.77.0.1/24 dev mcA && ip -6 addr add fd77::1/64 dev mcA nodad"
                                  " && ip link set mcA up")));
        QVERIFY(Sh(g_peer.Wrap(QStringLiteral("ip link set lo up && ip addr add 10.77.0.2/24 dev mcB"
                                              " && ip -6 addr add fd77::2/64 dev mcB nodad && ip link set mcB up"
                                              " && ip route add 224.0.0.0/4 dev mcB"))));
    }

    void cleanupTestCase() { g_peer.Stop(); }

    void joinReceiveAndSend_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("receive"); // socat address joining the group on the peer side
        QTest::addColumn<QString>("send");
        QTest::addColumn<QByteArray>("membership"); // how the kernel lists the group
        QTest::newRow("IPv4") << "239.1.2.3" << "UDP4-RECV:5000,reuseaddr,ip-add-membership=239.1.2.3:mcB"
                              << "UDP4-DATAGRAM:239.1.2.3:5000" << QByteArray("030201EF");
        QTest::newRow("IPv6") << "ff15::77" << "UDP6-RECV:5000,reuseaddr,ipv6-join-group=[ff15::77]:mcB"
                              << "UDP6-DATAGRAM:[ff15::77]:5000" << QByteArray("ff150000000000000000000000000077");
    }
    // The entry joins on its local port, gets what the other side sends to the group,
    // sends to the group itself, and leaves when it is deleted.
    void joinReceiveAndSend()
    {
        QFETCH(QString, group);
        QFETCH(QString, receive);
        QFETCH(QString, send);
        QFETCH(QByteArray, membership);
        TestHost host;
        ProblemCapture &boxes = host.problems;
        CCommSocket *entry = Open(host, group.toStdString(), "mcA");
        QVERIFY2(entry, boxes.texts.isEmpty() ? "" : qPrintable(boxes.texts.front()));
        const char *table = group.contains(QLatin1Char(':')) ? "/proc/net/igmp6" : "/proc/net/igmp";
        QVERIFY(Memberships(table).contains(membership));

        QProcess listener;
        Peer(listener, {QStringLiteral("-u"), receive, QStringLiteral("STDOUT")});
        QTest::qWait(300);
        const char outgoing[] = "to the group";
        QCOMPARE(entry->SendData(outgoing, int(sizeof outgoing - 1)), int(sizeof outgoing - 1));
        QByteArray heard;
        QTRY_VERIFY_WITH_TIMEOUT((heard += listener.readAllStandardOutput()).contains(outgoing), 10000);
        listener.kill();
        listener.waitForFinished(5000);

        entry->ClearRecvData();
        PeerSend(send, "from the other side");
        QTRY_COMPARE_WITH_TIMEOUT(RawOf(*entry), std::string("from the other side"), 10000);
        QVERIFY(boxes.texts.isEmpty());

        host.table.Destroy(entry);
        QVERIFY(!Memberships(table).contains(membership));
    }

    // Two groups on one port are two entries, each getting only its own group.
    void secondGroupOnSamePort()
    {
        TestHost host;
        CCommSocket *first = Open(host, "239.1.2.3", "mcA");
        CCommSocket *second = Open(host, "239.1.2.4", "mcA");
        QVERIFY(first && second);
        PeerSend(QStringLiteral("UDP4-DATAGRAM:239.1.2.4:5000"), "second");
        QTRY_COMPARE_WITH_TIMEOUT(RawOf(*second), std::string("second"), 10000);
        PeerSend(QStringLiteral("UDP4-DATAGRAM:239.1.2.3:5000"), "first");
        QTRY_COMPARE_WITH_TIMEOUT(RawOf(*first), std::string("first"), 10000);
        QCOMPARE(RawOf(*second), std::string("second"));
    }

    void cannotJoin_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("interfaceName");
        QTest::newRow("no such interface") << "239.1.2.3" << "nosuch0";
        QTest::newRow("no route, system's choice") << "239.1.2.3" << "";
        QTest::newRow("IPv6, no such interface") << "ff15::77" << "nosuch0";
    }
    // One message that names the group and the interface; no entry.
    void cannotJoin()
    {
        QFETCH(QString, group);
        QFETCH(QString, interfaceName);
        TestHost host;
        ProblemCapture &boxes = host.problems;
        QVERIFY(!Open(host, group.toStdString(), interfaceName.toStdString()));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(group), qPrintable(boxes.texts[0]));
        if (!interfaceName.isEmpty())
            QVERIFY2(boxes.texts[0].contains(interfaceName), qPrintable(boxes.texts[0]));
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("インターフェース")), qPrintable(boxes.texts[0]));
        // The console's line names them too, on one line.
        QCOMPARE(boxes.lines.size(), 1);
        QVERIFY2(boxes.lines[0].startsWith(QStringLiteral("マルチキャスト グループに参加できません: ") + group), qPrintable(boxes.lines[0]));
        QVERIFY2(boxes.lines[0].contains(interfaceName) && !boxes.lines[0].contains(u'\n'), qPrintable(boxes.lines[0]));
        QVERIFY(host.entries.empty());
    }
};

QTEST_GUILESS_MAIN(TestMulticast)
#include "tst_multicast.moc"
