// Find against a naive search of the same bytes: random patterns (plain, wildcards,
// either case) at random positions, both directions, across segment edges and in
// spilled segments, and a search cut into small steps.
#include "history/recvfind.h"
#include "history/recvhistory.h"
#include "history/segmentmemory.h"
#include "tests/problemcapture.h"

#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace {

// The bounds test comes first because Matches gets only a pointer: in 10 bytes, a pattern of 3 may
// start at 7 at the latest.
bool MatchesAt(const std::string &hay, const CBytePattern &p, int64_t at)
{
    return at >= 0 && at + int64_t(p.Size()) <= int64_t(hay.size()) && p.Matches(hay.data() + at);
}

// The same search, one position at a time.
int64_t Naive(const std::string &hay, const CBytePattern &p, int64_t from, bool forward, bool &wrapped)
{
    // Forward tries from itself first, while backward starts at from - 1 and leaves from for the
    // wrapped pass. Together the two passes try each position once.
    const int64_t n = int64_t(hay.size());
    wrapped = false;
    if (forward) {
        for (int64_t i = from; i < n; ++i)
            if (MatchesAt(hay, p, i))
                return i;
        // Set before the second pass, so it is also true when nothing is found and -1 comes back.
        wrapped = true;
        for (int64_t i = 0; i < from && i < n; ++i)
            if (MatchesAt(hay, p, i))
                return i;
    } else {
        for (int64_t i = from - 1; i >= 0; --i)
            if (MatchesAt(hay, p, i))
                return i;
        wrapped = true;
        for (int64_t i = n - 1; i >= from; --i)
            if (MatchesAt(hay, p, i))
                return i;
    }
    return -1;
}

// Few distinct bytes, so that random patterns of a few bytes are found now and then.
std::string Bytes(std::mt19937 &rng, size_t n)
{
    static const char pool[] = {'a', 'B', 'c', '\r', '\n', '\x03', '\x83', '\xff'};
    std::string s(n, '\0');
    // The bounds are inclusive, and the pool is a brace list without a terminating zero, so the
    // index runs from 0 to 7.
    std::uniform_int_distribution<int> pick(0, int(sizeof pool) - 1);
    for (char &c : s)
        c = pool[pick(rng)];
    return s;
}

CBytePattern RandomPattern(std::mt19937 &rng, const std::string &hay)
{
    std::uniform_int_distribution<int> len(1, 6), coin(0, 3);
    // Needs at least 8 bytes of hay, or the unsigned subtraction wraps. A pattern has at most 6
    // bytes, so substr never cuts one short.
    std::uniform_int_distribution<size_t> at(0, hay.size() - 8);
    CBytePattern p;
    // Taken from the bytes half the time, so most searches have matches to find.
    p.bytes = coin(rng) < 2 ? hay.substr(at(rng), size_t(len(rng))) : Bytes(rng, size_t(len(rng)));
    p.any.assign(p.bytes.size(), '\0');
    for (char &a : p.any)
        if (coin(rng) == 0)
            a = '\1';
    // A quarter of the patterns lose their wildcards again, so plain ones of every length turn up
    // too.
    if (coin(rng) == 0)
        p.any.assign(p.bytes.size(), '\0');
    p.caseless = coin(rng) == 0;
    // The pool has 'a' but no 'A', so a changed byte that is not a wildcard can match only if case
    // is ignored.
    if (p.caseless)
        for (char &c : p.bytes)
            if (c == 'a' && coin(rng) < 2)
                c = 'A';
    return p;
}

} // namespace

// The tests share no state: each makes its own budget and history. Qt Test pairs a test with its
// _data slot by name.
class TestRecvFind : public QObject
{
    Q_OBJECT

private slots:
    void equalsNaiveSearch_data();
    void equalsNaiveSearch();
    void matchesAcrossEveryEdge();
    void stepsGiveTheSameMatch();
};

void TestRecvFind::equalsNaiveSearch_data()
{
    QTest::addColumn<bool>("spill");
    QTest::newRow("in memory") << false;
    QTest::newRow("spilled") << true;
}

void TestRecvFind::equalsNaiveSearch()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QFETCH(bool, spill);
    QTemporaryDir dir;
    HistoryProblemCapture boxes(*budget);
    if (spill) {
        budget->SetSpillFolder(dir.path());
        budget->SetMemoryBudget(int64_t(2) << 20);
    }
    // Fixed seeds make a failure repeat with the same bytes and patterns.
    std::mt19937 rng(spill ? 3 : 4);
    // Three full segments and a short fourth one, well past the 2 MiB budget of the spilled row.
    const std::string hay = Bytes(rng, 3 * kSegmentSize + 1234);
    CRecvHistory h(budget);
    for (size_t at = 0; at < hay.size(); at += 40000)
        h.Append(hay.data() + at, std::min<size_t>(40000, hay.size() - at));
    // The spilled count is checked only once pending spills are done. The check proves that each
    // row searches the kind of storage it names.
    budget->WaitForSpills();
    QCOMPARE(h.StoreRef().SpilledBytes() > 0, spill);
    std::uniform_int_distribution<int64_t> caret(0, int64_t(hay.size()));
    for (int i = 0; i < 150; ++i) {
        const CBytePattern p = RandomPattern(rng, hay);
        // Every tenth search starts 3 bytes before the end, so forward has three positions left
        // before it must wrap.
        const int64_t from = i % 10 == 0 ? int64_t(hay.size()) - 3 : caret(rng);
        for (bool forward : {true, false}) {
            bool wrapped = false;
            const int64_t want = Naive(hay, p, from, forward, wrapped);
            CRecvFind find(h.Store(), p, from, forward);
            find.Run();
            QCOMPARE(find.Match(), want);
            // Without a match the naive search reports wrapped regardless, so the flag is compared
            // only for a hit.
            if (want >= 0)
                QCOMPARE(find.Wrapped(), wrapped);
        }
    }
    QCOMPARE(boxes.texts, QStringList());
}

// A match that starts at each position around a segment edge is found from both sides.
void TestRecvFind::matchesAcrossEveryEdge()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    std::string hay(2 * kSegmentSize + 100, 'x');
    // The literal is split because A, B and C are hex digits and would be read as part of \x02. No
    // 'x' occurs in it, so the match is unique.
    const std::string needle = "<\x02" "ABC\x03>";
    CRecvHistory h(budget);
    h.Append(hay.data(), hay.size());
    // With 7 bytes, d = -7 ends right at the edge, -6 to -1 straddle it, 0 starts on it and 1 just
    // after it.
    for (int64_t d = -int64_t(needle.size()); d <= 1; ++d) {
        const int64_t at = int64_t(kSegmentSize) + d;
        std::string bytes = hay;
        bytes.replace(size_t(at), needle.size(), needle);
        CRecvHistory one(budget);
        one.Append(bytes.data(), bytes.size());
        CBytePattern p{needle, std::string(needle.size(), '\0'), false};
        CRecvFind forward(one.Store(), p, 0, true);
        forward.Run();
        QCOMPARE(forward.Match(), at);
        QVERIFY(!forward.Wrapped());
        // The way back also has a wildcard in the second byte, which must not move the match.
        p.any[1] = '\1';
        CRecvFind backward(one.Store(), p, int64_t(bytes.size()), false);
        backward.Run();
        QCOMPARE(backward.Match(), at);
    }
}

void TestRecvFind::stepsGiveTheSameMatch()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    std::mt19937 rng(9);
    std::string hay = Bytes(rng, 5 * kSegmentSize);
    const std::string needle = "\x01\x02\x01"; // bytes the pool has not
    // Replaces as many bytes as it inserts, so the size stays and the only match starts 20 bytes
    // before the end.
    hay.replace(hay.size() - 20, needle.size(), needle);
    CRecvHistory h(budget);
    h.Append(hay.data(), hay.size());
    CRecvFind find(h.Store(), CBytePattern{needle, std::string(needle.size(), '\0'), false}, 100, true);
    int steps = 0;
    double last = 0;
    // Step returns false while there is more to search, so only unfinished steps are counted, and
    // progress may stand still but not fall.
    while (!find.Step(256 * 1024)) {
        QVERIFY(find.Progress() >= last);
        last = find.Progress();
        ++steps;
    }
    // Five segments of 2 MiB in pieces of 256 KiB come to about 40 steps. A search that ran
    // through in a few calls would fail here.
    QVERIFY(steps > 20);
    QCOMPARE(find.Match(), int64_t(hay.size()) - 20);
}

QTEST_GUILESS_MAIN(TestRecvFind)
#include "tst_recvfind.moc"
