// lumox-cli's standard streams: --stdin sent as it arrives and half-closed at its end,
// and a reader of stdout that stalls while the sockets go on.
#include "tests/cli/cli_peer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

class TestCliStreams : public QObject
{
    Q_OBJECT

private slots:
    void stdinFromPipeThenHalfClose();
    void stdinAsDatagrams();
    void stalledReaderDoesNotStopTheRun_data();
    void stalledReaderDoesNotStopTheRun();
    void readsWaitWhileStdoutIsFarBehind();

private:
    QTemporaryDir m_dir;
};

// The -s bytes, then every byte of stdin, then FIN: the peer sees its end, answers, and
// closes; the answer is printed and the status is 0.
void TestCliStreams::stdinFromPipeThenHalfClose()
{
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    CliProcess cli({QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("-s"), QStringLiteral("HEAD<CR>"),
                    QStringLiteral("--stdin"), QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"),
                    QString::number(port)});
    const std::string input = peer::Pattern(3 << 20);
    std::string got;
    std::thread serve([&] {
        const int fd = peer::Accept(listener);
        // Until the peer's FIN: ReceiveUpTo stops at a read of 0.
        got = peer::ReceiveUpTo(fd, size_t(-1), 10000);
        peer::SendAll(fd, "bye");
        ::close(fd);
    });
    // Written in pieces, as a pipe brings it.
    for (size_t at = 0; at < input.size(); at += 1 << 20) {
        cli.Process().write(input.data() + at, qint64(std::min<size_t>(1 << 20, input.size() - at)));
        cli.Process().waitForBytesWritten(10000);
    }
    cli.Process().closeWriteChannel();
    const CliRun r = cli.Finish(30000);
    serve.join();
    ::close(listener);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("bye"));
    QCOMPARE(got.size(), input.size() + 5);
    QVERIFY(got == "HEAD\r" + input);
}

// To udp's HOST PORT each read of stdin is a datagram: a line from a terminal, what a
// pipe has at hand.
void TestCliStreams::stdinAsDatagrams()
{
    unsigned port = 0;
    const int fd = peer::UdpBind(&port);
    CliProcess cli({QStringLiteral("--stdin"), QStringLiteral("-w"), QStringLiteral("1"), QStringLiteral("udp"),
                    QStringLiteral("0"), QStringLiteral("127.0.0.1"), QString::number(port)});
    cli.Process().write("first\n");
    QVERIFY(cli.Process().waitForBytesWritten(5000));
    QCOMPARE(peer::ReceiveUpTo(fd, 6), std::string("first\n"));
    cli.Process().write("second\n");
    QVERIFY(cli.Process().waitForBytesWritten(5000));
    QCOMPARE(peer::ReceiveUpTo(fd, 7), std::string("second\n"));
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 3);
}

void TestCliStreams::stalledReaderDoesNotStopTheRun_data()
{
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("-w 2") << false;
    QTest::newRow("SIGTERM") << true;
}

// stdout goes to a FIFO nobody reads for 5 s. Meanwhile the rules keep answering every
// request, and -w (or SIGTERM) closes the connection on time; the program then exits
// once the reader has taken everything, and none of it is lost.
void TestCliStreams::stalledReaderDoesNotStopTheRun()
{
    QFETCH(bool, bySignal);
    const QString rules = m_dir.filePath(QStringLiteral("rules.json"));
    {
        QFile f(rules);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"version": 1, "rules": [{"match": "contains", "pattern": "?", "reply": "!"}]})");
    }
    const QString fifo = m_dir.filePath(QStringLiteral("out.fifo"));
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    const unsigned port = peer::FreePort();
    QStringList args{QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("-r"), rules};
    if (!bySignal)
        args << QStringLiteral("-w") << QStringLiteral("2");
    args << QStringLiteral("tcp-server") << QString::number(port);
    CliProcess cli(args, fifo);
    QElapsedTimer clock;
    clock.start();
    const int fd = peer::TcpConnect(port);
    QVERIFY(fd >= 0);

    // A request of 1000 bytes ending in "?" and its answer, over and over: far more than
    // a pipe holds goes to stdout while nobody reads it.
    std::string request(999, 'r');
    request += '?';
    int answered = 0;
    while (clock.elapsed() < 1500 && peer::SendAll(fd, request) && peer::ReceiveUpTo(fd, 1, 1000) == "!")
        ++answered;
    QVERIFY2(answered > 200, qPrintable(QString::number(answered)));
    if (bySignal)
        cli.Terminate();
    // The close comes while stdout is still stalled.
    const std::string rest = peer::ReceiveUpTo(fd, 1, 4000 - int(clock.elapsed()));
    QVERIFY(rest.empty());
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(cli.Process().state(), QProcess::Running);
    ::close(fd);

    while (clock.elapsed() < 5000)
        QTest::qSleep(50);
    // Now the reader takes everything; the program exits once it has.
    QByteArray out;
    ::fcntl(reader, F_SETFL, 0);
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(reader);
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, bySignal ? 0 : 3);
    QCOMPARE(out.size(), qsizetype(answered) * qsizetype(request.size()));
    QVERIFY(out == QByteArray::fromStdString(request).repeated(answered));
}

// A client whose stdout nobody reads stops reading once 64 MiB wait for it: the peer's
// sends stall well short of what it offers, and once the reader drains everything
// arrives, none of it lost.
void TestCliStreams::readsWaitWhileStdoutIsFarBehind()
{
    const QString fifo = m_dir.filePath(QStringLiteral("flood.fifo"));
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    CliProcess cli({QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("tcp-client"),
                    QStringLiteral("127.0.0.1"), QString::number(port)},
                   fifo);
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    const std::string data = peer::Pattern(size_t(256) << 20);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    QElapsedTimer quiet;
    quiet.start();
    // Until the peer's sends have made no progress for a second.
    while (sent < data.size() && quiet.elapsed() < 1000) {
        const ssize_t n = ::send(fd, data.data() + sent, std::min<size_t>(1 << 20, data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            quiet.restart();
        } else {
            QTest::qSleep(5);
        }
    }
    QVERIFY2(sent > (size_t(64) << 20) && sent < (size_t(128) << 20), qPrintable(QString::number(sent)));

    // Drained: the rest goes through and the close ends the run.
    ::fcntl(reader, F_SETFL, 0);
    std::thread rest([&] {
        ::fcntl(fd, F_SETFL, 0);
        peer::SendAll(fd, data.substr(sent));
        ::close(fd);
    });
    QByteArray out;
    out.reserve(qsizetype(data.size()));
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    rest.join();
    ::close(reader);
    ::close(listener);
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(out.size(), qsizetype(data.size()));
    QVERIFY(out == Bytes(data));
}

QTEST_GUILESS_MAIN(TestCliStreams)
#include "tst_streams.moc"
