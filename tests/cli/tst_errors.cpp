// How lumox-cli ends when something fails: the exit statuses and the one line on stderr
// that says what failed, on what, and why.
#include "tests/cli/cli_peer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

// Puts the program into situations that end its run and checks the exit status and what it writes
// to stderr. In the two table-driven tests a situation's name selects the arguments and what
// becomes of a real listener: left open it is a peer or an occupied port, closed beforehand it
// makes a connect fail. exitStatuses() looks for part of the message, errorLines() compares the
// whole of it in two languages, and the last test makes writing the output fail. The language is
// always given, since the messages depend on it.
class TestCliErrors : public QObject
{
    Q_OBJECT

private slots:
    void exitStatuses_data();
    void exitStatuses();
    void errorLines_data();
    void errorLines();
    void saveFileThatCannotBeWritten();

private:
    QTemporaryDir m_dir;
};

void TestCliErrors::exitStatuses_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stderrHas");
    // An empty text means that stderr must stay empty, which holds for the time-out as well,
    // although its status is 3.
    QTest::newRow("peer closes") << QStringLiteral("close") << 0 << QString();
    QTest::newRow("connect refused") << QStringLiteral("refused") << 1 << QStringLiteral("TCP Client Connect Error: 127.0.0.1:");
    QTest::newRow("port taken") << QStringLiteral("taken") << 1 << QStringLiteral("TCP Server Socket Open Error: port ");
    QTest::newRow("unknown host") << QStringLiteral("host") << 1 << QStringLiteral("Host not found: no-such-host.invalid");
    QTest::newRow("time-out") << QStringLiteral("timeout") << 3 << QString();
}

void TestCliErrors::exitStatuses()
{
    QFETCH(QString, situation);
    QFETCH(int, status);
    QFETCH(QString, stderrHas);
    unsigned port = 0;
    // Opened for all rows, as it also supplies the port number.
    const int listener = peer::TcpListen(&port);
    QStringList args = {QStringLiteral("--lang"), QStringLiteral("en")};
    if (situation == QStringLiteral("close") || situation == QStringLiteral("refused")) {
        // Closed before the program starts, the port has no listener left and the connect is
        // refused.
        if (situation == QStringLiteral("refused"))
            ::close(listener);
        args << QStringLiteral("tcp-client") << QStringLiteral("127.0.0.1") << QString::number(port);
    } else if (situation == QStringLiteral("taken")) {
        // The listener still holds this port, so the server cannot bind it.
        args << QStringLiteral("tcp-server") << QString::number(port);
    } else if (situation == QStringLiteral("host")) {
        // The top-level domain .invalid is reserved and does not resolve.
        args << QStringLiteral("tcp-client") << QStringLiteral("no-such-host.invalid") << QString::number(port);
    } else {
        // Nobody connects to this server, so its 0.3 seconds run out.
        args << QStringLiteral("-w") << QStringLiteral("0.3") << QStringLiteral("tcp-server")
             << QString::number(peer::FreePort());
    }
    CliProcess cli(args);
    // The peer takes the connection and closes it without a byte, an ordinary end with status 0.
    if (situation == QStringLiteral("close")) {
        const int fd = peer::Accept(listener);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, status);
    if (stderrHas.isEmpty()) {
        QCOMPARE(r.err, QByteArray());
    } else {
        // One line, naming what failed.
        QVERIFY2(r.err.startsWith("lumox-cli: ") && r.err.count('\n') == 1, r.err.constData());
        // Only a part is compared, because the port and the system's reason differ or follow;
        // errorLines() checks them.
        QVERIFY2(r.err.contains(stderrHas.toUtf8()), r.err.constData());
    }
    // In the refused case the descriptor is already closed, and its number may belong to something
    // else by now.
    if (situation != QStringLiteral("refused"))
        ::close(listener);
}

void TestCliErrors::errorLines_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("line"); // %1 the port, %2 the key file
    // The system's reasons as the C locale has them: the program runs with LC_ALL=C.
    const struct {
        const char *situation;
        const char *en;
        const char16_t *ja;
    } rows[] = {
        {"unknown host", "Host not found: nonexistent.invalid", u"ホストが見つかりません: nonexistent.invalid"},
        {"port in use", "TCP Server Socket Open Error: port %1 (Address already in use)",
         u"TCP Server Socket Open エラー: ポート %1 (Address already in use)"},
        {"connection refused", "TCP Client Connect Error: 127.0.0.1:%1 (Connection refused)",
         u"TCP Client Connect エラー: 127.0.0.1:%1 (Connection refused)"},
        {"key file missing", "TLS Server Socket Open Error: Cannot open the key file: %2 (No such file or directory)",
         u"TLS Server Socket Open エラー: 鍵ファイルを開けません: %2 (No such file or directory)"},
    };
    // Each situation gives two rows, such as "port in use, en" and "port in use, ja", so four
    // situations make eight.
    for (const auto &r : rows) {
        QTest::addRow("%s, en", r.situation) << QString::fromLatin1(r.situation) << QStringLiteral("en")
                                             << QString::fromLatin1(r.en);
        QTest::addRow("%s, ja", r.situation) << QString::fromLatin1(r.situation) << QStringLiteral("ja")
                                             << QString::fromUtf16(r.ja);
    }
}

// What failed, on what, and why, on one line in the language asked for.
void TestCliErrors::errorLines()
{
    QFETCH(QString, situation);
    QFETCH(QString, lang);
    QFETCH(QString, line);
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    // Never created, so opening it fails with "No such file or directory".
    const QString key = m_dir.filePath(QStringLiteral("absent.key"));
    QStringList args = {QStringLiteral("--lang"), lang};
    if (situation == QStringLiteral("unknown host")) {
        args << QStringLiteral("tcp-client") << QStringLiteral("nonexistent.invalid") << QString::number(port);
    } else if (situation == QStringLiteral("port in use")) {
        args << QStringLiteral("tcp-server") << QString::number(port);
    } else if (situation == QStringLiteral("connection refused")) {
        ::close(listener);
        args << QStringLiteral("tcp-client") << QStringLiteral("127.0.0.1") << QString::number(port);
    } else {
        // The certificate does not exist either, but the expected line names the key.
        args << QStringLiteral("--cert") << m_dir.filePath(QStringLiteral("absent.crt")) << QStringLiteral("--key") << key
             << QStringLiteral("tls-server") << QString::number(peer::FreePort());
    }
    // The listener stays open until the program has ended, or "port in use" would find its port
    // free.
    const CliRun r = RunCli(args);
    if (situation != QStringLiteral("connection refused"))
        ::close(listener);
    QCOMPARE(r.status, 1);
    // replace() leaves a line without the marker as it is, where arg() would warn about it.
    line.replace(QStringLiteral("%1"), QString::number(port)).replace(QStringLiteral("%2"), key);
    // The whole of stderr is compared, so a second line would fail too.
    QCOMPARE(QString::fromUtf8(r.err), QStringLiteral("lumox-cli: ") + line + u'\n');
}

// A write to the save file fails once the stream has gone quiet: the run still ends,
// with status 1 and one line naming the file.
void TestCliErrors::saveFileThatCannotBeWritten()
{
    // On Linux each write to this device fails with ENOSPC, as on a full disk.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-m"), QStringLiteral("raw"),
                    QStringLiteral("-o"), QStringLiteral("/dev/full"), QStringLiteral("tcp-server"), QString::number(port)});
    const int fd = peer::TcpConnect(port);
    QVERIFY(fd >= 0);
    const std::string data = peer::Pattern(100000);
    // MSG_NOSIGNAL turns a connection closed by the program into an error here; without it SIGPIPE
    // would kill the test.
    QCOMPARE(::send(fd, data.data(), data.size(), MSG_NOSIGNAL), ssize_t(data.size()));
    // The connection is still open while the program ends, so the end comes from the failed write
    // and not from the peer.
    const CliRun r = cli.Finish();
    ::close(fd);
    QCOMPARE(r.status, 1);
    // The reason is taken from strerror() for the same error number the device gives.
    QCOMPARE(r.err, QByteArray("lumox-cli: Cannot write the save file: /dev/full (")
                        + QByteArray(std::strerror(ENOSPC)) + QByteArray(")\n"));
}

QTEST_GUILESS_MAIN(TestCliErrors)
#include "tst_errors.moc"
