/*
 * Checks a search that is fed a byte stream piece by piece and reports the first match of a text,
 * regex or hex pattern by its offsets in the whole stream. A search is made from a pattern, fed
 * until it reports a match, then read for offsets, matched bytes and groups; Reset moves it on to
 * the next match. The tests cut the same stream in different places and expect the same answer,
 * and they check that offsets and anchors still hold long after the stream's start. Patterns that
 * cannot be used must give no search but an error text.
 */
#include "sockets/expectsearch.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::string_literals;

namespace {

struct Expected {
    bool found = false;
    uint64_t start = 0;
    uint64_t end = 0;
    std::vector<std::string> groups;
};

Expected Outcome(const CExpectSearch &s)
{
    Expected e;
    e.found = s.Found();
    // Offsets and groups are read only after a match. Without one the defaults stay, so two
    // searches that found nothing compare equal.
    if (e.found) {
        e.start = s.MatchStart();
        e.end = s.MatchEnd();
        e.groups = s.Groups();
    }
    return e;
}

std::unique_ptr<CExpectSearch> Make(CExpectSearch::Kind kind, const std::string &pattern)
{
    QString error;
    auto s = CExpectSearch::Make(kind, pattern, &error);
    // A refused pattern comes back as null, with the reason in the test log; the caller has to
    // check before feeding.
    if (!s)
        qWarning("%s", qPrintable(error));
    return s;
}

} // namespace

class TestExpectSearch : public QObject
{
    Q_OBJECT
private slots:
    void everySplit_data();
    void everySplit();
    void nearMissesAreNotMatches();
    void resetFindsTheNextInBytesAlreadyFed();
    void farIntoTheStream();
    void anchorHoldsOnlyAtTheStreamStart();
    void refusedPatterns_data();
    void refusedPatterns();
};

void TestExpectSearch::everySplit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QByteArray>("group1");
    const int text = int(CExpectSearch::Kind::Text), regex = int(CExpectSearch::Kind::Regex),
              hex = int(CExpectSearch::Kind::Hex);
    // The STX at offset 5 begins a match that breaks off at offset 7, where another STX begins the
    // real one. The end is exclusive: 7 to 11 covers the four bytes 02, O, K and 03.
    QTest::newRow("escape text") << text << "<STX>OK<ETX>"_ba
                                 << "noise\x02O\x02OK\x03tail"_ba << true << 7 << 11 << QByteArray();
    QTest::newRow("code form") << text << "<0d><0a>"_ba
                               << "a\rb\r\n"_ba << true << 3 << 5 << QByteArray();
    // "表" in CP932 ends in a backslash byte: a literal match of its two bytes.
    QTest::newRow("CP932 text") << text << "\x95\x5c"_ba
                                << "ab\x95\x5c"_ba << true << 2 << 4 << QByteArray();
    // "V=x;" fails at the x, so the match starts at the second V, offset 4, and ends after the
    // semicolon at offset 9.
    QTest::newRow("regex groups") << regex << "V=(\\d+);"_ba
                                  << "V=x;V=123;"_ba << true << 4 << 10 << "123"_ba;
    QTest::newRow("regex alternation") << regex << "(ERR|OK)\\r\\n"_ba
                                       << "..ER.OK\r\n"_ba << true << 5 << 9 << "OK"_ba;
    // Candidates overlap here: those at offsets 0 and 1 fail on their third byte, and only 02 41
    // 03 at offset 2 fits.
    QTest::newRow("hex any byte") << hex << "02 ?? 03"_ba
                                  << "\x02\x02\x02\x41\x03"_ba << true << 2 << 5 << QByteArray();
    // The wildcard must take a real byte. The CR LF at offset 0 has none before it, so the match
    // is "x\r\n" at 2 to 5.
    QTest::newRow("hex leading any") << hex << "??0d0a"_ba
                                     << "\r\nx\r\n"_ba << true << 2 << 5 << QByteArray();
    QTest::newRow("absent") << text << "OK"_ba
                            << "O K o k"_ba << false << 0 << 0 << QByteArray();
}

// However the answer is cut into reads, the same match is reported at the same offsets.
void TestExpectSearch::everySplit()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, stream);
    QFETCH(bool, found);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QByteArray, group1);
    const auto k = CExpectSearch::Kind(kind);
    const std::string pat = pattern.toStdString();
    const std::string all = stream.toStdString();

    auto whole = Make(k, pat);
    QVERIFY(whole);
    QCOMPARE(whole->Feed(all), found);
    const Expected want = Outcome(*whole);
    if (found) {
        QCOMPARE(want.start, uint64_t(start));
        QCOMPARE(want.end, uint64_t(end));
        QCOMPARE(whole->Matched(), all.substr(size_t(start), size_t(end - start)));
        // Group 1 is read for text and hex rows too, where it must be empty, so Groups() needs at
        // least two entries after a match.
        QCOMPARE(QByteArray::fromStdString(want.groups[1]), group1);
    }

    auto bytewise = Make(k, pat);
    // Feeding goes on past the match, as with "tail" in the first row, and later bytes must not
    // change what was found.
    for (char c : all)
        bytewise->Feed(&c, 1);
    const Expected one = Outcome(*bytewise);
    QCOMPARE(one.found, want.found);
    QCOMPARE(one.start, want.start);
    QCOMPARE(one.end, want.end);
    QCOMPARE(one.groups, want.groups);

    // The cut runs from 0 to the full size inclusive, so an empty first or second read is tried as
    // well.
    for (size_t cut = 0; cut <= all.size(); ++cut) {
        auto s = Make(k, pat);
        s->Feed(all.data(), cut);
        s->Feed(all.data() + cut, all.size() - cut);
        const Expected got = Outcome(*s);
        QVERIFY2(got.found == want.found && got.start == want.start && got.end == want.end && got.groups == want.groups,
                 qPrintable(u"cut at %1"_s.arg(cut)));
    }
}

void TestExpectSearch::nearMissesAreNotMatches()
{
    auto s = Make(CExpectSearch::Kind::Text, "<STX>OK<ETX>");
    QVERIFY(!s->Feed("\x02OK"));
    QVERIFY(!s->Feed("\x02"));
    // The bytes so far are 02 O K 02 O K 04 02 O. The attempt begun at offset 3 fails on the 04,
    // and the one begun at offset 7 is still open; K and 03 complete it at 11.
    QVERIFY(!s->Feed("OK\x04\x02O"));
    QVERIFY(s->Feed("K\x03"));
    QCOMPARE(s->MatchStart(), uint64_t(7));
    QCOMPARE(s->StreamSize(), uint64_t(11));
}

void TestExpectSearch::resetFindsTheNextInBytesAlreadyFed()
{
    auto s = Make(CExpectSearch::Kind::Regex, "A+B");
    QVERIFY(s->Feed("xAAByAB"));
    QCOMPARE(s->Matched(), "AAB"s);
    // Reset looks through what was already fed: after AAB at 1 to 4 it finds AB at 5. The second
    // call finds nothing more and returns false, and the search then waits for new bytes.
    QVERIFY(s->Reset());
    QCOMPARE(s->MatchStart(), uint64_t(5));
    QVERIFY(!s->Reset());
    QVERIFY(!s->Feed("AA"));
    QVERIFY(s->Feed("AB"));
    QCOMPARE(s->MatchStart(), uint64_t(7));
    QCOMPARE(s->Matched(), "AAAB"s);

    // A match never overlaps the one before it.
    auto t = Make(CExpectSearch::Kind::Text, "aa");
    // The match takes offsets 0 and 1. The single "a" left at 2 is no match by itself, but it is
    // kept and pairs with the next byte fed.
    QVERIFY(t->Feed("aaa"));
    QVERIFY(!t->Reset());
    QVERIFY(t->Feed("a"));
    QCOMPARE(t->MatchStart(), uint64_t(2));
}

// Offsets stay those of the whole stream after the early bytes have been let go, and a
// match cut between two reads far in is still found.
void TestExpectSearch::farIntoTheStream()
{
    for (auto kind : {CExpectSearch::Kind::Text, CExpectSearch::Kind::Regex, CExpectSearch::Kind::Hex}) {
        // All three patterns fit the same bytes "EN.D": the text literally, the others with a
        // wildcard at the point.
        auto s = Make(kind, kind == CExpectSearch::Kind::Hex ? "45 4e ?? 44" : "EN.D");
        QVERIFY(s);
        const std::string noise(1000, 'N');
        for (int i = 0; i < 300; ++i)
            QVERIFY(!s->Feed(noise));
        QVERIFY(!s->Feed("xxE"));
        QVERIFY(!s->Feed("N"));
        QVERIFY(s->Feed(".Dyy"));
        // 300 reads of 1000 bytes and the two x put the E at 300002.
        QCOMPARE(s->MatchStart(), uint64_t(300002));
        QCOMPARE(s->Matched(), "EN.D"s);
    }
}

void TestExpectSearch::anchorHoldsOnlyAtTheStreamStart()
{
    auto s = Make(CExpectSearch::Kind::Regex, "^HELLO");
    QVERIFY(!s->Feed("xHELLO"));
    for (int i = 0; i < 100; ++i)
        QVERIFY(!s->Feed(std::string(1000, 'y')));
    // This HELLO begins a read, but not the stream, so the anchor must not accept it.
    QVERIFY(!s->Feed("HELLO"));

    // A line's start, when the line began in an earlier read.
    auto line = Make(CExpectSearch::Kind::Regex, "(?m)^OK\\r\\n");
    QVERIFY(!line->Feed(std::string(100000, 'z')));
    // The first OK follows an x and is not at a line's start. The 100000 z, the x and "OK\r\n" put
    // the next line at offset 100005, where the match is expected, spread over four reads.
    QVERIFY(!line->Feed("xOK\r\nO"));
    QVERIFY(!line->Feed("K"));
    QVERIFY(!line->Feed("\r"));
    QVERIFY(line->Feed("\n"));
    QCOMPARE(line->MatchStart(), uint64_t(100005));
}

void TestExpectSearch::refusedPatterns_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("pattern");
    QTest::newRow("empty text") << int(CExpectSearch::Kind::Text) << QByteArray();
    QTest::newRow("unbalanced regex") << int(CExpectSearch::Kind::Regex) << "(ab"_ba;
    // Three digits leave half a byte over.
    QTest::newRow("odd hex") << int(CExpectSearch::Kind::Hex) << "0d 0"_ba;
    QTest::newRow("not hex") << int(CExpectSearch::Kind::Hex) << "zz"_ba;
    QTest::newRow("empty hex") << int(CExpectSearch::Kind::Hex) << QByteArray();
}

void TestExpectSearch::refusedPatterns()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, pattern);
    QString error;
    // The class's own Make is called here, since the helper above keeps the error text to itself.
    QVERIFY(!CExpectSearch::Make(CExpectSearch::Kind(kind), pattern.toStdString(), &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestExpectSearch)
#include "tst_expectsearch.moc"
