// The frame's menu and tool-bar commands, the routing between the panes, and the keys.
#include "tests/receivestores.h"
#include "shellfixture.h"

#include "shell/statuspanes.h"
#include "views/sendcommanddlg.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace {

// Runs fn on the modal window that opens next, then closes it.
void onNextModal(std::function<void(QWidget *)> fn)
{
    // The zero timer fires only once an event loop runs, and here that is the loop of the modal
    // window itself. The call therefore has to come before the command that opens the window. The
    // lambda holds its own copy of fn, but whatever fn captured by reference must still be alive
    // when the timer fires.
    QTimer::singleShot(0, qApp, [fn] {
        QWidget *modal = QApplication::activeModalWidget();
        // fn runs even when no modal window opened and then gets a null pointer, so each callback
        // has to check for it.
        fn(modal);
        // Without the close, the modal loop would keep the command from returning and the test
        // would hang.
        if (modal)
            modal->close();
    });
}

} // namespace

// Each test gets its own frame from init(), so modes, locks and sockets set in one test don't
// reach the next.
class TestFrameCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and, for toolDialogs, before each data row.
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
        // Focus changes and key clicks need an active window; being merely shown is not enough.
        QVERIFY(QTest::qWaitForWindowActive(m_shell->frame));
    }
    void cleanup() { m_shell.reset(); }

    void menuTexts()
    {
        QStringList popups;
        for (QAction *a : m_shell->frame->menuBar()->actions())
            popups << a->text();
        // The comparison covers order as well as text, half-width katakana and mnemonics included.
        QCOMPARE(popups, QStringList({QStringLiteral("ﾌｧｲﾙ(&F)"), QStringLiteral("編集(&E)"),
                                      QStringLiteral("表示(&V)"), QStringLiteral("通信(&T)"),
                                      QStringLiteral("ﾍﾙﾌﾟ(&H)")}));
        QCOMPARE(m_shell->frame->Action(ID_FILE_OPEN)->text(), QStringLiteral("開く(&O)..."));
        // The order counts here too: the first key sequence is the action's primary shortcut.
        QCOMPARE(m_shell->frame->Action(ID_EDIT_PASTE)->shortcuts(),
                 QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_V),
                                      QKeySequence(Qt::SHIFT | Qt::Key_Insert)}));
        QCOMPARE(m_shell->frame->Action(ID_DISP_HEX)->toolTip(), QStringLiteral("表示ﾓｰﾄﾞ： ﾍｷｻ(16進)変換"));
    }

    // A prompt shows in pane 0 while a button is under the pointer, then the idle text.
    void hoverPrompt()
    {
        ShellFixture &s = *m_shell;
        QWidget *button = s.frame->SocketToolBar()->widgetForAction(s.frame->Action(ID_CLEAR_SUB));
        // The event is sent by hand, so the test doesn't depend on where the real pointer is. Qt
        // passes a status tip event up from the button through its parents until one accepts it.
        QStatusTipEvent enter(s.frame->Action(ID_CLEAR_SUB)->statusTip());
        QApplication::sendEvent(button, &enter);
        QCOMPARE(s.frame->StatusPanes()->PaneText(0), QStringLiteral("ｻﾌﾞｳｨﾝﾄﾞｳ\u3000ｸﾘｱ"));
        // An empty tip is what Qt sends when the pointer leaves, and it has to bring back the idle
        // text.
        QStatusTipEvent leave{QString()};
        QApplication::sendEvent(button, &leave);
        QCOMPARE(s.frame->StatusPanes()->PaneText(0), QStringLiteral("ﾚﾃﾞｨ"));
    }

    // Exactly the display mode's button shows pressed; the pane shows that rendering.
    void displayModes()
    {
        ShellFixture &s = *m_shell;
        auto checks = [&] {
            QList<bool> out;
            // The order of the results is hex, character, text, so {true, false, false} means that
            // only the hex button is down.
            for (int id : {ID_DISP_HEX, ID_DISP_CHR, ID_DISP_TXT})
                out << s.frame->Action(id)->isChecked();
            return out;
        };
        QCOMPARE(checks(), QList<bool>({false, false, true}));
        // Without a socket the buttons still switch.
        s.pressButton(ID_DISP_HEX);
        QCOMPARE(s.rx()->GetDispMode(), 0);
        QCOMPARE(checks(), QList<bool>({true, false, false}));
        // A second press on the button that is already down must leave it down, where a plain
        // checkable action would switch off.
        s.pressButton(ID_DISP_HEX);
        QCOMPARE(checks(), QList<bool>({true, false, false}));

        Peer peer(SOCK_DGRAM);
        // Local port 0 lets the system pick a free one, so the peer's datagrams are addressed to
        // m_nLocalPort, read back after the socket exists.
        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())));
        CCommSocket *udp = s.last();
        peer.sendTo(uint16_t(udp->m_nLocalPort), "AB");
        QTRY_COMPARE(udp->m_nRecvCount, 1);
        // Hex was chosen before this socket existed, so the new entry has to come up in the mode
        // already set.
        QCOMPARE(s.rx()->Text(), StoreOf(*udp, HEX));
        s.pressButton(ID_DISP_CHR);
        QCOMPARE(checks(), QList<bool>({false, true, false}));
        QCOMPARE(s.rx()->Text(), StoreOf(*udp, CHR));
        // TXT2 is not one of the three modes checks() looks at, so choosing it has to release all
        // of them.
        s.frame->Dispatch(ID_DISP_TXT2);
        QCOMPARE(checks(), QList<bool>({false, false, false}));
        QCOMPARE(s.rx()->Text(), StoreOf(*udp, TXT2));
    }

    void clearWithoutSocket()
    {
        ShellFixture &s = *m_shell;
        s.tx()->SetSendText("abc");
        s.pressButton(ID_CLEAR_MAIN);
        QCOMPARE(s.tx()->GetSendText(), std::string());
        s.pressButton(ID_CLEAR_SUB);
        QCOMPARE(s.rx()->Text(), std::string());
    }

    void clearWithSocket()
    {
        ShellFixture &s = *m_shell;
        Peer peer(SOCK_DGRAM);
        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())));
        CCommSocket *udp = s.last();
        for (const char *d : {"one", "two"}) {
            // Waiting for the count to rise before the next send keeps the two datagrams apart as
            // two receptions, giving 0 to 1, then 1 to 2.
            const int before = udp->m_nRecvCount;
            peer.sendTo(uint16_t(udp->m_nLocalPort), d);
            QTRY_COMPARE(udp->m_nRecvCount, before + 1);
        }
        QCOMPARE(s.list()->CellText(0, 7), QStringLiteral("2"));
        s.tx()->SetSendText("typed");
        // The text is saved before the clear so that the check on udp->SendText() covers the
        // entry's text as well as the view's.
        s.tx()->SaveSendText();

        s.pressButton(ID_CLEAR_MAIN);
        QCOMPARE(s.tx()->GetSendText(), std::string());
        QCOMPARE(udp->SendText().Text(), std::string());
        // Clearing the send side must leave the receive side alone, so the count is still 2.
        QCOMPARE(udp->m_nRecvCount, 2);

        s.pressButton(ID_CLEAR_SUB);
        QCOMPARE(s.rx()->Text(), std::string());
        QCOMPARE(RawOf(*udp), std::string());
        QCOMPARE(s.list()->CellText(0, 7), QStringLiteral("0"));
        // The count starts again from zero and the old bytes don't return: the list shows 1, not
        // 3, and the pane holds "three" alone.
        peer.sendTo(uint16_t(udp->m_nLocalPort), "three");
        QTRY_COMPARE(s.list()->CellText(0, 7), QStringLiteral("1"));
        QCOMPARE(s.rx()->Text(), std::string("three"));
    }

    // A receive-view command from the tool bar reaches the receive view while the send
    // view has the focus.
    void routingReachesOtherView()
    {
        ShellFixture &s = *m_shell;
        Peer peer(SOCK_DGRAM);
        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())));
        peer.sendTo(uint16_t(s.last()->m_nLocalPort), "AB");
        QTRY_COMPARE(s.rx()->Text(), std::string("AB"));
        s.rx()->SetSel(0, 2);
        s.tx()->setFocus();
        // The active view follows the focus through events, hence the wait before the routing is
        // tried.
        QTRY_COMPARE(s.frame->ActiveView(), static_cast<QWidget *>(s.tx()));
        s.frame->UpdateToolBars();
        QVERIFY(s.frame->Action(ID_HEX_CODE_DISPLAY)->isEnabled());
        QString shown;
        // This is set up before the press because the press returns only after the dialog has
        // closed. If no dialog opens, shown stays empty and the comparison fails.
        onNextModal([&](QWidget *w) { shown = w ? QString::fromLatin1(w->metaObject()->className()) : QString(); });
        s.pressButton(ID_HEX_CODE_DISPLAY);
        QCOMPARE(shown, QStringLiteral("CHexDisplayDlg"));
        QVERIFY(s.messages.texts.isEmpty());
        // Nobody handles the recent-file place holder: disabled.
        QVERIFY(!s.frame->Action(ID_FILE_MRU_FILE1)->isEnabled());
    }

    // Edit commands belong to the active edit view; from the socket list they reach the
    // send view, and the receive pane refuses them while it is active.
    void editCommandsFollowActiveView()
    {
        ShellFixture &s = *m_shell;
        s.tx()->SetSendText("ABC");
        // The selection covers "AB", so the cut further down leaves "C" and the undo restores
        // "ABC".
        s.tx()->SetSel(0, 2);
        // The tool bars are refreshed first so that the answer reflects the view just made active.
        auto enabled = [&](int id) {
            s.frame->UpdateToolBars();
            return s.frame->Action(id)->isEnabled();
        };
        s.frame->SetActiveView(s.tx());
        QVERIFY(enabled(ID_EDIT_COPY));
        QVERIFY(enabled(ID_EDIT_CUT));
        s.frame->SetActiveView(s.list());
        QVERIFY(enabled(ID_EDIT_COPY));
        s.frame->Dispatch(ID_EDIT_CUT);
        QCOMPARE(s.tx()->GetSendText(), std::string("C"));
        QVERIFY(enabled(ID_EDIT_UNDO));
        s.frame->Dispatch(ID_EDIT_UNDO);
        QCOMPARE(s.tx()->GetSendText(), std::string("ABC"));
        s.frame->SetActiveView(s.rx());
        QVERIFY(!enabled(ID_EDIT_COPY));
        QVERIFY(!enabled(ID_EDIT_UNDO));
        QVERIFY(!enabled(ID_EDIT_PASTE));
    }

    void viewChangeLock()
    {
        ShellFixture &s = *m_shell;
        Peer peer(SOCK_DGRAM);
        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())));
        CCommSocket *first = s.last();
        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())));
        CCommSocket *second = s.last();
        // The second socket was created last, so the click makes the first one current and gives
        // the lock something to hold.
        s.clickRow(0);
        QCOMPARE(s.frame->CurrentSocket(), first);

        QAction *lock = s.frame->Action(ID_VIEW_CHANGE_LOCK);
        QVERIFY(!lock->isChecked());
        s.pressButton(ID_VIEW_CHANGE_LOCK);
        QVERIFY(lock->isChecked());
        QCOMPARE(s.rx()->GetViewChangeFlag(), 0);
        peer.sendTo(uint16_t(second->m_nLocalPort), "x");
        // Waiting for the second row's count proves that the datagram has arrived. Without it, the
        // checks that nothing switched could pass simply because nothing had come yet.
        QTRY_COMPARE(s.list()->CellText(1, 7), QStringLiteral("1"));
        QCOMPARE(s.frame->CurrentSocket(), first);
        QVERIFY(s.list()->IsMarked(0));
        QCOMPARE(s.rx()->Text(), std::string());

        s.pressButton(ID_VIEW_CHANGE_LOCK);
        QVERIFY(!lock->isChecked());
        peer.sendTo(uint16_t(second->m_nLocalPort), "y");
        QTRY_COMPARE(s.frame->CurrentSocket(), second);
        QVERIFY(s.list()->IsMarked(1));
        // The "x" received under the lock was stored though not shown, so the switch brings up
        // both datagrams.
        QCOMPARE(s.rx()->Text(), std::string("xy"));
    }

    void sendDialog()
    {
        ShellFixture &s = *m_shell;
        QAction *action = s.frame->Action(ID_SEND_DLG);
        for (int i = 0; i < 3; ++i)
            s.pressButton(ID_SEND_DLG);
        QVERIFY(s.frame->SendDlg()->isVisible());
        QVERIFY(action->isChecked());
        QCOMPARE(s.frame->IsSendDlgShown(), 1);
        const QRect frame = s.frame->frameGeometry();
        // QRect::right() is x + width - 1, so adding 1 gives the first column past the frame. A
        // frame at x = 100 and 800 wide has right() = 899, which puts the dialog at 900 - 50 =
        // 850, overlapping the frame by 50 pixels.
        QCOMPARE(s.frame->SendDlg()->pos(), QPoint(frame.right() + 1 - 50, frame.top() + 30));
        s.frame->SendDlg()->reject();
        QVERIFY(!s.frame->SendDlg()->isVisible());
        // The dialog was closed from its own side and not through the command, so the button's
        // state is refreshed before it is read.
        s.frame->UpdateToolBars();
        QVERIFY(!action->isChecked());
    }

    void barsShowAndHide()
    {
        ShellFixture &s = *m_shell;
        QVERIFY(s.frame->Action(ID_VIEW_TOOLBAR)->isChecked());
        s.frame->Dispatch(ID_VIEW_TOOLBAR);
        // isHidden() tells whether the bar itself was hidden, whatever the state of its parent
        // window.
        QVERIFY(s.frame->MainToolBar()->isHidden());
        QVERIFY(!s.frame->Action(ID_VIEW_TOOLBAR)->isChecked());
        s.frame->Dispatch(ID_VIEW_STATUS_BAR);
        QVERIFY(s.frame->statusBar()->isHidden());
        QVERIFY(!s.frame->Action(ID_VIEW_STATUS_BAR)->isChecked());
        s.frame->Dispatch(ID_VIEW_TOOLBAR);
        QVERIFY(!s.frame->MainToolBar()->isHidden());
    }

    void nextPane()
    {
        ShellFixture &s = *m_shell;
        s.frame->SetActiveView(s.tx());
        QTRY_VERIFY(s.tx()->hasFocus());
        QTest::keyClick(s.frame, Qt::Key_F6);
        QTRY_VERIFY(s.rx()->hasFocus());
        // The key goes to whichever widget now has the focus, so each step must wait for the
        // previous move to finish. F6 goes from send to receive to list and back to send; Shift+F6
        // goes the other way.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QTRY_VERIFY(s.list()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QTRY_VERIFY(s.tx()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
        QTRY_VERIFY(s.list()->hasFocus());
        QCOMPARE(s.frame->ActiveView(), static_cast<QWidget *>(s.list()));
    }

    // Each tool opens modally with the main window as its owner.
    void toolDialogs_data()
    {
        QTest::addColumn<int>("id");
        // The casts matter because Qt Test requires the type streamed in to match the column's
        // type.
        QTest::addColumn<QString>("dialog");
        QTest::newRow("adapters") << int(ID_ADAPTER_INFO) << "CAdapterInfoDlg";
        QTest::newRow("magic packet") << int(ID_MAGIC_PACKET) << "CMagicPacketDlg";
        QTest::newRow("ping") << int(ID_PING) << "CPingDlg";
        QTest::newRow("about") << int(ID_APP_ABOUT) << "CAboutDlg";
    }
    void toolDialogs()
    {
        QFETCH(int, id);
        QFETCH(QString, dialog);
        QString shown;
        QWidget *owner = nullptr;
        QString title;
        // Everything is copied out while the dialog is open, since it may be gone once Dispatch()
        // returns.
        onNextModal([&](QWidget *w) {
            if (!w)
                return;
            shown = QString::fromLatin1(w->metaObject()->className());
            owner = w->parentWidget();
            title = w->windowTitle();
        });
        m_shell->frame->Dispatch(id);
        QCOMPARE(shown, dialog);
        QCOMPARE(owner, static_cast<QWidget *>(m_shell->frame));
        if (id == ID_APP_ABOUT)
            QCOMPARE(title, QStringLiteral("Lumox のﾊﾞｰｼﾞｮﾝ情報"));
    }

    void exitCommandCloses()
    {
        m_shell->frame->Dispatch(ID_APP_EXIT);
        // The frame is read after the exit command, so closing must hide the window without
        // destroying it; cleanup() does that later.
        QVERIFY(!m_shell->frame->isVisible());
    }

private:
    std::unique_ptr<ShellFixture> m_shell;
};

// This supplies main() with a QApplication. The .moc include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFrameCommands)
#include "tst_framecommands.moc"
