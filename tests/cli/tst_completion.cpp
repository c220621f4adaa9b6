// The bash completion of lumox-cli, sourced into bash and called as bash calls it, with
// the built program's help as its list of options.
#include "tests/cli/cli_peer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Drives the completion function in a fresh bash for each table row and compares what it offers
// with what the row expects. completes_data() fills the table and completes() runs once per row:
// it builds the files to be completed, puts their directory in place of the marker DIR and hands
// the words to bash. The rows share m_dir, whose contents come out the same each time, so their
// order does not matter.
class TestCliCompletion : public QObject
{
    Q_OBJECT

private slots:
    void completes_data();
    void completes();

private:
    QTemporaryDir m_dir;
};

void TestCliCompletion::completes_data()
{
    QTest::addColumn<QStringList>("words"); // after the program; the last is the one completed
    QTest::addColumn<QStringList>("offered");
    auto row = [](const char *name, const QStringList &words, const QStringList &offered) {
        QTest::newRow(name) << words << offered;
    };
    // An empty last word is what bash passes when the cursor stands after a space, so the whole
    // set of values is expected.
    const QString empty;
    row("commands", {QStringLiteral("t")},
        {QStringLiteral("tcp-server"), QStringLiteral("tcp-client"), QStringLiteral("tls-server"), QStringLiteral("tls-client")});
    row("a command after an option and its value", {QStringLiteral("-m"), QStringLiteral("hex"), QStringLiteral("u")},
        {QStringLiteral("udp")});
    row("relay and script", {QStringLiteral("r")}, {QStringLiteral("relay")});
    row("no second command", {QStringLiteral("tcp-server"), QStringLiteral("t")}, {});
    // ca.pem and certs begin with c; key.pem, also in the directory, must be left out.
    row("a script's file", {QStringLiteral("script"), QStringLiteral("DIR/c")},
        {QStringLiteral("DIR/ca.pem"), QStringLiteral("DIR/certs")});
    row("a script's arguments are its own", {QStringLiteral("script"), QStringLiteral("DIR/ca.pem"), QStringLiteral("-")},
        {});
    row("options", {QStringLiteral("--tls-m")}, {QStringLiteral("--tls-min"), QStringLiteral("--tls-max")});
    row("short options", {QStringLiteral("-4")}, {QStringLiteral("-4")});
    row("options after the command", {QStringLiteral("udp"), QStringLiteral("5000"), QStringLiteral("--reply")},
        {QStringLiteral("--reply-to-sender")});
    row("mode values", {QStringLiteral("-m"), empty},
        {QStringLiteral("hex"), QStringLiteral("chr"), QStringLiteral("txt"), QStringLiteral("raw"), QStringLiteral("json")});
    // Bash breaks words at '=' by default, so --mode=r arrives as three words.
    row("a value after '='", {QStringLiteral("--mode"), QStringLiteral("="), QStringLiteral("r")}, {QStringLiteral("raw")});
    row("TLS versions", {QStringLiteral("--tls-max"), empty}, {QStringLiteral("1.2"), QStringLiteral("1.3")});
    row("checksums", {QStringLiteral("--checksum"), QStringLiteral("crc16-")},
        {QStringLiteral("crc16-modbus"), QStringLiteral("crc16-ccitt-false"), QStringLiteral("crc16-xmodem")});
    row("interfaces", {QStringLiteral("--multicast-if"), QStringLiteral("l")}, {QStringLiteral("lo")});
    row("files", {QStringLiteral("--cafile"), QStringLiteral("DIR/c")}, {QStringLiteral("DIR/ca.pem"), QStringLiteral("DIR/certs")});
    row("a text is the user's", {QStringLiteral("-s"), QStringLiteral("t")}, {});
}

void TestCliCompletion::completes()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);
    // Made again for each row: opening truncates the file, and mkpath() also succeeds on a
    // directory that exists.
    QVERIFY(QFile(m_dir.filePath(QStringLiteral("ca.pem"))).open(QIODevice::WriteOnly));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("certs")));
    QVERIFY(QFile(m_dir.filePath(QStringLiteral("key.pem"))).open(QIODevice::WriteOnly));
    for (QStringList *list : {&words, &offered})
        for (QString &w : *list)
            w.replace(QStringLiteral("DIR"), m_dir.path());
    // The words go in as arguments, so that no quoting of ours stands between them and bash.
    static const char script[] = R"(source "$1"; shift
COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_lumox_cli
printf '%s\n' "${COMPREPLY[@]}")";
    QProcess bash;
    // After -c and the script, "bash" becomes $0, the completion file $1 and the rest, once
    // shifted, COMP_WORDS with the program first. For -m and an empty word that makes three words
    // and COMP_CWORD 2.
    bash.start(QStringLiteral("bash"), QStringList{QStringLiteral("--norc"), QStringLiteral("-c"), QString::fromLatin1(script),
                                                   QStringLiteral("bash"), QStringLiteral(LUMOX_COMPLETION_PATH),
                                                   QStringLiteral(LUMOX_CLI_PATH)}
                                           + words);
    QVERIFY(bash.waitForFinished(15000));
    QCOMPARE(bash.exitCode(), 0);
    QCOMPARE(bash.readAllStandardError(), QByteArray());
    // With no candidates printf still writes one newline; skipping empty parts turns that into an
    // empty list.
    QStringList got = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Both lists are sorted, so the order of the offers is not tested.
    got.sort();
    offered.sort();
    QCOMPARE(got, offered);
}

QTEST_GUILESS_MAIN(TestCliCompletion)
#include "tst_completion.moc"
