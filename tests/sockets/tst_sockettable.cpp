// The sockets layer with no window at all: a table and a QCoreApplication serve a TCP
// server's connections, receive, echo and close, and say so through the table's signals.
#include "tests/problemcapture.h"
#include "tests/sockets/testhost.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSocketTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallTranslations(QStringLiteral("ja")); }
    void serverWithoutWindow();
    void echoPauseHoldsOnlyItsEntry();
    void destroyTellsFirst();
    void budgetsAreIndependent();
};

// Accepted connections are added, their bytes counted in Received in order, echoed back,
// and each entry removed when its peer ends.
void TestSocketTable::serverWithoutWindow()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QVERIFY(qobject_cast<QCoreApplication *>(QCoreApplication::instance()));
    CSocketTable table(budget);
    QSignalSpy added(&table, &CSocketTable::Added);
    QSignalSpy removed(&table, &CSocketTable::Removed);
    CCommSocket *server = table.Open(TcpServer, 0, 0, std::string(), "***");
    QVERIFY(server);
    QCOMPARE(server->Table(), &table);
    QCOMPARE(added.count(), 1);

    std::map<CCommSocket *, qint64> taken;
    connect(&table, &CSocketTable::Received, this, [&](CCommSocket *entry, qint64 offset, int count) {
        QCOMPARE(offset, taken[entry]); // every read follows the one before, nothing skipped
        if (count > 0)
            taken[entry] += count;
    });
    connect(&table, &CSocketTable::Added, this, [](CCommSocket *entry) { entry->m_bEcho = 1; });

    const int first = peer::TcpConnect(server->GetLocalPort());
    const int second = peer::TcpConnect(server->GetLocalPort());
    QTRY_COMPARE(table.Count(), 3);
    const std::string data = peer::Pattern(300000);
    QVERIFY(peer::SendAll(first, data));
    QVERIFY(peer::SendAll(second, data.substr(0, 1000)));
    QVERIFY(peer::ReceiveUpTo(first, data.size()) == data);
    QVERIFY(peer::ReceiveUpTo(second, 1000) == data.substr(0, 1000));
    CCommSocket *a = table.At(1);
    CCommSocket *b = table.At(2);
    QCOMPARE(a->GetKind(), int(TcpAccept));
    QCOMPARE(taken[a] + taken[b], qint64(data.size() + 1000));
    QVERIFY(RawOf(*a) == data || RawOf(*b) == data);

    ::close(first);
    QTRY_COMPARE(table.Count(), 2);
    ::close(second);
    QTRY_COMPARE(table.Count(), 1);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(table.At(0), server);
    QCOMPARE(table.FindKind(TcpAccept), nullptr);
}

// An echoing entry waits 5 ms after each echo before it reads again; a second entry that
// streams meanwhile is read without waiting for it.
void TestSocketTable::echoPauseHoldsOnlyItsEntry()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    CSocketTable table(budget);
    CCommSocket *server = table.Open(TcpServer, 0, 0, std::string(), "***");
    QVERIFY(server);
    const int echoPeer = peer::TcpConnect(server->GetLocalPort());
    QTRY_COMPARE(table.Count(), 2);
    CCommSocket *echoing = table.At(1);
    echoing->m_bEcho = 1;
    const int plainPeer = peer::TcpConnect(server->GetLocalPort());
    QTRY_COMPARE(table.Count(), 3);
    CCommSocket *plain = table.At(2);

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> echoReads;
    int plainReadsDuringPauses = 0;
    connect(&table, &CSocketTable::Received, this, [&](CCommSocket *entry, qint64, int) {
        if (entry == echoing)
            echoReads.push_back(clock.nsecsElapsed());
        else if (entry == plain && !echoReads.empty() && clock.nsecsElapsed() - echoReads.back() < 5000000)
            ++plainReadsDuringPauses;
    });
    // Small pieces that each come with a notification of their own.
    const std::string piece(100, 'e');
    for (int i = 0; i < 20; ++i) {
        QVERIFY(peer::SendAll(echoPeer, piece));
        QVERIFY(peer::SendAll(plainPeer, piece));
        QTest::qWait(1);
    }
    QVERIFY(peer::ReceiveUpTo(echoPeer, 2000).size() == 2000);
    QTRY_COMPARE(RawOf(*plain).size(), size_t(2000));
    QVERIFY(echoReads.size() >= 2);
    for (size_t i = 1; i < echoReads.size(); ++i)
        QVERIFY2(echoReads[i] - echoReads[i - 1] >= 5000000, qPrintable(QString::number(i)));
    QVERIFY(plainReadsDuringPauses > 0);
    ::close(echoPeer);
    ::close(plainPeer);
}

// Removed comes while the entry can still be read; entries of no table are left alone.
void TestSocketTable::destroyTellsFirst()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    CSocketTable table(budget);
    CCommSocket *udp = table.Open(UdpSocket, 0, 9, "127.0.0.1", "peer");
    QVERIFY(udp);
    QCOMPARE(udp->GetHostPc(), std::string("peer"));
    std::string seen;
    connect(&table, &CSocketTable::Removed, this, [&](CCommSocket *entry) { seen = entry->GetHostIp(); });
    CCommSocket stranger;
    table.Destroy(&stranger);
    table.Destroy(nullptr);
    QCOMPARE(table.Count(), 1);
    table.Destroy(udp);
    QCOMPARE(seen, std::string("127.0.0.1"));
    QCOMPARE(table.Count(), 0);
    QCOMPARE(table.Add(nullptr), nullptr);
}


// Two tables with budgets of their own: past its small budget one spills, while the
// other keeps the same stream in memory and uses no disk; both read back whole.
void TestSocketTable::budgetsAreIndependent()
{
    QTemporaryDir dir;
    const auto small = std::make_shared<CHistoryBudget>();
    small->SetSpillFolder(dir.path() + QStringLiteral("/small"));
    small->SetMemoryBudget(int64_t(4) << 20);
    const auto large = std::make_shared<CHistoryBudget>();
    large->SetSpillFolder(dir.path() + QStringLiteral("/large"));
    CSocketTable spilling(small), keeping(large);
    HistoryProblemCapture smallProblems(*small), largeProblems(*large);
    const std::string data = peer::Pattern(size_t(9) << 20);
    std::vector<int> peers;
    for (CSocketTable *table : {&spilling, &keeping}) {
        CCommSocket *server = table->Open(TcpServer, 0, 0, std::string(), "***");
        QVERIFY(server);
        peers.push_back(peer::TcpConnect(server->GetLocalPort()));
        QTRY_COMPARE(table->Count(), 2);
        QCOMPARE(table->At(1)->RecvHistory().Budget(), table->Budget());
        QVERIFY(peer::SendAll(peers.back(), data));
        QTRY_COMPARE(table->At(1)->RecvHistory().Size(), int64_t(data.size()));
    }
    small->WaitForSpills();
    large->WaitForSpills();
    QVERIFY(spilling.At(1)->RecvHistory().StoreRef().SpilledBytes() > 0);
    QVERIFY(small->BytesOnDisk() > 0);
    QVERIFY(small->BytesInMemory() <= small->MemoryBudget());
    QCOMPARE(keeping.At(1)->RecvHistory().StoreRef().SpilledBytes(), int64_t(0));
    QCOMPARE(large->BytesOnDisk(), int64_t(0));
    QVERIFY(large->BytesInMemory() >= int64_t(data.size()));
    QVERIFY(RawOf(*spilling.At(1)) == data);
    QVERIFY(RawOf(*keeping.At(1)) == data);
    QCOMPARE(smallProblems.texts + largeProblems.texts, QStringList());
    for (const int fd : peers)
        ::close(fd);
}

QTEST_GUILESS_MAIN(TestSocketTable)
#include "tst_sockettable.moc"
