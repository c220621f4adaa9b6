// Dialogs with no position of their own open centred on the main window, whatever their
// parent and wherever the pointer is; a dialog placed by the program stays where it was put.
#include "shellfixture.h"

#include <QCursor>
#include <QDialog>
#include <QMessageBox>

class TestDialogPlacement : public QObject
{
    Q_OBJECT

private slots:
    void centredOnMainWindow_data();
    void centredOnMainWindow();
    void placedDialogStays();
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
    QCursor::setPos(f.frame->screen()->geometry().bottomRight() - QPoint(5, 5));

    QMessageBox box(parented ? f.frame : nullptr);
    box.setText(QStringLiteral("centre me"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QPoint want = f.frame->frameGeometry().center();
    const QPoint got = box.frameGeometry().center();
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

QTEST_MAIN(TestDialogPlacement)
#include "tst_dialogplacement.moc"
