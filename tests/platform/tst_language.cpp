// The language from the locale or the override, and what installing each one translates:
// our texts under English, Qt's own under Japanese.
#include "platform/language.h"

#include <QCoreApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Order matters here: chooseLanguage() pairs entry i with environment[i], so the four values in
// its data rows follow the same sequence, and its loop bound of 4 is the length of this array.
const char *const kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};

QString translated(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row too, so neither the user's own locale nor a variable
    // put by the row before can decide a result.
    void init()
    {
        for (const char *name : kLocaleVariables)
            qunsetenv(name);
    }
    void cleanupTestCase() { InstallTranslations(u"ja"_s); }

    void chooseLanguage_data()
    {
        QTest::addColumn<QStringList>("environment"); // LC_ALL, LC_MESSAGES, LANG, LANGUAGE
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("expected");
        // A null string means the variable stays unset, because chooseLanguage() puts only entries
        // that are not null.
        const QString none;
        QTest::newRow("nothing set") << QStringList{none, none, none, none} << none << u"en"_s;
        QTest::newRow("LANG ja_JP.UTF-8") << QStringList{none, none, u"ja_JP.UTF-8"_s, none} << none << u"ja"_s;
        QTest::newRow("LANG ja") << QStringList{none, none, u"ja"_s, none} << none << u"ja"_s;
        QTest::newRow("LANG en_US.UTF-8") << QStringList{none, none, u"en_US.UTF-8"_s, none} << none << u"en"_s;
        QTest::newRow("LANG C") << QStringList{none, none, u"C"_s, none} << none << u"en"_s;
        // The first variable that is set settles the choice, even when it names no Japanese:
        // LC_ALL=C gives "en" although LANG is ja_JP.UTF-8.
        QTest::newRow("LC_ALL before LANG") << QStringList{u"C"_s, none, u"ja_JP.UTF-8"_s, none} << none << u"en"_s;
        // LC_ALL is passed over, so LC_MESSAGES decides with ja_JP.eucJP, still ahead of the
        // English LANG.
        QTest::newRow("empty LC_ALL is unset")
            << QStringList{u""_s, u"ja_JP.eucJP"_s, u"en_US.UTF-8"_s, none} << none << u"ja"_s;
        QTest::newRow("LC_MESSAGES before LANG")
            << QStringList{none, u"en_GB.UTF-8"_s, u"ja_JP.UTF-8"_s, none} << none << u"en"_s;
        // LANGUAGE holds a list separated by colons, and its first entry counts: "ja:en" gives
        // "ja".
        QTest::newRow("LANGUAGE alone, first of a list")
            << QStringList{none, none, none, u"ja:en"_s} << none << u"ja"_s;
        QTest::newRow("LANG before LANGUAGE") << QStringList{none, none, u"C.UTF-8"_s, u"ja"_s} << none << u"en"_s;
        // The language part has to match whole, since "jam" also begins with "ja".
        QTest::newRow("ja prefix of another name") << QStringList{none, none, u"jam"_s, none} << none << u"en"_s;
        QTest::newRow("override en") << QStringList{u"ja_JP.UTF-8"_s, none, none, none} << u"en"_s << u"en"_s;
        QTest::newRow("override ja") << QStringList{none, none, u"C"_s, none} << u"ja"_s << u"ja"_s;
        // An override other than "en" or "ja" falls through to the environment, here to LANG and
        // so to "ja".
        QTest::newRow("other override ignored")
            << QStringList{none, none, u"ja_JP.UTF-8"_s, none} << u"fr"_s << u"ja"_s;
    }
    void chooseLanguage()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, override);
        QFETCH(QString, expected);
        for (int i = 0; i < 4; ++i) {
            if (!environment[i].isNull())
                qputenv(kLocaleVariables[i], environment[i].toUtf8());
        }
        QCOMPARE(ChooseLanguage(override), expected);
    }

    // The English reads as English, not as the abbreviations of the source texts, and
    // says which pane a command clears; the Japanese texts stay as they are.
    void naturalEnglish_data()
    {
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("english");
        // Rows are named after the English text, so a failure shows which translation is wrong.
        const auto row = [](const char *context, const QString &source, const QString &english) {
            QTest::newRow(qPrintable(english)) << QByteArray(context) << source << english;
        };
        row("CSocketListModel", u"Host Pc"_s, u"Host Name"_s);
        row("CSocketListModel", u"Rcv Cnt"_s, u"Receives"_s);
        row("CMagicPacketDlg", u"Mac Address"_s, u"MAC Address"_s);
        // The source text is the lookup key. Its half-width katakana, wide spaces and trailing
        // blanks must equal those in the program's call exactly, or the lookup finds nothing and
        // returns the source.
        row("StringTable", u"ﾒｲﾝｳｨﾝﾄﾞｳ ｸﾘｱ"_s, u"Clear Send Pane"_s);
        row("StringTable", u"ｻﾌﾞｳｨﾝﾄﾞｳ　ｸﾘｱ"_s, u"Clear Receive Pane"_s);
        row("CMainFrame", u"送信指示ﾀﾞｲｱﾛｸﾞ"_s, u"Send Dialog"_s);
        row("CTxView", u"文字がありません  !!   "_s, u"Nothing to send: the line is empty."_s);
        // The lookup runs without arg(), so %1 and %2 are compared literally; a translation that
        // lost one would fail here.
        row("CTxView", u"Line No= %1,   %2 Byte  送信しました "_s, u"Line %1: %2 bytes sent"_s);
        row("CMainFrame", u"  Recive Length= %1 "_s, u"  Last read: %1 bytes "_s);
        row("CAdapterInfoDlg", u"Mtu  =  \t\t%1 Bytes"_s, u"MTU =\t\t%1 bytes"_s);
        row("CAdapterInfoDlg", u"SubNetMask = \t%1 "_s, u"Subnet Mask =\t%1"_s);
        row("CAdapterInfoDlg", u"BroadCastAddr =\t%1 "_s, u"Broadcast =\t%1"_s);
    }
    void naturalEnglish()
    {
        QFETCH(QByteArray, context);
        QFETCH(QString, source);
        QFETCH(QString, english);
        // Holds the UTF-8 bytes for both lookups, as translated() takes a bare pointer.
        const QByteArray text = source.toUtf8();
        QVERIFY(InstallTranslations(u"en"_s));
        QCOMPARE(translated(context.constData(), text.constData()), english);
        QVERIFY(InstallTranslations(u"ja"_s));
        QCOMPARE(translated(context.constData(), text.constData()), source);
    }

    // English replaces the source texts and leaves Qt's own English; Japanese keeps the
    // source texts and translates Qt's; each installation removes the one before.
    void installTranslations()
    {
        QVERIFY(InstallTranslations(u"en"_s));
        QCOMPARE(translated("CMainFrame", "ﾌｧｲﾙ(&F)"), u"&File"_s);
        QCOMPARE(translated("Resolve", "Host IP  Not Found !　　"), u"Host not found."_s);
        QCOMPARE(translated("QPlatformTheme", "&Yes"), u"&Yes"_s);

        QVERIFY(InstallTranslations(u"ja"_s));
        QCOMPARE(translated("CMainFrame", "ﾌｧｲﾙ(&F)"), u"ﾌｧｲﾙ(&F)"_s);
        QCOMPARE(translated("QPlatformTheme", "&Yes"), u"はい(&Y)"_s);
        QCOMPARE(translated("QPlatformTheme", "Cancel"), u"キャンセル"_s);

        // Going back to English shows that Qt's Japanese texts were removed: had they stayed
        // installed, "&Yes" would still read はい(&Y).
        QVERIFY(InstallTranslations(u"en"_s));
        QCOMPARE(translated("QPlatformTheme", "&Yes"), u"&Yes"_s);

        // An unknown language returns false but still removes the English installed just before,
        // so the lookup gives the source text again.
        QVERIFY(!InstallTranslations(u"fr"_s));
        QCOMPARE(translated("CMainFrame", "ﾌｧｲﾙ(&F)"), u"ﾌｧｲﾙ(&F)"_s);
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
