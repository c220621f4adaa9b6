#include "sockets/relayrewriter.h"

#include <QTest>

#include <cstring>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::vector<CAutoReplyRule>)

namespace {

CAutoReplyRule Rule(MatchKind match, const char *pattern, RuleAction action, const char *reply = "", int delayMs = 0,
                    RuleDirection direction = RuleDirection::Any)
{
    CAutoReplyRule r;
    r.match = match;
    r.pattern = pattern;
    r.action = action;
    r.reply = reply;
    r.delayMs = delayMs;
    r.direction = direction;
    return r;
}

// The pieces as one line each: what went on unchanged, and what each rule made of what.
QStringList Describe(const std::vector<CRelayRewriter::Piece> &pieces)
{
    const char *const actions[] = {"reply", "replace", "drop", "delay"};
    QStringList lines;
    QByteArray plain;
    auto flush = [&] {
        if (!plain.isEmpty())
            lines << u"="_s + QString::fromLatin1(plain);
        plain.clear();
    };
    for (const CRelayRewriter::Piece &p : pieces) {
        if (p.rule < 0 && !p.back && p.delayMs == 0) {
            plain.append(p.bytes.data(), qsizetype(p.bytes.size()));
            continue;
        }
        flush();
        lines << u"%1 %2 %3 <%4> from %5 bytes, %6 ms"_s.arg(p.rule)
                     .arg(QLatin1StringView(actions[int(p.action)]))
                     .arg(p.back ? u"back"_s : u"on"_s)
                     .arg(QString::fromLatin1(QByteArray(p.bytes.data(), qsizetype(p.bytes.size()))))
                     .arg(p.source)
                     .arg(p.delayMs);
    }
    flush();
    return lines;
}

size_t Sources(const std::vector<CRelayRewriter::Piece> &pieces)
{
    size_t n = 0;
    for (const CRelayRewriter::Piece &p : pieces)
        n += p.source;
    return n;
}

} // namespace

class TestRelayRewriter : public QObject
{
    Q_OBJECT

private slots:
    void everyCutActsAsOneRead_data();
    void everyCutActsAsOneRead();
    void heldBytesGoAfterTheHold_data();
    void heldBytesGoAfterTheHold();
    void holdIsBounded();
    void exactFrameByGap();
    void datagramsEachOnTheirOwn();
    void withoutRulesEverythingPasses();
    void runawayPatternGoesOnUnchanged();
};

void TestRelayRewriter::everyCutActsAsOneRead_data()
{
    QTest::addColumn<std::vector<CAutoReplyRule>>("rules");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("expected");
    using R = RuleAction;
    const auto C = MatchKind::Contains;
    const auto X = MatchKind::Regex;
    QTest::newRow("replace") << std::vector{Rule(C, "ABC", R::Replace, "xyz")} << QByteArray("..ABC..ABCAB")
                             << QStringList{u"=.."_s, u"0 replace on <xyz> from 3 bytes, 0 ms"_s, u"=.."_s,
                                            u"0 replace on <xyz> from 3 bytes, 0 ms"_s, u"=AB"_s};
    QTest::newRow("drop") << std::vector{Rule(C, "<00><ff>", R::Drop)}
                          << QByteArray("a\0\xff"
                                        "b",
                                        4)
                          << QStringList{u"=a"_s, u"0 drop on <> from 2 bytes, 0 ms"_s, u"=b"_s};
    QTest::newRow("delay") << std::vector{Rule(C, "SLOW", R::Delay, "", 120)} << QByteArray("1SLOW2")
                           << QStringList{u"=1"_s, u"0 delay on <SLOW> from 4 bytes, 120 ms"_s, u"=2"_s};
    QTest::newRow("reply") << std::vector{Rule(C, "PING", R::Reply, "PONG", 5)} << QByteArray("PINGPIN")
                           << QStringList{u"0 reply back <PONG> from 4 bytes, 5 ms"_s, u"=PIN"_s};
    QTest::newRow("hex wildcard") << std::vector{Rule(MatchKind::Hex, "02 ?? 03", R::Replace, "[$0]")}
                                  << QByteArray("\x02\x02Z\x03\x02")
                                  << QStringList{u"=\x02"_s, u"0 replace on <[\x02Z\x03]> from 3 bytes, 0 ms"_s,
                                                 u"=\x02"_s};
    QTest::newRow("regex group") << std::vector{Rule(X, "ID=([0-9]+);", R::Replace, "id:$1")}
                                 << QByteArray("ID=12;xID=345;ID=9")
                                 << QStringList{u"0 replace on <id:12> from 6 bytes, 0 ms"_s, u"=x"_s,
                                                u"0 replace on <id:345> from 7 bytes, 0 ms"_s, u"=ID=9"_s};
    // A match that more bytes could lengthen waits for them, whatever the cut.
    QTest::newRow("greedy") << std::vector{Rule(X, "a+", R::Replace, "A")} << QByteArray("baaab")
                            << QStringList{u"=b"_s, u"0 replace on <A> from 3 bytes, 0 ms"_s, u"=b"_s};
    QTest::newRow("first start wins") << std::vector{Rule(C, "BCD", R::Drop), Rule(C, "ABCDE", R::Replace, "!")}
                                      << QByteArray("xABCDEyBCD")
                                      << QStringList{u"=x"_s, u"1 replace on <!> from 5 bytes, 0 ms"_s, u"=y"_s,
                                                     u"0 drop on <> from 3 bytes, 0 ms"_s};
    QTest::newRow("earlier rule on a tie")
        << std::vector{Rule(C, "ABCD", R::Replace, "1"), Rule(C, "AB", R::Replace, "2")} << QByteArray("ABCDABC")
        << QStringList{u"0 replace on <1> from 4 bytes, 0 ms"_s, u"1 replace on <2> from 2 bytes, 0 ms"_s, u"=C"_s};
    QTest::newRow("no overlap") << std::vector{Rule(C, "AA", R::Replace, "b")} << QByteArray("AAAAA")
                                << QStringList{u"0 replace on <b> from 2 bytes, 0 ms"_s,
                                               u"0 replace on <b> from 2 bytes, 0 ms"_s, u"=A"_s};
    QTest::newRow("near miss") << std::vector{Rule(C, "ABCD", R::Drop)} << QByteArray("ABCABCDABD")
                               << QStringList{u"=ABC"_s, u"0 drop on <> from 4 bytes, 0 ms"_s, u"=ABD"_s};
    QTest::newRow("line starts") << std::vector{Rule(X, "(?m)^X.", R::Drop)} << QByteArray("X1\nX2 X3\n")
                                 << QStringList{u"0 drop on <> from 2 bytes, 0 ms"_s, u"=\n"_s,
                                                u"0 drop on <> from 2 bytes, 0 ms"_s, u"= X3\n"_s};
    QTest::newRow("stream start") << std::vector{Rule(X, "^HDR", R::Replace, "h")} << QByteArray("HDRxHDR")
                                  << QStringList{u"0 replace on <h> from 3 bytes, 0 ms"_s, u"=xHDR"_s};
    QTest::newRow("look-behind") << std::vector{Rule(X, "(?<=K)V", R::Replace, "w")} << QByteArray("VKVKKV")
                                 << QStringList{u"=VK"_s, u"0 replace on <w> from 1 bytes, 0 ms"_s, u"=KK"_s,
                                                u"0 replace on <w> from 1 bytes, 0 ms"_s};
    QTest::newRow("other direction") << std::vector{Rule(C, "A", R::Drop, "", 0, RuleDirection::FromServer),
                                                    Rule(C, "B", R::Drop, "", 0, RuleDirection::FromClient)}
                                     << QByteArray("ABA")
                                     << QStringList{u"=A"_s, u"1 drop on <> from 1 bytes, 0 ms"_s, u"=A"_s};
    QTest::newRow("exact frame first") << std::vector{Rule(C, "AT", R::Replace, "at"),
                                                      Rule(MatchKind::Exact, "STATUS", R::Replace, "OK")}
                                       << QByteArray("STATUS")
                                       << QStringList{u"1 replace on <OK> from 6 bytes, 0 ms"_s};
    QTest::newRow("exact frame no match")
        << std::vector{Rule(C, "AT", R::Replace, "at"), Rule(MatchKind::Exact, "STATUS", R::Replace, "OK")}
        << QByteArray("STAT") << QStringList{u"=ST"_s, u"0 replace on <at> from 2 bytes, 0 ms"_s};
}

// However the bytes are cut in two reads (within one frame), what goes on and back is
// what the whole input in one read gives.
void TestRelayRewriter::everyCutActsAsOneRead()
{
    QFETCH(std::vector<CAutoReplyRule>, rules);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, expected);
    const auto set = CRelayRules::Make(rules);
    QVERIFY(set);
    const int64_t t = 1000000;
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        CRelayRewriter rewriter(set, RelayClient, 0, 0);
        rewriter.SetFrameGapUs(10000);
        std::vector<CRelayRewriter::Piece> out;
        rewriter.Feed(input.constData(), size_t(cut), out, t);
        rewriter.Feed(input.constData() + cut, size_t(input.size() - cut), out, t);
        rewriter.Finish(out);
        QCOMPARE(rewriter.Held(), size_t(0));
        QCOMPARE(Sources(out), size_t(input.size()));
        const QStringList got = Describe(out);
        if (got != expected)
            qWarning() << "cut at" << cut;
        QCOMPARE(got, expected);
    }
}

void TestRelayRewriter::heldBytesGoAfterTheHold_data()
{
    QTest::addColumn<int64_t>("gapUs");
    QTest::addColumn<int>("holdMs");
    QTest::newRow("no frame gap") << int64_t(0) << 50;
    QTest::newRow("short gap") << int64_t(20000) << 20;
    QTest::newRow("long gap") << int64_t(500000) << 50;
}

// The head of a possible match waits at most the hold, then goes as it stands; the
// rest that comes later no longer completes it.
void TestRelayRewriter::heldBytesGoAfterTheHold()
{
    QFETCH(int64_t, gapUs);
    QFETCH(int, holdMs);
    const auto set = CRelayRules::Make({Rule(MatchKind::Contains, "ABC", RuleAction::Drop)});
    CRelayRewriter rewriter(set, RelayServer, 0, 0);
    rewriter.SetFrameGapUs(gapUs);
    std::vector<CRelayRewriter::Piece> out;
    const int64_t t = 5000000;
    rewriter.Feed("xxAB", 4, out, t);
    QCOMPARE(Describe(out), QStringList{u"=xx"_s});
    QCOMPARE(rewriter.Held(), size_t(2));
    QCOMPARE(rewriter.HoldMs(t), holdMs);
    QCOMPARE(rewriter.HoldMs(t + 1000), holdMs - 1);
    rewriter.Release(out, t + holdMs * 1000 - 1000);
    QCOMPARE(rewriter.Held(), size_t(2));
    rewriter.Release(out, t + holdMs * 1000);
    QCOMPARE(rewriter.Held(), size_t(0));
    QCOMPARE(rewriter.HoldMs(t), -1);
    rewriter.Feed("C", 1, out, t + holdMs * 1000 + 1000);
    QCOMPARE(Describe(out), QStringList{u"=xxABC"_s});
    // Reads that keep coming do not hold the head past its time either.
    rewriter.Feed("A", 1, out, t + 200000);
    rewriter.Feed("B", 1, out, t + 200000 + holdMs * 1000 - 1);
    QCOMPARE(rewriter.Held(), size_t(2));
    rewriter.Feed("C", 1, out, t + 200000 + holdMs * 1000);
    QCOMPARE(Describe(out), QStringList{u"=xxABCABC"_s});
}

// A regular expression that could go on matching for ever holds no more than a match
// may be long.
void TestRelayRewriter::holdIsBounded()
{
    const auto set = CRelayRules::Make({Rule(MatchKind::Regex, "<02>[^<03>]*<03>", RuleAction::Replace, "F")});
    CRelayRewriter rewriter(set, RelayClient, 0, 0);
    std::vector<CRelayRewriter::Piece> out;
    const std::string block(4096, 'a');
    rewriter.Feed("\x02", 1, out, 1);
    size_t fed = 1;
    for (int i = 0; i < 40; ++i) {
        rewriter.Feed(block.data(), block.size(), out, 1);
        fed += block.size();
        QVERIFY(rewriter.Held() <= CRelayRewriter::kMaxHeld);
    }
    QCOMPARE(Sources(out) + rewriter.Held(), fed);
    rewriter.Feed("\x02xy\x03z", 5, out, 1);
    rewriter.Finish(out);
    QCOMPARE(Describe(out).mid(Describe(out).size() - 2),
             (QStringList{u"0 replace on <F> from 4 bytes, 0 ms"_s, u"=z"_s}));
}

// Over a stream the exact rules compare a frame: the reads within the gap, joined.
void TestRelayRewriter::exactFrameByGap()
{
    const auto set = CRelayRules::Make({Rule(MatchKind::Exact, "GET", RuleAction::Reply, "OK")});
    CRelayRewriter rewriter(set, RelayClient, 0, 0);
    rewriter.SetFrameGapUs(20000);
    std::vector<CRelayRewriter::Piece> out;
    rewriter.Feed("GE", 2, out, 1000000);
    rewriter.Feed("T", 1, out, 1010000);
    QVERIFY(out.empty());
    // The gap counts from the frame's first byte: a frame is held no longer than that.
    QCOMPARE(rewriter.HoldMs(1010000), 10);
    rewriter.Release(out, 1030000);
    QCOMPARE(Describe(out), QStringList{u"0 reply back <OK> from 3 bytes, 0 ms"_s});
    // Apart by more than the gap: two frames, neither equal.
    rewriter.Feed("GE", 2, out, 2000000);
    rewriter.Feed("T", 1, out, 2030000);
    rewriter.Release(out, 2060000);
    QCOMPARE(Describe(out), (QStringList{u"0 reply back <OK> from 3 bytes, 0 ms"_s, u"=GET"_s}));
    // Longer than every exact pattern: passes at once.
    out.clear();
    rewriter.Feed("GETS", 4, out, 3000000);
    QCOMPARE(Describe(out), QStringList{u"=GETS"_s});
}

void TestRelayRewriter::datagramsEachOnTheirOwn()
{
    const auto set = CRelayRules::Make(
        {Rule(MatchKind::Exact, "Q", RuleAction::Replace, "R"), Rule(MatchKind::Regex, "^AB", RuleAction::Drop)});
    CRelayRewriter rewriter(set, RelayClient, 0, 0, true);
    std::vector<CRelayRewriter::Piece> out;
    for (const char *d : {"Q", "ABAB", "A", "B", "", "QQ"})
        rewriter.Feed(d, std::strlen(d), out, 1);
    QCOMPARE(rewriter.Held(), size_t(0));
    QStringList records;
    QString record;
    for (const CRelayRewriter::Piece &p : out) {
        record += p.rule < 0 ? QString::fromLatin1(p.bytes.data(), qsizetype(p.bytes.size())) : u"[%1]"_s.arg(p.rule);
        if (p.recordEnd) {
            records << record;
            record.clear();
        }
    }
    QCOMPARE(records, (QStringList{u"[0]"_s, u"[1]AB"_s, u"A"_s, u"B"_s, QString(), u"QQ"_s}));
}

void TestRelayRewriter::withoutRulesEverythingPasses()
{
    // Disabled, scoped elsewhere, or for the other side.
    CAutoReplyRule off = Rule(MatchKind::Contains, "A", RuleAction::Drop);
    off.enabled = false;
    CAutoReplyRule port = Rule(MatchKind::Contains, "A", RuleAction::Drop);
    port.scope = ReplyScope::LocalPort;
    port.scopeValue = 9;
    const auto set = CRelayRules::Make(
        {off, port, Rule(MatchKind::Contains, "A", RuleAction::Drop, "", 0, RuleDirection::FromServer)});
    CRelayRewriter rewriter(set, RelayClient, 0, 8);
    QVERIFY(!rewriter.Active());
    std::vector<CRelayRewriter::Piece> out;
    rewriter.Feed("AAA", 3, out, 1);
    QCOMPARE(Describe(out), QStringList{u"=AAA"_s});
    QVERIFY(CRelayRewriter(set, RelayClient, 0, 9).Active());
    QVERIFY(CRelayRewriter(set, RelayServer, 0, 8).Active());
}

// A search that gives up on its match limit is told once, and its data goes on as it came.
void TestRelayRewriter::runawayPatternGoesOnUnchanged()
{
    const auto set = CRelayRules::Make({Rule(MatchKind::Regex, "(a+)+b", RuleAction::Drop),
                                        Rule(MatchKind::Contains, "ok?", RuleAction::Replace, "yes")});
    CRelayRewriter rewriter(set, RelayClient, 0, 0);
    std::vector<CRelayRewriter::Piece> out;
    const std::string runs = std::string(4000, 'a') + "\r\n";
    rewriter.Feed(runs.data(), runs.size(), out, 1);
    QCOMPARE(rewriter.TakeLimitRules(), std::vector<int>{0});
    rewriter.Feed("ok?", 3, out, 1);
    rewriter.Finish(out);
    QVERIFY(rewriter.TakeLimitRules().size() <= 1);
    QCOMPARE(Describe(out), (QStringList{u"="_s + QString::fromStdString(runs), u"1 replace on <yes> from 3 bytes, 0 ms"_s}));
}

QTEST_GUILESS_MAIN(TestRelayRewriter)
#include "tst_relayrewriter.moc"
