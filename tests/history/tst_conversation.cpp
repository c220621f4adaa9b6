#include "history/recvhistory.h"
#include "history/stampedtext.h"

#include <QTemporaryDir>
#include <QTest>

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

} // namespace

class TestConversation : public QObject
{
    Q_OBJECT

private slots:
    void bothDirectionsInOrder();
    void spilledConversationReadsBack();
    void sentRecordEndsAFrame_data();
    void sentRecordEndsAFrame();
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

QTEST_GUILESS_MAIN(TestConversation)
#include "tst_conversation.moc"
