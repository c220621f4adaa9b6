// Stream sends larger than the socket can take at once: the rest waits in order and goes
// as the peer reads; what cannot go any more is reported.
#include "tests/sockets/testhost.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <netinet/tcp.h>

namespace {

// Small enough that a send of a few megabytes has to wait for the reader.
constexpr int PeerBuffer = 256 * 1024;

void ShrinkReceiveBuffer(int fd)
{
    int size = PeerBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// A listed TCP entry with a plain peer at the other end: a client of ours connected to a
// plain listener, or a connection our server accepted from a plain client.
struct StreamPair
{
    TestHost &host;
    CCommSocket *entry = nullptr;
    int peer = -1;

    StreamPair(TestHost &h, int kind) : host(h)
    {
        if (kind == TcpClient) {
            unsigned port = 0;
            const int listener = peer::TcpListen(&port);
            ShrinkReceiveBuffer(listener);
            auto *s = new CCommSocket;
            if (!s->OpenTcpClient(port, "127.0.0.1")) {
                delete s;
                ::close(listener);
                return;
            }
            entry = host.List(s);
            QTest::qWait(0);
            peer = ::accept(listener, nullptr, nullptr);
            ::close(listener);
            QTRY_VERIFY(entry->GetHostPort() == port && entry->GetLocalPort() != 0);
            return;
        }
        auto *server = new CCommSocket;
        if (!server->OpenTcpServer(0)) {
            delete server;
            return;
        }
        host.List(server);
        peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ShrinkReceiveBuffer(peer);
        sockaddr_in a = peer::Loopback(server->GetLocalPort());
        if (::connect(peer, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return;
        QTRY_COMPARE(host.CountOfKind(TcpAccept), 1);
        entry = host.LastOfKind(TcpAccept);
    }
    ~StreamPair()
    {
        if (peer >= 0)
            ::close(peer);
    }
};

// Reads in small pieces, letting the loop run between them, like a slow device.
std::string ReadSlowly(int fd, size_t size)
{
    std::string got;
    char piece[64 * 1024];
    for (int idle = 0; got.size() < size && idle < 2000;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2) <= 0) {
            ++idle;
            continue;
        }
        const ssize_t n = ::recv(fd, piece, sizeof piece, MSG_DONTWAIT);
        if (n <= 0)
            break;
        got.append(piece, size_t(n));
        idle = 0;
    }
    return got;
}

} // namespace

class TestSendQueue : public QObject
{
    Q_OBJECT

private slots:
    void largeSendsArriveWholeInOrder_data();
    void largeSendsArriveWholeInOrder();
    void echoKeepsEveryByte();
    void connectionEndsBeforeQueueDrains();
    void peerReadsAllThenResets_data();
    void peerReadsAllThenResets();
    void sendBeyondLimitIsRefused();
};

void TestSendQueue::largeSendsArriveWholeInOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("tcp client") << int(TcpClient);
    QTest::newRow("tcp accept") << int(TcpAccept);
}

// Several times what the two socket buffers hold, in two sends: the second goes after the
// first, whole, though it is handed over while the first still waits.
void TestSendQueue::largeSendsArriveWholeInOrder()
{
    QFETCH(int, kind);
    TestHost host;
    ProblemCapture &boxes = host.problems;
    StreamPair pair(host, kind);
    QVERIFY(pair.entry && pair.peer >= 0);
    QSignalSpy finished(&host.table, &CSocketTable::SendFinished);
    const std::string data = peer::Pattern(9 << 20);
    const size_t first = 8 << 20;
    QCOMPARE(pair.entry->SendData(data.data(), int(first)), int(first));
    QVERIFY(pair.entry->PendingSendBytes() > 0);
    QCOMPARE(pair.entry->SendData(data.data() + first, int(data.size() - first)),
             int(data.size() - first));
    const std::string got = ReadSlowly(pair.peer, data.size() + 1);
    QCOMPARE(got.size(), data.size());
    QVERIFY(got == data);
    QCOMPARE(pair.entry->PendingSendBytes(), size_t(0));
    QVERIFY(boxes.texts.isEmpty());
    // The listeners hear once that everything went.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.front().at(0).value<CCommSocket *>(), pair.entry);
    QCOMPARE(finished.front().at(1).toLongLong(), 0);
}

// The peer sends without reading; every echoed byte still comes back once it reads.
void TestSendQueue::echoKeepsEveryByte()
{
    TestHost host;
    StreamPair pair(host, TcpAccept);
    QVERIFY(pair.entry && pair.peer >= 0);
    pair.entry->m_bEcho = 1;
    const std::string data = peer::Pattern(6 << 20);
    QVERIFY(peer::SendAll(pair.peer, data));
    QTRY_VERIFY(pair.entry->PendingSendBytes() > 0);
    const std::string back = ReadSlowly(pair.peer, data.size() + 1);
    QCOMPARE(back.size(), data.size());
    QVERIFY(back == data);
}

void TestSendQueue::connectionEndsBeforeQueueDrains()
{
    TestHost host;
    ProblemCapture &boxes = host.problems;
    StreamPair pair(host, TcpAccept);
    QVERIFY(pair.entry && pair.peer >= 0);
    const std::string data = peer::Pattern(8 << 20);
    QCOMPARE(pair.entry->SendData(data.data(), int(data.size())), int(data.size()));
    const size_t waiting = pair.entry->PendingSendBytes();
    QVERIFY(waiting > 0);
    QSignalSpy finished(&host.table, &CSocketTable::SendFinished);
    // Closing with unread bytes resets the connection.
    ::close(pair.peer);
    pair.peer = -1;
    QTRY_COMPARE(host.removed, 1);
    QCOMPARE(boxes.texts.size(), 1);
    const QRegularExpression text(QStringLiteral(
        "^送信が終わる前に接続が終了しました　　\n\n 未送信= (\\d+) Byte   送信済み・相手の確認なし= (\\d+) Byte"
        "   IP= 127\\.0\\.0\\.1   Port= \\d+   $"));
    const QRegularExpressionMatch match = text.match(boxes.texts.front());
    QVERIFY2(match.hasMatch(), qPrintable(boxes.texts.front()));
    // Not sent: what still waited in the queue; the kernel's unacknowledged bytes apart.
    // Together all but what the peer's small buffer had taken.
    const qulonglong unsent = match.captured(1).toULongLong();
    const qulonglong unconfirmed = match.captured(2).toULongLong();
    QVERIFY2(unsent > 0 && unsent <= waiting, qPrintable(match.captured(1)));
    QVERIFY2(unconfirmed > 0 && unsent + unconfirmed <= data.size() && unsent + unconfirmed + 4 * PeerBuffer >= data.size(),
             qPrintable(match.captured(2)));
    // The listeners hear of the cut with the count that never went.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.front().at(1).toULongLong(), unsent);
}

void TestSendQueue::peerReadsAllThenResets_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("tcp client") << int(TcpClient);
    QTest::newRow("tcp accept") << int(TcpAccept);
}

// A peer that reads every byte and resets before its (delayed) acknowledgement goes: the
// bytes arrived, so they are told as sent but not confirmed, not as unsent.
void TestSendQueue::peerReadsAllThenResets()
{
    QFETCH(int, kind);
    TestHost host;
    ProblemCapture &boxes = host.problems;
    StreamPair pair(host, kind);
    QVERIFY(pair.entry && pair.peer >= 0);
    QSignalSpy finished(&host.table, &CSocketTable::SendFinished);
    const uint32_t port = pair.entry->GetHostPort();
    const int off = 0;
    QCOMPARE(::setsockopt(pair.peer, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off), 0);
    const std::string data = peer::Pattern(180);
    QCOMPARE(pair.entry->SendData(data.data(), int(data.size())), int(data.size()));
    QCOMPARE(peer::ReceiveUpTo(pair.peer, data.size(), 2000), data);
    const linger reset{1, 0};
    ::setsockopt(pair.peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(pair.peer);
    pair.peer = -1;
    QTRY_COMPARE(host.removed, 1);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral(
        "相手が受け取りを確認する前に接続が終了しました　　\n\n 送信済み・相手の確認なし= 180 Byte   IP= 127.0.0.1   Port= %1   ")
                                          .arg(port)});
    QCOMPARE(finished.count(), 0);
}

void TestSendQueue::sendBeyondLimitIsRefused()
{
    TestHost host;
    ProblemCapture &boxes = host.problems;
    StreamPair pair(host, TcpClient);
    QVERIFY(pair.entry && pair.peer >= 0);
    const size_t size = CSendQueue::kLimit + 1;
    // Never written or read: the refusal comes before any byte is looked at.
    const std::unique_ptr<char[]> big(new char[size]);
    QCOMPARE(pair.entry->SendData(big.get(), int(size)), int(SOCKET_ERROR));
    QCOMPARE(boxes.texts, QStringList{QStringLiteral(
        "送信待ちのデータが上限を超えるため送信できません　　\n\n"
        " 送信待ち= 0 Byte   今回= 268435457 Byte   上限= 268435456 Byte   ")});
    QCOMPARE(pair.entry->PendingSendBytes(), size_t(0));
    QVERIFY(peer::ReceiveUpTo(pair.peer, 1, 200).empty());
    // What fits still goes.
    QCOMPARE(pair.entry->SendData("ok", 2), 2);
    QCOMPARE(peer::ReceiveUpTo(pair.peer, 2), std::string("ok"));
}

QTEST_GUILESS_MAIN(TestSendQueue)
#include "tst_sendqueue.moc"
