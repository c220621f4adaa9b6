// The history against the eager renderings of the same bytes, spilling past the budget,
// and a spill folder that fills up.
#include "codecs/renderings.h"
#include "history/recvhistory.h"
#include "platform/language.h"
#include "tests/problemcapture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using Render = void (*)(const char *, int, std::string &, std::string &);

// Bytes that exercise every rendering rule: controls, printable text, katakana, CP932
// lead and trail bytes (so pairs get split across receives), 0xA0 and high bytes.
std::string RandomBytes(std::mt19937 &rng, size_t n)
{
    // Values picked from both sides of the limits between the rendering rules, such as 0x1F and
    // 0x20, or 0xDF and 0xE0.
    static const unsigned char pool[] = {0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1A, 0x1B, 0x1F, 0x20, 'A',
                                         'z',  '~',  0x7F, 0x80, 0x81, 0x88, 0x9F, 0xA0, 0xA5, 0xB1,
                                         0xDF, 0xE0, 0xEA, 0xFC, 0xFF, 0x40, 0x5C};
    std::string s(n, '\0');
    // One byte in four is drawn from the whole range, when coin gives 0; the others come from the
    // pool.
    std::uniform_int_distribution<int> pick(0, int(sizeof pool) - 1), any(0, 255), coin(0, 3);
    for (char &c : s)
        c = char(coin(rng) == 0 ? any(rng) : pool[pick(rng)]);
    return s;
}

std::string ReadAll(const CTextSource &t)
{
    std::string out;
    t.Read(0, t.Size(), out);
    return out;
}

// The history as it was filled: in receives of random sizes, some straight into the
// last segment's room.
void Fill(CRecvHistory &h, const std::string &bytes, std::mt19937 &rng)
{
    // A size of 0 can come up: it appends nothing, the position stays, and the loop draws again.
    std::uniform_int_distribution<size_t> size(0, 70000);
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min(size(rng), bytes.size() - at);
        // Odd sizes try the direct way. When there is no room, or the size is even, the bytes go
        // through Append.
        if (char *room = (n % 2) ? h.TailRoom(n) : nullptr) {
            std::memcpy(room, bytes.data() + at, n);
            h.CommitTail(n);
        } else {
            h.Append(bytes.data() + at, n);
        }
        at += n;
    }
}

// What the receive path used to keep per mode: every chunk rendered and appended.
std::string Eager(Render render, const std::string &bytes, size_t piece)
{
    std::string store, chunk;
    // The store collects the whole text, while the chunk is overwritten by each piece; the last
    // piece may be shorter.
    for (size_t at = 0; at < bytes.size(); at += piece)
        render(bytes.data() + at, int(std::min(piece, bytes.size() - at)), store, chunk);
    return store;
}

} // namespace

class TestRecvHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InstallTranslations(QStringLiteral("ja")); }
    void chrLengthMatchesTheRendering();
    void textsEqualTheEagerRenderings();
    void chrPositionsMapToTheirBytes();
    void stretchesReadAsTheirBytes();
    void clearKeepsWhatAReaderHolds();
    void emptyCommitFillsNothing_data();
    void emptyCommitFillsNothing();
    void smallHistoriesStaySmall();
    void spillsPastTheBudget();
    void fullSpillFolderKeepsEverything_data();
    void fullSpillFolderKeepsEverything();
    void pinnedBytesOutliveSpillAndStore();
};

void TestRecvHistory::chrLengthMatchesTheRendering()
{
    // The length function must agree with the real rendering for each of the 256 byte values, as
    // offsets in the CHR text are sums of these lengths.
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        std::string store, chunk;
        RenderChr(&c, 1, store, chunk);
        QCOMPARE(ChrByteLength(uint8_t(b)), int(chunk.size()));
    }
    // The seed is fixed, so every run sees the same bytes and a failure can be repeated.
    std::mt19937 rng(5);
    for (size_t n : {size_t(0), size_t(15), size_t(16), size_t(17), size_t(1009), size_t(70000)}) {
        const std::string bytes = RandomBytes(rng, n);
        // The eager text is made in pieces of 50000, so 70000 bytes are rendered as 50000 and
        // 20000; the total must not depend on that cut.
        QCOMPARE(ChrTextLength(bytes.data(), n), uint64_t(Eager(RenderChr, bytes, 50000).size()));
    }
}

// Whole texts and windows that cross segment (2 MiB) and CHR index (4 KiB) boundaries.
void TestRecvHistory::textsEqualTheEagerRenderings()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    std::mt19937 rng(11);
    const std::string bytes = RandomBytes(rng, (size_t(5) << 20) + 777);
    CRecvHistory h(budget);
    Fill(h, bytes, rng);
    QCOMPARE(h.Size(), int64_t(bytes.size()));
    std::string raw;
    h.Read(0, h.Size(), raw);
    QVERIFY(raw == bytes);

    const struct { DisplayMode mode; Render render; } modes[] = {{HEX, RenderHex}, {CHR, RenderChr}, {TXT, RenderTxt}};
    for (const auto &m : modes) {
        const std::string eager = Eager(m.render, bytes, 50000);
        const CTextSource &text = *h.Text(m.mode);
        QCOMPARE(text.Size(), int64_t(eager.size()));
        QVERIFY(ReadAll(text) == eager);
        std::uniform_int_distribution<int64_t> at(0, text.Size());
        std::uniform_int_distribution<int64_t> len(0, 300000);
        std::vector<int64_t> starts;
        for (int i = 0; i < 300; ++i)
            starts.push_back(at(rng));
        for (int64_t seg = int64_t(kSegmentSize); seg < h.Size(); seg += int64_t(kSegmentSize))
            starts.push_back(h.Text(m.mode)->OffsetOf(seg) - 7); // around a segment's edge
        for (int64_t s : starts) {
            const int64_t n = len(rng);
            std::string window;
            text.Read(s, n, window);
            QVERIFY2(window == eager.substr(size_t(std::max<int64_t>(s, 0)), size_t(n)),
                     qPrintable(QStringLiteral("mode %1 at %2 + %3").arg(m.mode).arg(s).arg(n)));
        }
    }
    QCOMPARE(h.Text(TXT2)->Size(), int64_t(0));
    QCOMPARE(h.Text(DisplayMode(7)), nullptr);
}

void TestRecvHistory::chrPositionsMapToTheirBytes()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    std::mt19937 rng(3);
    const std::string bytes = RandomBytes(rng, 20000);
    CRecvHistory h(budget);
    Fill(h, bytes, rng);
    const CRecvStore &store = h.StoreRef();
    int64_t pos = 0;
    for (int64_t i = 0; i < int64_t(bytes.size()); ++i) {
        QCOMPARE(store.ChrOffsetOf(i), pos);
        const int len = ChrByteLength(uint8_t(bytes[size_t(i)]));
        for (int k = 0; k < len; k += 2) {
            int64_t start = -1;
            QCOMPARE(store.RawAtChr(pos + k, start), i);
            QCOMPARE(start, pos);
        }
        pos += len;
    }
    QCOMPARE(store.ChrOffsetOf(int64_t(bytes.size())), store.ChrSize());
}

// The text of a stretch of bytes is the rendering of those bytes alone, in every mode;
// each byte's text begins where OffsetOf says and maps back to the byte; a snapshot
// keeps its size while the history grows.
void TestRecvHistory::stretchesReadAsTheirBytes()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    std::mt19937 rng(11);
    const std::string bytes = RandomBytes(rng, 9000);
    CRecvHistory h(budget);
    Fill(h, bytes, rng);
    const struct {
        DisplayMode mode;
        Render render;
    } modes[] = {{HEX, RenderHex}, {CHR, RenderChr}, {TXT, RenderTxt}};
    for (const auto &m : modes) {
        for (const auto &[begin, end] : {std::pair<int64_t, int64_t>{0, 9000}, {1, 2}, {4095, 4099}, {777, 8191}}) {
            const CModeText text(h.Store(), m.mode, begin, end);
            const std::string part = bytes.substr(size_t(begin), size_t(end - begin));
            QVERIFY(ReadAll(text) == Eager(m.render, part, 50000));
            QCOMPARE(text.ByteCount(), end - begin);
            for (int64_t raw = begin; raw < end; raw += 97) {
                const int64_t at = text.OffsetOf(raw);
                QCOMPARE(at, int64_t(Eager(m.render, bytes.substr(size_t(begin), size_t(raw - begin)), 50000).size()));
                QCOMPARE(text.ByteAt(at), raw);
                if (m.mode != TXT)
                    QCOMPARE(text.ByteAt(at + 1), raw); // a byte's text is two characters or more
            }
            QCOMPARE(text.OffsetOf(end), text.Size());
            QCOMPARE(text.ByteAt(text.Size()), end);
        }
    }
    const CModeText now = h.Snapshot(HEX);
    h.Append("ab", 2);
    QCOMPARE(now.Size(), int64_t(3 * bytes.size()));
    QCOMPARE(h.Text(HEX)->Size(), int64_t(3 * bytes.size() + 6));
    QCOMPARE(h.Snapshot(DisplayMode(7)).Size(), int64_t(0));
}

void TestRecvHistory::clearKeepsWhatAReaderHolds()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    CRecvHistory h(budget);
    h.Append("abc", 3);
    const uint64_t epoch = h.Epoch();
    CModeText held(h.Store(), HEX, 1, 3);
    h.Clear();
    QVERIFY(h.Epoch() != epoch);
    QCOMPARE(h.Size(), int64_t(0));
    QCOMPARE(h.Text(HEX)->Size(), int64_t(0));
    h.Append("xyz", 3);
    QCOMPARE(ReadAll(held), std::string("62 63 "));
    QCOMPARE(held.ByteCount(), int64_t(2));
}

// A room taken and nothing committed (a read that brought no bytes), on an empty history
// and at a segment's edge: the texts stay those of the bytes alone.
void TestRecvHistory::emptyCommitFillsNothing_data()
{
    QTest::addColumn<size_t>("before");
    QTest::newRow("empty history") << size_t(0);
    QTest::newRow("at a segment's edge") << kSegmentSize;
}

void TestRecvHistory::emptyCommitFillsNothing()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QFETCH(size_t, before);
    std::mt19937 rng(6);
    const std::string head = RandomBytes(rng, before), tail = RandomBytes(rng, 5000);
    CRecvHistory h(budget);
    h.Append(head.data(), head.size());
    for (const size_t want : {size_t(50000), size_t(1)}) {
        QVERIFY(h.TailRoom(want));
        h.CommitTail(0);
    }
    QCOMPARE(h.Size(), int64_t(before));
    QCOMPARE(h.Text(CHR)->Size(), int64_t(Eager(RenderChr, head, 50000).size()));
    char *room = h.TailRoom(tail.size());
    QVERIFY(room);
    std::memcpy(room, tail.data(), tail.size());
    h.CommitTail(tail.size());
    QVERIFY(ReadAll(*h.Text(CHR)) == Eager(RenderChr, head + tail, 50000));
}

// A thousand sockets that each received a line do not each hold a whole segment; one
// that grows past its first allocation keeps every byte.
void TestRecvHistory::smallHistoriesStaySmall()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    const int64_t before = budget->BytesInMemory();
    std::vector<std::unique_ptr<CRecvHistory>> many;
    for (int i = 0; i < 1000; ++i) {
        many.push_back(std::make_unique<CRecvHistory>(budget));
        many.back()->Append("hello\r\n", 7);
    }
    QVERIFY(budget->BytesInMemory() - before <= 1000 * 16 * 1024);
    std::mt19937 rng(4);
    const std::string bytes = RandomBytes(rng, (size_t(3) << 20) + 1);
    Fill(*many.front(), bytes, rng);
    std::string back;
    many.front()->Read(7, int64_t(bytes.size()), back);
    QVERIFY(back == bytes);
    QVERIFY(ReadAll(*many.front()->Text(CHR)) == Eager(RenderChr, "hello\r\n" + bytes, 50000));
    many.clear();
    QCOMPARE(budget->BytesInMemory(), before);
}

void TestRecvHistory::spillsPastTheBudget()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QTemporaryDir dir;
    budget->SetSpillFolder(dir.path() + u"/cache"_qs);
    budget->SetMemoryBudget(int64_t(4) << 20);
    HistoryProblemCapture boxes(*budget);
    std::mt19937 rng(8);
    const std::string a = RandomBytes(rng, size_t(9) << 20), b = RandomBytes(rng, size_t(5) << 20);
    CRecvHistory first(budget), second(budget);
    Fill(first, a, rng);
    Fill(second, b, rng);
    budget->WaitForSpills();
    QVERIFY(first.StoreRef().SpilledBytes() > 0);
    QVERIFY(second.StoreRef().SpilledBytes() > 0);
    QVERIFY(budget->BytesInMemory() <= budget->MemoryBudget());
    std::string back;
    first.Read(0, first.Size(), back);
    QVERIFY(back == a);
    QVERIFY(ReadAll(*second.Text(CHR)) == Eager(RenderChr, b, 65536));
    // The spill files have no names.
    QCOMPARE(QDir(dir.path() + u"/cache"_qs).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(boxes.texts, QStringList());
}

// A small file system for the spill files: once it is full the history stays in memory,
// one message says so, and every byte reads back.
void TestRecvHistory::fullSpillFolderKeepsEverything_data()
{
    QTest::addColumn<bool>("smallDisk");
    QTest::addColumn<int>("limitMb");
    QTest::newRow("5 % left on a small disk") << true << 0;
    QTest::newRow("History Disk Limit") << false << 5;
}

// Spilling stops short of the disk: on a file system that would fall below 5 % free, or
// at the limit of spill file space. What does not go to the disk stays in memory, the
// readers are told to wait, and they may go on once the history is cleared.
void TestRecvHistory::fullSpillFolderKeepsEverything()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QFETCH(bool, smallDisk);
    QFETCH(int, limitMb);
    QTemporaryDir dir;
    const QByteArray mnt = QFile::encodeName(dir.path());
    if (smallDisk) {
        if (geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", mnt.constData(), "tmpfs", 0, "size=6m") != 0)
            QSKIP("cannot mount a tmpfs in a private mount namespace");
    }
    budget->SetSpillFolder(dir.path());
    budget->SetMemoryBudget(int64_t(2) << 20);
    budget->SetDiskLimit(int64_t(limitMb) << 20);
    HistoryProblemCapture boxes(*budget);
    std::mt19937 rng(9);
    const std::string bytes = RandomBytes(rng, size_t(16) << 20);
    {
        CRecvHistory h(budget);
        Fill(h, bytes, rng);
        budget->WaitForSpills();
        QVERIFY(h.StoreRef().SpilledBytes() > 0);
        if (smallDisk) {
            QVERIFY(h.StoreRef().SpilledBytes() <= int64_t(6) * 95 / 100 << 20);
            QCOMPARE(budget->LastDiskState(), CHistoryBudget::DiskState::LowSpace);
        } else {
            QVERIFY(budget->BytesOnDisk() <= int64_t(limitMb) << 20);
            QCOMPARE(budget->LastDiskState(), CHistoryBudget::DiskState::AtLimit);
        }
        QVERIFY(budget->ReadsHeld());
        QCoreApplication::processEvents();
        QCOMPARE(boxes.texts, QStringList()); // no write ever failed
        std::string back;
        h.Read(0, h.Size(), back);
        QVERIFY(back == bytes);
        h.Clear();
        QCOMPARE(budget->BytesOnDisk(), int64_t(0));
        budget->RecheckDisk();
        QVERIFY(!budget->ReadsHeld());
    }
    budget->SetDiskLimit(0);
    if (smallDisk)
        umount(mnt.constData());
}

// Bytes a reader elsewhere holds in place stay as they were when their segment spills
// (its memory no longer counted) and when the store goes; the next segments made do
// not take that memory.
void TestRecvHistory::pinnedBytesOutliveSpillAndStore()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QTemporaryDir dir;
    budget->SetSpillFolder(dir.path() + u"/cache"_qs);
    budget->SetMemoryBudget(int64_t(4) << 20);
    std::mt19937 rng(9);
    const std::string bytes = RandomBytes(rng, size_t(12) << 20);
    auto history = std::make_unique<CRecvHistory>(budget);
    history->Append(bytes.data(), size_t(2) << 20); // the first segment, which grows, is not pinned
    int64_t avail = 0;
    std::shared_ptr<const void> pin;
    QVERIFY(!history->StoreRef().Pinned(0, avail, pin) && !pin);
    history->Append(bytes.data() + (size_t(2) << 20), size_t(4) << 20);
    const int64_t at = int64_t(3) << 20;
    const char *held = history->StoreRef().Pinned(at, avail, pin);
    QVERIFY(held && pin);
    QCOMPARE(avail, int64_t(1) << 20);
    history->Append(bytes.data() + (size_t(6) << 20), bytes.size() - (size_t(6) << 20));
    history->AddRecord(1, 0);
    budget->WaitForSpills();
    QVERIFY(history->StoreRef().SpilledBytes() >= int64_t(4) << 20);
    QVERIFY(budget->BytesInMemory() <= budget->MemoryBudget());
    QVERIFY(std::string(held, size_t(avail)) == bytes.substr(size_t(at), size_t(avail)));
    history.reset();
    // Enough new segments to take every block kept for reuse.
    budget->SetMemoryBudget(int64_t(1) << 30);
    CRecvHistory next(budget);
    Fill(next, RandomBytes(rng, size_t(96) << 20), rng);
    QVERIFY(std::string(held, size_t(avail)) == bytes.substr(size_t(at), size_t(avail)));
    pin.reset();
}

QTEST_GUILESS_MAIN(TestRecvHistory)
#include "tst_recvhistory.moc"
