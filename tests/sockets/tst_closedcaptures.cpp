// What a TCP connection received outlives it as a closed capture when the table is asked
// to keep them: kept on the peer's close only, the newest sixteen, read-only, counted
// against the history budget and spilled like any history.
#include "sockets/closedcapture.h"
#include "tests/sockets/testhost.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A connection to or from the table, with the peer's end of it.
struct Connection {
    CCommSocket *entry = nullptr;
    int peer = -1;
    unsigned peerPort = 0;
};

unsigned LocalPortOf(int fd)
{
    sockaddr_in a{};
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
    return ntohs(a.sin_port);
}

// An accepted connection on a TCP Server of the table.
Connection Accepted(CSocketTable &table, CCommSocket *server)
{
    const int before = table.Count();
    Connection c;
    c.peer = peer::TcpConnect(server->GetLocalPort());
    c.peerPort = LocalPortOf(c.peer);
    if (!QTest::qWaitFor([&] { return table.Count() == before + 1; }))
        return c;
    c.entry = table.At(table.Count() - 1);
    return c;
}

// A TCP Client entry connected to a listener of the test.
Connection Client(CSocketTable &table, int listener, unsigned port)
{
    Connection c;
    c.entry = table.Open(TcpClient, 0, port, "127.0.0.1", "localhost");
    c.peer = ::accept(listener, nullptr, nullptr);
    c.peerPort = port;
    // An entry that never shows its addresses counts as none.
    if (!QTest::qWaitFor([&] { return c.entry->GetHostPort() == port && c.entry->GetLocalPort() != 0; }))
        c.entry = nullptr;
    return c;
}

std::string RawOf(const CRecvHistory &h)
{
    std::string raw;
    h.Read(0, h.Size(), raw);
    return raw;
}

std::string TextOf(const CRecvHistory &h, DisplayMode mode)
{
    std::string text;
    h.Text(mode)->Read(0, h.Text(mode)->Size(), text);
    return text;
}

} // namespace

class TestClosedCaptures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallTranslations(QStringLiteral("ja")); }
    void peerCloseLeavesACapture_data();
    void peerCloseLeavesACapture();
    void deletedOrNeverConnectedLeaveNone();
    void keepsTheSixteenNewest();
    void capturesSpillAndFreeTheirRoom();
};

void TestClosedCaptures::peerCloseLeavesACapture_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("kept");
    QTest::newRow("TCP Accept") << int(TcpAccept) << true << 300000 << true;
    QTest::newRow("TCP Client") << int(TcpClient) << true << 5000 << true;
    QTest::newRow("nothing received") << int(TcpAccept) << true << 0 << false;
    QTest::newRow("not asked for (command line)") << int(TcpClient) << false << 5000 << false;
}

// The entry leaves the table at once, as before; its history, whole, stays behind with
// the kind, the peer, the byte count and the time of the close.
void TestClosedCaptures::peerCloseLeavesACapture()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QFETCH(int, kind);
    QFETCH(bool, keep);
    QFETCH(int, bytes);
    QFETCH(bool, kept);
    CSocketTable table(budget);
    table.SetKeepClosedCaptures(keep);
    QStringList order;
    connect(&table, &CSocketTable::Removed, this, [&](CCommSocket *) { order << QStringLiteral("Removed"); });
    connect(&table, &CSocketTable::CapturesChanged, this, [&] { order << QStringLiteral("CapturesChanged"); });
    unsigned listenPort = 0;
    const int listener = peer::TcpListen(&listenPort);
    CCommSocket *server = kind == TcpAccept ? table.Open(TcpServer, 0, 0, std::string(), "***") : nullptr;
    const Connection c = kind == TcpAccept ? Accepted(table, server) : Client(table, listener, listenPort);
    QVERIFY(c.entry);
    QCOMPARE(int(c.entry->GetKind()), kind);
    const std::string data = peer::Pattern(size_t(bytes));
    QVERIFY(peer::SendAll(c.peer, data));
    QTRY_COMPARE(c.entry->RecvHistory().Size(), int64_t(bytes));
    const int64_t count = c.entry->m_nRecvCount;
    const int64_t before = RecvClockUs();
    ::close(c.peer);
    QTRY_VERIFY(!table.Contains(c.entry));
    const int64_t after = RecvClockUs();
    ::close(listener);
    QCOMPARE(table.CaptureCount(), kept ? 1 : 0);
    if (!kept) {
        QCOMPARE(order, QStringList{QStringLiteral("Removed")});
        return;
    }
    QCOMPARE(order, (QStringList{QStringLiteral("Removed"), QStringLiteral("CapturesChanged")}));
    const std::shared_ptr<const CClosedCapture> capture = table.CaptureAt(0);
    QCOMPARE(int(capture->Kind()), kind);
    QCOMPARE(capture->PeerText(), "127.0.0.1:" + std::to_string(c.peerPort));
    QCOMPARE(capture->Bytes(), int64_t(bytes));
    QCOMPARE(capture->RecvCount(), count);
    QVERIFY(capture->ClosedUs() >= before && capture->ClosedUs() <= after);
    QVERIFY(RawOf(capture->History()) == data);
    std::string hex, chunk;
    RenderHex(data.data(), int(data.size()), hex, chunk);
    QVERIFY(TextOf(capture->History(), HEX) == hex);
    int64_t recorded = 0;
    std::vector<RecvRecord> records(size_t(capture->History().StoreRef().RecordCount()));
    capture->History().StoreRef().ReadRecords(0, int64_t(records.size()), records.data());
    for (const RecvRecord &r : records)
        recorded += r.length;
    QCOMPARE(recorded, int64_t(bytes));
}

// Deleting an entry is the user's own choice, and a connect that failed received
// nothing: neither leaves a capture.
void TestClosedCaptures::deletedOrNeverConnectedLeaveNone()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    CSocketTable table(budget);
    table.SetKeepClosedCaptures(true);
    ProblemCapture boxes(table);
    CCommSocket *server = table.Open(TcpServer, 0, 0, std::string(), "***");
    const Connection c = Accepted(table, server);
    QVERIFY(c.entry);
    QVERIFY(peer::SendAll(c.peer, "kept until deleted"));
    QTRY_VERIFY(c.entry->RecvHistory().Size() > 0);
    table.Destroy(c.entry);
    ::close(c.peer);

    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    ::close(listener); // nobody listens there now
    CCommSocket *client = table.Open(TcpClient, 0, port, "127.0.0.1", "localhost");
    QVERIFY(client);
    QTRY_VERIFY(!table.Contains(client));
    QCOMPARE(boxes.texts.size(), 1); // the connect error
    QCOMPARE(table.CaptureCount(), 0);
}

// The seventeenth capture pushes out the oldest, with a word first.
void TestClosedCaptures::keepsTheSixteenNewest()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    CSocketTable table(budget);
    table.SetKeepClosedCaptures(true);
    std::vector<std::string> dropped;
    connect(&table, &CSocketTable::CaptureDropped, this,
            [&](const CClosedCapture *capture) { dropped.push_back(RawOf(capture->History())); });
    CCommSocket *server = table.Open(TcpServer, 0, 0, std::string(), "***");
    const int total = CSocketTable::kMaxCaptures + 2;
    for (int i = 0; i < total; ++i) {
        const Connection c = Accepted(table, server);
        QVERIFY(c.entry);
        const std::string data = "capture " + std::to_string(i);
        QVERIFY(peer::SendAll(c.peer, data));
        QTRY_COMPARE(c.entry->RecvHistory().Size(), int64_t(data.size()));
        ::close(c.peer);
        QTRY_COMPARE(table.Count(), 1);
    }
    QCOMPARE(table.CaptureCount(), CSocketTable::kMaxCaptures);
    QCOMPARE(dropped, (std::vector<std::string>{"capture 0", "capture 1"}));
    QCOMPARE(RawOf(table.CaptureAt(0)->History()), std::string("capture 2"));
    QCOMPARE(RawOf(table.CaptureAt(CSocketTable::kMaxCaptures - 1)->History()), "capture " + std::to_string(total - 1));
}

// A capture's bytes are the oldest: they spill first when another entry grows, read back
// whole, and discarding the capture gives its memory and disk back.
void TestClosedCaptures::capturesSpillAndFreeTheirRoom()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QTemporaryDir dir;
    budget->SetSpillFolder(dir.path());
    budget->SetMemoryBudget(int64_t(4) << 20);
    CSocketTable table(budget);
    table.SetKeepClosedCaptures(true);
    CCommSocket *server = table.Open(TcpServer, 0, 0, std::string(), "***");
    const Connection first = Accepted(table, server);
    QVERIFY(first.entry);
    const std::string data = peer::Pattern(size_t(3) << 20);
    QVERIFY(peer::SendAll(first.peer, data));
    QTRY_COMPARE(first.entry->RecvHistory().Size(), int64_t(data.size()));
    ::close(first.peer);
    QTRY_COMPARE(table.CaptureCount(), 1);
    std::shared_ptr<const CClosedCapture> capture = table.CaptureAt(0);

    const Connection second = Accepted(table, server);
    QVERIFY(second.entry);
    QVERIFY(peer::SendAll(second.peer, peer::Pattern(size_t(6) << 20)));
    QTRY_COMPARE(second.entry->RecvHistory().Size(), int64_t(6) << 20);
    budget->WaitForSpills();
    QVERIFY(capture->History().StoreRef().SpilledBytes() > 0);
    QVERIFY(RawOf(capture->History()) == data);

    const int64_t memory = budget->BytesInMemory();
    const int64_t disk = budget->BytesOnDisk();
    const CClosedCapture *discarded = capture.get();
    const int64_t spilled = capture->History().StoreRef().SpilledBytes();
    table.DiscardCapture(discarded);
    QCOMPARE(table.CaptureCount(), 0);
    QVERIFY(!table.HasCapture(discarded));
    QCOMPARE(budget->BytesOnDisk(), disk); // the reader here still holds it
    capture.reset();
    QVERIFY(budget->BytesOnDisk() <= disk - spilled);
    QVERIFY(budget->BytesInMemory() < memory);
    ::close(second.peer);
}

QTEST_GUILESS_MAIN(TestClosedCaptures)
#include "tst_closedcaptures.moc"
