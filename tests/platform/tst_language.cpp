// The language from the locale or the override, and what installing each one translates:
// our texts under English, Qt's own under Japanese.
#include "platform/language.h"

#include <QCoreApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The order here matches the four values in each environment row of chooseLanguage_data:
// chooseLanguage sets name i to value i. Another name needs a value in every row and a higher loop
// bound there.
const char *const kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};

// QCoreApplication searches the installed translators and returns the source text itself when none
// has an entry, so a result equal to the argument means "not translated".
QString translated(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row too, so neither the caller's locale nor the
    // variables of an earlier row reach the next one.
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
        const QString none;
        QTest::newRow("nothing set") << QStringList{none, none, none, none} << none << u"en"_s;
        QTest::newRow("LANG ja_JP.UTF-8") << QStringList{none, none, u"ja_JP.UTF-8"_s, none} << none << u"ja"_s;
        QTest::newRow("LANG ja") << QStringList{none, none, u"ja"_s, none} << none << u"ja"_s;
        QTest::newRow("LANG en_US.UTF-8") << QStringList{none, none, u"en_US.UTF-8"_s, none} << none << u"en"_s;
        QTest::newRow("LANG C") << QStringList{none, none, u"C"_s, none} << none << u"en"_s;
        // The first variable that is set decides, even if it names no Japanese: C in LC_ALL gives
        // en although LANG says ja_JP.
        QTest::newRow("LC_ALL before LANG") << QStringList{u"C"_s, none, u"ja_JP.UTF-8"_s, none} << none << u"en"_s;
        QTest::newRow("empty LC_ALL is unset")
            << QStringList{u""_s, u"ja_JP.eucJP"_s, u"en_US.UTF-8"_s, none} << none << u"ja"_s;
        QTest::newRow("LC_MESSAGES before LANG")
            << QStringList{none, u"en_GB.UTF-8"_s, u"ja_JP.UTF-8"_s, none} << none << u"en"_s;
        QTest::newRow("LANGUAGE alone, first of a list")
            << QStringList{none, none, none, u"ja:en"_s} << none << u"ja"_s;
        QTest::newRow("LANG before LANGUAGE") << QStringList{none, none, u"C.UTF-8"_s, u"ja"_s} << none << u"en"_s;
        // The language part has to match as a whole; "jam" merely begins with ja and gives en.
        QTest::newRow("ja prefix of another name") << QStringList{none, none, u"jam"_s, none} << none << u"en"_s;
        QTest::newRow("override en") << QStringList{u"ja_JP.UTF-8"_s, none, none, none} << u"en"_s << u"en"_s;
        QTest::newRow("override ja") << QStringList{none, none, u"C"_s, none} << u"ja"_s << u"ja"_s;
        // fr is neither ja nor en, so the environment decides and LANG gives ja.
        QTest::newRow("other override ignored")
            << QStringList{none, none, u"ja_JP.UTF-8"_s, none} << u"fr"_s << u"ja"_s;
    }
    void chooseLanguage()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, override);
        QFETCH(QString, expected);
        for (int i = 0; i < 4; ++i) {
            // A null string leaves the variable unset. An empty but non-null string is still put
            // into the environment, as a variable with no text.
            if (!environment[i].isNull())
                qputenv(kLocaleVariables[i], environment[i].toUtf8());
        }
        QCOMPARE(ChooseLanguage(override), expected);
    }

    // English replaces the source texts and leaves Qt's own English; Japanese keeps the
    // source texts and translates Qt's; each installation removes the one before.
    void installTranslations()
    {
        QVERIFY(InstallTranslations(u"en"_s));
        QCOMPARE(translated("CMainFrame", "ﾌｧｲﾙ(&F)"), u"&File"_s);
        // The two full-width spaces at the end of the source text become two ordinary ones.
        QCOMPARE(translated("Resolve", "Host IP  Not Found !　　"), u"Host IP  Not Found !  "_s);
        QCOMPARE(translated("QPlatformTheme", "&Yes"), u"&Yes"_s);

        QVERIFY(InstallTranslations(u"ja"_s));
        QCOMPARE(translated("CMainFrame", "ﾌｧｲﾙ(&F)"), u"ﾌｧｲﾙ(&F)"_s);
        QCOMPARE(translated("QPlatformTheme", "&Yes"), u"はい(&Y)"_s);
        QCOMPARE(translated("QPlatformTheme", "Cancel"), u"キャンセル"_s);

        // Going back from Japanese proves the removal: with Qt's Japanese texts still installed,
        // "&Yes" would stay はい(&Y).
        QVERIFY(InstallTranslations(u"en"_s));
        QCOMPARE(translated("QPlatformTheme", "&Yes"), u"&Yes"_s);

        // An unknown language returns false but still removes the English installed just before,
        // so the menu text is the source text again.
        QVERIFY(!InstallTranslations(u"fr"_s));
        QCOMPARE(translated("CMainFrame", "ﾌｧｲﾙ(&F)"), u"ﾌｧｲﾙ(&F)"_s);
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
