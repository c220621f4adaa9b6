#include "sockets/autoreplyfile.h"

#include "platform/language.h"
#include "tests/testfiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAutoReplyFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallTranslations(u"ja"_s); }
    void roundTrip();
    void relayRulesAreVersionTwo_data();
    void relayRulesAreVersionTwo();
    void versionOneIgnoresRelayKeys();
    void invalidNamesTheLine_data();
    void invalidNamesTheLine();
    void badRuleDeepInABigFile_data();
    void badRuleDeepInABigFile();
    void missingFileIsNoRules();
    void fifoRefusedUnread();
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

void TestAutoReplyFile::relayRulesAreVersionTwo_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("version");
    QTest::newRow("answers only") << int(RuleDirection::Any) << int(RuleAction::Reply) << 1;
    QTest::newRow("direction") << int(RuleDirection::FromServer) << int(RuleAction::Reply) << 2;
    QTest::newRow("action") << int(RuleDirection::Any) << int(RuleAction::Drop) << 2;
    QTest::newRow("both") << int(RuleDirection::FromClient) << int(RuleAction::Replace) << 2;
    QTest::newRow("delay") << int(RuleDirection::Any) << int(RuleAction::Delay) << 2;
}

// A file stays version 1, without the new keys, until one rule needs them; then every
// rule says its direction and action, and they read back.
void TestAutoReplyFile::relayRulesAreVersionTwo()
{
    QFETCH(int, direction);
    QFETCH(int, action);
    QFETCH(int, version);
    std::vector<CAutoReplyRule> rules(2);
    rules[0].pattern = "a";
    rules[1].pattern = "b";
    rules[1].reply = "B";
    rules[1].direction = RuleDirection(direction);
    rules[1].action = RuleAction(action);
    const QByteArray text = FormatAutoReplyRules(rules);
    QCOMPARE(QJsonDocument::fromJson(text).object().value("version"_L1).toInt(), version);
    QCOMPARE(text.count("\"direction\""), version == 2 ? 2 : 0);
    QCOMPARE(text.count("\"action\""), version == 2 ? 2 : 0);
    std::vector<CAutoReplyRule> back;
    QString error;
    QVERIFY2(ParseAutoReplyRules(text, u"AutoReply.json"_s, back, &error), qPrintable(error));
    QVERIFY(back == rules);
}

// Version 1 has no such keys: a reader of version 1 passes over them, and so does this one.
void TestAutoReplyFile::versionOneIgnoresRelayKeys()
{
    const QByteArray text("{\"version\": 1, \"rules\": [{\"match\": \"contains\", \"pattern\": \"a\", "
                          "\"direction\": \"from-client\", \"action\": \"drop\"}]}");
    std::vector<CAutoReplyRule> rules;
    QString error;
    QVERIFY2(ParseAutoReplyRules(text, u"AutoReply.json"_s, rules, &error), qPrintable(error));
    QCOMPARE(rules.size(), size_t(1));
    QVERIFY(rules[0].direction == RuleDirection::Any);
    QVERIFY(rules[0].action == RuleAction::Reply);
}

void TestAutoReplyFile::invalidNamesTheLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("syntax") << QByteArray("{\n \"version\": 1,\n \"rules\": [\n  {\"match\": \"contains\",,}\n ]\n}") << 4
                            << QString();
    QTest::newRow("no version") << QByteArray("{\n\"rules\": []\n}") << 1 << u"version"_s;
    QTest::newRow("newer version") << QByteArray("{\n\"rules\": [],\n\"version\": 3\n}") << 3 << u"(3)"_s;
    QTest::newRow("version 0") << QByteArray("{\n\"version\": 0, \"rules\": []\n}") << 2 << u"(0)"_s;
    QTest::newRow("bad direction")
        << QByteArray("{\"version\": 2, \"rules\": [\n{\"match\": \"contains\", \"pattern\": \"a\", \"direction\": \"up\"}]}")
        << 2 << u"direction"_s;
    QTest::newRow("bad action")
        << QByteArray("{\"version\": 2, \"rules\": [\n{\"match\": \"contains\", \"pattern\": \"a\"},\n"
                      "{\"match\": \"contains\", \"pattern\": \"a\", \"action\": \"swap\"}]}")
        << 3 << u"規則 2"_s;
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

void TestAutoReplyFile::badRuleDeepInABigFile_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("reason");
    QTest::newRow("bad kind") << QByteArray("\"match\": \"contains\"") << QByteArray("\"match\": \"like\"")
                              << u"規則 15001"_s;
    QTest::newRow("syntax") << QByteArray("\"name\": \"DEEP\"") << QByteArray("\"name\": DEEP") << QString();
}

// Many rules load at once, and a fault far down is still named by its own line.
void TestAutoReplyFile::badRuleDeepInABigFile()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, reason);
    std::vector<CAutoReplyRule> rules(20000);
    for (size_t i = 0; i < rules.size(); ++i)
        rules[i].pattern = "P" + std::to_string(i);
    rules[15000].name = "DEEP";
    QByteArray text = FormatAutoReplyRules(rules);
    const qsizetype name = text.indexOf("\"DEEP\"");
    QVERIFY(name > 0);
    const qsizetype at = text.lastIndexOf(from, name);
    QVERIFY(at > text.lastIndexOf('{', name));
    // A rule is named by the line of its opening brace; a syntax error by its own.
    const qsizetype named = reason.isEmpty() ? at : text.lastIndexOf('{', name);
    const int line = int(text.left(named).count('\n')) + 1;
    text.replace(at, from.size(), to);
    std::vector<CAutoReplyRule> back;
    QString error;
    QVERIFY(!ParseAutoReplyRules(text, u"AutoReply.json"_s, back, &error));
    QVERIFY2(error.contains(u"(%1 行目)"_s.arg(line)), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestAutoReplyFile::missingFileIsNoRules()
{
    QTemporaryDir dir;
    std::vector<CAutoReplyRule> rules(2);
    QString error;
    QVERIFY(ReadAutoReplyFile(dir.filePath(u"none.json"_s), rules, &error));
    QVERIFY(rules.empty());
}

// A FIFO under the name is refused before it is opened for reading, as the settings file
// is: should it block, the fixture's writer feeds it valid rules and the test fails.
void TestAutoReplyFile::fifoRefusedUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"AutoReply.json"_s);
    CAutoReplyRule rule;
    rule.pattern = "x";
    FifoFile fifo(path, FormatAutoReplyRules({rule}));
    QVERIFY(fifo.made());
    std::vector<CAutoReplyRule> rules(2);
    QString error;
    QVERIFY(!ReadAutoReplyFile(path, rules, &error));
    QVERIFY2(error.contains(u"は通常のﾌｧｲﾙではありません"_s) && error.contains(path), qPrintable(error));
    QCOMPARE(rules.size(), size_t(2));
    QVERIFY(fifo.stillFifo());
}

QTEST_GUILESS_MAIN(TestAutoReplyFile)
#include "tst_autoreplyfile.moc"
