// Printer set-up, printing and print preview share the application's one printer, from
// whichever pane they are started.
#include "shellfixture.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

namespace {

// The printer of the modal dialog the command opens, which fn may change before the
// dialog is cancelled.
template<typename Dialog>
QPrinter *printerOfNextDialog(CMainFrame *frame, int id, const std::function<void(QPrinter *)> &fn = {})
{
    QPrinter *printer = nullptr;
    bool seen = false;
    QTimer::singleShot(0, qApp, [&] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        seen = true;
        if (!dialog)
            return;
        printer = dialog->printer();
        if (fn)
            fn(printer);
        dialog->reject();
    });
    frame->Dispatch(id);
    if (!seen)
        QTest::qFail("no dialog opened", __FILE__, __LINE__);
    return printer;
}

} // namespace

class TestPrinting : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
        QVERIFY(QTest::qWaitForWindowExposed(m_shell->frame));
    }
    void cleanup() { m_shell.reset(); }

    void onePrinter();

private:
    std::unique_ptr<ShellFixture> m_shell;
};

// What page set-up chose holds for the print dialog and the preview of every pane.
void TestPrinting::onePrinter()
{
    ShellFixture &s = *m_shell;
    s.tx()->SetSendText("send text");
    QPrinter *setup = printerOfNextDialog<QPageSetupDialog>(s.frame, ID_FILE_PRINT_SETUP, [](QPrinter *p) {
        p->setPageOrientation(QPageLayout::Landscape);
        p->setPageSize(QPageSize(QPageSize::A5));
    });
    QVERIFY(setup);
    for (QWidget *pane : {static_cast<QWidget *>(s.tx()), static_cast<QWidget *>(s.rx()),
                          static_cast<QWidget *>(s.list())}) {
        s.frame->SetActiveView(pane);
        for (QPrinter *used : {printerOfNextDialog<QPrintDialog>(s.frame, ID_FILE_PRINT),
                               printerOfNextDialog<QPrintPreviewDialog>(s.frame, ID_FILE_PRINT_PREVIEW)}) {
            QCOMPARE(used, setup);
            QCOMPARE(used->pageLayout().orientation(), QPageLayout::Landscape);
            QCOMPARE(used->pageLayout().pageSize().id(), QPageSize::A5);
        }
    }
    // The set-up dialog opens on that same printer again.
    QCOMPARE(printerOfNextDialog<QPageSetupDialog>(s.frame, ID_FILE_PRINT_SETUP), setup);
}

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
