// The automatic-reply rules acting on what a real relay passes between the test's own
// client and server on 127.0.0.1: replaced, dropped, delayed and answered, a match cut
// across reads included, with the history saying what went on instead.
#include "history/historybudget.h"
#include "sockets/autoreply.h"
#include "sockets/relaypair.h"
#include "sockets/sockettable.h"
#include "tests/sockets/relayrule.h"
#include "tests/sockets/testhost.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A TCP relay between a client and a server socket of the test's, its table followed by
// an engine with the rules.
struct RuledRelay {
    std::shared_ptr<CHistoryBudget> budget = std::make_shared<CHistoryBudget>();
    CSocketTable table{budget};
    CAutoReplyEngine engine;
    unsigned serverPort = 0;
    int listening = peer::TcpListen(&serverPort);
    int client = -1;
    int server = -1;
    CRelayPair *pair = nullptr;

    explicit RuledRelay(const std::vector<CAutoReplyRule> &rules)
    {
        if (!engine.SetRules(rules))
            return;
        engine.Attach(&table);
        CCommSocket *listener = table.Open(TcpRelay, 0, serverPort, "127.0.0.1", "localhost", SocketOptions());
        if (!listener)
            return;
        client = peer::TcpConnect(listener->GetLocalPort());
        for (int i = 0; i < 400 && server < 0; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pollfd p{listening, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0)
                server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        }
        for (int i = 0; i < 400 && !(pair && pair->IsServerConnected()); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (int k = 0; k < table.Count(); ++k)
                if (table.At(k)->GetKind() == RelayPair)
                    pair = static_cast<CRelayPair *>(table.At(k));
        }
    }
    ~RuledRelay()
    {
        ::close(client);
        ::close(server);
        ::close(listening);
    }
    bool Ok() const { return client >= 0 && server >= 0 && pair && pair->IsServerConnected(); }
    int64_t Received() const { return pair->RecvHistory().Size(); }
    // Sends, and waits until the relay has read it (so the next send is a read of its own).
    bool Send(int fd, const std::string &data)
    {
        const int64_t before = Received();
        if (!peer::SendAll(fd, data))
            return false;
        for (int i = 0; i < 3000 && Received() < before + int64_t(data.size()); ++i)
            QTest::qWait(1);
        return Received() == before + int64_t(data.size());
    }
    // The sent records of the history: their bytes, and the mark of each.
    QStringList SentRecords() const
    {
        const CRecvHistory &h = pair->RecvHistory();
        std::vector<ConversationRecord> records;
        h.ReadConversation(0, h.ConversationCount(), records);
        QStringList items;
        size_t mark = 0;
        for (const ConversationRecord &r : records) {
            if (r.direction != RecordDirection::Sent)
                continue;
            std::string bytes;
            h.ReadSent(r.offset, r.length, bytes);
            const int rule = mark < pair->SentMarks().size() ? pair->SentMarks()[mark++].mark : -100;
            // The rest of a read the rules changed goes with it, as it came.
            if (rule == CRelayPair::kMarkPassed)
                continue;
            items << u"%1:%2"_s.arg(rule).arg(QString::fromLatin1(bytes.data(), qsizetype(bytes.size())));
        }
        return items;
    }
};

std::string Quiet(int fd, int ms = 200) { return peer::ReceiveUpTo(fd, size_t(-1) >> 1, ms); }

} // namespace

class TestRelayRules : public QObject
{
    Q_OBJECT

private slots:
    void actionsOnWhatPasses_data();
    void actionsOnWhatPasses();
    void delayedMatchWaits();
    void heldHeadGoesOnAlone();
    void newRulesTakeOver();
    void datagramsEachRewritten();
};

void TestRelayRules::actionsOnWhatPasses_data()
{
    QTest::addColumn<std::vector<CAutoReplyRule>>("rules");
    QTest::addColumn<bool>("fromClient");
    QTest::addColumn<QStringList>("reads"); // sent one after the other
    QTest::addColumn<QByteArray>("on");     // what the other side gets
    QTest::addColumn<QByteArray>("back");   // what the sender gets back
    QTest::addColumn<QStringList>("sent");  // the history's sent records
    QTest::addColumn<int>("hits");          // of rule 0
    using R = RuleAction;
    QTest::newRow("replace, cut across reads")
        << std::vector{Rule(MatchKind::Regex, "PASS=[a-z]+;", R::Replace, "PASS=***;")} << true
        << QStringList{u"user PAS"_s, u"S=secret; ok"_s} << QByteArray("user PASS=***; ok") << QByteArray()
        << QStringList{u"0:PASS=***;"_s} << 1;
    QTest::newRow("drop from the server")
        << std::vector{Rule(MatchKind::Contains, "NOISE", R::Drop, "", 0, RuleDirection::FromServer)} << false
        << QStringList{u"aNOI"_s, u"SEbNOISE"_s} << QByteArray("ab") << QByteArray() << QStringList{u"0:"_s, u"0:"_s}
        << 2;
    QTest::newRow("reply, nothing of it on")
        << std::vector{Rule(MatchKind::Contains, "PING", R::Reply, "PONG")} << true << QStringList{u"xPING"_s, u"y"_s}
        << QByteArray("xy") << QByteArray("PONG") << QStringList{u"0:PONG"_s} << 1;
    QTest::newRow("the other direction untouched")
        << std::vector{Rule(MatchKind::Contains, "A", R::Drop, "", 0, RuleDirection::FromServer)} << true
        << QStringList{u"AAA"_s} << QByteArray("AAA") << QByteArray() << QStringList() << 0;
    QTest::newRow("plain answers are not for relays twice")
        << std::vector{Rule(MatchKind::Exact, "HELLO", R::Reply, "HI")} << false << QStringList{u"HELLO"_s}
        << QByteArray() << QByteArray("HI") << QStringList{u"0:HI"_s} << 1;
}

void TestRelayRules::actionsOnWhatPasses()
{
    QFETCH(std::vector<CAutoReplyRule>, rules);
    QFETCH(bool, fromClient);
    QFETCH(QStringList, reads);
    QFETCH(QByteArray, on);
    QFETCH(QByteArray, back);
    QFETCH(QStringList, sent);
    QFETCH(int, hits);
    RuledRelay r(rules);
    QVERIFY(r.Ok());
    const int from = fromClient ? r.client : r.server;
    const int to = fromClient ? r.server : r.client;
    for (const QString &read : std::as_const(reads))
        QVERIFY(r.Send(from, read.toStdString()));
    QCOMPARE(QByteArray::fromStdString(Quiet(to)), on);
    QCOMPARE(QByteArray::fromStdString(Quiet(from)), back);
    QCOMPARE(r.SentRecords(), sent);
    QCOMPARE(r.engine.Hits(0), int64_t(hits));
}

// A delayed match goes on after the rule's delay, and what follows it waits behind it.
void TestRelayRules::delayedMatchWaits()
{
    RuledRelay r({Rule(MatchKind::Contains, "SLOW", RuleAction::Delay, "", 300)});
    QVERIFY(r.Ok());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(r.Send(r.client, "aSLOWb"));
    QCOMPARE(peer::ReceiveUpTo(r.server, 1), std::string("a"));
    QCOMPARE(peer::ReceiveUpTo(r.server, 5), std::string("SLOWb"));
    QVERIFY(clock.elapsed() >= 300);
    const CRecvHistory &h = r.pair->RecvHistory();
    std::vector<ConversationRecord> records;
    h.ReadConversation(0, h.ConversationCount(), records);
    int64_t arrived = 0, delayed = 0;
    for (const ConversationRecord &c : records) {
        if (c.direction == RecordDirection::Received)
            arrived = c.timeUs;
        if (c.direction == RecordDirection::Sent)
            delayed = c.timeUs;
    }
    QVERIFY(delayed - arrived >= 300000);
    QCOMPARE(r.SentRecords(), QStringList{u"0:SLOW"_s});
}

// The head of a match that never completes goes on unchanged once held its time, and the
// rest no longer completes it.
void TestRelayRules::heldHeadGoesOnAlone()
{
    RuledRelay r({Rule(MatchKind::Contains, "ABC", RuleAction::Drop)});
    QVERIFY(r.Ok());
    QVERIFY(r.Send(r.client, "xAB"));
    QCOMPARE(peer::ReceiveUpTo(r.server, 3, 2000), std::string("xAB"));
    QVERIFY(r.Send(r.client, "C"));
    QCOMPARE(Quiet(r.server), std::string("C"));
    // A held head also goes when the side ends, before the end does.
    QVERIFY(r.Send(r.client, "AB"));
    ::shutdown(r.client, SHUT_WR);
    QCOMPARE(peer::ReceiveUpTo(r.server, 100), std::string("AB"));
    QCOMPARE(r.SentRecords(), QStringList());
}

// Rules set while a connection is open act on what it passes from then on.
void TestRelayRules::newRulesTakeOver()
{
    RuledRelay r({});
    QVERIFY(r.Ok());
    QVERIFY(r.Send(r.client, "cat"));
    QCOMPARE(peer::ReceiveUpTo(r.server, 3), std::string("cat"));
    QVERIFY(r.engine.SetRules({Rule(MatchKind::Contains, "cat", RuleAction::Replace, "dog")}));
    QVERIFY(r.Send(r.client, "cat"));
    QCOMPARE(Quiet(r.server), std::string("dog"));
    QCOMPARE(r.engine.Hits(0), int64_t(1));
}

// Through a UDP relay each datagram is rewritten on its own and goes on as one datagram,
// or not at all when the rules took it whole.
void TestRelayRules::datagramsEachRewritten()
{
    std::shared_ptr<CHistoryBudget> budget = std::make_shared<CHistoryBudget>();
    CSocketTable table{budget};
    CAutoReplyEngine engine;
    QVERIFY(
        engine.SetRules({Rule(MatchKind::Contains, "PING", RuleAction::Reply, "PONG"),
                         Rule(MatchKind::Exact, "DROPME", RuleAction::Drop),
                         Rule(MatchKind::Contains, "NOISE", RuleAction::Replace, "-", 0, RuleDirection::FromClient)}));
    engine.Attach(&table);
    unsigned serverPort = 0;
    const int server = peer::UdpBind(&serverPort);
    CCommSocket *relay = table.Open(UdpRelay, 0, serverPort, "127.0.0.1", "localhost", SocketOptions());
    QVERIFY(relay);
    unsigned clientPort = 0;
    const int client = peer::UdpBind(&clientPort);
    QVERIFY(peer::UdpSend(client, relay->GetLocalPort(), "aNOISEb"));
    QCOMPARE(peer::ReceiveUpTo(server, 3), std::string("a-b"));
    QVERIFY(peer::UdpSend(client, relay->GetLocalPort(), "DROPME"));
    QVERIFY(peer::UdpSend(client, relay->GetLocalPort(), "xPINGy"));
    QCOMPARE(peer::ReceiveUpTo(client, 4), std::string("PONG"));
    QCOMPARE(Quiet(server), std::string("xy"));
    // The server's answers: the client's rule leaves them as they are.
    sockaddr_in from{};
    socklen_t length = sizeof from;
    char byte = 0;
    QCOMPARE(::recvfrom(server, &byte, 1, MSG_DONTWAIT | MSG_PEEK, reinterpret_cast<sockaddr *>(&from), &length),
             ssize_t(-1));
    QVERIFY(peer::UdpSend(client, relay->GetLocalPort(), "q"));
    ssize_t got = -1;
    for (int i = 0; i < 3000 && got < 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        got = ::recvfrom(server, &byte, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &length);
        if (got < 0)
            QTest::qWait(1);
    }
    QCOMPARE(got, ssize_t(1));
    QVERIFY(peer::UdpSend(server, ntohs(from.sin_port), "NOISE"));
    QCOMPARE(peer::ReceiveUpTo(client, 5), std::string("NOISE"));
    QCOMPARE(engine.Hits(0), int64_t(1));
    QCOMPARE(engine.Hits(1), int64_t(1));
    QCOMPARE(engine.Hits(2), int64_t(1));
    ::close(client);
    ::close(server);
}

QTEST_GUILESS_MAIN(TestRelayRules)
#include "tst_relayrules.moc"
