// The multicast settings dialog as the user meets it: its fields apart on the screen, an
// interface chosen from the open list, its labels in the language.
#include "views/multicastdlg.h"

#include "platform/language.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

using namespace Qt::StringLiterals;

class TestMulticastDlg : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { InstallTranslations(u"ja"_s); }

    void fieldsDoNotOverlap()
    {
        CMulticastDlg dialog(MulticastSettings(), {u"lo"_s, u"eth0"_s});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto *box = dialog.findChild<QComboBox *>(u"multicastInterface"_s);
        const auto *ttl = dialog.findChild<QSpinBox *>(u"multicastTtl"_s);
        QVERIFY(!box->geometry().intersects(ttl->geometry()));
        QVERIFY(dialog.rect().contains(box->geometry()));
        // Tall enough for its text.
        QVERIFY(box->height() >= box->fontMetrics().height());
    }

    // A real click on the item in the open list, and a choice through the list's keys.
    void chooseFromList_data()
    {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("click on the item") << true;
        QTest::newRow("keys in the list") << false;
    }
    void chooseFromList()
    {
        QFETCH(bool, byMouse);
        CMulticastDlg dialog(MulticastSettings(), {u"lo"_s, u"eth0"_s});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *box = dialog.findChild<QComboBox *>(u"multicastInterface"_s);
        QTest::mouseClick(box, Qt::LeftButton);
        QAbstractItemView *list = box->view();
        QTRY_VERIFY(list->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        const QModelIndex lo = box->model()->index(box->findText(u"lo"_s), 0);
        QVERIFY(lo.isValid());
        if (byMouse) {
            // Well after the click that opened it, as a user's would be.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            const QPoint at = list->visualRect(lo).center();
            QTest::mouseMove(list->viewport(), at);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            list->setCurrentIndex(lo);
            QTest::keyClick(list, Qt::Key_Return);
        }
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(box->currentText(), u"lo"_s);
        QCOMPARE(dialog.Settings().interfaceName, std::string("lo"));
    }

    void labelsInLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("ja") << u"ja"_s << QStringList{u"インターフェース"_s, u"TTL (ホップ数)"_s};
        QTest::newRow("en") << u"en"_s << QStringList{u"Interface"_s, u"TTL (hops)"_s};
    }
    void labelsInLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, labels);
        QVERIFY(InstallTranslations(lang));
        CMulticastDlg dialog(MulticastSettings(), {u"lo"_s});
        QStringList shown;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            shown << label->text();
        QCOMPARE(shown, labels);
    }
};

QTEST_MAIN(TestMulticastDlg)
#include "tst_multicastdlg.moc"
