// The main window as the program starts it: the parameter bar, the Create command with
// real sockets on 127.0.0.1, the status bar and the start-up.
#include "shellfixture.h"

#include "shell/statuspanes.h"
#include "sockets/resolve.h"
#include "sockets/sockettable.h"
#include "views/widgetmessagebox.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>

// Drives a running main window through ShellFixture: fields and the Create button are operated as
// a user would, then the window, its socket list and the recorded message texts are compared.
// Every test function, and every data row, gets its own started shell from init(), so no sockets,
// texts or messages carry over. Peers play the remote ends, and port 0 lets the system pick free
// local ports that are then read back from the created socket. Results that arrive through the
// event loop are awaited with QTRY_COMPARE, others are compared at once. Tests that swap the
// process-wide message box handler put the earlier one back.
class TestMainFrame : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. A failed check here keeps the
    // test body from running on a shell that did not start.
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
    }
    // Runs after a failed test as well, so the window and its sockets are gone before the next
    // init() builds a new fixture.
    void cleanup() { m_shell.reset(); }

    void startState()
    {
        ShellFixture &s = *m_shell;
        QCOMPARE(s.kindBox()->currentText(), QStringLiteral("TCP Server"));
        QVERIFY(!s.field("1006")->isEnabled());
        QVERIFY(!s.field("1004")->isEnabled());
        QVERIFY(s.field("1008")->isEnabled());
        // Looked up directly in the frame and tested with isHidden(), which is true only for a
        // widget hidden itself, not for one that is merely inside a parent not shown.
        QVERIFY(s.frame->findChild<QLineEdit *>(QStringLiteral("1003"))->isHidden());
        QCOMPARE(s.tx()->GetSendText(), std::string());
        QVERIFY(!s.tx()->IsModified());
        QCOMPARE(s.rx()->Text(), std::string());
        QCOMPARE(s.list()->RowCount(), 0);
        QCOMPARE(s.frame->CurrentSocket(), nullptr);
        QCOMPARE(s.frame->windowTitle(), QStringLiteral("無題 - Lumox"));
        QCOMPARE(s.frame->StatusPanes()->PaneText(0), QStringLiteral("ﾚﾃﾞｨ"));
        const QString label = s.frame->StatusPanes()->PaneText(1);
        QCOMPARE(label.size(), 35);
        // The start label opens with one full-width space, U+3000, while the text of a real length
        // in receiveLength() opens with two ordinary spaces, so the two cannot be compared with a
        // common prefix.
        QVERIFY(label.startsWith(QStringLiteral("\u3000Recive Length ")));
        QCOMPARE(s.frame->height(), 650);
        // Only a lower bound: the width may grow beyond 650, whereas the height is fixed exactly
        // above.
        QVERIFY(s.frame->width() >= 650);
        // Send view, receive view, socket list, top to bottom; the send view active.
        QSplitter *split = s.frame->Splitter();
        QCOMPARE(split->widget(0), static_cast<QWidget *>(s.tx()));
        QCOMPARE(split->widget(1), static_cast<QWidget *>(s.rx()));
        QCOMPARE(split->widget(2), static_cast<QWidget *>(s.list()));
        QCOMPARE(s.frame->ActiveView(), static_cast<QWidget *>(s.tx()));
        QVERIFY(s.messages.texts.isEmpty());
    }

    void fieldEnabling_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("hostIp");
        QTest::addColumn<bool>("hostPort");
        QTest::addColumn<bool>("localPort");
        // TCP Server is already selected at start, so choosing index 0 changes nothing and this
        // row checks the initial enabling.
        QTest::newRow("TCP Server") << 0 << false << false << true;
        QTest::newRow("TCP Client") << 1 << true << true << false;
        QTest::newRow("UDP Socket") << 2 << true << true << true;
        QTest::newRow("Broadcast") << 3 << false << true << false;
    }
    void fieldEnabling()
    {
        QFETCH(int, kind);
        ShellFixture &s = *m_shell;
        // setText() works on a disabled field too. The text is put in before the kind changes, so
        // the last check shows that switching enables or disables the field without clearing it.
        s.field("1006")->setText(QStringLiteral("kept"));
        s.kindBox()->setCurrentIndex(kind);
        // QTEST compares with the named column of the current data row.
        QTEST(s.field("1006")->isEnabled(), "hostIp");
        QTEST(s.field("1004")->isEnabled(), "hostPort");
        QTEST(s.field("1008")->isEnabled(), "localPort");
        QCOMPARE(s.field("1006")->text(), QStringLiteral("kept"));
    }

    // Each kind through the Create button, and the eight cells of its row.
    void createRows()
    {
        ShellFixture &s = *m_shell;
        Peer listener(SOCK_STREAM);
        // The listener must be ready before the TCP client is created, or its connect would be
        // refused.
        QVERIFY(listener.listen());
        Peer udpPeer(SOCK_DGRAM);

        // An empty local port reads as 0, the same as the explicit "0" used for the other rows.
        QVERIFY(s.create(TcpServer, QStringLiteral("")));
        CCommSocket *server = s.last();
        QVERIFY(server->m_nLocalPort != 0); // port 0: the system chose one
        // A listening socket does not become current, so with only the server in the list there is
        // still no current socket.
        QCOMPARE(s.frame->CurrentSocket(), nullptr);
        QCOMPARE(s.list()->RowImageOf(0), int(CInfoListView::ImageServer));

        QVERIFY(s.create(TcpClient, QStringLiteral("0"), QString::number(listener.port())));
        CCommSocket *client = s.last();
        QCOMPARE(s.frame->CurrentSocket(), client);

        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(udpPeer.port())));
        CCommSocket *udp = s.last();
        QCOMPARE(s.frame->CurrentSocket(), udp);
        // The client was current until the UDP socket was created. Its row must fall back to the
        // idle image and lose its mark, leaving row 2 as the marked one.
        QCOMPARE(s.list()->RowImageOf(1), int(CInfoListView::ImageIdle));
        QCOMPARE(s.list()->RowImageOf(2), int(CInfoListView::ImageCurrent));
        QVERIFY(s.list()->IsMarked(2));
        QVERIFY(!s.list()->IsMarked(1));

        std::string address, name;
        QVERIFY(ResolveHost(address, name, "127.0.0.1"));
        auto cells = [&](int row) {
            QStringList out;
            for (int c = 0; c < 8; ++c)
                out << s.list()->CellText(row, c);
            return out;
        };
        const QString localIp = QString::fromStdString(server->m_strLocalIp);
        // Cells in order: kind, local address, local port, host address, host port, host name,
        // then the OFF cell and a count. A listening row has no remote end, so it shows port 0 and
        // "***" for the name.
        QCOMPARE(cells(0), QStringList({QStringLiteral("TCP Server"), localIp,
                                        QString::number(server->m_nLocalPort),
                                        QString::fromStdString(server->m_strHostIp), QStringLiteral("0"),
                                        QStringLiteral("***"), QStringLiteral("OFF"), QStringLiteral("0")}));
        // mid(3) takes cells 3 to 7, the remote side and what follows it. The kind and the local
        // port are compared separately below.
        QCOMPARE(cells(1).mid(3), QStringList({QStringLiteral("127.0.0.1"), QString::number(listener.port()),
                                               QString::fromStdString(name), QStringLiteral("OFF"),
                                               QStringLiteral("0")}));
        QCOMPARE(cells(1).first(), QStringLiteral("TCP Client"));
        QCOMPARE(cells(1).at(2), QString::number(client->m_nLocalPort));
        QCOMPARE(cells(2), QStringList({QStringLiteral("UDP Socket"),
                                        QString::fromStdString(udp->m_strLocalIp),
                                        QString::number(udp->m_nLocalPort), QStringLiteral("127.0.0.1"),
                                        QString::number(udpPeer.port()), QString::fromStdString(name),
                                        QStringLiteral("OFF"), QStringLiteral("0")}));
        QVERIFY(s.messages.texts.isEmpty());
    }

    // A connection accepted by a listening row becomes current, its row cyan.
    void acceptedConnectionBecomesCurrent()
    {
        ShellFixture &s = *m_shell;
        QVERIFY(s.create(TcpServer, QStringLiteral("0")));
        const uint16_t port = uint16_t(s.last()->m_nLocalPort);
        Peer peer(SOCK_STREAM);
        QVERIFY(peer.connectTo(port));
        // The accept is handled in the event loop, so the second row is awaited. Reading
        // SocketAt(1) before it exists would be too early.
        QTRY_COMPARE(s.list()->RowCount(), 2);
        CCommSocket *accepted = s.list()->SocketAt(1);
        QCOMPARE(accepted->GetKind(), int(TcpAccept));
        QCOMPARE(s.frame->CurrentSocket(), accepted);
        QCOMPARE(s.list()->RowImageOf(1), int(CInfoListView::ImageCurrent));
        QCOMPARE(s.list()->RowImageOf(0), int(CInfoListView::ImageServer));
        // Column 4 is the host port, which for an accepted connection is the port the peer
        // connected from.
        QCOMPARE(s.list()->CellText(1, 4), QString::number(peer.port()));
    }

    // A new listening row leaves the current socket, its mark and the typed text alone.
    void serverLeavesCurrentAlone()
    {
        ShellFixture &s = *m_shell;
        Peer udpPeer(SOCK_DGRAM);
        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(udpPeer.port())));
        CCommSocket *udp = s.last();
        // Typed while the UDP socket is current, so the text belongs to that socket when the
        // server is created.
        s.tx()->SetSendText("typed\r\n");
        QVERIFY(s.create(TcpServer, QStringLiteral("0")));
        QCOMPARE(s.frame->CurrentSocket(), udp);
        QVERIFY(s.list()->IsMarked(0));
        QCOMPARE(s.list()->RowImageOf(0), int(CInfoListView::ImageCurrent));
        QCOMPARE(s.tx()->GetSendText(), std::string("typed\r\n"));
        // The text is checked in the view and in the socket's own store, since either could be
        // lost if creating a row switched the current socket.
        QCOMPARE(udp->SendText().Text(), std::string("typed\r\n"));
    }

    // Port texts: empty and non-numbers read as 0; out of range stops with one message.
    void portFields_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<bool>("row");
        QTest::newRow("empty local") << 0 << "" << "0" << 0 << true;
        QTest::newRow("not a number") << 0 << "abc" << "x" << 0 << true;
        // The host port field is disabled for a TCP server, yet its text is still checked: 65536
        // is one above the highest port, so no row appears.
        QTest::newRow("disabled host port 65536") << 0 << "0" << "65536" << 1 << false;
        // Both ports are wrong but one box is expected, so checking ends at the first bad port.
        QTest::newRow("both out of range") << 2 << "70000" << "80000" << 1 << false;
        // "-1" is a number, so it is refused as out of range and not read as 0 like "abc".
        QTest::newRow("negative") << 0 << "-1" << "0" << 1 << false;
        // 99999999999 does not fit in 32 bits. A conversion that gives 0 on overflow, as
        // QString::toInt() does, would create a row here and fail the test.
        QTest::newRow("too many digits") << 0 << "99999999999" << "0" << 1 << false;
    }
    void portFields()
    {
        QFETCH(int, kind);
        QFETCH(QString, local);
        QFETCH(QString, host);
        QFETCH(int, boxes);
        QFETCH(bool, row);
        ShellFixture &s = *m_shell;
        QCOMPARE(s.create(kind, local, host), row);
        QCOMPARE(s.messages.texts.size(), boxes);
        // first() must not be called on an empty list, so the text is looked at only where a box
        // is expected.
        if (boxes)
            QVERIFY(s.messages.texts.first().contains(QStringLiteral("Port")));
    }

    // A port in use: the open operation's message, no row, the current socket unchanged.
    void portInUse()
    {
        ShellFixture &s = *m_shell;
        Peer udpPeer(SOCK_DGRAM);
        QVERIFY(s.create(TcpServer, QStringLiteral("0")));
        // The first server still holds this port, so a second bind to it is certain to fail
        // without relying on a fixed number.
        const QString port = QString::number(s.last()->m_nLocalPort);
        // Gives the window a current socket, at row 1, which the failed Create must leave in
        // place.
        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(udpPeer.port())));
        CCommSocket *current = s.frame->CurrentSocket();
        s.messages.clear();
        QVERIFY(!s.create(TcpServer, port));
        QCOMPARE(s.messages.texts.size(), 1);
        QVERIFY(s.messages.texts.first().contains(QStringLiteral("TCP Server Socket Open")));
        QCOMPARE(s.list()->RowCount(), 2);
        QCOMPARE(s.frame->CurrentSocket(), current);
        QVERIFY(s.list()->IsMarked(1));
    }

    // A refused connect is told once its handler has returned and the entry is gone, so
    // that the user may close every socket while the box is up.
    void failedConnectToldAfterItsHandler()
    {
        ShellFixture &s = *m_shell;
        QVERIFY(s.create(TcpServer, QStringLiteral("0")));
        // Being bound keeps the port from being given to another socket, while the missing listen
        // makes the connect fail at once.
        Peer refusing(SOCK_STREAM); // bound, not listening
        QStringList texts;
        // This and inHandler start with values the checks below reject, so they pass only if the
        // box really set them.
        int rowsAtBox = -1;
        bool inHandler = true;
        MessageBoxHandler capture = SetMessageBoxHandler([&](const QString &text, const QString &, unsigned) {
            texts << text;
            rowsAtBox = s.list()->RowCount();
            inHandler = CCommSocket::InEventHandler();
            // Destroys every socket while the box is still up. That is harmless only if no
            // socket's event handler is on the stack, which inHandler records just before.
            s.frame->SocketTable()->DestroyAll();
            return int(IDOK);
        });
        s.create(TcpClient, QStringLiteral("0"), QString::number(refusing.port()));
        QTRY_COMPARE(texts.size(), 1);
        // The handler refers to locals of this function, so it is replaced before the checks
        // below, any of which may return early.
        SetMessageBoxHandler(std::move(capture));
        QVERIFY2(texts.first().startsWith(QStringLiteral("TCP Client Connect Error !!")), qPrintable(texts.first()));
        QCOMPARE(rowsAtBox, 1); // the server alone
        QVERIFY(!inHandler);
        QCOMPARE(s.list()->RowCount(), 0);
        QCOMPARE(s.frame->CurrentSocket(), nullptr);
    }

    // A kind typed into the box: ports checked, host resolved, nothing opened.
    void typedKindOpensNothing()
    {
        ShellFixture &s = *m_shell;
        // Matches none of the listed kinds, so the text, not a list index, is what Create has to
        // go by.
        s.kindBox()->setEditText(QStringLiteral("Something"));
        s.field("1008")->setText(QStringLiteral("0"));
        s.field("1004")->setText(QStringLiteral("0"));
        s.field("1006")->setText(QStringLiteral("127.0.0.1"));
        s.pressCreate();
        QCOMPARE(s.list()->RowCount(), 0);
        QVERIFY(s.messages.texts.isEmpty());
        // The port check applies to an unknown kind as well, so 65536 brings up its message.
        s.field("1004")->setText(QStringLiteral("65536"));
        s.pressCreate();
        QCOMPARE(s.messages.texts.size(), 1);
    }

    void receiveLength()
    {
        ShellFixture &s = *m_shell;
        s.frame->ShowReceiveLength(512);
        // The pane follows at the next frame, showing the latest length.
        s.frame->ShowReceiveLength(513);
        // The length is right-aligned in nine columns: 513 has six spaces before it, the 5 below
        // has eight.
        QTRY_COMPARE(s.frame->StatusPanes()->PaneText(1), QStringLiteral("  Recive Length=      513 "));
        // Real data: the receive handler reports the datagram's length.
        Peer peer(SOCK_DGRAM);
        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())));
        peer.sendTo(uint16_t(s.last()->m_nLocalPort), "hello");
        QTRY_COMPARE(s.frame->StatusPanes()->PaneText(1), QStringLiteral("  Recive Length=        5 "));
        // One datagram has arrived, so the count in the last column goes from 0 to 1.
        QCOMPARE(s.list()->CellText(0, 7), QStringLiteral("1"));
        s.frame->SetStatusMessage(QStringLiteral("sent"));
        // Pane 0 changes at once and is compared without waiting, unlike the length in pane 1.
        QCOMPARE(s.frame->StatusPanes()->PaneText(0), QStringLiteral("sent"));
    }

    void closeClearsModifiedFlag()
    {
        ShellFixture &s = *m_shell;
        s.tx()->SetSendText("abc");
        // Set explicitly, so the test does not depend on whether SetSendText() marks the view as
        // modified.
        s.tx()->SetModified(true);
        QVERIFY(s.frame->close());
        QVERIFY(!s.tx()->IsModified());
    }

    // The real box shows a name with markup in it as written, not as rich text.
    void messageBoxShowsPlainText()
    {
        // Takes the recording handler out so that the real widget box can be installed, and keeps
        // it for restoring.
        MessageBoxHandler capture = SetMessageBoxHandler(nullptr);
        InstallWidgetMessageBox();
        const QString text = QStringLiteral("<b>a.txt</b> が開けません");
        QString shown;
        // Starts as the wrong format, so the final check fails if the label was never found.
        Qt::TextFormat format = Qt::RichText;
        // Must be queued before LxMessageBox(), which blocks in its own event loop. The timer
        // fires inside that loop, reads the label and closes the box.
        QTimer::singleShot(0, m_shell->frame, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // The object name Qt itself gives to the text label of a QMessageBox.
                if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
                    shown = label->text();
                    format = label->textFormat();
                }
                box->accept();
            } else if (QWidget *other = QApplication::activeModalWidget()) {
                // Any other modal window is closed too, as otherwise the blocked call would never
                // return and the test would hang.
                other->close();
            }
        });
        const int answer = LxMessageBox(text);
        SetMessageBoxHandler(std::move(capture));
        QCOMPARE(answer, int(IDOK));
        QCOMPARE(shown, text);
        QCOMPARE(format, Qt::PlainText);
    }

    void commandLineFile()
    {
        // init() has already started a shell without arguments, so it is stopped before another
        // start with a file name.
        m_shell->stop();
        QFile file(m_shell->path(QStringLiteral("send.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The two bytes above 0x7F must come back unchanged from GetSendText(), which returns the
        // raw bytes and not a UTF-8 version.
        file.write("line 1\r\n\x82\xa0\r\n");
        file.close();
        QVERIFY2(m_shell->start({file.fileName()}), qPrintable(m_shell->messages.texts.join(u'|')));
        QCOMPARE(m_shell->tx()->GetSendText(), std::string("line 1\r\n\x82\xa0\r\n"));
        // The title carries the bare file name, although the full path was passed.
        QCOMPARE(m_shell->frame->windowTitle(), QStringLiteral("send.txt - Lumox"));
        QVERIFY(m_shell->frame->isVisible());
    }

    void commandLineFileMissing()
    {
        m_shell->stop();
        const QString missing = m_shell->path(QStringLiteral("missing.txt"));
        QVERIFY(!m_shell->start({missing}));
        QCOMPARE(m_shell->app->ExitStatus(), 1);
        // A failed start leaves no frame, so the checks here use only the fixture's application
        // and messages.
        QCOMPARE(m_shell->frame, nullptr);
        QCOMPARE(m_shell->messages.texts.size(), 1);
        QVERIFY2(m_shell->messages.texts.first().contains(missing), qPrintable(m_shell->messages.texts.first()));
        // The reason is Qt's own text, in the language installed.
        QFile file(missing);
        // errorString() describes this failure only after an open has been tried, so the same
        // missing path is opened here to get the expected wording.
        QVERIFY(!file.open(QIODevice::ReadOnly));
        QVERIFY(m_shell->messages.texts.first().contains(file.errorString()));
    }

private:
    // Null between cleanup() and the next init().
    std::unique_ptr<ShellFixture> m_shell;
};

// Creates the QApplication that the widgets need before any test runs. The moc file is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestMainFrame)
#include "tst_mainframe.moc"
