// The window's own boxes for what the layers below only report.
#include "tests/msgcapture.h"
#include "platform/language.h"
#include "views/messagebox.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void resolveErrorBox_data();
    void resolveErrorBox();
};

// Captions are compared character by character, including the spaces around them, which are
// full-width in the Japanese row.
void TestMessageBox::resolveErrorBox_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("notFound");
    QTest::newRow("ja") << u"ja"_s << u"　ＳＯＣＫＥＴ　ＥＲＲＯＲ　"_s << u"Host IP  Not Found !　　"_s;
    QTest::newRow("en") << u"en"_s << u" SOCKET ERROR "_s << u"Host not found."_s;
}

// The caption is in the language installed; the text is the caller's.
void TestMessageBox::resolveErrorBox()
{
    QFETCH(QString, lang);
    QFETCH(QString, caption);
    QFETCH(QString, notFound);
    QVERIFY(InstallTranslations(lang));
    // Has to exist before the two calls, since it collects the text, caption and type of each box
    // in call order.
    MessageCapture boxes;
    ShowResolveError(QStringLiteral("text"));
    ShowHostNotFound();
    QCOMPARE(boxes.texts, (QStringList{QStringLiteral("text"), notFound}));
    QCOMPARE(boxes.captions, (QStringList{caption, caption}));
    // Checks the flags of the first box, the one from ShowResolveError().
    QCOMPARE(boxes.types.front(), unsigned(MB_OK | MB_SYSTEMMODAL | MB_ICONERROR));
}

// Runs without a GUI application object, so no widget can be created in this test.
QTEST_GUILESS_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
