// The socket list inside the running window: switching by click, echo and delete from
// its context menu, with real sockets on 127.0.0.1.
#include "shellfixture.h"

#include <QContextMenuEvent>
#include <QMenu>

// Each test acts on the three rows that init() builds, through clicks or the context menu, then
// compares the list, the panes and the current socket. Deleting a row moves the later ones up, so
// row numbers hold only until then.
class TestSocketList : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no test sees the changes
    // of another.
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
        ShellFixture &s = *m_shell;
        // Rows: 0 TCP Server, 1 UDP (texts "one"), 2 UDP (current, texts "two").
        QVERIFY(s.create(TcpServer, QStringLiteral("0")));
        // The socket just created is the current one, so the pane text set here belongs to it.
        // Switching later must bring back "one" or "two" in both panes.
        for (const char *text : {"one", "two"}) {
            QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(m_peer.port())));
            s.tx()->SetSendText(text);
            // The count is read before sending, and the wait runs the event loop until the
            // datagram is in. Only then is the next socket created, so each text lands in its own
            // entry.
            const int before = s.last()->m_nRecvCount;
            m_peer.sendTo(uint16_t(s.last()->m_nLocalPort), text);
            QTRY_COMPARE(s.last()->m_nRecvCount, before + 1);
        }
        // Kept as pointers because a socket's row can change. After a test deletes a socket, its
        // pointer must not be used any more.
        m_one = s.list()->SocketAt(1);
        m_two = s.list()->SocketAt(2);
        QCOMPARE(s.frame->CurrentSocket(), m_two);
    }
    void cleanup() { m_shell.reset(); }

    // A refused click must leave everything as it was: the message appears once, and row 2 keeps
    // its mark, its image and its texts.
    void clickServerRowRefused()
    {
        ShellFixture &s = *m_shell;
        s.clickRow(0);
        QCOMPARE(s.messages.texts, QStringList({QStringLiteral("リッスン用 TCP Server Socket への切替はできません !!")}));
        QCOMPARE(s.frame->CurrentSocket(), m_two);
        QVERIFY(s.list()->IsMarked(2));
        QCOMPARE(s.list()->RowImageOf(2), int(CInfoListView::ImageCurrent));
        QCOMPARE(s.tx()->GetSendText(), std::string("two"));
        QCOMPARE(s.rx()->Text(), std::string("two"));
    }

    // The highlighted row is the current entry's, whatever the user clicked last.
    void highlightFollowsCurrent_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("server row clicked") << QStringLiteral("click server");
        QTest::newRow("other row clicked") << QStringLiteral("click other");
        QTest::newRow("menu over another row closed") << QStringLiteral("menu");
        QTest::newRow("another row deleted") << QStringLiteral("delete other");
        QTest::newRow("current row deleted") << QStringLiteral("delete current");
    }
    void highlightFollowsCurrent()
    {
        QFETCH(QString, action);
        ShellFixture &s = *m_shell;
        CInfoListView *list = s.list();
        // Reads the rows from the view's own selection model, since the highlight is separate from
        // the mark that IsMarked() reports.
        const auto highlighted = [list] {
            QList<int> rows;
            for (const QModelIndex &index : list->selectionModel()->selectedRows())
                rows << index.row();
            return rows;
        };
        QCOMPARE(highlighted(), QList<int>{2});
        if (action == QStringLiteral("click server")) {
            s.clickRow(0);
        } else if (action == QStringLiteral("click other")) {
            s.clickRow(1);
        } else {
            // The menu opens over row 2 for "delete current", row 0 for "menu" and row 1 for
            // "delete other". Actions are found by object name, which is the command number as
            // text; plain "menu" triggers none.
            QMenu *menu = openMenuOver(action == QStringLiteral("delete current") ? 2 : action == QStringLiteral("menu") ? 0 : 1);
            QVERIFY(menu);
            if (action.startsWith(QStringLiteral("delete")))
                menu->findChild<QAction *>(QStringLiteral("32782"))->trigger();
            menu->hide();
            // Lets work queued by the closing popup run before the highlight is compared.
            QCoreApplication::processEvents();
        }
        // The expected row is looked up afresh: after "delete other" the current socket has moved
        // from row 2 to row 1. After "delete current" there is none, so the lookup gives -1, no
        // row may be highlighted and the view may have no current index.
        const int current = list->RowOf(s.frame->CurrentSocket());
        QCOMPARE(highlighted(), current < 0 ? QList<int>{} : QList<int>{current});
        QCOMPARE(list->currentIndex().isValid() ? list->currentIndex().row() : -1, current);
    }

    void clickSwitches()
    {
        ShellFixture &s = *m_shell;
        // This edit exists only in the pane until the click; switching must store it in the socket
        // being left before the other socket's texts are shown.
        s.tx()->SetSendText("two edited");
        s.clickRow(1);
        QCOMPARE(s.frame->CurrentSocket(), m_one);
        QCOMPARE(m_two->SendText().Text(), std::string("two edited"));
        QCOMPARE(s.tx()->GetSendText(), std::string("one"));
        QCOMPARE(s.rx()->Text(), std::string("one"));
        QCOMPARE(s.list()->RowImageOf(1), int(CInfoListView::ImageCurrent));
        QCOMPARE(s.list()->RowImageOf(2), int(CInfoListView::ImageIdle));
        QCOMPARE(s.list()->RowImageOf(0), int(CInfoListView::ImageServer));
        QVERIFY(s.messages.texts.isEmpty());
    }

    void clickBelowRowsOnlyStoresText()
    {
        ShellFixture &s = *m_shell;
        s.tx()->SetSendText("kept");
        const QRect last = s.list()->visualRect(s.list()->model()->index(2, 1));
        // Three row heights below the centre of the last row is empty space in the list. The click
        // there still stores the pane text but switches nothing.
        QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {}, last.center() + QPoint(0, 3 * last.height()));
        QCOMPARE(m_two->SendText().Text(), std::string("kept"));
        QCOMPARE(s.frame->CurrentSocket(), m_two);
        QVERIFY(s.list()->IsMarked(2));
    }

    // Echo from the context menu: the peer gets its datagram back while the cell says ON.
    void echoFromContextMenu()
    {
        ShellFixture &s = *m_shell;
        QMenu *menu = openMenuOver(1);
        QVERIFY(menu);
        QAction *echo = menu->findChild<QAction *>(QStringLiteral("32779"));
        QVERIFY(!echo->isChecked());
        echo->trigger();
        menu->hide();
        QCOMPARE(s.list()->CellText(1, 6), QStringLiteral("ON"));
        // Empties the peer first, because the comparison below is with everything it receives from
        // here on.
        m_peer.take();
        m_peer.sendTo(uint16_t(m_one->m_nLocalPort), "echo me");
        std::string echoed;
        // The expression is evaluated again on every try, so each one adds what has arrived since.
        // The retries also run the event loop that the echoing socket needs.
        QTRY_COMPARE(echoed += m_peer.take(), std::string("echo me"));

        // The menu is opened again so that the tick is checked as the user would next see it;
        // triggering the action a second time turns echo off.
        menu = openMenuOver(1);
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("32779"))->isChecked());
        menu->findChild<QAction *>(QStringLiteral("32779"))->trigger();
        menu->hide();
        QCOMPARE(s.list()->CellText(1, 6), QStringLiteral("OFF"));

        // A listening row has no echo.
        menu = openMenuOver(0);
        QVERIFY(!menu->findChild<QAction *>(QStringLiteral("32779"))->isChecked());
        menu->findChild<QAction *>(QStringLiteral("32779"))->trigger();
        menu->hide();
        QCOMPARE(s.list()->CellText(0, 6), QStringLiteral("OFF"));
        QCOMPARE(s.list()->SocketAt(0)->m_bEcho, 0);
    }

    void deleteCurrentRow()
    {
        ShellFixture &s = *m_shell;
        QMenu *menu = openMenuOver(2);
        menu->findChild<QAction *>(QStringLiteral("32782"))->trigger();
        menu->hide();
        QCOMPARE(s.list()->RowCount(), 2);
        // No other row takes over after the current one is deleted: there is no current socket,
        // and both panes are empty.
        QCOMPARE(s.frame->CurrentSocket(), nullptr);
        QCOMPARE(s.tx()->GetSendText(), std::string());
        QCOMPARE(s.rx()->Text(), std::string());
        QVERIFY(!s.list()->IsMarked(0) && !s.list()->IsMarked(1));
        QCOMPARE(s.list()->RowImageOf(1), int(CInfoListView::ImageIdle));
        QCOMPARE(s.list()->RowImageOf(0), int(CInfoListView::ImageServer));
    }

    void deleteOtherRow()
    {
        ShellFixture &s = *m_shell;
        // Read before the deletion, as m_one is not valid afterwards.
        const uint16_t port = uint16_t(m_one->m_nLocalPort);
        QMenu *menu = openMenuOver(1);
        menu->findChild<QAction *>(QStringLiteral("32782"))->trigger();
        menu->hide();
        QCOMPARE(s.list()->RowCount(), 2);
        QCOMPARE(s.frame->CurrentSocket(), m_two);
        // The current socket was in row 2 and has moved up to row 1, and the mark must have moved
        // with it.
        QVERIFY(s.list()->IsMarked(1));
        QCOMPARE(s.tx()->GetSendText(), std::string("two"));
        QCOMPARE(s.rx()->Text(), std::string("two"));
        // Its socket is closed: the port is free again.
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Peer::loopback(port);
        // Binding fails while another socket holds the port. The result is kept so that the
        // descriptor is closed before QCOMPARE, which leaves the function on failure.
        const int bound = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::close(fd);
        QCOMPARE(bound, 0);
    }

private:
    // A right click over the row, as the mouse does it; the popup, or null.
    QMenu *openMenuOver(int row)
    {
        CInfoListView *list = m_shell->list();
        const QPoint at = list->visualRect(list->model()->index(row, 1)).center();
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
        // Simulated mouse presses do not produce a context menu event on their own, so it is sent
        // by hand. The call returns with the popup still open, which is why callers hide it
        // themselves.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &event);
        QMenu *menu = list->ContextMenu();
        return menu->isVisible() ? menu : nullptr;
    }

    std::unique_ptr<ShellFixture> m_shell;
    // Lives as long as the test object, unlike the shell, so its port stays the same and unread
    // datagrams can carry over between tests.
    Peer m_peer{SOCK_DGRAM};
    CCommSocket *m_one = nullptr;
    CCommSocket *m_two = nullptr;
};

QTEST_MAIN(TestSocketList)
#include "tst_socketlist.moc"
