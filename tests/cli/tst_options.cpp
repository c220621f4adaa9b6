// lumox-cli's command line: malformed ones, the help, the version, the language of its
// messages, and what the program links.
#include "tests/cli/cli_peer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// The first line of the English usage. usageErrors compares it whole with the second line of
// stderr; no row there chooses a usable language, so the comparison holds only while RunCli gets
// English messages by default.
const QString kUsageStart = QStringLiteral("Usage: lumox-cli [options] tcp-server PORT");

} // namespace

// Three of the tests start lumox-cli through RunCli and judge its exit status, stdout and stderr;
// linksNoGui looks at the program file instead and never runs a command. The tests share no state,
// so their order does not matter.
class TestCliOptions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with usageErrors by the _data suffix and runs that test once per row, so
    // the two must be renamed together.
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void messagesInTheChosenLanguage();
    void linksNoGui();
};

void TestCliOptions::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withUsage");
    QTest::addColumn<QString>("says"); // the whole first line, where it matters
    // Values go in by position, so their order and types must match the columns above. The
    // defaults suit a malformed command line: usage expected, and an empty says, which leaves the
    // message's wording unchecked.
    auto row = [](const char *name, QStringList args, bool withUsage = true, const QString &says = QString()) {
        QTest::newRow(name) << args << withUsage << says;
    };
    const QString p = QStringLiteral("5000");
    row("no command", {});
    row("unknown command", {QStringLiteral("tcp-listen"), p});
    row("unknown option", {QStringLiteral("--colour"), QStringLiteral("tcp-server"), p});
    row("bad mode", {QStringLiteral("-m"), QStringLiteral("bin"), QStringLiteral("tcp-server"), p});
    // One past 65535, the largest port that 16 bits hold.
    row("port too big", {QStringLiteral("tcp-server"), QStringLiteral("65536")});
    // The dash makes this look like an option as well as a number; read either way, it has to end
    // as a usage error.
    row("negative port", {QStringLiteral("tcp-server"), QStringLiteral("-1")});
    row("missing port", {QStringLiteral("tcp-client"), QStringLiteral("127.0.0.1")});
    row("extra argument", {QStringLiteral("tcp-server"), p, p});
    // udp may be given a local port alone, but then there is no peer for -s to send to. The rules
    // row further down rests on the same condition.
    row("udp send without host", {QStringLiteral("-s"), QStringLiteral("x"), QStringLiteral("udp"), p});
    row("count zero", {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("tcp-server"), p});
    row("bad timeout", {QStringLiteral("-w"), QStringLiteral("soon"), QStringLiteral("tcp-server"), p});
    row("bad language", {QStringLiteral("--lang"), QStringLiteral("fr"), QStringLiteral("tcp-server"), p});
    row("repeat without send", {QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("tcp-server"), p});
    // With something to send in place, the checksum rows can fail only over the checksum options;
    // the row that leaves it out tests that very lack.
    const QString s = QStringLiteral("-s"), x = QStringLiteral("x");
    // Only the beginning of crc16-ccitt-false, a name the help lists, so a shortened name must not
    // be accepted.
    row("unknown checksum", {s, x, QStringLiteral("--checksum"), QStringLiteral("crc16"), QStringLiteral("tcp-server"), p});
    row("checksum none", {s, x, QStringLiteral("--checksum"), QStringLiteral("none"), QStringLiteral("tcp-server"), p});
    row("bad checksum order", {s, x, QStringLiteral("--checksum"), QStringLiteral("crc32"), QStringLiteral("--checksum-order"),
                               QStringLiteral("network"), QStringLiteral("tcp-server"), p});
    row("checksum order alone", {s, x, QStringLiteral("--checksum-order"), QStringLiteral("big"), QStringLiteral("tcp-server"), p});
    row("checksum without send", {QStringLiteral("--checksum"), QStringLiteral("crc32"), QStringLiteral("tcp-server"), p});
    row("udp rules without host", {QStringLiteral("-r"), QStringLiteral("rules.json"), QStringLiteral("udp"), p});
    // One file name serves as certificate, key and CA file alike, because these rows are about
    // which options go with which command.
    const QString c = QStringLiteral("--cert"), k = QStringLiteral("--key"), f = QStringLiteral("c.pem");
    row("tls-server without key", {c, f, QStringLiteral("tls-server"), p});
    row("cert for a client", {c, f, k, f, QStringLiteral("tls-client"), QStringLiteral("localhost"), p});
    // Certificate and key are both given, so --insecure is the only option out of place.
    row("insecure for a server", {QStringLiteral("--insecure"), c, f, k, f, QStringLiteral("tls-server"), p});
    row("cafile for tcp", {QStringLiteral("--cafile"), f, QStringLiteral("tcp-client"), QStringLiteral("localhost"), p});
    row("multicast-if without a group", {QStringLiteral("--multicast-if"), QStringLiteral("lo"), QStringLiteral("udp"), p,
                                         QStringLiteral("127.0.0.1"), p});
    // From here on the command line is well formed and only a value cannot be used, so the error
    // line comes without the usage.
    row("send file missing", {QStringLiteral("-f"), QStringLiteral("/nonexistent/x"), QStringLiteral("tcp-server"), p}, false);
    row("text not shift-jis", {QStringLiteral("-s"), QStringLiteral("\U0001F600"), QStringLiteral("tcp-server"), p}, false);
    // The pane's fourth mode has no rendering: nothing would ever reach stdout.
    row("txt2 has no text", {QStringLiteral("-m"), QStringLiteral("txt2"), QStringLiteral("tcp-server"), p}, false,
        QStringLiteral("lumox-cli: --mode txt2 cannot be used: the receive pane's TXT2 view has no text to write"));
}

// Status 2, nothing on stdout, one line saying what is wrong, and the usage after a
// malformed command line.
void TestCliOptions::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(bool, withUsage);
    QFETCH(QString, says);
    const CliRun r = RunCli(args);
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QByteArray());
    // split keeps the empty piece after the last newline. A lone error line therefore gives 2
    // pieces, and the error with seven usage lines gives 9; a line added to the usage changes that
    // count.
    const QStringList lines = QString::fromUtf8(r.err).split(u'\n');
    QVERIFY2(lines.first().startsWith(QStringLiteral("lumox-cli: ")), r.err.constData());
    if (!says.isEmpty())
        QCOMPARE(lines.first(), says);
    if (withUsage) {
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.at(1), kUsageStart);
    } else {
        QCOMPARE(lines.size(), 2);
    }
}

void TestCliOptions::helpAndVersion()
{
    const CliRun help = RunCli({QStringLiteral("-h")});
    QCOMPARE(help.status, 0);
    for (const char *text : {"tcp-server PORT", "tcp-client HOST PORT", "udp LOCAL_PORT [HOST PORT]", "tls-server PORT",
                             "tls-client HOST PORT", "relay LOCAL_PORT HOST PORT", "--delay <MS[:client|:server]>", "--cert <FILE>", "--cafile <FILE>", "--insecure", "--multicast-if <NAME>",
                             "-m, --mode <hex|chr|txt|raw|json>", "-t, --timestamps", "-x, --show-sent", "-w, --timeout <SECONDS>",
                             "[HH:MM:SS.uuuuuu +S.uuuuuu] N bytes from ADDRESS:PORT"})
        QVERIFY2(help.out.contains(text), text);
    for (const char *text : {"-r, --rules <FILE>", "--checksum <NAME>", "--checksum-order <little|big>", "crc16-ccitt-false",
                             "Exit status: 0"})
        QVERIFY2(help.out.contains(text), text);
    // The help must not offer the mode that usageErrors expects to be refused.
    QVERIFY(!help.out.contains("txt2"));
    // The help is in the interface language as a whole, the stamp line's form aside.
    const CliRun ja = RunCli({QStringLiteral("--lang"), QStringLiteral("ja"), QStringLiteral("--help")});
    QCOMPARE(ja.status, 0);
    const QString jaHelp = QString::fromUtf8(ja.out);
    for (const QString &text : {QStringLiteral("使い方: lumox-cli [オプション] tcp-server PORT"), QStringLiteral("オプション:"),
                                QStringLiteral("-r, --rules <FILE>"), QStringLiteral("--checksum-order <little|big>"),
                                QStringLiteral("チェックサム"), QStringLiteral("終了ステータス"),
                                QStringLiteral("[HH:MM:SS.uuuuuu +S.uuuuuu] N bytes from ADDRESS:PORT")})
        QVERIFY2(jaHelp.contains(text), qPrintable(text));
    QVERIFY(!jaHelp.contains(QStringLiteral("Usage")) && !jaHelp.contains(QStringLiteral("Options")));
    // Nothing wider than a terminal.
    for (const QString &line : jaHelp.split(u'\n')) {
        // An estimate of terminal width: code units from U+1100 up count as two columns, so "使い方:"
        // takes 3 * 2 + 1 = 7. Half-width katakana count double too, which errs on the strict
        // side.
        int columns = 0;
        for (const QChar c : line)
            columns += c.unicode() >= 0x1100 ? 2 : 1;
        QVERIFY2(columns <= 79, qPrintable(line));
    }
    const CliRun version = RunCli({QStringLiteral("--version")});
    QCOMPARE(version.status, 0);
    // Two or three numeric parts and a newline: 1.2 and 1.2.3 pass, 1.2-rc does not.
    QVERIFY(QRegularExpression(QStringLiteral(R"(^lumox-cli \d+\.\d+(\.\d+)?\n$)")).match(QString::fromUtf8(version.out)).hasMatch());
}

// The save file's directory does not exist, so a valid command line fails when the file is opened.
// That gives status 1, where a malformed command line gives 2.
void TestCliOptions::messagesInTheChosenLanguage()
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
    // The command line's own errors and the usage too.
    const CliRun usage = RunCli({QStringLiteral("--lang"), QStringLiteral("ja"), QStringLiteral("-c"), QStringLiteral("0"),
                                 QStringLiteral("tcp-server"), QStringLiteral("1")});
    QCOMPARE(usage.status, 2);
    const QStringList lines = QString::fromUtf8(usage.err).split(u'\n');
    // value() gives an empty string for a missing line, so short output fails the comparison
    // instead of reading past the list.
    QCOMPARE(lines.value(0), QStringLiteral("lumox-cli: --count には 1 以上の整数を指定してください ('0' は指定できません)"));
    QCOMPARE(lines.value(1), QStringLiteral("使い方: lumox-cli [オプション] tcp-server PORT"));
}

// ldd also lists the libraries that other libraries pull in, so an indirect dependency on a GUI
// library fails the test too.
void TestCliOptions::linksNoGui()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(LUMOX_CLI_PATH)});
    QVERIFY(ldd.waitForFinished());
    const QByteArray libs = ldd.readAllStandardOutput();
    // Shows that ldd really listed the libraries; with empty output, every check for an absent
    // name below would pass.
    QVERIFY(libs.contains("libQt6Core"));
    // Names are matched as substrings, so libGL also catches libGLX and libGLdispatch.
    for (const char *gui : {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libGL", "libEGL", "libQt6PrintSupport"})
        QVERIFY2(!libs.contains(gui), gui);
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_options.moc"
