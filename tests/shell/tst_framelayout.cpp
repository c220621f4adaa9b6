// The main window as it comes up: its bars, the parameter bar beside the send instruction
// dialog, the status bar's prompt pane. Also run with QT_SCALE_FACTOR=2.
#include "shellfixture.h"

#include "shell/statuspanes.h"
#include "shell/strings.h"
#include "history/textsource.h"
#include "views/hexdisplaydlg.h"
#include "views/sendcommanddlg.h"

#include "tests/testfiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTimer>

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
    void createBesideSendDialog();
    void promptPaneFitsPrompts();
    void sendDialogAtStartUp();
    void imagesMatchTheScreen();
    void dialogsHoldTheirControls_data();
    void dialogsHoldTheirControls();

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

// With the send instruction dialog at its place, the whole parameter bar is in the window
// and clear of the dialog, and a click at Create's place on the screen creates a socket.
void TestFrameLayout::createBesideSendDialog()
{
    ShellFixture &s = *m_shell;
    QCOMPARE(s.frame->height(), 650);
    s.frame->Dispatch(ID_SEND_DLG);
    CSendCommandDlg *dialog = s.frame->SendDlg();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QRect dialogRect = dialog->frameGeometry();

    auto *bar = s.frame->findChild<QWidget *>(QStringLiteral("105"));
    const QRect barRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    QVERIFY(bar->width() >= bar->sizeHint().width());
    QCOMPARE(bar->visibleRegion().boundingRect(), bar->rect());
    QVERIFY2(!barRect.intersects(dialogRect), qPrintable(QStringLiteral("bar %1..%2, dialog from %3")
                                                              .arg(barRect.left()).arg(barRect.right()).arg(dialogRect.left())));

    auto *create = s.frame->findChild<QPushButton *>(QStringLiteral("1005"));
    QCOMPARE(create->visibleRegion().boundingRect(), create->rect());
    const QPoint at = create->mapToGlobal(create->rect().center());
    QWidget *hit = QApplication::widgetAt(at);
    QCOMPARE(hit, static_cast<QWidget *>(create));
    s.kindBox()->setCurrentIndex(TcpServer);
    s.field("1008")->setText(QStringLiteral("0"));
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(at));
    QCOMPARE(s.list()->RowCount(), 1);
    QCOMPARE(s.list()->SocketAt(0)->GetKind(), TcpServer);
    QVERIFY(s.messages.texts.isEmpty());
}

// Pane 0 shows every prompt of a menu item, button or bar control whole.
void TestFrameLayout::promptPaneFitsPrompts()
{
    ShellFixture &s = *m_shell;
    QLabel *pane = s.frame->StatusPanes()->Pane(0);
    QStringList prompts;
    for (QAction *action : s.frame->findChildren<QAction *>())
        if (!action->statusTip().isEmpty())
            prompts << action->statusTip();
    for (int id : {1004, 1005, 1006, 1007, 1008})
        prompts << CommandPrompt(id);
    QVERIFY(prompts.contains(CommandPrompt(ID_HEX_CODE_DISPLAY)));
    for (const QString &prompt : std::as_const(prompts)) {
        s.frame->SetStatusMessage(prompt);
        QVERIFY2(pane->sizeHint().width() <= pane->width(),
                 qPrintable(QStringLiteral("%1: %2 > %3").arg(prompt).arg(pane->sizeHint().width()).arg(pane->width())));
    }
}

// The dialog restored at start-up is placed beside the window where the window manager
// has put it, also when that happens after the posted command has run.
void TestFrameLayout::sendDialogAtStartUp()
{
    m_shell.reset();
    m_shell = std::make_unique<ShellFixture>();
    ShellFixture &s = *m_shell;
    WriteFile(s.path(QStringLiteral("Lumox.ini")), "[Main Section]\r\nSend Dlg Disp Flag=1\r\n");
    QVERIFY(s.start());
    QCoreApplication::sendPostedEvents();
    QVERIFY(s.frame->SendDlg());
    QCOMPARE(s.frame->IsSendDlgShown(), 1);
    s.frame->move(s.frame->pos() + QPoint(315, 194)); // as a window manager would
    QTRY_VERIFY(s.frame->SendDlg()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(s.frame->SendDlg()));
    const QRect frame = s.frame->frameGeometry();
    QCOMPARE(s.frame->SendDlg()->frameGeometry().topLeft(),
             QPoint(frame.x() + frame.width() + CMainFrame::kSendDlgDx, frame.y() + CMainFrame::kSendDlgDy));
    s.frame->UpdateToolBars();
    QVERIFY(s.frame->Action(ID_SEND_DLG)->isChecked());
}

// The button and row images come drawn for the screen's pixel ratio, not blown up.
void TestFrameLayout::imagesMatchTheScreen()
{
    ShellFixture &s = *m_shell;
    const qreal ratio = s.frame->devicePixelRatioF();
    for (QToolBar *bar : {s.frame->MainToolBar(), s.frame->SocketToolBar()}) {
        for (QAction *action : bar->actions()) {
            if (action->isSeparator())
                continue;
            const QPixmap pixmap = action->icon().pixmap(bar->iconSize(), ratio);
            QCOMPARE(pixmap.devicePixelRatio(), ratio);
            QCOMPARE(pixmap.deviceIndependentSize().toSize(), bar->iconSize());
        }
    }
    Peer peer(SOCK_DGRAM);
    QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())));
    const QIcon row = s.list()->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    QCOMPARE(row.pixmap(s.list()->iconSize(), ratio).devicePixelRatio(), ratio);

    qreal aboutRatio = 0;
    QTimer::singleShot(0, qApp, [&] {
        QWidget *about = QApplication::activeModalWidget();
        if (!about)
            return;
        for (QLabel *label : about->findChildren<QLabel *>())
            if (!label->pixmap().isNull())
                aboutRatio = label->pixmap().devicePixelRatio();
        about->close();
    });
    s.frame->Dispatch(ID_APP_ABOUT);
    QCOMPARE(aboutRatio, ratio);
}

void TestFrameLayout::dialogsHoldTheirControls_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("send instruction") << int(ID_SEND_DLG);
    QTest::newRow("adapters") << int(ID_ADAPTER_INFO);
    QTest::newRow("magic packet") << int(ID_MAGIC_PACKET);
    QTest::newRow("ping") << int(ID_PING);
    QTest::newRow("about") << int(ID_APP_ABOUT);
    QTest::newRow("hex code display") << 0;
}

// Each dialog's controls lie inside it, and labels and buttons show their texts whole.
void TestFrameLayout::dialogsHoldTheirControls()
{
    QFETCH(int, id);
    ShellFixture &s = *m_shell;
    QStringList faults;
    auto check = [&](QWidget *dialog) {
        if (!dialog) {
            faults << QStringLiteral("no dialog");
            return;
        }
        for (QWidget *w : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisibleTo(dialog))
                continue;
            const QString name = w->objectName() + QLatin1Char(' ') + QString::fromLatin1(w->metaObject()->className());
            if (!dialog->rect().contains(w->geometry()))
                faults << name + QStringLiteral(" outside");
            auto *label = qobject_cast<QLabel *>(w);
            int needed = 0;
            // A push button's hint has a minimum width of the style's; its text is what counts.
            if (auto *button = qobject_cast<QPushButton *>(w))
                needed = button->fontMetrics().horizontalAdvance(button->text())
                         + 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            else if ((label && !label->wordWrap()) || qobject_cast<QAbstractButton *>(w))
                needed = w->sizeHint().width();
            if (needed > w->width() + 1)
                faults << name + QStringLiteral(" cut: %1 > %2").arg(needed).arg(w->width());
        }
    };
    if (id == ID_SEND_DLG) {
        s.frame->Dispatch(id);
        check(s.frame->SendDlg());
    } else if (id == 0) {
        CStringText text;
        text.Assign("41 42 43 ");
        CHexDisplayDlg dialog(text, nullptr);
        dialog.show();
        check(&dialog);
    } else {
        QTimer::singleShot(0, qApp, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            check(dialog);
            if (dialog)
                dialog->close();
        });
        s.frame->Dispatch(id);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestFrameLayout)
#include "tst_framelayout.moc"
