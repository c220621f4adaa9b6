#include "tests/sockets/testhost.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>

namespace {

// A TCP peer on a fixed loopback port that can go away and come back.
class RestartingPeer
{
public:
    RestartingPeer() { ::close(peer::TcpListen(&m_port)); }
    ~RestartingPeer() { Stop(); }
    unsigned Port() const { return m_port; }
    bool Start()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = peer::Loopback(m_port);
        return ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_listen, 5) == 0;
    }
    // Takes the entry's connection; -1 when none came.
    bool Accept()
    {
        ::fcntl(m_listen, F_SETFL, O_NONBLOCK);
        return QTest::qWaitFor([this] { return (m_conn = ::accept(m_listen, nullptr, nullptr)) >= 0; }, 10000);
    }
    bool Send(const std::string &bytes) { return peer::SendAll(m_conn, bytes); }
    void Stop()
    {
        for (int *fd : {&m_conn, &m_listen})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

private:
    unsigned m_port = 0;
    int m_listen = -1;
    int m_conn = -1;
};

// The connection marks of a history in order: B begin, R reconnected, E end.
QString Marks(const CRecvHistory &h)
{
    std::vector<ConversationRecord> records;
    h.ReadConversation(0, h.ConversationCount(), records);
    QString marks;
    for (const ConversationRecord &r : records)
        if (r.direction == RecordDirection::Connection)
            marks += r.mark == ConnectionMark::Begin ? u'B' : r.mark == ConnectionMark::Reconnected ? u'R' : u'E';
    return marks;
}

} // namespace

class TestReconnect : public QObject
{
    Q_OBJECT

private slots:
    void peerRestartsThreeTimes();
    void givesUpAfterItsLimit();
    void offByDefault();
    void turnedOffWhileWaiting();
};

// The same entry reconnects each time its peer comes back, with one history, its send
// text and a "reconnected" record each time; the refused attempts meanwhile are no
// problems, only counted retries.
void TestReconnect::peerRestartsThreeTimes()
{
    TestHost host;
    ProblemCapture problems(host.table);
    RestartingPeer peer;
    QVERIFY(peer.Start());
    CCommSocket *entry = host.table.Open(TcpClient, 0, peer.Port(), "127.0.0.1", "device");
    QVERIFY(entry);
    entry->SetReconnect({true, 1, 0});
    entry->AdoptSendText(std::make_unique<CSendText>(std::string("<STX>GO<ETX>")));
    QSignalSpy removed(&host.table, &CSocketTable::Removed);
    for (int round = 0; round < 4; ++round) {
        QVERIFY(peer.Accept());
        QTRY_VERIFY(!entry->IsReconnecting());
        QVERIFY(peer.Send(std::string(1, char('a' + round))));
        QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(round + 1));
        if (round == 3)
            break;
        peer.Stop();
        QTRY_VERIFY(entry->IsReconnecting());
        // Down long enough for at least one refused attempt.
        QTRY_VERIFY_WITH_TIMEOUT(entry->ReconnectRetries() >= 1, 5000);
        QVERIFY(peer.Start());
    }
    QCOMPARE(host.table.Count(), 1);
    QVERIFY(host.table.Contains(entry));
    QCOMPARE(removed.count(), 0);
    QCOMPARE(entry->Reconnects(), int64_t(3));
    std::string bytes;
    entry->RecvHistory().Read(0, 4, bytes);
    QCOMPARE(bytes, std::string("abcd"));
    QCOMPARE(Marks(entry->RecvHistory()), QStringLiteral("BERERER"));
    QCOMPARE(entry->SendText().Text(), std::string("<STX>GO<ETX>"));
    QVERIFY2(problems.lines.isEmpty(), qPrintable(problems.lines.join(u'\n')));
}

void TestReconnect::givesUpAfterItsLimit()
{
    TestHost host;
    ProblemCapture problems(host.table);
    RestartingPeer peer;
    QVERIFY(peer.Start());
    CCommSocket *entry = host.table.Open(TcpClient, 0, peer.Port(), "127.0.0.1", "device");
    QVERIFY(entry);
    entry->SetReconnect({true, 1, 2});
    QVERIFY(peer.Accept());
    QTRY_VERIFY(!entry->IsReconnecting());
    QSignalSpy removed(&host.table, &CSocketTable::Removed);
    peer.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 10000);
    QVERIFY(!host.table.Contains(entry));
    QCOMPARE(problems.lines.size(), 1);
    QVERIFY2(problems.lines[0].contains(QStringLiteral("Reconnect")), qPrintable(problems.lines[0]));
}

// Without reconnect a client whose peer goes is closed at once, as it always was.
void TestReconnect::offByDefault()
{
    TestHost host;
    RestartingPeer peer;
    QVERIFY(peer.Start());
    CCommSocket *entry = host.table.Open(TcpClient, 0, peer.Port(), "127.0.0.1", "device");
    QVERIFY(entry);
    QVERIFY(!entry->Reconnect().on);
    QVERIFY(peer.Accept());
    QSignalSpy removed(&host.table, &CSocketTable::Removed);
    peer.Stop();
    QTRY_COMPARE(removed.count(), 1);
}

// Reconnect turned off between attempts: the entry ends as a closed connection would.
void TestReconnect::turnedOffWhileWaiting()
{
    TestHost host;
    ProblemCapture problems(host.table);
    RestartingPeer peer;
    QVERIFY(peer.Start());
    CCommSocket *entry = host.table.Open(TcpClient, 0, peer.Port(), "127.0.0.1", "device");
    QVERIFY(entry);
    entry->SetReconnect({true, 60, 0});
    QVERIFY(peer.Accept());
    QTRY_VERIFY(!entry->IsReconnecting());
    peer.Stop();
    QTRY_VERIFY(entry->IsReconnecting());
    QSignalSpy removed(&host.table, &CSocketTable::Removed);
    entry->SetReconnect({false, 1, 0});
    QTRY_COMPARE(removed.count(), 1);
    QVERIFY(problems.lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestReconnect)
#include "tst_reconnect.moc"
