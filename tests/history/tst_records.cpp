// Records beside the bytes (through clears and spilling), and the text with time stamps
// against a reference built from the records and the eager renderings.
#include "codecs/renderings.h"
#include "history/recvhistory.h"
#include "history/stampedtext.h"
#include "platform/language.h"
#include "tests/problemcapture.h"

#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace {

// One read or datagram. An empty peer marks a stream read, and BuildReference joins only such
// records into frames.
struct Rec {
    int64_t timeUs;
    std::string bytes;
    std::string peer;
};

std::string RandomBytes(std::mt19937 &rng, size_t n)
{
    // A small pool makes line breaks, control characters and bytes above 0x7F frequent, where
    // evenly spread random bytes would hit a given one only once in 256.
    static const unsigned char pool[] = {0x00, 0x0A, 0x0D, 0x1B, 0x20, 'A', 'z', 0x7F, 0x81, 0x9F, 0xA0, 0xB1, 0xE0, 0xFF};
    std::string s(n, '\0');
    std::uniform_int_distribution<int> pick(0, int(sizeof pool) - 1);
    for (char &c : s)
        c = char(pool[pick(rng)]);
    return s;
}

// Stream reads and datagrams from a few peers, with gaps from microseconds to seconds.
std::vector<Rec> RandomRecords(std::mt19937 &rng, size_t total, size_t maxLen, bool datagrams)
{
    std::vector<Rec> recs;
    // A datagram may be empty, while a stream read brings at least one byte.
    std::uniform_int_distribution<size_t> len(datagrams ? 0 : 1, maxLen);
    std::uniform_int_distribution<int> gapKind(0, 3), peer(0, 2);
    std::uniform_int_distribution<int64_t> small(0, 2000), large(0, 3000000);
    int64_t t = int64_t(1766000000) * 1000000 + 123456;
    for (size_t sum = 0; sum < total;) {
        // The last record is cut so that the lengths add up to exactly the total.
        const size_t n = std::min(len(rng), total - sum);
        // About one gap in four is drawn from up to 3 seconds, the others from up to 2 ms. With a
        // joining gap of 1500 microseconds some neighbours therefore join and others do not. No
        // gap is negative, so the times never run backwards.
        t += gapKind(rng) == 0 ? large(rng) : small(rng);
        std::string p;
        if (datagrams)
            p = peer(rng) == 0 ? "[::1]:40001" : "127.0.0." + std::to_string(1 + peer(rng)) + ":5000";
        recs.push_back(Rec{t, RandomBytes(rng, n), p});
        sum += n;
        if (!datagrams && n == 0)
            recs.pop_back();
    }
    return recs;
}

void Fill(CRecvHistory &h, const std::vector<Rec> &recs)
{
    for (const Rec &r : recs) {
        // Odd lengths are written in place through TailRoom and CommitTail, even ones through
        // Append, so both ways of adding bytes alternate in one history. Append also steps in when
        // TailRoom gives no room.
        if (char *room = r.bytes.size() % 2 ? h.TailRoom(r.bytes.size()) : nullptr) {
            std::memcpy(room, r.bytes.data(), r.bytes.size());
            h.CommitTail(r.bytes.size());
        } else {
            h.Append(r.bytes.data(), r.bytes.size());
        }
        // AddRecord is told no length, so it has to come after the bytes of its own record and
        // before those of the next. Peer 0 stands for the empty name.
        h.AddRecord(r.timeUs, r.peer.empty() ? 0 : h.InternPeer(r.peer));
    }
}

std::string Render(int mode, const std::string &bytes)
{
    std::string store, chunk;
    switch (mode) {
    case HEX: RenderHex(bytes.data(), int(bytes.size()), store, chunk); break;
    case CHR: RenderChr(bytes.data(), int(bytes.size()), store, chunk); break;
    case TXT: RenderTxt(bytes.data(), int(bytes.size()), store, chunk); break;
    // TXT2 has no case here and yields an empty string, so in that mode the reference consists of
    // headers alone.
    default: break;
    }
    return store;
}

// The shown text built the plain way, with the header ranges and, per raw byte, where
// its text is shown.
struct Reference {
    std::string text;
    // Half-open ranges that include the newline before the header, if there is one, and the
    // newline after it.
    std::vector<std::pair<int64_t, int64_t>> headers;
    std::vector<int64_t> shownOf; // by raw byte
};

Reference BuildReference(const std::vector<Rec> &recs, int mode, int64_t gapUs)
{
    Reference ref;
    int64_t prevFrameTime = -1;
    for (size_t i = 0; i < recs.size();) {
        std::string bytes = recs[i].bytes;
        size_t j = i + 1;
        // The distance is measured between neighbouring records, not from the start of the frame,
        // so a frame may last longer than gapUs. Reads at 0, 1000 and 2000 make one frame with a
        // gap of 1500. A gap of 0 joins nothing, and datagrams stay single with any gap.
        while (gapUs > 0 && recs[i].peer.empty() && j < recs.size() && recs[j].peer.empty()
               && recs[j].timeUs - recs[j - 1].timeUs < gapUs)
            bytes += recs[j++].bytes;
        // Counted from the first record of the previous frame, not from its last one; the first
        // frame shows 0.
        const int64_t gap = prevFrameTime < 0 ? 0 : recs[i].timeUs - prevFrameTime;
        const int64_t at = int64_t(ref.text.size());
        ref.text += (i > 0 ? "\n" : "") + StampHeader(recs[i].timeUs, gap, int64_t(bytes.size()), recs[i].peer) + "\n";
        ref.headers.emplace_back(at, int64_t(ref.text.size()));
        // Rendering byte by byte gives the shown position of each raw byte directly. It holds
        // because a byte is taken to look the same alone as among its neighbours.
        for (char c : bytes) {
            ref.shownOf.push_back(int64_t(ref.text.size()));
            ref.text += Render(mode, std::string(1, c));
        }
        prevFrameTime = recs[i].timeUs;
        i = j;
    }
    return ref;
}

std::string ReadAll(const CTextSource &t)
{
    std::string out;
    t.Read(0, t.Size(), out);
    return out;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. The fixed time zone makes the clock times in the headers
    // predictable, and tzset makes the C library take it up. Although Japanese translations are
    // installed, headerFormat expects the English words.
    void initTestCase()
    {
        InstallTranslations(QStringLiteral("ja"));
        qputenv("TZ", "Asia/Tokyo");
        tzset();
    }
    void recordsFollowTheBytes_data();
    void recordsFollowTheBytes();
    void headerFormat();
    void stampedTextEqualsTheReference_data();
    void stampedTextEqualsTheReference();
    void growingFrameChangesTheEpoch();
};

void TestRecords::recordsFollowTheBytes_data()
{
    QTest::addColumn<bool>("datagrams");
    QTest::addColumn<int>("maxLen");
    QTest::addColumn<bool>("spill");
    QTest::newRow("stream reads") << false << 70000 << false;
    QTest::newRow("datagram burst") << true << 200 << false;
    QTest::newRow("tiny datagrams spilled") << true << 8 << true;
    QTest::newRow("stream reads spilled") << false << 3000 << true;
}

// Time order, lengths adding up to the history's size, peers; after a clear nothing is
// left, and records spilled with a tiny budget read back whole.
void TestRecords::recordsFollowTheBytes()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QFETCH(bool, datagrams);
    QFETCH(int, maxLen);
    QFETCH(bool, spill);
    QTemporaryDir dir;
    budget->SetSpillFolder(dir.path());
    if (spill)
        budget->SetMemoryBudget(int64_t(4) << 20);
    HistoryProblemCapture boxes(*budget);
    std::mt19937 rng(maxLen);
    const std::vector<Rec> recs = RandomRecords(rng, size_t(6) << 20, size_t(maxLen), datagrams);
    CRecvHistory h(budget);
    Fill(h, recs);
    // Spilling may still be under way after Fill; the counts and sizes below are only settled once
    // it has finished.
    budget->WaitForSpills();
    const CRecvStore &store = h.StoreRef();
    QCOMPARE(store.RecordCount(), int64_t(recs.size()));
    std::vector<RecvRecord> back(recs.size());
    store.ReadRecords(0, int64_t(back.size()), back.data());
    int64_t sum = 0;
    for (size_t i = 0; i < recs.size(); ++i) {
        QCOMPARE(back[i].timeUs, recs[i].timeUs);
        QCOMPARE(int64_t(back[i].length), int64_t(recs[i].bytes.size()));
        QCOMPARE(store.PeerName(back[i].peer), recs[i].peer);
        if (i > 0)
            QVERIFY(back[i].timeUs >= back[i - 1].timeUs);
        sum += back[i].length;
    }
    QCOMPARE(sum, h.Size());
    if (spill) {
        // Records may stay in memory if there are fewer than two segments of them, as can happen
        // with long reads. The bytes have no such exception.
        QVERIFY(store.SpilledRecords() > 0 || store.RecordCount() < int64_t(2 * CRecvStore::kRecordsPerSegment));
        QVERIFY(store.SpilledBytes() > 0);
        QVERIFY(budget->BytesInMemory() <= budget->MemoryBudget());
        std::string bytes;
        h.Read(0, h.Size(), bytes);
        std::string want;
        for (const Rec &r : recs)
            want += r.bytes;
        QVERIFY(bytes == want);
    }
    if (datagrams)
        QCOMPARE(store.PeerCount(), size_t(5)); // the empty name and the four senders
    h.Clear();
    QCOMPARE(h.StoreRef().RecordCount(), int64_t(0));
    // The empty name survives the clear, since records without a sender refer to it.
    QCOMPARE(h.StoreRef().PeerCount(), size_t(1));
    // Lets queued events run first, so that a problem reported late still reaches the list that
    // has to be empty.
    QCoreApplication::processEvents();
    QCOMPARE(boxes.texts, QStringList());
}

void TestRecords::headerFormat()
{
    // 2026-12-24 09:05:07.000042 in Tokyo.
    const int64_t t = int64_t(1766534707) * 1000000 + 42;
    // The gap of 1500000 microseconds reads +1.500000, and without a peer the "from" part is left
    // out. The second case shows leading zeros in a gap of 7 and a length of 0.
    QCOMPARE(StampHeader(t, 1500000, 12, std::string()), std::string("[09:05:07.000042 +1.500000] 12 bytes"));
    QCOMPARE(StampHeader(t, 7, 0, "127.0.0.1:7600"), std::string("[09:05:07.000042 +0.000007] 0 bytes from 127.0.0.1:7600"));
}

void TestRecords::stampedTextEqualsTheReference_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("datagrams");
    QTest::addColumn<int>("gapUs");
    for (int mode : {HEX, CHR, TXT, TXT2}) {
        // With a gap of 0 each stream read is a frame of its own. The datagram rows pass 1500 to
        // show that it has no effect on them.
        QTest::addRow("mode %d streams", mode) << mode << false << 0;
        QTest::addRow("mode %d streams joined", mode) << mode << false << 1500;
        QTest::addRow("mode %d datagrams", mode) << mode << true << 1500;
    }
}

// Every offset of the shown text, across the segment edges and with part of the history
// spilled: whole and random stretches, the header ranges and both offset maps.
void TestRecords::stampedTextEqualsTheReference()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QFETCH(int, mode);
    QFETCH(bool, datagrams);
    QFETCH(int, gapUs);
    QTemporaryDir dir;
    budget->SetSpillFolder(dir.path());
    budget->SetMemoryBudget(int64_t(2) << 20);
    std::mt19937 rng(uint32_t(mode * 7 + gapUs + datagrams));
    const std::vector<Rec> recs = RandomRecords(rng, size_t(5) << 20, datagrams ? 1500 : 40000, datagrams);
    CRecvHistory h(budget);
    Fill(h, recs);
    budget->WaitForSpills();
    // Makes sure that the comparisons below do read spilled data; 5 MiB against a budget of 2 MiB
    // should see to that.
    QVERIFY(h.StoreRef().SpilledBytes() > 0);
    const Reference ref = BuildReference(recs, mode, gapUs);
    CStampedText text(h, DisplayMode(mode), gapUs);
    QCOMPARE(text.Size(), int64_t(ref.text.size()));
    QVERIFY(ReadAll(text) == ref.text);
    std::uniform_int_distribution<int64_t> at(0, int64_t(ref.text.size()));
    for (int i = 0; i < 200; ++i) {
        // The count is cut at the end of the text, and a start at the very end gives an empty
        // stretch, which is compared as well.
        const int64_t start = at(rng), count = std::min<int64_t>(at(rng) % 300000, int64_t(ref.text.size()) - start);
        std::string part;
        text.Read(start, count, part);
        QVERIFY2(part == ref.text.substr(size_t(start), size_t(count)), qPrintable(QString::number(start)));
    }
    std::vector<std::pair<int64_t, int64_t>> headers;
    text.HeaderRanges(0, text.Size(), headers);
    QVERIFY(headers == ref.headers);
    headers.clear();
    const int64_t mid = int64_t(ref.text.size()) / 2;
    text.HeaderRanges(mid, mid + 5000, headers);
    std::vector<std::pair<int64_t, int64_t>> clipped;
    for (const auto &[a, b] : ref.headers) {
        // Ranges that reach over an edge of the window are expected cut to it, and those that only
        // touch it are left out.
        if (std::max(a, mid) < std::min(b, mid + 5000))
            clipped.emplace_back(std::max(a, mid), std::min(b, mid + 5000));
    }
    QVERIFY(headers == clipped);
    std::uniform_int_distribution<int64_t> rawAt(0, h.Size() - 1);
    for (int i = 0; i < 300; ++i) {
        const int64_t raw = rawAt(rng);
        QCOMPARE(text.ShownOffsetOf(raw), ref.shownOf[size_t(raw)]);
        // In TXT2 the bytes of a frame have no text, so they share one shown position and the way
        // back is not unique.
        if (mode != TXT2)
            QCOMPARE(text.RawOffsetAt(ref.shownOf[size_t(raw)]), raw);
    }
    QCOMPARE(text.ShownOffsetOf(h.Size()), text.Size());
    QCOMPARE(text.RawOffsetAt(text.Size()), h.Size());
    // A position in a header belongs to the first byte of its frame.
    const auto [h0, h1] = ref.headers[ref.headers.size() / 2];
    const int64_t first = text.RawOffsetAt(h0);
    QCOMPARE(text.RawOffsetAt((h0 + h1) / 2), first);
    QCOMPARE(text.RawOffsetAt(h1 - 1), first);
    // A newline at the end of the header may already open the next header, after an empty frame,
    // and would then belong to another frame. Such a case is left out.
    if (mode != TXT2 && h1 < int64_t(ref.text.size()) && ref.text[size_t(h1)] != '\n')
        QCOMPARE(text.RawOffsetAt(h1), first);
}

// While stream reads join the last frame its header changes: readers are told by the
// epoch, and the text then equals the reference again.
void TestRecords::growingFrameChangesTheEpoch()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    CRecvHistory h(budget);
    // Created on an empty history and kept through the test: it has to notice what is added or
    // cleared by itself.
    CStampedText text(h, TXT, 10000);
    QCOMPARE(text.Size(), int64_t(0));
    const int64_t t = int64_t(1766534707) * 1000000;
    std::vector<Rec> recs{{t, "abc", ""}};
    Fill(h, recs);
    QCOMPARE(ReadAll(text), BuildReference(recs, TXT, 10000).text);
    const uint64_t e1 = text.Epoch();
    // 5000 microseconds are below the gap of 10000, so this read joins the frame. Its header goes
    // from 3 to 7 bytes, which changes text that a reader may already hold.
    recs.push_back({t + 5000, "de\r\n", ""});
    Fill(h, {recs.back()});
    QVERIFY(text.Epoch() != e1);
    QCOMPARE(ReadAll(text), BuildReference(recs, TXT, 10000).text);
    QCOMPARE(text.FrameCount(), int64_t(1));
    const uint64_t e2 = text.Epoch();
    // This read comes 45000 microseconds after the last one, so it starts a second frame and
    // leaves the earlier text as it was.
    recs.push_back({t + 50000, "f", ""});
    Fill(h, {recs.back()});
    QCOMPARE(text.Epoch(), e2); // a new frame only appends
    QCOMPARE(ReadAll(text), BuildReference(recs, TXT, 10000).text);
    h.Clear();
    QCOMPARE(text.Size(), int64_t(0));
    // Clearing takes back text already shown, so the epoch has to change here too.
    QVERIFY(text.Epoch() != e2);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
