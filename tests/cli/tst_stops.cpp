// lumox-cli stopped while data waits: the bytes not sent or not confirmed, and the save
// file that SIGTERM leaves.
#include "tests/cli/cli_peer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

class TestCliStops : public QObject
{
    Q_OBJECT

private slots:
    void unsentSends_data();
    void unsentSends();
    void unconfirmedAtReset();
    void sigtermLeavesWholeSaveFile();

private:
    QTemporaryDir m_dir;
};

void TestCliStops::unsentSends_data()
{
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("peer resets") << false;
    QTest::newRow("SIGTERM") << true;
}

// A peer that does not read leaves most of a large send waiting: when the connection is
// cut or the program told to stop, the waiting bytes are counted on stderr and the
// status is 4.
void TestCliStops::unsentSends()
{
    QFETCH(bool, bySignal);
    const QString file = m_dir.filePath(QStringLiteral("big.bin"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(64 << 20, 'x'));
    f.close();
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    CliProcess cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-f"), file,
                    QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"), QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    QTest::qWait(500);
    if (bySignal) {
        cli.Terminate();
    } else {
        // Unread data makes the close a reset.
        QVERIFY(peer::ReceiveUpTo(fd, 1000).size() >= 1000);
        ::close(fd);
    }
    const CliRun r = cli.Finish();
    if (bySignal)
        ::close(fd);
    ::close(listener);
    QCOMPARE(r.status, 4);
    // The entry's line when the connection ends first, else the runner's own.
    const QRegularExpression count(QStringLiteral(R"(\((\d+) bytes not sent[;)]|Bytes not sent: (\d+))"));
    const QRegularExpressionMatch m = count.match(QString::fromUtf8(r.err));
    QVERIFY2(m.hasMatch(), r.err.constData());
    const qint64 unsent = (m.captured(1) + m.captured(2)).toLongLong();
    QVERIFY2(unsent > 0 && unsent < (64 << 20), r.err.constData());
    QCOMPARE(r.err.count('\n'), qsizetype(1));
}

// A peer that reads the whole send and resets before it acknowledges: the bytes are told
// as sent but not confirmed, and the run ends as a clean close, not with unsent bytes.
void TestCliStops::unconfirmedAtReset()
{
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    const QString payload(180, QLatin1Char('x'));
    // Delayed acknowledgements from the start: the accepted socket takes the setting over.
    const int off = 0;
    QCOMPARE(::setsockopt(listener, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off), 0);
    CliProcess cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-s"), payload, QStringLiteral("tcp-client"),
                    QStringLiteral("127.0.0.1"), QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    QCOMPARE(peer::ReceiveUpTo(fd, 180).size(), size_t(180));
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    const CliRun r = cli.Finish();
    ::close(listener);
    QVERIFY2(r.err.contains("Sent, not confirmed by the peer: 180 bytes"), (r.err + " status " + QByteArray::number(r.status)).constData());
    QVERIFY2(!r.err.contains("Not sent"), r.err.constData());
    QCOMPARE(r.err.count('\n'), qsizetype(1));
    QCOMPARE(r.status, 0);
}

// SIGTERM while a stream pours in: the save file holds every record up to the last one
// whole, the same bytes stdout got, and nothing the peer did not send.
void TestCliStops::sigtermLeavesWholeSaveFile()
{
    const QString save = m_dir.filePath(QStringLiteral("term.bin"));
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("-o"), save, QStringLiteral("tcp-server"),
                    QString::number(port)});
    const int fd = peer::TcpConnect(port);
    QVERIFY(fd >= 0);
    const std::string data = peer::Pattern(64 << 20);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    bool terminated = false;
    QElapsedTimer t;
    t.start();
    while (sent < data.size() && t.elapsed() < 20000) {
        const ssize_t n = ::send(fd, data.data() + sent, std::min<size_t>(65536, data.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        else if (n < 0 && errno != EAGAIN)
            break;
        else
            QTest::qWait(1);
        if (!terminated && QFileInfo(save).size() > (4 << 20)) {
            cli.Terminate();
            terminated = true;
        }
        if (terminated && cli.Process().state() == QProcess::NotRunning)
            break;
    }
    QVERIFY(terminated);
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 0);
    QFile f(save);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    QVERIFY(saved.size() >= (4 << 20));
    QVERIFY(size_t(saved.size()) <= sent);
    QVERIFY(saved == Bytes(data.substr(0, size_t(saved.size()))));
    QVERIFY(r.out == saved);
}

QTEST_GUILESS_MAIN(TestCliStops)
#include "tst_stops.moc"
