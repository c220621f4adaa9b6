// Sending through the real window: the send instruction dialog's buttons and boxes, the
// double-click and Enter in the send pane, the send text of each socket across switches,
// and the send error, with the bytes read by peers on 127.0.0.1 and the status bar's text.
#include "shellfixture.h"

#include "shell/statuspanes.h"
#include "views/sendcommanddlg.h"

#include "tests/hexcompare.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QTextBlock>

#include <poll.h>

namespace {

QString lineSent(int line, int n)
{
    return QStringLiteral("Line No= %1,   %2 Byte  送信しました ").arg(line).arg(n);
}
QString bytesSent(int n) { return QStringLiteral("   %1 Byte  送信しました ").arg(n); }

// One datagram, waiting for it a little.
std::string receive(Peer &peer, int waitMs = 2000)
{
    pollfd p{peer.fd(), POLLIN, 0};
    ::poll(&p, 1, waitMs);
    return peer.take();
}

// The program with one UDP socket sending to a peer, current, and the send dialog shown.
struct Sending {
    ShellFixture f;
    Peer peer{SOCK_DGRAM};
    CSendCommandDlg *dlg = nullptr;

    bool start()
    {
        if (!f.start() || !f.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())))
            return false;
        f.pressButton(ID_SEND_DLG);
        dlg = f.frame->SendDlg();
        return dlg && dlg->isVisible() && f.frame->CurrentSocket() == f.last();
    }
    QString status() const { return f.frame->StatusPanes()->PaneText(0); }
    void click(const QString &id) const
    {
        QWidget *control = dlg->findChild<QWidget *>(id);
        QVERIFY2(control, qPrintable(id));
        QTest::mouseClick(control, Qt::LeftButton);
    }
    QPoint onLine(int line, int column) const
    {
        // Lines of one-byte characters: a column is a byte.
        return f.tx()->CaretRect(f.tx()->LineIndex(line) + column).center();
    }
    void doubleClick(QPoint at) const
    {
        QWidget *vp = f.tx()->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, at);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
        QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    }
};

} // namespace

class TestSending : public QObject
{
    Q_OBJECT

private slots:
    void dialogButtons_data();
    void dialogButtons();
    void japaneseTyped();
    void doubleClickAndEnter();
    void sendTextPerSocket();
    void sendError_data();
    void sendError();
    void sentRecorded_data() { dialogButtons_data(); }
    void sentRecorded();
};

void TestSending::dialogButtons_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("status");
    const QByteArray block("11\r\n22\r\n\r\n33\r\n44");
    QTest::newRow("line, tokens converted, CR LF ticked")
        << QByteArray("<STX>A<ETX>\r\nB") << 0 << 0 << true << QStringLiteral("1012")
        << QByteArray("\x02\x41\x03\x0d\x0a") << lineSent(0, 5);
    QTest::newRow("block, caret on 44") << block << 14 << 14 << false << QStringLiteral("1009")
                                        << QByteArray("33\r\n44") << bytesSent(6);
    QTest::newRow("block, caret on 11, CR LF ticked") << block << 1 << 1 << true << QStringLiteral("1009")
                                                      << QByteArray("11\r\n22\r\n") << bytesSent(8);
    QTest::newRow("selection cutting a token") << QByteArray("<STX>") << 0 << 3 << false
                                               << QStringLiteral("1013") << QByteArray("<ST") << bytesSent(3);
    QTest::newRow("whole text, CR LF ticked but not added")
        << QByteArray("A<CR>\r\nB") << 0 << 0 << true << QStringLiteral("1010") << QByteArray("A\r\r\nB")
        << bytesSent(5);
}

// Each button sends through the current socket and reports in status pane 0.
void TestSending::dialogButtons()
{
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(bool, crlf);
    QFETCH(QString, button);
    QFETCH(QByteArray, sent);
    QFETCH(QString, status);
    Sending s;
    QVERIFY(s.start());
    if (crlf)
        s.click(QStringLiteral("1011"));
    QCOMPARE(s.f.tx()->GetCrLfAddFlag(), crlf ? 1 : 0);
    s.f.tx()->SetSendText(text.toStdString());
    s.f.tx()->SetSel(start, end);
    s.click(button);
    QCOMPARE(receive(s.peer), sent.toStdString());
    QCOMPARE(s.status(), status);
    QVERIFY(s.f.messages.texts.isEmpty());
    QCOMPARE(s.f.tx()->GetSendText(), text.toStdString());
}

// Each send operation's bytes are one sent record of the current socket's history, which
// the receive pane does not show.
void TestSending::sentRecorded()
{
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(bool, crlf);
    QFETCH(QString, button);
    QFETCH(QByteArray, sent);
    Sending s;
    QVERIFY(s.start());
    if (crlf)
        s.click(QStringLiteral("1011"));
    s.f.tx()->SetSendText(text.toStdString());
    s.f.tx()->SetSel(start, end);
    s.click(button);
    QCOMPARE(receive(s.peer), sent.toStdString());
    const CRecvHistory &h = s.f.frame->CurrentSocket()->RecvHistory();
    std::vector<ConversationRecord> records;
    h.ReadConversation(0, h.ConversationCount(), records);
    QCOMPARE(records.size(), size_t(sent.isEmpty() ? 0 : 1));
    std::string back;
    h.ReadSent(0, h.SentSize(), back);
    QCOMPARE(back, sent.toStdString());
    QCOMPARE(h.Size(), int64_t(0));
    QVERIFY(s.f.rx()->Text().empty());
}

// Japanese from an input method goes out as its CP932 bytes; what CP932 cannot hold is
// left out with a status message.
void TestSending::japaneseTyped()
{
    Sending s;
    QVERIFY(s.start());
    s.f.tx()->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本語ｱ"));
    QCoreApplication::sendEvent(s.f.tx(), &commit);
    QInputMethodEvent refused;
    refused.setCommitString(QStringLiteral("€"));
    QCoreApplication::sendEvent(s.f.tx(), &refused);
    QCOMPARE(s.status(), CSendEdit::LeftOutText({QStringLiteral("€")}));
    QCOMPARE(s.f.tx()->GetSendText(), std::string("\x93\xfa\x96\x7b\x8c\xea\xb1"));
    s.click(QStringLiteral("1012"));
    QCOMPARE(receive(s.peer), std::string("\x93\xfa\x96\x7b\x8c\xea\xb1"));
    QCOMPARE(s.status(), lineSent(0, 7));
}

// A double-click sends the clicked line and Enter, with its box ticked, the caret's line,
// only while the dialog is shown; Escape hides the dialog and clears the frame's flag.
void TestSending::doubleClickAndEnter()
{
    Sending s;
    QVERIFY(s.start());
    s.f.tx()->SetSendText("one\r\ntwo");
    s.doubleClick(s.onLine(1, 1));
    QCOMPARE(receive(s.peer), std::string("two"));
    QCOMPARE(s.status(), lineSent(1, 3));

    s.click(QStringLiteral("1033"));
    s.f.tx()->SetSel(3, 3);
    QTest::keyClick(s.f.tx(), Qt::Key_Return);
    QCOMPARE(receive(s.peer), std::string("one"));
    QCOMPARE(s.f.tx()->GetSendText(), std::string("one\r\n\r\ntwo"));

    QTest::keyClick(s.dlg, Qt::Key_Escape);
    QVERIFY(!s.dlg->isVisible());
    QCOMPARE(s.f.frame->IsSendDlgShown(), 0);
    s.doubleClick(s.onLine(2, 1));
    s.f.tx()->SetSel(0, 0);
    QTest::keyClick(s.f.tx(), Qt::Key_Return);
    QVERIFY(receive(s.peer, 100).empty());
    QCOMPARE(s.f.tx()->GetSendText(), std::string("\r\none\r\n\r\ntwo"));
    // The next command shows the dialog again at once.
    s.f.pressButton(ID_SEND_DLG);
    QVERIFY(s.dlg->isVisible());
    QCOMPARE(s.f.frame->IsSendDlgShown(), 1);
}

// Each socket keeps its own send text when the list switches between them, and each
// text goes to its own peer.
void TestSending::sendTextPerSocket()
{
    Sending s;
    QVERIFY(s.start());
    Peer second(SOCK_DGRAM);
    const std::string first = "\x93\xfa\x96\x7b to first\r\n";
    s.f.tx()->SetSendText(first);
    QVERIFY(s.f.create(UdpSocket, QStringLiteral("0"), QString::number(second.port())));
    QCOMPARE(s.f.tx()->GetSendText(), std::string());
    s.f.tx()->setFocus();
    QTest::keyClicks(s.f.tx(), QStringLiteral("to second"));

    s.f.clickRow(0);
    QCOMPARE(s.f.frame->CurrentSocket(), s.f.list()->SocketAt(0));
    QCOMPARE(s.f.tx()->GetSendText(), first);
    s.click(QStringLiteral("1010"));
    QCOMPARE(receive(s.peer), first);

    s.f.clickRow(1);
    QCOMPARE(s.f.tx()->GetSendText(), std::string("to second"));
    s.click(QStringLiteral("1010"));
    QCOMPARE(receive(second), std::string("to second"));
    QVERIFY(s.peer.take().empty());

    s.f.clickRow(0);
    QCOMPARE(s.f.tx()->GetSendText(), first);
}

void TestSending::sendError_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("UDP to port 0") << false;
    QTest::newRow("TCP peer gone") << true;
}

// A failed send shows "送信エラー" and changes nothing else.
void TestSending::sendError()
{
    QFETCH(bool, tcp);
    ShellFixture f;
    QVERIFY(f.start());
    Peer listener(SOCK_STREAM);
    if (tcp) {
        QVERIFY(listener.listen());
        QVERIFY(f.create(TcpClient, QStringLiteral("0"), QString::number(listener.port())));
        pollfd p{listener.fd(), POLLIN, 0};
        QVERIFY(::poll(&p, 1, 2000) == 1);
        const int conn = ::accept(listener.fd(), nullptr, nullptr);
        QVERIFY(conn >= 0);
        // Closed with a reset: the next send on the client fails at once.
        const linger reset{1, 0};
        ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(conn);
    } else {
        QVERIFY(f.create(UdpSocket, QStringLiteral("0"), QStringLiteral("0")));
    }
    CCommSocket *socket = f.frame->CurrentSocket();
    QVERIFY(socket);
    f.tx()->SetSendText("abc");
    f.tx()->SetCrLfAddFlag(1);
    f.tx()->SendAll();
    QCOMPARE(f.frame->StatusPanes()->PaneText(0), QStringLiteral("送信エラー"));
    QVERIFY(f.messages.texts.isEmpty());
    QCOMPARE(f.tx()->GetSendText(), std::string("abc"));
    QCOMPARE(f.tx()->GetCrLfAddFlag(), 1);
    QCOMPARE(f.tx()->GetCtrlCodeFlag(), 1);
    QCOMPARE(f.frame->CurrentSocket(), socket);
}

QTEST_MAIN(TestSending)
#include "tst_sending.moc"
