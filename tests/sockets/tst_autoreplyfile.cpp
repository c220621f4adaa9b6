#include "sockets/autoreplyfile.h"

#include "platform/language.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAutoReplyFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallTranslations(u"ja"_s); }
    void roundTrip();
    void invalidNamesTheLine_data();
    void invalidNamesTheLine();
    void missingFileIsNoRules();
};

void TestAutoReplyFile::roundTrip()
{
    std::vector<CAutoReplyRule> rules(3);
    rules[0].name = "\x89\x9e\x93\x9a"; // CP932 for 応答
    rules[0].match = MatchKind::Regex;
    rules[0].pattern = "<STX>ID=([0-9]+)";
    rules[0].reply = "<ACK>$1";
    rules[0].delayMs = 250;
    rules[1].enabled = false;
    rules[1].match = MatchKind::Hex;
    rules[1].pattern = "02 ?? 03";
    rules[1].scope = ReplyScope::Kind;
    rules[1].scopeValue = 4;
    rules[2].pattern = "x";
    rules[2].scope = ReplyScope::LocalPort;
    rules[2].scopeValue = 7500;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"AutoReply.json"_s);
    QString error;
    QVERIFY(WriteAutoReplyFile(path, rules, &error));
    std::vector<CAutoReplyRule> back;
    QVERIFY2(ReadAutoReplyFile(path, back, &error), qPrintable(error));
    QVERIFY(back == rules);
}

void TestAutoReplyFile::invalidNamesTheLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("syntax") << QByteArray("{\n \"version\": 1,\n \"rules\": [\n  {\"match\": \"contains\",,}\n ]\n}") << 4
                            << QString();
    QTest::newRow("no version") << QByteArray("{\n\"rules\": []\n}") << 1 << u"version"_s;
    QTest::newRow("newer version") << QByteArray("{\n\"rules\": [],\n\"version\": 2\n}") << 3 << u"(2)"_s;
    QTest::newRow("bad kind") << QByteArray("{\"version\": 1, \"rules\": [\n{\"match\": \"contains\", \"pattern\": \"a\"},\n"
                                            "{\"match\": \"like\", \"pattern\": \"b\"}\n]}")
                              << 3 << u"規則 2"_s;
    QTest::newRow("bad regex") << QByteArray("{\"version\": 1, \"rules\": [\n\n  {\"match\": \"regex\",\n \"pattern\": \"a(\"}]}")
                               << 3 << u"missing closing parenthesis"_s;
    QTest::newRow("bad scope") << QByteArray("{\"version\": 1, \"rules\": [{\"pattern\": \"a\", \"match\": \"hex\", \"scope\": \"x\"}]}")
                               << 1 << u"scope"_s;
}

void TestAutoReplyFile::invalidNamesTheLine()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, reason);
    std::vector<CAutoReplyRule> rules(1);
    QString error;
    QVERIFY(!ParseAutoReplyRules(text, u"AutoReply.json"_s, rules, &error));
    QVERIFY2(error.contains(u"(%1 行目)"_s.arg(line)), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(rules.size(), size_t(1)); // untouched
}

void TestAutoReplyFile::missingFileIsNoRules()
{
    QTemporaryDir dir;
    std::vector<CAutoReplyRule> rules(2);
    QString error;
    QVERIFY(ReadAutoReplyFile(dir.filePath(u"none.json"_s), rules, &error));
    QVERIFY(rules.empty());
}

QTEST_GUILESS_MAIN(TestAutoReplyFile)
#include "tst_autoreplyfile.moc"
