/*
 * Checks the conversation an entry keeps: sent bytes, received bytes and connection marks, in the
 * order they happened. The tests drive real loopback sockets, with an entry in the host's table at
 * one end and a plain socket at the other, then flatten the history into short strings with
 * Conversation and compare. They cover different senders, a send written in pieces, the ways a
 * connection ends, and recording switched off. How a connection ended is read inside the table's
 * Removed signal, while the entry's history can still be reached.
 */
#include "sockets/autoreply.h"
#include "sockets/repeatsend.h"
#include "tests/sockets/testhost.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The entry's conversation as "R:bytes" and "S:bytes" items, connection marks as "B"
// (begin) and "E<mark>" (end).
QStringList Conversation(const CRecvHistory &h)
{
    // A record holds only an offset and a length. Received and sent bytes are stored apart, so the
    // direction decides whether Read or ReadSent fetches them; the same offset means different
    // bytes in each.
    std::vector<ConversationRecord> records;
    h.ReadConversation(0, h.ConversationCount(), records);
    QStringList items;
    for (const ConversationRecord &r : records) {
        std::string bytes;
        switch (r.direction) {
        case RecordDirection::Received:
            h.Read(r.offset, r.length, bytes);
            items << QStringLiteral("R:") + QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
            break;
        case RecordDirection::Sent:
            h.ReadSent(r.offset, r.length, bytes);
            items << QStringLiteral("S:") + QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
            break;
        case RecordDirection::Connection:
            // The end mark is printed as its enum number, so expected strings are built from
            // int(ConnectionMark) too.
            items << (r.mark == ConnectionMark::Begin ? QStringLiteral("B") : QStringLiteral("E%1").arg(int(r.mark)));
            break;
        }
    }
    return items;
}

// A UDP entry sending to a plain socket of the test, which sends back to it.
struct Datagrams
{
    // Must stay declared before peer: members are initialized in this order, and UdpBind writes
    // the bound port here while peer is being initialized. The other way round, the 0 would
    // overwrite it.
    unsigned port = 0;
    int peer = -1;
    // Stays null when the socket cannot be opened, so tests check it before they call Send, which
    // uses it.
    CCommSocket *entry = nullptr;

    explicit Datagrams(TestHost &host) : peer(peer::UdpBind(&port))
    {
        auto *s = new CCommSocket;
        if (!s->OpenUdpSocket(0, port, "127.0.0.1")) {
            delete s;
            return;
        }
        entry = host.List(s);
    }
    ~Datagrams() { ::close(peer); }
    bool Send(const std::string &data) { return peer::UdpSend(peer, entry->GetLocalPort(), data); }
    // The size asked for is half the range of size_t, more than can ever arrive, so only the time
    // limit ends the read. Each call therefore gathers whatever came, with the datagrams joined
    // together.
    std::string Drain() { return peer::ReceiveUpTo(peer, size_t(-1) >> 1, 200); }
};

CAutoReplyRule Rule(const std::string &pattern, const std::string &reply)
{
    CAutoReplyRule r;
    r.match = MatchKind::Contains;
    r.pattern = pattern;
    r.reply = reply;
    return r;
}

// A TCP Server entry of host, a peer connected to it that said "hello", and the entry
// that took it (null when any step failed); fd is the peer's end.
CCommSocket *AcceptedHello(TestHost &host, int &fd)
{
    auto *server = new CCommSocket;
    if (!server->OpenTcpServer(0))
        return nullptr;
    host.List(server);
    fd = peer::TcpConnect(server->GetLocalPort());
    if (fd < 0 || !QTest::qWaitFor([&] { return host.CountOfKind(TcpAccept) == 1; }))
        return nullptr;
    CCommSocket *entry = host.LastOfKind(TcpAccept);
    if (!peer::SendAll(fd, "hello") || !QTest::qWaitFor([&] { return entry->m_nRecvCount == 1; }))
        return nullptr;
    return entry;
}

} // namespace

class TestSentRecords : public QObject
{
    Q_OBJECT

private slots:
    void everySourceInOrder_data();
    void everySourceInOrder();
    void bigSendInPieces();
    void connectionEnds_data();
    void connectionEnds();
    void recordingOff();
};

void TestSentRecords::everySourceInOrder_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("expected");
    // Sources that send by themselves do so before the peer's "pong" and stand ahead of it; the
    // echo and the automatic reply are set off by it and follow it.
    QTest::newRow("send routine") << QStringLiteral("send") << QStringList{QStringLiteral("S:ping"), QStringLiteral("R:pong")};
    QTest::newRow("echo") << QStringLiteral("echo") << QStringList{QStringLiteral("R:pong"), QStringLiteral("S:pong")};
    QTest::newRow("automatic reply") << QStringLiteral("reply") << QStringList{QStringLiteral("R:pong"), QStringLiteral("S:ack")};
    QTest::newRow("repeat") << QStringLiteral("repeat")
                            << QStringList{QStringLiteral("S:tick"), QStringLiteral("S:tick"), QStringLiteral("S:tick"),
                                           QStringLiteral("R:pong")};
}

// Whatever sends, the bytes the kernel took are a sent record among the received ones,
// to where they went; the received view stays what came.
void TestSentRecords::everySourceInOrder()
{
    QFETCH(QString, source);
    QFETCH(QStringList, expected);
    TestHost host;
    // Declared after host, so it is destroyed before the table it attaches to.
    CAutoReplyEngine engine;
    Datagrams d(host);
    QVERIFY(d.entry);
    // What the source sends unprompted. It stays empty for the echo and the reply, whose bytes are
    // read only after "pong" has been delivered.
    std::string wentOut;
    if (source == QStringLiteral("send")) {
        QCOMPARE(d.entry->SendData("ping", 4), 4);
        wentOut = "ping";
    } else if (source == QStringLiteral("echo")) {
        d.entry->m_bEcho = true;
    } else if (source == QStringLiteral("reply")) {
        engine.Attach(&host.table);
        QVERIFY(engine.SetRules({Rule("pong", "ack")}));
    } else {
        CRepeatSender repeat;
        QSignalSpy finished(&repeat, &CRepeatSender::Finished);
        QVERIFY(repeat.Start(d.entry, "tick", 3, 5));
        // The repeat must be over before "pong" goes out, or the order of the records would be
        // left to chance. It also has to finish before the sender leaves this scope.
        QTRY_COMPARE(finished.size(), 1);
        wentOut = "tickticktick";
    }
    if (!wentOut.empty())
        QCOMPARE(d.Drain(), wentOut);
    QVERIFY(d.Send("pong"));
    QTRY_COMPARE(d.entry->m_nRecvCount, 1);
    // Tried repeatedly because the answer's record may come after the receive count has gone up.
    QTRY_COMPARE(Conversation(d.entry->RecvHistory()), expected);
    // mid(2) drops the "S:" prefix, so "S:ack" is compared as "ack".
    if (wentOut.empty())
        QCOMPARE(QString::fromStdString(d.Drain()), expected.last().mid(2));

    const CRecvHistory &h = d.entry->RecvHistory();
    // The received side must hold "pong" alone, as one record, with no trace of what was sent.
    QCOMPARE(RawOf(*d.entry), std::string("pong"));
    QCOMPARE(h.StoreRef().RecordCount(), int64_t(1));
    QCOMPARE(StoreOf(*d.entry, TXT), std::string("pong"));
    std::vector<ConversationRecord> records;
    h.ReadConversation(0, h.ConversationCount(), records);
    for (const ConversationRecord &r : records)
        if (r.direction == RecordDirection::Sent)
            QCOMPARE(h.StoreRef().PeerName(r.peer), "127.0.0.1:" + std::to_string(d.port));
}

// A send bigger than the socket takes at once is written in pieces as the peer reads:
// one record per piece, adding up to the send, between the connection's begin and end.
void TestSentRecords::bigSendInPieces()
{
    TestHost host;
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    auto *s = new CCommSocket;
    QVERIFY(s->OpenTcpClient(port, "127.0.0.1"));
    CCommSocket *entry = host.List(s);
    QTest::qWait(0);
    const int peerFd = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    QVERIFY(peerFd >= 0);
    QTRY_VERIFY(entry->GetHostPort() == port && entry->GetLocalPort() != 0);
    // Waits for the begin mark, so that it is the first record and the pieces start at index 1.
    QTRY_COMPARE(entry->RecvHistory().ConversationCount(), int64_t(1));

    const std::string data = peer::Pattern(16 << 20);
    // The full size is returned at once, although part of the 16 MiB may still be waiting in the
    // queue; the queue is empty only after the peer has read.
    QCOMPARE(entry->SendData(data.data(), int(data.size())), int(data.size()));
    QCOMPARE(peer::ReceiveUpTo(peerFd, data.size(), 10000), data);
    QTRY_COMPARE(entry->PendingSendBytes(), size_t(0));
    const CRecvHistory &h = entry->RecvHistory();
    QCOMPARE(h.SentSize(), int64_t(data.size()));
    std::vector<ConversationRecord> records;
    h.ReadConversation(0, h.ConversationCount(), records);
    // More than two means the begin mark and at least two pieces; otherwise the send would not
    // have been split.
    QVERIFY(records.size() > 2);
    QCOMPARE(int(records.front().direction), int(RecordDirection::Connection));
    // For a connection the peer name holds both ends, the local address first and the remote one
    // after a space.
    QCOMPARE(h.StoreRef().PeerName(records.front().peer),
             "127.0.0.1:" + std::to_string(entry->GetLocalPort()) + " 127.0.0.1:" + std::to_string(port));
    int64_t sum = 0;
    int64_t lastUs = 0;
    for (size_t i = 1; i < records.size(); ++i) {
        QCOMPARE(int(records[i].direction), int(RecordDirection::Sent));
        // Each piece must start where the one before ended, with no gap or overlap: if the first
        // holds 1000 bytes, the second has offset 1000.
        QCOMPARE(records[i].offset, sum);
        QVERIFY(records[i].timeUs >= lastUs);
        sum += records[i].length;
        lastUs = records[i].timeUs;
    }
    QCOMPARE(sum, int64_t(data.size()));
    std::string back;
    h.ReadSent(0, h.SentSize(), back);
    QVERIFY(back == data);
    QCOMPARE(h.Size(), int64_t(0));

    // The peer's close is the connection's last record, seen before the entry goes.
    QStringList atEnd;
    // The history is copied out during the signal, because the entry may not be used once it has
    // been removed.
    QObject::connect(&host.table, &CSocketTable::Removed, &host.table,
                     [&atEnd](CCommSocket *gone) { atEnd = Conversation(gone->RecvHistory()); });
    ::close(peerFd);
    QTRY_VERIFY(!atEnd.isEmpty());
    QCOMPARE(atEnd.last(), QStringLiteral("E%1").arg(int(ConnectionMark::ClosedByPeer)));
}

void TestSentRecords::connectionEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("mark");
    QTest::newRow("peer closes") << QStringLiteral("close") << int(ConnectionMark::ClosedByPeer);
    QTest::newRow("peer resets") << QStringLiteral("reset") << int(ConnectionMark::Reset);
    QTest::newRow("deleted here") << QStringLiteral("delete") << int(ConnectionMark::ClosedHere);
}

// An accepted connection begins with its addresses and ends with who ended it, the
// last record the entry's listeners see.
void TestSentRecords::connectionEnds()
{
    QFETCH(QString, how);
    QFETCH(int, mark);
    TestHost host;
    int fd = -1;
    CCommSocket *entry = AcceptedHello(host, fd);
    QVERIFY(entry);
    QStringList atEnd;
    QObject::connect(&host.table, &CSocketTable::Removed, &host.table,
                     [&atEnd](CCommSocket *gone) { atEnd = Conversation(gone->RecvHistory()); });
    // Destroying the entry is the local way to end the connection; the other two ways act on the
    // peer's end.
    if (how == QStringLiteral("delete")) {
        host.table.Destroy(entry);
    } else {
        if (how == QStringLiteral("reset")) {
            // Lingering on with a time of zero makes close send a reset instead of an orderly end.
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(fd);
    }
    QTRY_VERIFY(!atEnd.isEmpty());
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(atEnd, (QStringList{QStringLiteral("B"), QStringLiteral("R:hello"), QStringLiteral("E%1").arg(mark)}));
    // Here the peer's end is still open; the other ways closed it above.
    if (how == QStringLiteral("delete"))
        ::close(fd);
}

// With recording off nothing sent is kept: the conversation is what came.
void TestSentRecords::recordingOff()
{
    TestHost host;
    // Set before any entry exists, so both the UDP entry and the accepted connection below live
    // entirely with recording off.
    host.table.SetRecordSent(false);
    Datagrams d(host);
    QVERIFY(d.entry);
    d.entry->m_bEcho = true;
    QCOMPARE(d.entry->SendData("ping", 4), 4);
    QVERIFY(d.Send("pong"));
    QTRY_COMPARE(d.entry->m_nRecvCount, 1);
    // Both sends still reach the peer, the direct "ping" and the echoed "pong"; only their records
    // are left out.
    QCOMPARE(d.Drain(), std::string("pingpong"));
    QCOMPARE(d.entry->RecvHistory().SentSize(), int64_t(0));
    QCOMPARE(Conversation(d.entry->RecvHistory()), QStringList{QStringLiteral("R:pong")});

    // An accepted connection marks neither its beginning nor its end.
    int fd = -1;
    CCommSocket *accepted = AcceptedHello(host, fd);
    QVERIFY(accepted);
    QCOMPARE(Conversation(accepted->RecvHistory()), QStringList{QStringLiteral("R:hello")});
    ::close(fd);
}

// Runs the tests under a QCoreApplication, which gives the waits an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestSentRecords)
#include "tst_sentrecords.moc"
