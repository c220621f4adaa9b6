// The main window as it comes up: its bars, the parameter bar beside the send instruction
// dialog, the status bar's prompt pane. Also run with QT_SCALE_FACTOR=2.
#include "shellfixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

class TestFrameLayout : public QObject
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

    void barContextMenus();

private:
    QToolBar *paramBar() const { return m_shell->frame->findChild<QToolBar *>(QStringLiteral("paramBar")); }

    std::unique_ptr<ShellFixture> m_shell;
};

// No bar offers a menu that hides a bar; whatever a right click shows is tried out.
void TestFrameLayout::barContextMenus()
{
    ShellFixture &s = *m_shell;
    const QList<QToolBar *> bars = {s.frame->MainToolBar(), s.frame->SocketToolBar(), paramBar()};
    for (QToolBar *bar : bars) {
        const QPoint at(3, bar->height() / 2); // the bar's handle
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &event);
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                if (action->isCheckable())
                    action->trigger();
            menu->close();
        }
        QCoreApplication::processEvents();
        for (QToolBar *other : bars)
            QVERIFY2(other->isVisible(), qPrintable(other->windowTitle()));
    }
}

QTEST_MAIN(TestFrameLayout)
#include "tst_framelayout.moc"
