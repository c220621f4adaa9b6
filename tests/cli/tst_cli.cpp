// lumox-cli as users run it: the built program against real peers on loopback.
#include "tests/cli/cli_peer.h"

#include "codecs/renderings.h"
#include "platform/cp932.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>

namespace {

QByteArray Bytes(const std::string &s) { return QByteArray(s.data(), qsizetype(s.size())); }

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

const QString kUsageStart = QStringLiteral("Usage: lumox-cli [options] tcp-server PORT");

std::string Sjis(const char16_t *text)
{
    const QByteArray b = EncodeCp932(QString::fromUtf16(text));
    return std::string(b.constData(), size_t(b.size()));
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void renderings_data();
    void renderings();
    void timestampLines();
    void sends_data();
    void sends();
    void serverSendsToEachAndEchoes();
    void udpSendsAndReceives();
    void exitStatuses_data();
    void exitStatuses();
    void unsentSends_data();
    void unsentSends();
    void sigtermLeavesWholeSaveFile();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void messagesInTheChosenLanguage();
    void linksNoGui();

private:
    QTemporaryDir m_dir;
};

void TestCli::renderings_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("cp932");
    for (const char *mode : {"hex", "chr", "txt", "txt2", "raw"})
        QTest::newRow(mode) << QString::fromLatin1(mode) << false;
    QTest::newRow("chr --cp932") << QStringLiteral("chr") << true;
    QTest::newRow("txt --cp932") << QStringLiteral("txt") << true;
}

// Three reads: every byte value with a lead byte at the end, its trail byte and more
// double-byte text with another lead byte at the end, then the rest. stdout is the pane's
// text of the whole, and the save file the bytes.
void TestCli::renderings()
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
void TestCli::timestampLines()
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

void TestCli::sends_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");
    const QString file = m_dir.filePath(QStringLiteral("send.bin"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray fileBytes("<STX>\x00\xff\r\n", 9);
    f.write(fileBytes);
    f.close();
    QTest::newRow("escapes") << QStringList{QStringLiteral("-s"), QStringLiteral("<STX>ABC<ETX><ff><<STX><D1><DC4><12><0a>")}
                             << QByteArray("\x02" "ABC" "\x03\xff<\x02\x11\x14\x12\x0a");
    QTest::newRow("not escapes") << QStringList{QStringLiteral("-s"), QStringLiteral("<FF><0A><stx><VT><D5><123><>x<")}
                                 << QByteArray("<FF><0A><stx><VT><D5><123><>x<");
    QTest::newRow("nul and crlf") << QStringList{QStringLiteral("--crlf"), QStringLiteral("-s"), QStringLiteral("a<NUL>b")}
                                  << QByteArray("a\0b\r\n", 5);
    QTest::newRow("shift-jis") << QStringList{QStringLiteral("-s"), QStringLiteral("漢字ｱ")}
                               << QByteArray("\x8a\xbf\x8e\x9a\xb1");
    QTest::newRow("file as it is") << QStringList{QStringLiteral("-f"), file} << fileBytes;
    QTest::newRow("parts in order")
        << QStringList{QStringLiteral("-f"), file, QStringLiteral("-s"), QStringLiteral("<ETX>"), QStringLiteral("--crlf")}
        << fileBytes + QByteArray("\x03\r\n");
    QTest::newRow("repeat")
        << QStringList{QStringLiteral("-s"), QStringLiteral("<STX>x"), QStringLiteral("--repeat"), QStringLiteral("3"),
                       QStringLiteral("--interval"), QStringLiteral("50")}
        << QByteArray("\x02x\x02x\x02x");
}

// A client sends once connected, byte for byte, and ends with status 0 when the peer closes.
void TestCli::sends()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    CliProcess cli(options + QStringList{QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1"), QString::number(port)});
    const int fd = peer::Accept(listener);
    QVERIFY(fd >= 0);
    const std::string got = peer::ReceiveUpTo(fd, size_t(expected.size()));
    QCOMPARE(Bytes(got), expected);
    // Nothing more comes.
    QCOMPARE(peer::ReceiveUpTo(fd, 1, 200), std::string());
    ::close(fd);
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QByteArray());
    ::close(listener);
}

void TestCli::serverSendsToEachAndEchoes()
{
    const unsigned port = peer::FreePort();
    CliProcess cli({QStringLiteral("-e"), QStringLiteral("-s"), QStringLiteral("hi<CR>"), QStringLiteral("-c"),
                    QStringLiteral("2"), QStringLiteral("tcp-server"), QString::number(port)});
    const int a = peer::TcpConnect(port);
    const int b = peer::TcpConnect(port, true);
    QCOMPARE(peer::ReceiveUpTo(a, 3), std::string("hi\r"));
    QCOMPARE(peer::ReceiveUpTo(b, 3), std::string("hi\r"));
    QVERIFY(peer::SendAll(a, "one"));
    QCOMPARE(peer::ReceiveUpTo(a, 3), std::string("one"));
    QVERIFY(peer::SendAll(b, "two"));
    QCOMPARE(peer::ReceiveUpTo(b, 3), std::string("two"));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("onetwo"));
    ::close(a);
    ::close(b);
}

void TestCli::udpSendsAndReceives()
{
    unsigned peerPort = 0;
    const int fd = peer::UdpBind(&peerPort);
    const unsigned port = peer::FreePort(SOCK_DGRAM);
    CliProcess cli({QStringLiteral("-s"), QStringLiteral("<STX>ping"), QStringLiteral("-t"), QStringLiteral("-c"),
                    QStringLiteral("2"), QStringLiteral("udp"), QString::number(port), QStringLiteral("127.0.0.1"),
                    QString::number(peerPort)});
    QCOMPARE(peer::ReceiveUpTo(fd, 5), std::string("\x02ping"));
    QVERIFY(peer::UdpSend(fd, port, "ab"));
    QVERIFY(peer::UdpSend(fd, port, std::string("c\0", 2)));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("] 2 bytes from 127.0.0.1:%1").arg(peerPort)));
    QCOMPARE(lines.at(1), QStringLiteral("ab"));
    QVERIFY2(lines.at(2).endsWith(QStringLiteral("] 2 bytes from 127.0.0.1:%1").arg(peerPort)), r.out.constData());
    QCOMPARE(lines.at(3), QStringLiteral("c･"));
    ::close(fd);
}

void TestCli::exitStatuses_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("peer closes") << QStringLiteral("close") << 0 << QString();
    QTest::newRow("connect refused") << QStringLiteral("refused") << 1 << QStringLiteral("TCP Client Connect Error !! IP= 127.0.0.1");
    QTest::newRow("port taken") << QStringLiteral("taken") << 1 << QStringLiteral("TCP Server Socket Open Error (code = 98)");
    QTest::newRow("unknown host") << QStringLiteral("host") << 1 << QStringLiteral("Host not found.");
    QTest::newRow("time-out") << QStringLiteral("timeout") << 3 << QString();
}

void TestCli::exitStatuses()
{
    QFETCH(QString, situation);
    QFETCH(int, status);
    QFETCH(QString, stderrHas);
    unsigned port = 0;
    const int listener = peer::TcpListen(&port);
    QStringList args = {QStringLiteral("--lang"), QStringLiteral("en")};
    if (situation == QStringLiteral("close") || situation == QStringLiteral("refused")) {
        if (situation == QStringLiteral("refused"))
            ::close(listener);
        args << QStringLiteral("tcp-client") << QStringLiteral("127.0.0.1") << QString::number(port);
    } else if (situation == QStringLiteral("taken")) {
        args << QStringLiteral("tcp-server") << QString::number(port);
    } else if (situation == QStringLiteral("host")) {
        args << QStringLiteral("tcp-client") << QStringLiteral("no-such-host.invalid") << QString::number(port);
    } else {
        args << QStringLiteral("-w") << QStringLiteral("0.3") << QStringLiteral("tcp-server")
             << QString::number(peer::FreePort());
    }
    CliProcess cli(args);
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
        // One line, the window's message.
        QVERIFY2(r.err.startsWith("lumox-cli: ") && r.err.count('\n') == 1, r.err.constData());
        QVERIFY2(r.err.contains(stderrHas.toUtf8()), r.err.constData());
    }
    if (situation != QStringLiteral("refused"))
        ::close(listener);
}

void TestCli::unsentSends_data()
{
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("peer resets") << false;
    QTest::newRow("SIGTERM") << true;
}

// A peer that does not read leaves most of a large send waiting: when the connection is
// cut or the program told to stop, the waiting bytes are counted on stderr and the
// status is 4.
void TestCli::unsentSends()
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
    // The window's message when the connection ends first, else the runner's own.
    const QRegularExpression count(QStringLiteral(R"(Not sent: (\d+) bytes|Bytes not sent: (\d+))"));
    const QRegularExpressionMatch m = count.match(QString::fromUtf8(r.err));
    QVERIFY2(m.hasMatch(), r.err.constData());
    const qint64 unsent = (m.captured(1) + m.captured(2)).toLongLong();
    QVERIFY2(unsent > 0 && unsent < (64 << 20), r.err.constData());
    QCOMPARE(r.err.count('\n'), qsizetype(1));
}

// SIGTERM while a stream pours in: the save file holds every record up to the last one
// whole, the same bytes stdout got, and nothing the peer did not send.
void TestCli::sigtermLeavesWholeSaveFile()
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

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withUsage");
    auto row = [](const char *name, QStringList args, bool withUsage = true) {
        QTest::newRow(name) << args << withUsage;
    };
    const QString p = QStringLiteral("5000");
    row("no command", {});
    row("unknown command", {QStringLiteral("tcp-listen"), p});
    row("unknown option", {QStringLiteral("--colour"), QStringLiteral("tcp-server"), p});
    row("bad mode", {QStringLiteral("-m"), QStringLiteral("bin"), QStringLiteral("tcp-server"), p});
    row("port too big", {QStringLiteral("tcp-server"), QStringLiteral("65536")});
    row("negative port", {QStringLiteral("tcp-server"), QStringLiteral("-1")});
    row("missing port", {QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1")});
    row("extra argument", {QStringLiteral("tcp-server"), p, p});
    row("udp send without host", {QStringLiteral("-s"), QStringLiteral("x"), QStringLiteral("udp"), p});
    row("count zero", {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("tcp-server"), p});
    row("bad timeout", {QStringLiteral("-w"), QStringLiteral("soon"), QStringLiteral("tcp-server"), p});
    row("bad language", {QStringLiteral("--lang"), QStringLiteral("fr"), QStringLiteral("tcp-server"), p});
    row("repeat without send", {QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("tcp-server"), p});
    row("checksum not available", {QStringLiteral("--checksum"), QStringLiteral("crc16"), QStringLiteral("tcp-server"), p});
    row("rules not available", {QStringLiteral("-r"), QStringLiteral("rules.txt"), QStringLiteral("tcp-server"), p});
    row("tls not available", {QStringLiteral("--tls"), QStringLiteral("tcp-server"), p});
    row("send file missing", {QStringLiteral("-f"), QStringLiteral("/nonexistent/x"), QStringLiteral("tcp-server"), p}, false);
    row("text not shift-jis", {QStringLiteral("-s"), QStringLiteral("\U0001F600"), QStringLiteral("tcp-server"), p}, false);
}

// Status 2, nothing on stdout, one line saying what is wrong, and the usage after a
// malformed command line.
void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(bool, withUsage);
    const CliRun r = RunCli(args);
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QByteArray());
    const QStringList lines = QString::fromUtf8(r.err).split(u'\n');
    QVERIFY2(lines.first().startsWith(QStringLiteral("lumox-cli: ")), r.err.constData());
    if (withUsage) {
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.at(1), kUsageStart);
    } else {
        QCOMPARE(lines.size(), 2);
    }
    if (QByteArray(QTest::currentDataTag()).endsWith("not available"))
        QVERIFY(lines.first().endsWith(QStringLiteral(": not available")));
}

void TestCli::helpAndVersion()
{
    const CliRun help = RunCli({QStringLiteral("-h")});
    QCOMPARE(help.status, 0);
    for (const char *text : {"tcp-server PORT", "tcp-client HOST PORT", "udp LOCAL_PORT [HOST PORT]",
                             "-m, --mode <hex|chr|txt|txt2|raw>", "-t, --timestamps", "-w, --timeout <SECONDS>",
                             "[HH:MM:SS.uuuuuu +S.uuuuuu] N bytes from ADDRESS:PORT"})
        QVERIFY2(help.out.contains(text), text);
    QVERIFY(!help.out.contains("--checksum"));
    const CliRun version = RunCli({QStringLiteral("--version")});
    QCOMPARE(version.status, 0);
    QVERIFY(QRegularExpression(QStringLiteral(R"(^lumox-cli \d+\.\d+(\.\d+)?\n$)")).match(QString::fromUtf8(version.out)).hasMatch());
}

void TestCli::messagesInTheChosenLanguage()
{
    const QStringList args = {QStringLiteral("-o"), QStringLiteral("/nonexistent/x.bin"), QStringLiteral("tcp-server"),
                              QString::number(peer::FreePort())};
    const CliRun ja = RunCli(QStringList{QStringLiteral("--lang"), QStringLiteral("ja")} + args);
    QCOMPARE(ja.status, 1);
    QVERIFY2(QString::fromUtf8(ja.err).startsWith(QStringLiteral("lumox-cli: 保存ファイルを開けません: /nonexistent/x.bin")),
             ja.err.constData());
    const CliRun en = RunCli(QStringList{QStringLiteral("--lang"), QStringLiteral("en")} + args);
    QCOMPARE(en.status, 1);
    QVERIFY2(en.err.startsWith("lumox-cli: Cannot open the save file: /nonexistent/x.bin"), en.err.constData());
}

void TestCli::linksNoGui()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(LUMOX_CLI_PATH)});
    QVERIFY(ldd.waitForFinished());
    const QByteArray libs = ldd.readAllStandardOutput();
    QVERIFY(libs.contains("libQt6Core"));
    for (const char *gui : {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libGL", "libEGL", "libQt6PrintSupport"})
        QVERIFY2(!libs.contains(gui), gui);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
