#include "codecs/renderings.h"
#include "history/conversationhex.h"
#include "history/recvhistory.h"
#include "history/stampedtext.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// One step of a made-up conversation: bytes received or sent, or a connection mark.
struct Step {
    RecordDirection direction;
    std::string bytes;
    uint32_t peer = 0;
};

// The conversation read back as text, each record's bytes taken from its own stream.
std::vector<Step> ReadBack(const CRecvHistory &h)
{
    std::vector<ConversationRecord> records;
    h.ReadConversation(0, h.ConversationCount(), records);
    std::vector<Step> steps;
    for (const ConversationRecord &r : records) {
        Step s{r.direction, std::string(), r.peer};
        if (r.direction == RecordDirection::Sent)
            h.ReadSent(r.offset, r.length, s.bytes);
        else if (r.direction == RecordDirection::Received)
            h.Read(r.offset, r.length, s.bytes);
        steps.push_back(std::move(s));
    }
    return steps;
}

void Play(CRecvHistory &h, const std::vector<Step> &steps)
{
    int64_t t = 1'000'000;
    for (const Step &s : steps) {
        t += 10;
        if (s.direction == RecordDirection::Received) {
            h.Append(s.bytes.data(), s.bytes.size());
            h.AddRecord(t, s.peer);
        } else if (s.direction == RecordDirection::Sent) {
            h.AddSent(s.bytes.data(), s.bytes.size(), t, s.peer);
        } else {
            h.AddConnection(t, ConnectionMark::Begin, "127.0.0.1:1", "127.0.0.1:2");
        }
    }
}

std::string Render(int mode, const std::string &bytes)
{
    std::string store, chunk;
    switch (mode) {
    case HEX: RenderHex(bytes.data(), int(bytes.size()), store, chunk); break;
    case CHR: RenderChr(bytes.data(), int(bytes.size()), store, chunk); break;
    case TXT: RenderTxt(bytes.data(), int(bytes.size()), store, chunk); break;
    default: break;
    }
    return store;
}

// A conversation at uneven times: received stream reads and datagrams, sends, marks.
struct TimedStep {
    Step step;
    int64_t timeUs;
    ConnectionMark mark = ConnectionMark::Begin;
};

std::vector<TimedStep> RandomConversation(std::mt19937 &rng, int count)
{
    static const unsigned char pool[] = {0x00, 0x0A, 0x0D, 0x1B, 0x20, 'A', 'z', 0x7F, 0x81, 0xA0, 0xB1, 0xE0, 0xFF};
    std::vector<TimedStep> steps;
    int64_t t = int64_t(1766000000) * 1000000 + 987654;
    for (int i = 0; i < count; ++i) {
        t += rng() % 4 == 0 ? int64_t(rng() % 3000000) : int64_t(rng() % 2000);
        TimedStep s{{RecordDirection::Received, std::string(), 0}, t};
        // The first records come before anything is sent.
        const unsigned kind = i < 20 ? 0 : rng() % 10;
        if (kind == 9) {
            s.step.direction = RecordDirection::Connection;
            s.mark = ConnectionMark(rng() % 4);
        } else {
            s.step.direction = kind < 5 ? RecordDirection::Received : RecordDirection::Sent;
            s.step.bytes.resize(1 + rng() % 12);
            for (char &c : s.step.bytes)
                c = char(pool[rng() % sizeof pool]);
            s.step.peer = rng() % 3 == 0 ? 1 : 0;
        }
        steps.push_back(std::move(s));
    }
    return steps;
}

// The conversation text built the plain way, and where each conversation byte shows.
struct ConvReference {
    std::string text;
    std::string bytes; // in conversation order
    std::vector<std::pair<int64_t, int64_t>> headers;
    std::vector<int64_t> shownOf; // by conversation byte
};

// received: the stamped text of the received records, which shows reconnections alone of
// the rest, and joins no reads with something sent between them.
ConvReference BuildReference(const std::vector<TimedStep> &steps, int mode, int64_t gapUs, const std::string &peer,
                             bool received = false)
{
    ConvReference ref;
    int64_t prev = -1;
    for (size_t i = 0; i < steps.size();) {
        const Step &s = steps[i].step;
        if (received && (s.direction == RecordDirection::Sent
                         || (s.direction == RecordDirection::Connection && steps[i].mark != ConnectionMark::Reconnected))) {
            ++i;
            continue;
        }
        std::string bytes = s.bytes;
        size_t j = i + 1;
        auto streamRead = [&](size_t k) {
            return steps[k].step.direction == RecordDirection::Received && steps[k].step.peer == 0;
        };
        for (size_t last = i; gapUs > 0 && streamRead(i) && j < steps.size(); ++j) {
            // The received text has no line for other connection records: reads join across them.
            if (received && steps[j].step.direction == RecordDirection::Connection
                && steps[j].mark != ConnectionMark::Reconnected)
                continue;
            if (!streamRead(j) || steps[j].timeUs - steps[last].timeUs >= gapUs)
                break;
            bytes += steps[j].step.bytes;
            last = j;
        }
        const int64_t at = int64_t(ref.text.size());
        const std::string names = s.direction == RecordDirection::Connection ? "127.0.0.1:1 127.0.0.1:2"
                                  : s.peer ? peer
                                           : std::string();
        ref.text += (i > 0 ? "\n" : "")
                    + ConversationHeader(steps[i].timeUs, prev < 0 ? 0 : steps[i].timeUs - prev, s.direction,
                                         steps[i].mark, int64_t(bytes.size()), names)
                    + "\n";
        ref.headers.emplace_back(at, int64_t(ref.text.size()));
        for (char c : bytes) {
            ref.shownOf.push_back(int64_t(ref.text.size()));
            ref.text += Render(mode, std::string(1, c));
        }
        ref.bytes += bytes;
        prev = steps[i].timeUs;
        i = j;
    }
    return ref;
}

} // namespace

class TestConversation : public QObject
{
    Q_OBJECT

private slots:
    void bothDirectionsInOrder();
    void spilledConversationReadsBack();
    void sentRecordEndsAFrame_data();
    void sentRecordEndsAFrame();
    void conversationTextEqualsTheReference_data();
    void conversationTextEqualsTheReference();
    void conversationHeaders();
    void stampedTextShowsReconnections_data();
    void stampedTextShowsReconnections();
};

// Received records before the first send, both kinds after it, and a connection mark: in
// order, each with its own bytes, while the received-only view sees none of the rest.
void TestConversation::bothDirectionsInOrder()
{
    CRecvHistory h(std::make_shared<CHistoryBudget>());
    const uint32_t peer = h.InternPeer("127.0.0.1:9");
    const std::vector<Step> steps = {
        {RecordDirection::Received, "first"}, {RecordDirection::Received, "second"},
        {RecordDirection::Connection, ""},    {RecordDirection::Sent, "ANSWER"},
        {RecordDirection::Received, "third"}, {RecordDirection::Sent, "to peer", peer},
        {RecordDirection::Sent, "more"},      {RecordDirection::Received, std::string("\0x", 2)},
    };
    Play(h, steps);
    const std::vector<Step> back = ReadBack(h);
    QCOMPARE(back.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        QCOMPARE(int(back[i].direction), int(steps[i].direction));
        QCOMPARE(back[i].bytes, steps[i].bytes);
    }
    QCOMPARE(back[5].peer, peer);
    QCOMPARE(h.StoreRef().PeerName(back[2].peer), std::string("127.0.0.1:1 127.0.0.1:2"));
    std::vector<ConversationRecord> mark;
    h.ReadConversation(2, 1, mark);
    QCOMPARE(int(mark.at(0).mark), int(ConnectionMark::Begin));

    // The received view: bytes and records as if nothing had been sent.
    std::string raw;
    h.Read(0, h.Size(), raw);
    QCOMPARE(raw, std::string("firstsecondthird\0x", 18));
    QCOMPARE(h.StoreRef().RecordCount(), int64_t(4));
    QCOMPARE(h.SentSize(), int64_t(17));

    // A read from the middle gives the same records as the whole.
    std::vector<ConversationRecord> part;
    h.ReadConversation(4, 3, part);
    QCOMPARE(part.size(), size_t(3));
    QCOMPARE(part[0].offset, int64_t(11));
    QCOMPARE(part[1].offset, int64_t(6));
    QCOMPARE(part[2].offset, int64_t(13));

    h.Clear();
    QCOMPARE(h.ConversationCount(), int64_t(0));
    QCOMPARE(h.SentSize(), int64_t(0));
    // A history that only sent is emptied by a clear too.
    h.AddSent("x", 1, 5, 0);
    h.Clear();
    QCOMPARE(h.ConversationCount(), int64_t(0));
    QCOMPARE(h.SentSize(), int64_t(0));
}

// Past a small budget the sent bytes and the conversation index go to the spill file
// with the received bytes, and come back whole.
void TestConversation::spilledConversationReadsBack()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QTemporaryDir dir;
    budget->SetSpillFolder(dir.path());
    budget->SetMemoryBudget(int64_t(4) << 20);
    CRecvHistory h(budget);
    std::mt19937 rng(7);
    std::vector<Step> steps;
    // Received records before the first send span index segments of their own; then
    // many short records fill conversation segments, a few long ones byte segments.
    for (int i = 0; i < 70000; ++i)
        steps.push_back({RecordDirection::Received, std::string(1, char(i))});
    for (int i = 0; i < 150000; ++i) {
        const size_t len = i % 5000 == 0 ? 300000 : 1 + rng() % 8;
        std::string bytes(len, '\0');
        for (char &c : bytes)
            c = char(rng());
        steps.push_back({i % 3 == 0 ? RecordDirection::Received : RecordDirection::Sent, std::move(bytes)});
    }
    Play(h, steps);
    budget->WaitForSpills();
    QVERIFY(h.StoreRef().SpilledSentBytes() > 0);
    QVERIFY(h.StoreRef().SpilledConversationRecords() > 0);
    QVERIFY(h.StoreRef().SpilledBytes() > 0);
    const std::vector<Step> back = ReadBack(h);
    QCOMPARE(back.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        QCOMPARE(int(back[i].direction), int(steps[i].direction));
        QVERIFY2(back[i].bytes == steps[i].bytes, qPrintable(QString::number(i)));
    }
}

void TestConversation::sentRecordEndsAFrame_data()
{
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("frames");
    QTest::newRow("reads alone join") << false << 1;
    QTest::newRow("a send between parts them") << true << 2;
}

// Two stream reads well within the frame gap are one frame unless something was sent
// between them.
void TestConversation::sentRecordEndsAFrame()
{
    QFETCH(bool, sent);
    QFETCH(int, frames);
    CRecvHistory h(std::make_shared<CHistoryBudget>());
    h.Append("ab", 2);
    h.AddRecord(1'000'000, 0);
    if (sent)
        h.AddSent("x", 1, 1'000'100, 0);
    h.Append("cd", 2);
    h.AddRecord(1'000'200, 0);
    const CStampedText *text = h.StampedText(TXT, 1'000'000);
    QVERIFY(text);
    QCOMPARE(text->FrameCount(), int64_t(frames));
    // A save's text of the store as it stands parts them the same way.
    CStampedText saved(h.Store(), h.StoreRef().RecordCount(), TXT, 1'000'000);
    QCOMPARE(saved.FrameCount(), int64_t(frames));
}

void TestConversation::conversationTextEqualsTheReference_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("gapUs");
    QTest::newRow("HEX") << int(HEX) << qint64(0);
    QTest::newRow("CHR") << int(CHR) << qint64(0);
    QTest::newRow("TXT") << int(TXT) << qint64(0);
    QTest::newRow("TXT, reads joined") << int(TXT) << qint64(1000);
    QTest::newRow("CHR, reads joined") << int(CHR) << qint64(1000);
}

// Over a conversation longer than the index's marks, the text, its headers and the map
// of conversation bytes to shown positions and back match a plain rendering, and the
// conversation bytes read back in order from both streams.
void TestConversation::conversationTextEqualsTheReference()
{
    QFETCH(int, mode);
    QFETCH(qint64, gapUs);
    std::mt19937 rng(11);
    const std::vector<TimedStep> steps = RandomConversation(rng, 20000);
    CRecvHistory h(std::make_shared<CHistoryBudget>());
    const std::string peer = "127.0.0.9:7000";
    const uint32_t peerId = h.InternPeer(peer);
    for (const TimedStep &s : steps) {
        const uint32_t p = s.step.peer ? peerId : 0;
        if (s.step.direction == RecordDirection::Received) {
            h.Append(s.step.bytes.data(), s.step.bytes.size());
            h.AddRecord(s.timeUs, p);
        } else if (s.step.direction == RecordDirection::Sent) {
            h.AddSent(s.step.bytes.data(), s.step.bytes.size(), s.timeUs, p);
        } else {
            h.AddConnection(s.timeUs, s.mark, "127.0.0.1:1", "127.0.0.1:2");
        }
    }
    const ConvReference ref = BuildReference(steps, mode, gapUs, peer);
    const CStampedText *text = h.ConversationText(DisplayMode(mode), gapUs);
    QVERIFY(text);
    QCOMPARE(text->Size(), int64_t(ref.text.size()));
    std::string all;
    text->Read(0, text->Size(), all);
    QCOMPARE(all, ref.text);
    std::string part;
    text->Read(int64_t(ref.text.size() / 3), 5000, part);
    QCOMPARE(part, ref.text.substr(ref.text.size() / 3, 5000));
    std::vector<std::pair<int64_t, int64_t>> headers;
    text->HeaderRanges(0, text->Size(), headers);
    QCOMPARE(headers, ref.headers);

    const CRecvStore &store = h.StoreRef();
    QCOMPARE(store.ConversationBytes(), int64_t(ref.bytes.size()));
    std::string bytes(ref.bytes.size(), '\0');
    store.ReadConversationBytes(0, int64_t(bytes.size()), bytes.data());
    QCOMPARE(bytes, ref.bytes);
    bytes.assign(700, '\0');
    store.ReadConversationBytes(9000, 700, bytes.data());
    QCOMPARE(bytes, ref.bytes.substr(9000, 700));
    // The hex of a stretch of them, read from odd places and across the pieces it renders.
    const CConversationHex hex(h.Store(), 100, 90000);
    const std::string allHex = Render(HEX, ref.bytes.substr(100, 89900));
    QCOMPARE(hex.Size(), int64_t(allHex.size()));
    std::string hexPart;
    hex.Read(7, 200000, hexPart);
    QCOMPARE(hexPart, allHex.substr(7, 200000));
    for (int64_t raw = 0; raw < int64_t(ref.bytes.size()); raw += 7) {
        QCOMPARE(text->ShownOffsetOf(raw), ref.shownOf[size_t(raw)]);
        QCOMPARE(text->RawOffsetAt(ref.shownOf[size_t(raw)]), raw);
    }
    QCOMPARE(text->ShownOffsetOf(store.ConversationBytes()), text->Size());
    QCOMPARE(text->RawOffsetAt(text->Size()), store.ConversationBytes());

    // A save's text of the store as it stands is the same text.
    CStampedText saved(h.Store(), h.ConversationCount(), DisplayMode(mode), gapUs, true);
    std::string again;
    saved.Read(0, saved.Size(), again);
    QCOMPARE(again, ref.text);
}

// The header of each kind of record, and "+S" after a send as the time it took the
// answer to come.
void TestConversation::conversationHeaders()
{
    CRecvHistory h(std::make_shared<CHistoryBudget>());
    const int64_t t0 = int64_t(1766000000) * 1000000;
    h.AddConnection(t0, ConnectionMark::Begin, "127.0.0.1:5000", "127.0.0.1:40000");
    h.AddSent("Q", 1, t0 + 1000, 0);
    h.Append("AB", 2);
    h.AddRecord(t0 + 251000, 0);
    h.AddSent("D", 1, t0 + 2251000, h.InternPeer("127.0.0.2:9"));
    h.AddConnection(t0 + 3000000, ConnectionMark::ClosedByPeer, "127.0.0.1:5000", "127.0.0.1:40000");
    const CStampedText *text = h.ConversationText(TXT, 0);
    QVERIFY(text);
    QCOMPARE(text->FrameCount(), int64_t(5));
    QStringList tails;
    for (int64_t i = 0; i < text->FrameCount(); ++i) {
        const std::string head = text->Header(text->FrameAt(i));
        tails << QString::fromStdString(head.substr(head.find(' ') + 1));
    }
    QCOMPARE(tails, QStringList({u"+0.000000] connection opened, 127.0.0.1:5000 - 127.0.0.1:40000"_qs,
                                 u"+0.001000] 1 bytes sent"_qs, u"+0.250000] 2 bytes"_qs,
                                 u"+2.000000] 1 bytes sent to 127.0.0.2:9"_qs,
                                 u"+0.749000] connection closed by the peer, 127.0.0.1:5000 - 127.0.0.1:40000"_qs}));
    // With nothing sent the received text is the plain stamped one.
    CRecvHistory plain(std::make_shared<CHistoryBudget>());
    plain.Append("AB", 2);
    plain.AddRecord(t0, 0);
    std::string a, b;
    plain.ConversationText(HEX, 0)->Read(0, 100, a);
    plain.StampedText(HEX, 0)->Read(0, 100, b);
    QCOMPARE(a, b);
}

void TestConversation::stampedTextShowsReconnections_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("gapUs");
    QTest::newRow("HEX") << int(HEX) << qint64(0);
    QTest::newRow("CHR, reads joined") << int(CHR) << qint64(1000);
    QTest::newRow("TXT, reads joined") << int(TXT) << qint64(1000);
}

// The received stamped text has a line for each reconnection (one of them before any
// record) and none for the other connection records; its text, headers and offset maps
// match a plain rendering, and a save of it stops at the records and reconnections
// there when it began.
void TestConversation::stampedTextShowsReconnections()
{
    QFETCH(int, mode);
    QFETCH(qint64, gapUs);
    std::mt19937 rng(5);
    std::vector<TimedStep> steps = RandomConversation(rng, 20000);
    int connections = 0;
    for (TimedStep &s : steps)
        if (s.step.direction == RecordDirection::Connection && connections++ % 2 == 0)
            s.mark = ConnectionMark::Reconnected;
    steps.insert(steps.begin(), TimedStep{{RecordDirection::Connection, std::string(), 0}, steps.front().timeUs - 5,
                                          ConnectionMark::Reconnected});
    CRecvHistory h(std::make_shared<CHistoryBudget>());
    const std::string peer = "127.0.0.9:7000";
    const uint32_t peerId = h.InternPeer(peer);
    for (const TimedStep &s : steps) {
        const uint32_t p = s.step.peer ? peerId : 0;
        if (s.step.direction == RecordDirection::Received) {
            h.Append(s.step.bytes.data(), s.step.bytes.size());
            h.AddRecord(s.timeUs, p);
        } else if (s.step.direction == RecordDirection::Sent) {
            h.AddSent(s.step.bytes.data(), s.step.bytes.size(), s.timeUs, p);
        } else {
            h.AddConnection(s.timeUs, s.mark, "127.0.0.1:1", "127.0.0.1:2");
        }
    }
    const ConvReference ref = BuildReference(steps, mode, gapUs, peer, true);
    const CStampedText *text = h.StampedText(DisplayMode(mode), gapUs);
    QVERIFY(text);
    std::string all;
    text->Read(0, text->Size(), all);
    QCOMPARE(all, ref.text);
    QVERIFY(all.find("] reconnected, 127.0.0.1:1 - 127.0.0.1:2\n") != std::string::npos);
    std::string part;
    text->Read(int64_t(ref.text.size() / 3), 5000, part);
    QCOMPARE(part, ref.text.substr(ref.text.size() / 3, 5000));
    std::vector<std::pair<int64_t, int64_t>> headers;
    text->HeaderRanges(0, text->Size(), headers);
    QCOMPARE(headers, ref.headers);
    for (int64_t raw = 0; raw < int64_t(ref.bytes.size()); raw += 7) {
        QCOMPARE(text->ShownOffsetOf(raw), ref.shownOf[size_t(raw)]);
        QCOMPARE(text->RawOffsetAt(ref.shownOf[size_t(raw)]), raw);
    }
    QCOMPARE(text->ShownOffsetOf(h.Size()), text->Size());
    // A selection of a reconnection's line alone holds no bytes; one from it on starts
    // at the next frame's first byte.
    const size_t line = all.find("reconnected", all.size() / 2);
    const auto head = std::find_if(ref.headers.begin(), ref.headers.end(),
                                   [&](const auto &r) { return r.second > int64_t(line); });
    int64_t rawBegin = -1, rawEnd = -1;
    text->RawRange(head->first, head->second, rawBegin, rawEnd);
    QCOMPARE(rawEnd, rawBegin);
    text->RawRange(head->first, text->Size(), rawBegin, rawEnd);
    QCOMPARE(text->ShownOffsetOf(rawBegin), std::next(head)->second);
    QCOMPARE(rawEnd, h.Size());

    CStampedText saved(h.Store(), h.StoreRef().RecordCount(), DisplayMode(mode), gapUs);
    h.AddConnection(steps.back().timeUs + 1, ConnectionMark::Reconnected, "127.0.0.1:1", "127.0.0.1:2");
    h.Append("Z", 1);
    h.AddRecord(steps.back().timeUs + 2, 0);
    std::string again;
    saved.Read(0, saved.Size(), again);
    QCOMPARE(again, ref.text);
    QCOMPARE(text->FrameCount(), saved.FrameCount() + 2);
}

QTEST_GUILESS_MAIN(TestConversation)
#include "tst_conversation.moc"
