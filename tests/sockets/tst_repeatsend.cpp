#include "sockets/repeatsend.h"
#include "tests/sockets/testhost.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(CRepeatSender::End)

namespace {

struct Datagrams
{
    unsigned port = 0;
    int receiver = -1;
    CCommSocket *entry = nullptr;

    explicit Datagrams(TestHost &host) : receiver(peer::UdpBind(&port))
    {
        auto *s = new CCommSocket;
        if (!s->OpenUdpSocket(0, port, "127.0.0.1")) {
            delete s;
            return;
        }
        entry = host.List(s);
    }
    ~Datagrams() { ::close(receiver); }
    // Datagrams received so far.
    int Count()
    {
        char buffer[256];
        while (::recv(receiver, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
            ++received;
        return received;
    }
    int received = 0;
};

} // namespace

class TestRepeatSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<CRepeatSender::End>(); }
    void countReached();
    void stopAndClose();
    void refusesOutOfRange_data();
    void refusesOutOfRange();
    void driftOverThousandSends();
};

void TestRepeatSend::countReached()
{
    TestHost host;
    Datagrams d(host);
    QVERIFY(d.entry);
    CRepeatSender repeat;
    QSignalSpy finished(&repeat, &CRepeatSender::Finished);
    QSignalSpy progress(&repeat, &CRepeatSender::Progress);
    QVERIFY(repeat.Start(d.entry, "tick", 7, 5));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<CRepeatSender::End>(), CRepeatSender::End::Done);
    QCOMPARE(repeat.Sent(), 7);
    QCOMPARE(progress.size(), 7);
    QCOMPARE(progress.last().at(0).toLongLong(), 7);
    QCOMPARE(progress.last().at(1).toLongLong(), 7);
    QTRY_COMPARE(d.Count(), 7);
}

void TestRepeatSend::stopAndClose()
{
    TestHost host;
    Datagrams d(host);
    QVERIFY(d.entry);
    CRepeatSender repeat;
    QSignalSpy finished(&repeat, &CRepeatSender::Finished);
    QVERIFY(repeat.Start(d.entry, "x", CRepeatSender::kUntilStopped, 2));
    QTRY_VERIFY(repeat.Sent() >= 5);
    repeat.Stop();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<CRepeatSender::End>(), CRepeatSender::End::Stopped);
    const int64_t sent = repeat.Sent();
    QTest::qWait(20);
    QCOMPARE(repeat.Sent(), sent);

    QVERIFY(repeat.Start(d.entry, "x", 1000, 2));
    QTRY_VERIFY(repeat.Sent() >= 3);
    host.table.Destroy(d.entry);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(1).at(0).value<CRepeatSender::End>(), CRepeatSender::End::EntryClosed);
    QVERIFY(!repeat.IsRunning());
    QTest::qWait(20);
}

void TestRepeatSend::refusesOutOfRange_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("ok");
    QTest::newRow("count max") << qint64(1000000) << 1 << true;
    QTest::newRow("count over") << qint64(1000001) << 1 << false;
    QTest::newRow("interval 0") << qint64(1) << 0 << false;
    QTest::newRow("interval max") << qint64(1) << 3600000 << true;
    QTest::newRow("interval over") << qint64(1) << 3600001 << false;
}

void TestRepeatSend::refusesOutOfRange()
{
    QFETCH(qint64, count);
    QFETCH(int, interval);
    QFETCH(bool, ok);
    TestHost host;
    Datagrams d(host);
    QVERIFY(d.entry);
    CRepeatSender repeat;
    QCOMPARE(repeat.Start(d.entry, "x", count, interval), ok);
    repeat.Stop();
}

void TestRepeatSend::driftOverThousandSends()
{
    TestHost host;
    Datagrams d(host);
    QVERIFY(d.entry);
    CRepeatSender repeat;
    QSignalSpy finished(&repeat, &CRepeatSender::Finished);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(repeat.Start(d.entry, "d", 1000, 2));
    QVERIFY(finished.wait(20000));
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    // A figure, not a bound: the last send's distance from its deadline is the drift.
    qInfo("1000 sends at 2 ms: %.1f ms in all (schedule 1998 ms), worst lateness %.3f ms, mean %.3f ms",
          elapsed, double(repeat.WorstLatenessUs()) / 1000, double(repeat.TotalLatenessUs()) / 1000 / 1000);
    QCOMPARE(repeat.Sent(), 1000);
}

QTEST_GUILESS_MAIN(TestRepeatSend)
#include "tst_repeatsend.moc"
