// Traffic and lookups that must not reach the machine's network: broadcast, and names
// no resolver here can know. The whole program runs in a network namespace of its own.
#include "sockets/resolve.h"
#include "tests/msgcapture.h"
#include "tests/netns.h"
#include "tests/sockets/testhost.h"

#include <QTest>

class TestPrivateNet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void broadcastReachesReceiver();
    void unknownNameIsNotFound();
    void dottedAddressWithoutName();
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
    MessageCapture boxes;
    std::string address, name;
    QVERIFY(!ResolveHost(address, name, "no-such-host.invalid"));
    QVERIFY(address.empty());
    QCOMPARE(name, std::string("no-such-host.invalid"));
    QCOMPARE(boxes.texts, QStringList{QString::fromUtf8("Host IP  Not Found !　　")});
    QCOMPARE(boxes.captions.front(), QString::fromUtf8("　ＳＯＣＫＥＴ　ＥＲＲＯＲ　"));
    QCOMPARE(GetHostNameOf("no-such-host.invalid"), std::string());
}

void TestPrivateNet::dottedAddressWithoutName()
{
    MessageCapture boxes;
    std::string address, name;
    QVERIFY(ResolveHost(address, name, "127.0.0.2"));
    QCOMPARE(address, std::string("127.0.0.2"));
    QVERIFY(name.empty());
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(GetHostNameOf("127.0.0.2"), std::string());
}

QTEST_GUILESS_MAIN(TestPrivateNet)
#include "tst_privatenet.moc"
