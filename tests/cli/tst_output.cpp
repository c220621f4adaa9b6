// What lumox-cli writes of what it receives: the renderings, the timestamp lines and the
// save file.
#include "tests/cli/cli_peer.h"

#include "codecs/renderings.h"
#include "platform/cp932.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// The receive pane's text of bytes in a mode, as UTF-8, or as the rendering's own bytes.
QByteArray PaneText(const std::string &bytes, const QString &mode, bool cp932)
{
    std::string store, chunk;
    if (mode == QStringLiteral("raw"))
        return Bytes(bytes);
    if (mode == QStringLiteral("hex"))
        RenderHex(bytes.data(), int(bytes.size()), store, chunk);
    else if (mode == QStringLiteral("chr"))
        RenderChr(bytes.data(), int(bytes.size()), store, chunk);
    else if (mode == QStringLiteral("txt"))
        RenderTxt(bytes.data(), int(bytes.size()), store, chunk);
    return cp932 ? Bytes(store) : DecodeCp932(store).toUtf8();
}

std::string Sjis(const char16_t *text)
{
    const QByteArray b = EncodeCp932(QString::fromUtf16(text));
    return std::string(b.constData(), size_t(b.size()));
}

} // namespace

class TestCliOutput : public QObject
{
    Q_OBJECT

private slots:
    void renderings_data();
    void renderings();
    void timestampLines();
    void timestampsAreArrivalTimes();
    void saveFileInterleavesWholeRecords();

private:
    QTemporaryDir m_dir;
};

void TestCliOutput::renderings_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("cp932");
    for (const char *mode : {"hex", "chr", "txt", "raw"})
        QTest::newRow(mode) << QString::fromLatin1(mode) << false;
    QTest::newRow("chr --cp932") << QStringLiteral("chr") << true;
    QTest::newRow("txt --cp932") << QStringLiteral("txt") << true;
}

// Three reads: every byte value with a lead byte at the end, its trail byte and more
// double-byte text with another lead byte at the end, then the rest. stdout is the pane's
// text of the whole, and the save file the bytes.
void TestCliOutput::renderings()
{
    QFETCH(QString, mode);
    QFETCH(bool, cp932);
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const std::vector<std::string> parts = {all + "\x88", "\x9f" + Sjis(u"漢字ｶﾅ") + "\x81", "\x40 end\r\n"};
    std::string sent;
    for (const std::string &p : parts)
        sent += p;
    const QString save = m_dir.filePath(QStringLiteral("render-%1-%2.bin").arg(mode).arg(cp932));
    const unsigned port = peer::FreePort();
    // Stopping at the third record shows that the parts came as three reads.
    QStringList args = {QStringLiteral("-m"), mode, QStringLiteral("-o"), save, QStringLiteral("-c"),
                        QStringLiteral("3"), QStringLiteral("tcp-server"), QString::number(port)};
    if (cp932)
        args.prepend(QStringLiteral("--cp932"));
    CliProcess cli(args);
    const int fd = peer::TcpConnect(port);
    QVERIFY(fd >= 0);
    for (const std::string &p : parts) {
        QVERIFY(peer::SendAll(fd, p));
        QTest::qWait(150); // each part its own read
    }
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, PaneText(sent, mode, cp932));
    QFile f(save);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), Bytes(sent));
}

// One line before each record: local time, seconds since the previous record of any
// entry, the count and the peer as the list shows it.
void TestCliOutput::timestampLines()
{
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("-t"), QStringLiteral("-m"), QStringLiteral("hex"), QStringLiteral("-c"),
                    QStringLiteral("3"), QStringLiteral("tcp-server"), QString::number(port)});
    const int a = peer::TcpConnect(port);
    QVERIFY(peer::SendAll(a, "ABC"));
    QTest::qWait(300);
    const int b = peer::TcpConnect(port, true);
    QVERIFY(peer::SendAll(b, std::string(1, '\0')));
    QTest::qWait(100);
    QVERIFY(peer::SendAll(a, "\r\n"));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    QCOMPARE(lines.size(), 7); // three stamps, three renderings, the end
    const QRegularExpression form(QStringLiteral(
        R"(^\[(\d\d):(\d\d):(\d\d)\.(\d{6}) \+(\d+)\.(\d{6})\] (\d+) bytes from (127\.0\.0\.1|\[::1\]):(\d+)$)"));
    struct Want {
        int count;
        QString address;
        unsigned port;
        QString text;
    };
    const Want want[] = {{3, QStringLiteral("127.0.0.1"), peer::BoundPort(a), QStringLiteral("41 42 43 ")},
                         {1, QStringLiteral("[::1]"), peer::BoundPort(b), QStringLiteral("00 ")},
                         {2, QStringLiteral("127.0.0.1"), peer::BoundPort(a), QStringLiteral("0d 0a ")}};
    const QTime now = QTime::currentTime();
    for (int i = 0; i < 3; ++i) {
        const QRegularExpressionMatch m = form.match(lines.at(2 * i));
        QVERIFY2(m.hasMatch(), qPrintable(lines.at(2 * i)));
        QCOMPARE(m.captured(7).toInt(), want[i].count);
        QCOMPARE(m.captured(8), want[i].address);
        QCOMPARE(m.captured(9).toUInt(), want[i].port);
        QCOMPARE(lines.at(2 * i + 1), want[i].text);
        const QTime at(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        QVERIFY(std::abs(at.secsTo(now)) < 60 || std::abs(at.secsTo(now)) > 86340);
        const double since = m.captured(5).toDouble() + m.captured(6).toDouble() / 1e6;
        if (i == 0)
            QCOMPARE(since, 0.0);
        else
            QVERIFY2(since > 0.05 && since < 10, qPrintable(lines.at(2 * i)));
    }
    ::close(a);
    ::close(b);
}

// Datagrams that wait while the runner cannot read come in one batch, yet each line
// tells when its datagram arrived.
void TestCliOutput::timestampsAreArrivalTimes()
{
    unsigned peerPort = 0;
    const int fd = peer::UdpBind(&peerPort);
    const unsigned port = peer::FreePort(SOCK_DGRAM);
    CliProcess cli({QStringLiteral("-t"), QStringLiteral("-c"), QStringLiteral("3"), QStringLiteral("udp"),
                    QString::number(port)});
    // Bound once the port is taken.
    QVERIFY(QTest::qWaitFor([&] {
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = peer::Address4(port);
        const bool taken = ::bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0;
        ::close(probe);
        return taken;
    }));
    const pid_t pid = pid_t(cli.Process().processId());
    ::kill(pid, SIGSTOP);
    QVERIFY(peer::UdpSend(fd, port, "a"));
    QTest::qWait(300);
    QVERIFY(peer::UdpSend(fd, port, "bc"));
    QTest::qWait(100);
    QVERIFY(peer::UdpSend(fd, port, "d"));
    ::kill(pid, SIGCONT);
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    QCOMPARE(lines.size(), 7);
    const QRegularExpression form(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\.\d{6} \+(\d+\.\d{6})\] (\d) bytes from 127\.0\.0\.1:(\d+)$)"));
    const double low[] = {0, 0.28, 0.08}, high[] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        const QRegularExpressionMatch m = form.match(lines.at(2 * i));
        QVERIFY2(m.hasMatch(), qPrintable(lines.at(2 * i)));
        QCOMPARE(m.captured(3).toUInt(), peerPort);
        const double since = m.captured(1).toDouble();
        QVERIFY2(since >= low[i] && since <= high[i], qPrintable(lines.at(2 * i)));
    }
    QCOMPARE(lines.at(3), QStringLiteral("bc"));
    ::close(fd);
}

// Two connections to one server sending at once, in blocks with pauses: the save file
// is their blocks whole, each connection's in its order, all of them, nothing else.
void TestCliOutput::saveFileInterleavesWholeRecords()
{
    constexpr int kBlocks = 40;
    constexpr size_t kBlockSize = 3000;
    // Blocks that differ from their first byte on: the peer's letter, then the index.
    const auto block = [](char who, int i) {
        std::string b = who + std::to_string(1000 + i) + ':';
        b += peer::Pattern(kBlockSize - b.size());
        return b;
    };
    const QString save = m_dir.filePath(QStringLiteral("two.bin"));
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("-q"), QStringLiteral("-o"), save, QStringLiteral("-b"),
                    QString::number(2 * kBlocks * kBlockSize), QStringLiteral("tcp-server"), QString::number(port)});
    const int a = peer::TcpConnect(port);
    const int b = peer::TcpConnect(port, true);
    QVERIFY(a >= 0 && b >= 0);
    std::atomic<bool> ok{true};
    const auto sender = [&](int fd, char who, int pauseMs) {
        return std::thread([&, fd, who, pauseMs] {
            for (int i = 0; i < kBlocks && ok; ++i) {
                ok = ok && peer::SendAll(fd, block(who, i));
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
        });
    };
    std::thread ta = sender(a, 'A', 7);
    std::thread tb = sender(b, 'B', 11);
    ta.join();
    tb.join();
    QVERIFY(ok);
    const CliRun r = cli.Finish();
    ::close(a);
    ::close(b);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray());
    QFile f(save);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    QCOMPARE(saved.size(), qsizetype(2 * kBlocks * kBlockSize));
    int next[2] = {0, 0};
    int switches = 0;
    char last = 0;
    for (qsizetype at = 0; at < saved.size(); at += qsizetype(kBlockSize)) {
        const char who = saved.at(at);
        QVERIFY2(who == 'A' || who == 'B', qPrintable(QStringLiteral("offset %1").arg(at)));
        const int k = who == 'A' ? 0 : 1;
        QVERIFY2(next[k] < kBlocks && saved.mid(at, qsizetype(kBlockSize)) == Bytes(block(who, next[k])),
                 qPrintable(QStringLiteral("offset %1: not block %2 of %3 whole").arg(at).arg(next[k]).arg(who)));
        ++next[k];
        switches += last && who != last ? 1 : 0;
        last = who;
    }
    QCOMPARE(next[0], kBlocks);
    QCOMPARE(next[1], kBlocks);
    // Both came in at once, not one after the other.
    QVERIFY(switches > 1);
}

QTEST_GUILESS_MAIN(TestCliOutput)
#include "tst_output.moc"
