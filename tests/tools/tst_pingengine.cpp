/*
 * Checks the ping engine without a network: the bytes BuildRequest lays out, and the statistics
 * drawn from send and reply times. Chosen tick values go into MarkSent and RecordReply, which
 * makes the figures exact; the last test uses the real clock instead. The helpers copy the request
 * out and put a fixed identifier in place of the process id, so that whole messages can be
 * compared with literals. Every test builds its own engine, so the order of the tests does not
 * matter.
 */
#include "tools/pingengine.h"

#include "platform/tickcount.h"

#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Returns a copy, which later BuildRequest calls on the engine do not change.
QByteArray Request(const CPingEngine &e)
{
    return QByteArray(reinterpret_cast<const char *>(e.RequestBytes()), e.RequestLength());
}

// The request with identifier 0x1234 and the checksum recomputed over it.
QByteArray WithIdentifier1234(const CPingEngine &e)
{
    QByteArray r = Request(e);
    // The checksum field has to be zero while the sum is taken. For the header-only row the
    // little-endian words are 0x0008 + 0x1234 = 0x123C, whose complement 0xEDC3 is stored low byte
    // first as C3 ED.
    r[2] = 0;
    r[3] = 0;
    r[4] = 0x34;
    r[5] = 0x12;
    const uint16_t sum = CPingEngine::InternetChecksum(reinterpret_cast<const unsigned char *>(r.constData()),
                                                       int(r.size()));
    r[2] = char(sum & 0xFF);
    r[3] = char(sum >> 8);
    return r;
}

} // namespace

class TestPingEngine : public QObject
{
    Q_OBJECT

private slots:
    void initialValues();
    void request_data();
    void request();
    void sequenceKeepsCounting();
    void sizeOutsideRangeStaysInBuffer();
    void statistics();
    void negativeElapsedIgnored();
    void timeoutsOnly();
    void tickCountAdvances();
};

void TestPingEngine::initialValues()
{
    CPingEngine e;
    QCOMPARE(e.State(), Idle);
    QCOMPARE(e.DataSize(), 32);
    QCOMPARE(e.RequestLength(), 40);
    QCOMPARE(e.SequenceCounter(), uint16_t(0));
    // The largest int stands for no reply yet, so the first reply of any length becomes the
    // minimum.
    QCOMPARE(e.MinTime(), 2147483647);
    QCOMPARE(e.Attempts(), 0);
    QCOMPARE(e.Average(), 0.0);
    QCOMPARE(Request(e), QByteArray(40, '\0'));
}

void TestPingEngine::request_data()
{
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<QByteArray>("expected"); // with identifier 0x1234 and sequence 0
    QTest::newRow("32 data bytes") << 32 << "\x08\x00\x19\x4A\x34\x12\x00\x00"
                                            "abcdefghijklmnopqrstuvwabcdefghi"_ba;
    QTest::newRow("header only") << 0 << "\x08\x00\xC3\xED\x34\x12\x00\x00"_ba;
    // The odd last byte counts as the low half of a word: 0x0008 + 0x1234 + 0x0061 = 0x129D,
    // complement 0xED62, stored as 62 ED. The literal is split so that the letter is not read as
    // part of the hex escape.
    QTest::newRow("odd length") << 1 << "\x08\x00\x62\xED\x34\x12\x00\x00" "a"_ba;
    // An empty expectation skips the literal comparison in request(); the other checks still run.
    QTest::newRow("largest") << 1024 << QByteArray();
}

void TestPingEngine::request()
{
    QFETCH(int, dataSize);
    QFETCH(QByteArray, expected);
    CPingEngine e;
    QCOMPARE(e.BuildRequest(dataSize), 0);
    QCOMPARE(e.DataSize(), dataSize);
    QCOMPARE(e.RequestLength(), dataSize + 8);
    const QByteArray r = Request(e);

    // The real request: our process id, and a checksum that sums the message to zero.
    const auto pid = uint16_t(getpid());
    QCOMPARE(uint8_t(r[4]), uint8_t(pid & 0xFF));
    QCOMPARE(uint8_t(r[5]), uint8_t(pid >> 8));
    QCOMPARE(CPingEngine::InternetChecksum(e.RequestBytes(), e.RequestLength()), uint16_t(0));
    // The data repeats after 23 letters: byte 22 is w and byte 23 is a again.
    for (int i = 0; i < dataSize; ++i)
        QCOMPARE(r[8 + i], char(0x61 + i % 23));
    if (!expected.isEmpty())
        QCOMPARE(WithIdentifier1234(e), expected);
}

void TestPingEngine::sequenceKeepsCounting()
{
    CPingEngine e;
    e.BuildRequest(32);
    QCOMPARE(uint8_t(e.RequestBytes()[6]), uint8_t(0));
    e.BuildRequest(32);
    // Resetting the statistics must leave the sequence alone: the three builds carry 0, 1 and 2,
    // and the counter then holds 3, the next number.
    e.ResetStatistics();
    e.BuildRequest(8);
    QCOMPARE(uint8_t(e.RequestBytes()[6]), uint8_t(2));
    QCOMPARE(e.SequenceCounter(), uint16_t(3));
    // i is the number of the request being built. The last one is 0x10104, of which 16 bits
    // remain.
    for (int i = 3; i < 65536 + 0x105; ++i)
        e.BuildRequest(0);
    // Wrapped from 65535 to 0: this request carries 0x0104, little-endian.
    QCOMPARE(uint8_t(e.RequestBytes()[6]), uint8_t(0x04));
    QCOMPARE(uint8_t(e.RequestBytes()[7]), uint8_t(0x01));
    // A shorter request after a longer one leaves no old data behind.
    e.BuildRequest(40);
    e.BuildRequest(2);
    // Offset 10 is the first byte after the 8-byte header and the 2 data bytes, where the 40-byte
    // request had its data.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(e.RequestBytes()) + 10, 40), QByteArray(40, '\0'));
}

void TestPingEngine::sizeOutsideRangeStaysInBuffer()
{
    CPingEngine e;
    e.BuildRequest(5000);
    QCOMPARE(e.DataSize(), 1024);
    QCOMPARE(e.RequestLength(), 1032);
    QCOMPARE(CPingEngine::InternetChecksum(e.RequestBytes(), e.RequestLength()), uint16_t(0));
    e.BuildRequest(-3);
    QCOMPARE(e.RequestLength(), 8);
}

void TestPingEngine::statistics()
{
    CPingEngine e;
    e.SetTtl(64);
    e.RecordTimeout();
    const uint32_t times[] = {10, 30, 20};
    uint32_t now = 0xFFFFFFF0u; // the counter wraps between send and reply
    for (uint32_t t : times) {
        e.MarkSent(now);
        e.RecordReply(now + t);
        now += 1000;
    }
    QCOMPARE(e.Attempts(), 4);
    QCOMPARE(e.Timeouts(), 1);
    QCOMPARE(e.Replies(), 3);
    QCOMPARE(e.LastTime(), 20);
    QCOMPARE(e.MinTime(), 10);
    QCOMPARE(e.MaxTime(), 30);
    QCOMPARE(e.TotalTime(), 60);
    // 10 + 30 + 20 = 60 ms over 4 attempts.
    QCOMPARE(e.Average(), 15.0); // divided by attempts, time-outs included
    QCOMPARE(e.Ttl(), 64);

    // A time-out leaves the average as it was.
    e.RecordTimeout();
    // Dividing afresh would give 60 / 5 = 12, so the average is worked out when a reply comes in,
    // not when it is read.
    QCOMPARE(e.Average(), 15.0);

    // The example of one time-out and three replies of 10 ms: 7.5.
    e.ResetStatistics();
    QCOMPARE(e.MinTime(), 2147483647);
    QCOMPARE(e.Ttl(), 64);
    e.RecordTimeout();
    for (int i = 0; i < 3; ++i) {
        e.MarkSent(5000);
        e.RecordReply(5010);
    }
    QCOMPARE(e.Average(), 7.5);
    QCOMPARE(e.SendTime(), uint32_t(5000));
}

void TestPingEngine::negativeElapsedIgnored()
{
    CPingEngine e;
    e.MarkSent(1000);
    // 999 - 1000 is -1 as a signed count. The whole reply is dropped, so not even an attempt is
    // counted.
    e.RecordReply(999);
    e.MarkSent(0x80000000u);
    e.RecordReply(0); // more than 2^31 ms back: negative as a signed count
    QCOMPARE(e.Attempts(), 0);
    QCOMPARE(e.LastTime(), 0);
    QCOMPARE(e.MinTime(), 2147483647);
    QCOMPARE(e.Average(), 0.0);
    e.SetState(Answered);
    QCOMPARE(e.State(), Answered);

    e.MarkSent(1000);
    // Zero is the smallest elapsed time that counts.
    e.RecordReply(1000);
    QCOMPARE(e.Attempts(), 1);
    QCOMPARE(e.MinTime(), 0);
}

void TestPingEngine::timeoutsOnly()
{
    CPingEngine e;
    e.RecordTimeout();
    e.RecordTimeout();
    QCOMPARE(e.Attempts(), 2);
    QCOMPARE(e.Timeouts(), 2);
    QCOMPARE(e.Replies(), 0);
    QCOMPARE(e.MinTime(), 2147483647);
    QCOMPARE(e.Average(), 0.0);
}

void TestPingEngine::tickCountAdvances()
{
    CPingEngine e;
    // The engine's span starts before the local reading and ends after the check, so it covers the
    // 20 ms measured here.
    e.MarkSent();
    const uint32_t before = GetTickCount();
    QTest::qSleep(20);
    QVERIFY(int32_t(GetTickCount() - before) >= 20);
    e.RecordReply();
    QCOMPARE(e.Attempts(), 1);
    QVERIFY(e.LastTime() >= 20);
}

// No application object is needed, since nothing here uses widgets or an event loop.
QTEST_APPLESS_MAIN(TestPingEngine)
#include "tst_pingengine.moc"
