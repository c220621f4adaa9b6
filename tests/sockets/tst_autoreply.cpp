#include "history/stampedtext.h"
#include "sockets/autoreply.h"
#include "tests/sockets/testhost.h"

#include <QSignalSpy>
#include <QTest>

#include <set>

using namespace Qt::StringLiterals;

namespace {

struct Connection
{
    TestHost &host;
    CCommSocket *server = nullptr;
    CCommSocket *entry = nullptr;
    int peer = -1;

    explicit Connection(TestHost &h) : host(h)
    {
        server = new CCommSocket;
        if (!server->OpenTcpServer(0))
            return;
        host.List(server);
        peer = peer::TcpConnect(server->GetLocalPort());
        const int before = host.CountOfKind(TcpAccept);
        QTRY_COMPARE(host.CountOfKind(TcpAccept), before + 1);
        entry = host.LastOfKind(TcpAccept);
    }
    ~Connection()
    {
        if (peer >= 0)
            ::close(peer);
    }
    // Sends and waits until the entry has read it.
    bool Send(const std::string &data)
    {
        const int64_t before = entry->RecvHistory().Size();
        if (!peer::SendAll(peer, data))
            return false;
        for (int i = 0; i < 3000 && entry->RecvHistory().Size() < before + int64_t(data.size()); ++i)
            QTest::qWait(1);
        return entry->RecvHistory().Size() == before + int64_t(data.size());
    }
};

struct Datagrams
{
    unsigned port = 0;
    int sender = -1;
    CCommSocket *entry = nullptr;

    explicit Datagrams(TestHost &host) : sender(peer::UdpBind(&port))
    {
        auto *s = new CCommSocket;
        if (!s->OpenUdpSocket(0, port, "127.0.0.1")) {
            delete s;
            return;
        }
        entry = host.List(s);
    }
    ~Datagrams() { ::close(sender); }
    bool Send(const std::string &data) { return peer::UdpSend(sender, entry->GetLocalPort(), data); }
};

CAutoReplyRule Rule(MatchKind kind, const std::string &pattern, const std::string &reply, int delay = 0)
{
    CAutoReplyRule r;
    r.match = kind;
    r.pattern = pattern;
    r.reply = reply;
    r.delayMs = delay;
    return r;
}

// What arrives within a short quiet spell: for "nothing more came".
std::string Drain(int fd, int quietMs = 300)
{
    return peer::ReceiveUpTo(fd, size_t(-1) >> 1, quietMs);
}

} // namespace

class TestAutoReply : public QObject
{
    Q_OBJECT

private slots:
    void datagramKinds_data();
    void datagramKinds();
    void streamSplitAtEveryByte_data();
    void streamSplitAtEveryByte();
    void splitReadsAnswerAsOneRead_data();
    void splitReadsAnswerAsOneRead();
    void denseMatchesAnswerEach_data();
    void denseMatchesAnswerEach();
    void eachMatchAnswersOnce();
    void exactComparesFrames_data();
    void exactComparesFrames();
    void heldFrameStillLetsTheFirstRuleWin();
    void datagramBurstAnsweredEach();
    void firstRuleWinsAndScope();
    void relayRulesLeaveEntriesAlone();
    void streamAnchors();
    void delaysKeepTheirOrder();
    void slowReaderGetsRepliesWhole();
    void runawayPatternIsBounded();
    void refusedRules_data();
    void refusedRules();
};

void TestAutoReply::datagramKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("exact") << int(MatchKind::Exact) << QByteArray("<STX>PING<ETX>") << QByteArray("<ACK>")
                           << QByteArray("\x02PING\x03") << QByteArray("\x06");
    QTest::newRow("exact, longer record") << int(MatchKind::Exact) << QByteArray("PING") << QByteArray("X")
                                          << QByteArray("PING!") << QByteArray();
    QTest::newRow("contains") << int(MatchKind::Contains) << QByteArray("ING") << QByteArray("[$0]")
                              << QByteArray("xPINGx") << QByteArray("[ING]");
    QTest::newRow("regex group") << int(MatchKind::Regex) << QByteArray("ID=([0-9]+);") << QByteArray("ACK $1<0d>")
                                 << QByteArray("..ID=4711;..") << QByteArray("ACK 4711\r");
    QTest::newRow("regex over bytes") << int(MatchKind::Regex) << QByteArray("<ff>.<00>") << QByteArray("$0$$")
                                      << QByteArray("a\xff\x80\x00z", 5) << QByteArray("\xff\x80\x00$", 4);
    QTest::newRow("hex wildcard") << int(MatchKind::Hex) << QByteArray("02 ?? 03") << QByteArray("ok $0")
                                  << QByteArray("\x01\x02\x7f\x03") << QByteArray("ok \x02\x7f\x03");
    QTest::newRow("hex no match") << int(MatchKind::Hex) << QByteArray("02??03") << QByteArray("ok")
                                  << QByteArray("\x02\x03") << QByteArray();
}

void TestAutoReply::datagramKinds()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    QVERIFY(engine.SetRules({Rule(MatchKind(kind), pattern.toStdString(), reply.toStdString())}));
    Datagrams d(host);
    QVERIFY(d.entry);
    QVERIFY(d.Send(data.toStdString()));
    QTRY_COMPARE(d.entry->m_nRecvCount, 1);
    QCOMPARE(QByteArray::fromStdString(Drain(d.sender)), expected);
    QCOMPARE(engine.Hits(0), expected.isEmpty() ? 0 : 1);
}

void TestAutoReply::streamSplitAtEveryByte_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("gapMs"); // exact: the frame gap that joins the two reads
    QTest::newRow("contains") << int(MatchKind::Contains) << QByteArray("<STX>HELLO<ETX>") << QByteArray("\x02HELLO\x03")
                              << QByteArray("R:\x02HELLO\x03") << 0;
    QTest::newRow("regex") << int(MatchKind::Regex) << QByteArray("T=([0-9]{3})<0d>") << QByteArray("T=123\r")
                           << QByteArray("R:T=123\r") << 0;
    QTest::newRow("hex") << int(MatchKind::Hex) << QByteArray("aa ?? ?? bb") << QByteArray("\xaa\x01\x02\xbb")
                         << QByteArray("R:\xaa\x01\x02\xbb") << 0;
    QTest::newRow("exact, frame gap") << int(MatchKind::Exact) << QByteArray("<STX>ST?<ETX>") << QByteArray("\x02ST?\x03")
                                      << QByteArray("R:\x02ST?\x03") << 150;
}

void TestAutoReply::streamSplitAtEveryByte()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    QFETCH(int, gapMs);
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    engine.SetFrameGapUs(int64_t(gapMs) * 1000);
    QVERIFY(engine.SetRules({Rule(MatchKind(kind), pattern.toStdString(), "R:$0")}));
    Connection c(host);
    QVERIFY(c.entry);
    const std::string req = request.toStdString();
    // A whole-frame rule sees no noise: the frame must be the request alone.
    const std::string noise = gapMs > 0 ? std::string() : std::string("noise");
    for (size_t cut = 1; cut < req.size(); ++cut) {
        QVERIFY(c.Send(noise + req.substr(0, cut)));
        QCOMPARE(QByteArray::fromStdString(Drain(c.peer, 30)), QByteArray());
        QVERIFY(c.Send(req.substr(cut)));
        QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(c.peer, size_t(expected.size()))), expected);
        if (gapMs > 0)
            QTest::qWait(gapMs + 100); // the next request starts a frame of its own
    }
    QCOMPARE(QByteArray::fromStdString(Drain(c.peer)), QByteArray());
    QCOMPARE(engine.Hits(0), int64_t(req.size() - 1));
}

void TestAutoReply::splitReadsAnswerAsOneRead_data()
{
    QTest::addColumn<int>("rules");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected"); // as one read
    QTest::newRow("overlapping literal") << 0 << QByteArray("aaaaa baaab aa a") << QByteArray("[aa][aa][aa][aa]");
    QTest::newRow("lines, fields, words") << 1 << QByteArray("A=1,\r\nBB=22,\r\nEND\r\nC=3,xENDx END")
                                          << QByteArray("A:1;L;BB:22;L;E;L;C:3;E;");
    QTest::newRow("literal, open regex, hex") << 2 << QByteArray("xab cbd ab..d c.e b.d bxc")
                                              << QByteArray("1;2(bd);1;3(c.e);2(b.d);");
    QTest::newRow("long literal, byte, anchors") << 3 << QByteArray("HI Z\nGO \x02PI\x02PING\x03GO\nGO HZ")
                                                 << QByteArray("^;Z;G;P;G;Z;");
}

// However the bytes are cut into reads, the replies are those of one read: every cut into
// two, and a byte at a time.
void TestAutoReply::splitReadsAnswerAsOneRead()
{
    QFETCH(int, rules);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    const std::vector<std::vector<CAutoReplyRule>> sets = {
        {Rule(MatchKind::Contains, "aa", "[$0]")},
        {Rule(MatchKind::Contains, "<0d><0a>", "L;"), Rule(MatchKind::Regex, "([A-Z]+)=([0-9]+),", "$1:$2;"),
         Rule(MatchKind::Regex, "\\bEND\\b", "E;")},
        {Rule(MatchKind::Contains, "ab", "1;"), Rule(MatchKind::Regex, "b.*?d", "2($0);"),
         Rule(MatchKind::Hex, "63 ?? 65", "3($0);")},
        {Rule(MatchKind::Contains, "<STX>PING<ETX>", "P;"), Rule(MatchKind::Contains, "Z", "Z;"),
         Rule(MatchKind::Regex, "^HI", "^;"), Rule(MatchKind::Regex, "(?m)^GO", "G;")},
    };
    TestHost host;
    CAutoReplyEngine engine; // fed here, read by read
    QVERIFY(engine.SetRules(sets[size_t(rules)]));
    Connection c(host);
    QVERIFY(c.entry);
    const std::string bytes = data.toStdString();
    auto feed = [&](const std::vector<size_t> &cuts) {
        engine.EntryClosing(*c.entry); // a new connection's offsets
        size_t from = 0;
        for (size_t cut : cuts) {
            engine.EntryReceived(*c.entry, bytes.data() + from, int(cut - from));
            from = cut;
        }
        engine.EntryReceived(*c.entry, bytes.data() + from, int(bytes.size() - from));
        return QByteArray::fromStdString(peer::ReceiveUpTo(c.peer, size_t(expected.size())));
    };
    QCOMPARE(feed({}), expected);
    for (size_t cut = 1; cut < bytes.size(); ++cut)
        QVERIFY2(feed({cut}) == expected, qPrintable(u"cut at %1"_s.arg(cut)));
    std::vector<size_t> every;
    for (size_t cut = 1; cut < bytes.size(); ++cut)
        every.push_back(cut);
    QCOMPARE(feed(every), expected);
    QCOMPARE(QByteArray::fromStdString(Drain(c.peer, 100)), QByteArray());
}

void TestAutoReply::denseMatchesAnswerEach_data()
{
    QTest::addColumn<int>("rules");
    QTest::addColumn<QByteArray>("unit"); // the data is this many times over
    QTest::addColumn<int>("times");
    QTest::addColumn<QByteArray>("reply"); // the same number of times
    QTest::addColumn<int>("replies");      // in one reply
    QTest::addColumn<int>("lastBytes");
    QTest::addColumn<QList<qint64>>("hits");
    QTest::newRow("back to back, past a batch") << 0 << QByteArray("aa") << 80000 << QByteArray("\x06") << 1 << 1
                                                << QList<qint64>{80000};
    QTest::newRow("lines, replies across a batch's end") << 1 << QByteArray("OK\r\n") << 30000 << QByteArray("ACK")
                                                         << 1 << 3 << QList<qint64>{30000};
    QTest::newRow("runs, odd and cut") << 0 << QByteArray("aaaaaaab") << 20000 << QByteArray("\x06\x06\x06") << 3
                                       << 1 << QList<qint64>{60000};
    QTest::newRow("longer rule of the pair first") << 2 << QByteArray("aaaab aab aa") << 1000 << QByteArray("yXXy")
                                                   << 4 << 1 << QList<qint64>{2000, 2000};
    QTest::newRow("first rule of the pair out of scope") << 3 << QByteArray("aa") << 1000 << QByteArray("y") << 1
                                                         << 1 << QList<qint64>{0, 1000};
    QTest::newRow("empty reply counted, not sent") << 4 << QByteArray("aabb") << 1000 << QByteArray("!") << 1 << 1
                                                   << QList<qint64>{1000, 1000};
}

// Matches one after another are each answered, and told, as if they had come alone: in
// reads as large as a stream gives, and in small odd pieces.
void TestAutoReply::denseMatchesAnswerEach()
{
    QFETCH(int, rules);
    QFETCH(QByteArray, unit);
    QFETCH(int, times);
    QFETCH(QByteArray, reply);
    QFETCH(int, replies);
    QFETCH(int, lastBytes);
    QFETCH(QList<qint64>, hits);
    CAutoReplyRule elsewhere = Rule(MatchKind::Contains, "aa", "N");
    elsewhere.scope = ReplyScope::LocalPort;
    elsewhere.scopeValue = 1;
    const std::vector<std::vector<CAutoReplyRule>> sets = {
        {Rule(MatchKind::Contains, "aa", "<06>")},
        {Rule(MatchKind::Contains, "<0d><0a>", "ACK")},
        {Rule(MatchKind::Contains, "aab", "X"), Rule(MatchKind::Contains, "aa", "y")},
        {elsewhere, Rule(MatchKind::Contains, "aa", "y")},
        {Rule(MatchKind::Contains, "aa", ""), Rule(MatchKind::Contains, "bb", "!")},
    };
    TestHost host;
    CAutoReplyEngine engine;
    Connection c(host);
    QVERIFY(c.entry);
    std::string bytes;
    QByteArray expected;
    for (int i = 0; i < times; ++i) {
        bytes += unit.toStdString();
        expected += reply;
    }
    int toldReplies = 0;
    qint64 sent = 0;
    int last = 0;
    std::set<int> told;
    connect(&engine, &CAutoReplyEngine::Replied, this, [&](CCommSocket *, int count, qint64 n, int lastBytes, int result) {
        QVERIFY(result >= 0);
        toldReplies += count;
        sent += n;
        last = lastBytes;
    });
    connect(&engine, &CAutoReplyEngine::RuleHit, this, [&](int index) { told.insert(index); });
    for (const size_t piece : {size_t(50000), size_t(777)}) {
        QVERIFY(engine.SetRules(sets[size_t(rules)]));
        toldReplies = 0;
        sent = 0;
        last = 0;
        told.clear();
        for (size_t from = 0; from < bytes.size(); from += piece)
            engine.EntryReceived(*c.entry, bytes.data() + from, int(std::min(piece, bytes.size() - from)));
        const QByteArray got = QByteArray::fromStdString(peer::ReceiveUpTo(c.peer, size_t(expected.size())));
        QVERIFY2(got == expected, qPrintable(u"pieces of %1: %2 bytes back"_s.arg(piece).arg(got.size())));
        QCOMPARE(sent, qint64(expected.size()));
        QCOMPARE(toldReplies, times * replies);
        QCOMPARE(last, lastBytes);
        for (int i = 0; i < hits.size(); ++i) {
            QCOMPARE(engine.Hits(i), hits[i]);
            QCOMPARE(told.count(i) == 1, hits[i] > 0);
        }
    }
    QCOMPARE(QByteArray::fromStdString(Drain(c.peer, 100)), QByteArray());
}

void TestAutoReply::eachMatchAnswersOnce()
{
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    QVERIFY(engine.SetRules({Rule(MatchKind::Contains, "PING", "PONG"), Rule(MatchKind::Regex, "N([0-9])", "n$1")}));
    Connection c(host);
    QVERIFY(c.entry);
    // Two requests in one read, then bytes that match nothing new: the window is not answered again.
    QVERIFY(c.Send("PINGxPINGN1"));
    QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(c.peer, 10)), QByteArray("PONGPONGn1"));
    QVERIFY(c.Send("xx"));
    QVERIFY(c.Send("yy"));
    QCOMPARE(QByteArray::fromStdString(Drain(c.peer)), QByteArray());
    // Exact compares with the whole read.
    QVERIFY(engine.SetRules({Rule(MatchKind::Exact, "STATUS?", "OK")}));
    QVERIFY(c.Send("STATUS?"));
    QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(c.peer, 2)), QByteArray("OK"));
}

// A whole-record rule over a stream compares a frame as the frame gap cuts it, the same
// frames the pane shows with time stamps on.
void TestAutoReply::exactComparesFrames_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("pauseMs");    // between the frame's two reads
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("frames");
    QTest::newRow("within the gap") << 400 << 0 << QByteArray("PONG") << 1;
    QTest::newRow("further apart than the gap") << 100 << 300 << QByteArray() << 2;
    QTest::newRow("gap 0: a read is a frame") << 0 << 0 << QByteArray() << 2;
}

void TestAutoReply::exactComparesFrames()
{
    QFETCH(int, gapMs);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, reply);
    QFETCH(int, frames);
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    engine.SetFrameGapUs(int64_t(gapMs) * 1000);
    QVERIFY(engine.SetRules({Rule(MatchKind::Exact, "PING<0d>", "PONG")}));
    Connection c(host);
    QVERIFY(c.entry);
    QVERIFY(c.Send("PI"));
    if (pauseMs > 0)
        QTest::qWait(pauseMs);
    QVERIFY(c.Send("NG\r"));
    QCOMPARE(c.entry->RecvHistory().StoreRef().RecordCount(), 2);
    QCOMPARE(QByteArray::fromStdString(Drain(c.peer, gapMs + 300)), reply);
    QCOMPARE(engine.Hits(0), reply.isEmpty() ? 0 : 1);
    const CStampedText shown(c.entry->RecvHistory(), TXT, int64_t(gapMs) * 1000);
    QCOMPARE(shown.FrameCount(), frames);
    // The whole frame in one read matches whatever the gap.
    QVERIFY(c.Send("PING\r"));
    QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(c.peer, 4)), QByteArray("PONG"));
}

// While a frame may still grow the other rules wait for it, so that an earlier
// whole-record rule wins; once it is longer than every whole-record pattern they see it.
void TestAutoReply::heldFrameStillLetsTheFirstRuleWin()
{
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    engine.SetFrameGapUs(200 * 1000);
    QVERIFY(engine.SetRules({Rule(MatchKind::Exact, "AB", "exact;"), Rule(MatchKind::Contains, "A", "contains;")}));
    Connection c(host);
    QVERIFY(c.entry);
    QVERIFY(c.Send("A"));
    QVERIFY(c.Send("B"));
    QCOMPARE(QByteArray::fromStdString(Drain(c.peer, 500)), QByteArray("exact;"));
    QVERIFY(c.Send("A"));
    QVERIFY(c.Send("BC"));
    QCOMPARE(QByteArray::fromStdString(Drain(c.peer, 500)), QByteArray("contains;"));
    // Closed with a frame held: nothing answers later.
    QVERIFY(c.Send("A"));
    host.table.Destroy(c.entry);
    QTest::qWait(300);
    QCOMPARE(engine.Hits(0), 1);
    QCOMPARE(engine.Hits(1), 1);
}

// Datagrams read in one batch are each a record of their own.
void TestAutoReply::datagramBurstAnsweredEach()
{
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    QVERIFY(engine.SetRules({Rule(MatchKind::Exact, "Q", "R"), Rule(MatchKind::Contains, "X", "x")}));
    Datagrams d(host);
    QVERIFY(d.entry);
    // Sent before the loop runs again: one wake-up reads them all.
    for (const char *datagram : {"Q", "QQ", "Q", "aXa", "Q"})
        QVERIFY(d.Send(datagram));
    QTRY_COMPARE(d.entry->m_nRecvCount, 5);
    QCOMPARE(QByteArray::fromStdString(Drain(d.sender)), QByteArray("RRxR"));
    QCOMPARE(engine.Hits(0), 3);
}

// Over a stream "^" is the connection's first byte; "(?m)^" a line's.
void TestAutoReply::streamAnchors()
{
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    QVERIFY(engine.SetRules({Rule(MatchKind::Regex, "^HI", "first"), Rule(MatchKind::Regex, "(?m)^GO", "line")}));
    Connection c(host);
    QVERIFY(c.entry);
    QVERIFY(c.Send("HI"));
    QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(c.peer, 5)), QByteArray("first"));
    QVERIFY(c.Send("HI"));
    QVERIFY(c.Send("\nGO"));
    QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(c.peer, 4)), QByteArray("line"));
    QCOMPARE(QByteArray::fromStdString(Drain(c.peer)), QByteArray());
}

void TestAutoReply::firstRuleWinsAndScope()
{
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    Datagrams a(host);
    Datagrams b(host);
    QVERIFY(a.entry && b.entry);
    CAutoReplyRule onlyB = Rule(MatchKind::Contains, "Q", "from-port-rule");
    onlyB.scope = ReplyScope::LocalPort;
    onlyB.scopeValue = int(b.entry->GetLocalPort());
    CAutoReplyRule disabled = Rule(MatchKind::Contains, "Q", "disabled");
    disabled.enabled = false;
    CAutoReplyRule tcpOnly = Rule(MatchKind::Contains, "Q", "tcp");
    tcpOnly.scope = ReplyScope::Kind;
    tcpOnly.scopeValue = TcpAccept;
    QVERIFY(engine.SetRules({disabled, tcpOnly, onlyB, Rule(MatchKind::Contains, "Q", "first"),
                             Rule(MatchKind::Contains, "Q", "second")}));
    QVERIFY(a.Send("Q"));
    QVERIFY(b.Send("Q"));
    QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(a.sender, 6)), QByteArray("first"));
    QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(b.sender, 14)), QByteArray("from-port-rule"));
    QCOMPARE(engine.Hits(0) + engine.Hits(1) + engine.Hits(4), 0);
    QCOMPARE(engine.Hits(2), 1);
    QCOMPARE(engine.Hits(3), 1);
}

// A rule with a relay's direction or action means nothing to an ordinary entry: the
// next rule answers, over a datagram and over a stream alike.
void TestAutoReply::relayRulesLeaveEntriesAlone()
{
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    CAutoReplyRule fromClient = Rule(MatchKind::Contains, "Q", "from-client");
    fromClient.direction = RuleDirection::FromClient;
    CAutoReplyRule drop = Rule(MatchKind::Exact, "Q", "drop");
    drop.action = RuleAction::Drop;
    CAutoReplyRule replace = Rule(MatchKind::Regex, "Q", "replace");
    replace.action = RuleAction::Replace;
    QVERIFY(engine.SetRules({fromClient, drop, replace, Rule(MatchKind::Contains, "Q", "plain")}));
    Datagrams d(host);
    QVERIFY(d.entry);
    QVERIFY(d.Send("Q"));
    QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(d.sender, 5)), QByteArray("plain"));
    Connection c(host);
    QVERIFY(c.entry);
    QVERIFY(c.Send("Q"));
    QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(c.peer, 5)), QByteArray("plain"));
    QCOMPARE(QByteArray::fromStdString(Drain(c.peer, 100)), QByteArray());
    QCOMPARE(engine.Hits(0) + engine.Hits(1) + engine.Hits(2), 0);
    QCOMPARE(engine.Hits(3), 2);
}

void TestAutoReply::delaysKeepTheirOrder()
{
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    QVERIFY(engine.SetRules({Rule(MatchKind::Contains, "slow", "S", 300), Rule(MatchKind::Contains, "late", "L", 100),
                             Rule(MatchKind::Contains, "now", "N", 0)}));
    Connection c(host);
    QVERIFY(c.entry);
    QVERIFY(c.Send("slow"));
    QVERIFY(c.Send("late"));
    QVERIFY(c.Send("now"));
    QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(c.peer, 3)), QByteArray("NLS"));
    // A reply still waiting when the connection ends goes nowhere.
    QVERIFY(c.Send("slow"));
    host.table.Destroy(c.entry);
    QTest::qWait(400);
}

void TestAutoReply::slowReaderGetsRepliesWhole()
{
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    const std::string big = peer::Pattern(3 << 20);
    std::string escaped;
    for (unsigned char ch : big) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "<%02x>", ch);
        escaped += hex;
    }
    QVERIFY(engine.SetRules({Rule(MatchKind::Contains, "GO", escaped)}));
    Connection c(host);
    QVERIFY(c.entry);
    QVERIFY(c.Send("GO"));
    QVERIFY(c.Send("GO"));
    QVERIFY(c.entry->PendingSendBytes() > 0);
    QCOMPARE(peer::ReceiveUpTo(c.peer, 2 * big.size()), big + big);
}

void TestAutoReply::runawayPatternIsBounded()
{
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    QSignalSpy problems(&engine, &CAutoReplyEngine::Problem);
    QVERIFY(engine.SetRules({Rule(MatchKind::Regex, "(a+)+b", "never"), Rule(MatchKind::Contains, "ok?", "yes")}));
    Connection c(host);
    QVERIFY(c.entry);
    // Each run of a that ends in something else makes the nested group try every split.
    QVERIFY(c.Send(std::string(4000, 'a') + "\r\n"));
    QVERIFY(c.Send(std::string(4000, 'a') + " b\r\n"));
    QCOMPARE(problems.size(), 1);
    QVERIFY(problems.at(0).at(0).toString().contains(QStringLiteral("1")));
    // The connection goes on being answered.
    QVERIFY(c.Send("ok?"));
    QCOMPARE(QByteArray::fromStdString(peer::ReceiveUpTo(c.peer, 3)), QByteArray("yes"));
}

void TestAutoReply::refusedRules_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QString>("reason");
    QTest::newRow("regex") << int(MatchKind::Regex) << QByteArray("ab(c") << 0 << QStringLiteral("missing closing parenthesis");
    QTest::newRow("hex digit") << int(MatchKind::Hex) << QByteArray("0g") << 0 << QStringLiteral("HEX");
    QTest::newRow("hex odd") << int(MatchKind::Hex) << QByteArray("01 2") << 0 << QStringLiteral("HEX");
    QTest::newRow("empty") << int(MatchKind::Contains) << QByteArray() << 0 << QStringLiteral("空");
    QTest::newRow("delay") << int(MatchKind::Contains) << QByteArray("x") << 60001 << QStringLiteral("60000");
}

void TestAutoReply::refusedRules()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, pattern);
    QFETCH(int, delay);
    QFETCH(QString, reason);
    TestHost host;
    CAutoReplyEngine engine;
    engine.Attach(&host.table);
    QVERIFY(engine.SetRules({Rule(MatchKind::Contains, "keep", "k")}));
    int bad = -1;
    QString error;
    QVERIFY(!engine.SetRules({Rule(MatchKind::Contains, "a", "b"), Rule(MatchKind(kind), pattern.toStdString(), "r", delay)},
                             &bad, &error));
    QCOMPARE(bad, 1);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(engine.Rules().size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestAutoReply)
#include "tst_autoreply.moc"
