// Dialogs with no position of their own open centred on the main window, whatever their
// parent and wherever the pointer is, and inside the screen when it is larger than the main
// window; a dialog placed by the program stays where it was put.
#include "shellfixture.h"

#include "platform/cp932.h"
#include "shell/autoreplyservice.h"
#include "sockets/autoreply.h"
#include "views/autoreplydlg.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

// Checks where dialogs open relative to the real main window by comparing frame geometries, so
// window borders count. Each test starts its own ShellFixture and shares no state with the others.
// The first three show a dialog without blocking and wait until it is exposed, because its final
// position can be read only then. The rules dialog is modal instead, so a callback queued
// beforehand measures and closes it, and the checks run on the saved results once the command
// returns.
class TestDialogPlacement : public QObject
{
    Q_OBJECT

private slots:
    void centredOnMainWindow_data();
    void centredOnMainWindow();
    void placedDialogStays();
    void widerDialogStaysOnScreen();
    void autoReplyOnScreenWithWideColumns_data();
    void autoReplyOnScreenWithWideColumns();
};

void TestDialogPlacement::centredOnMainWindow_data()
{
    QTest::addColumn<bool>("parented");
    QTest::newRow("no parent (no active window)") << false;
    QTest::newRow("main window as parent") << true;
}

void TestDialogPlacement::centredOnMainWindow()
{
    QFETCH(bool, parented);
    ShellFixture f;
    QVERIFY(f.start());
    f.frame->resize(500, 400);
    f.frame->move(20, 30);
    // The pointer goes to the far corner of the screen, so a dialog placed by the pointer would
    // miss the main window's centre.
    QCursor::setPos(f.frame->screen()->geometry().bottomRight() - QPoint(5, 5));

    QMessageBox box(parented ? f.frame : nullptr);
    box.setText(QStringLiteral("centre me"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QPoint want = f.frame->frameGeometry().center();
    const QPoint got = box.frameGeometry().center();
    // QRect::center() truncates to whole pixels: a span from 20 to 519 has its middle at 269.5 and
    // gives 269. One pixel of rounding on each axis adds up to the 2 allowed.
    QVERIFY2((got - want).manhattanLength() <= 2,
             qPrintable(QStringLiteral("box centre %1,%2, main window centre %3,%4")
                            .arg(got.x()).arg(got.y()).arg(want.x()).arg(want.y())));
}

void TestDialogPlacement::placedDialogStays()
{
    ShellFixture f;
    QVERIFY(f.start());
    f.frame->move(20, 30);
    QDialog dialog(f.frame);
    dialog.resize(100, 80);
    dialog.move(300, 250);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.pos(), QPoint(300, 250));
}

// Wider and taller than the main window at the screen's corner: moved in, still over it.
void TestDialogPlacement::widerDialogStaysOnScreen()
{
    ShellFixture f;
    QVERIFY(f.start());
    const QRect screen = f.frame->screen()->availableGeometry();
    f.frame->resize(400, 300);
    // In this corner plain centring would leave the screen: borders aside, a dialog 600 wide over
    // a window 400 wide starts at 200 - 300 = -100, and 500 over 300 also gives -100 vertically.
    f.frame->move(screen.topLeft());
    QDialog dialog(f.frame);
    dialog.resize(600, 500);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY2(screen.contains(dialog.frameGeometry()),
             qPrintable(u"at %1,%2"_s.arg(dialog.frameGeometry().x()).arg(dialog.frameGeometry().y())));
    QVERIFY(dialog.frameGeometry().intersects(f.frame->frameGeometry()));
}

void TestDialogPlacement::autoReplyOnScreenWithWideColumns_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("en") << u"en"_s << u"STATUS?"_s;
    QTest::newRow("ja") << u"ja"_s << u"状態を問い合わせる"_s;
}

// The rules dialog is wider than the main window at its starting size.
void TestDialogPlacement::autoReplyOnScreenWithWideColumns()
{
    QFETCH(QString, lang);
    QFETCH(QString, pattern);
    ShellFixture f;
    QVERIFY(InstallTranslations(lang));
    QVERIFY(f.start());
    CAutoReplyRule rule;
    // The engine matches bytes, so the pattern is stored encoded; the ASCII row keeps the same
    // bytes.
    rule.pattern = EncodeCp932(pattern).toStdString();
    rule.reply = "OK";
    QVERIFY(f.frame->AutoReply()->Engine().SetRules({rule}));

    QRect shown, mainWindow = f.frame->frameGeometry();
    QList<QPair<int, int>> widths; // a column's width, and what its header and texts need
    bool widened = false;
    // Queued before Dispatch, which blocks while the dialog is open. The captured locals outlive
    // that call. If another widget is active, shown stays null and the check after Dispatch fails.
    QTimer::singleShot(0, qApp, [&] {
        auto *dialog = qobject_cast<CAutoReplyDlg *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shown = dialog->frameGeometry();
        QTableWidget *table = dialog->Table();
        QHeaderView *head = table->horizontalHeader();
        for (int c : {int(CAutoReplyDlg::ColPattern), int(CAutoReplyDlg::ColReply)}) {
            // The cast is needed because QTableView makes sizeHintForColumn protected, while the
            // base class has it public; the virtual call still reaches the table's version.
            widths << qMakePair(head->sectionSize(c), std::max(head->sectionSizeHint(c), static_cast<QAbstractItemView *>(table)->sizeHintForColumn(c)));
            head->resizeSection(c, head->sectionSize(c) + 40);
        }
        // Compared after both columns were resized, so a header that takes the second column's
        // extra 40 px from the first is caught too.
        widened = head->sectionSize(CAutoReplyDlg::ColPattern) == widths[0].first + 40
                  && head->sectionSize(CAutoReplyDlg::ColReply) == widths[1].first + 40;
        // Closing the dialog ends its modal loop and lets Dispatch return.
        dialog->reject();
    });
    f.frame->Dispatch(ID_AUTO_REPLY);
    QVERIFY(!shown.isNull());
    QCOMPARE(widths.size(), 2);
    for (const auto &[width, needed] : std::as_const(widths))
        QVERIFY2(width >= needed, qPrintable(u"%1 px of %2"_s.arg(width).arg(needed)));
    QVERIFY(widened);
    const QRect screen = f.frame->screen()->availableGeometry();
    QVERIFY2(screen.contains(shown), qPrintable(u"dialog %1,%2 %3x%4 on a screen of %5x%6"_s.arg(shown.x()).arg(shown.y())
                                                     .arg(shown.width()).arg(shown.height())
                                                     .arg(screen.width()).arg(screen.height())));
    QVERIFY(shown.intersects(mainWindow));
}

QTEST_MAIN(TestDialogPlacement)
#include "tst_dialogplacement.moc"
