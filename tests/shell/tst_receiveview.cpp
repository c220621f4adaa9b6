// The receive pane inside the running window: what arrives on real sockets on 127.0.0.1
// in each display mode, the hex code display of a selection and its refusals, and
// selecting with the keyboard and the mouse in byte offsets.
#include "shellfixture.h"

#include "codecs/renderings.h"
#include "tests/receivestores.h"
#include "views/hexdisplaydlg.h"
#include "views/recvtextview.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <poll.h>

using namespace Qt::StringLiterals;

namespace {

struct HexSeen {
    bool shown = false;
    QString text;
    QString count;
};

// Runs command 32796 through the frame (or, while the frame holds it disabled, on the
// pane itself, as if invoked anyway) and reads the dialog it opens, if any.
HexSeen RunHexCodeDisplay(ShellFixture &s, bool throughFrame = true)
{
    HexSeen seen;
    QTimer::singleShot(0, qApp, [&seen] {
        auto *dlg = qobject_cast<CHexDisplayDlg *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        seen.shown = true;
        seen.text = QString::fromStdString(dlg->findChild<CRecvTextView *>(u"1044"_s)->Text());
        seen.count = dlg->findChild<QLineEdit *>(u"1145"_s)->text();
        dlg->reject();
    });
    if (throughFrame)
        s.frame->Dispatch(ID_HEX_CODE_DISPLAY);
    else
        s.rx()->OnCommand(ID_HEX_CODE_DISPLAY);
    return seen;
}

bool HexCommandEnabled(ShellFixture &s)
{
    s.frame->UpdateToolBars();
    return s.frame->Action(ID_HEX_CODE_DISPLAY)->isEnabled();
}

} // namespace

class TestReceiveView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
        QVERIFY(QTest::qWaitForWindowActive(m_shell->frame));
    }
    void cleanup() { m_shell.reset(); }

    void streamAppendedInEachMode_data();
    void streamAppendedInEachMode();
    void hexCodeDisplay_data();
    void hexCodeDisplay();
    void selectAcrossPairAndLineBreak();

private:
    std::unique_ptr<ShellFixture> m_shell;
};

void TestReceiveView::streamAppendedInEachMode_data()
{
    QTest::addColumn<int>("modeCommand");
    QTest::newRow("hex") << int(ID_DISP_HEX);
    QTest::newRow("chr") << int(ID_DISP_CHR);
    QTest::newRow("txt") << int(ID_DISP_TXT);
    QTest::newRow("txt2") << int(ID_DISP_TXT2);
}

// Every piece of a TCP stream shows at the end of the pane, in place from the entry's text, the
// caret after it; a lead byte whose trail byte comes later is completed in place. A mode
// switch then shows the whole history in the new mode from the top.
void TestReceiveView::streamAppendedInEachMode()
{
    QFETCH(int, modeCommand);
    ShellFixture &s = *m_shell;
    Peer listener(SOCK_STREAM);
    QVERIFY(listener.listen());
    QVERIFY(s.create(TcpClient, u"0"_s, QString::number(listener.port())));
    pollfd p{listener.fd(), POLLIN, 0};
    QVERIFY(::poll(&p, 1, 2000) == 1);
    const int conn = ::accept(listener.fd(), nullptr, nullptr);
    QVERIFY(conn >= 0);
    CCommSocket *client = s.frame->CurrentSocket();
    QVERIFY(client);
    s.frame->Dispatch(modeCommand);
    const int mode = modeCommand - ID_DISP_HEX;
    QCOMPARE(s.rx()->GetDispMode(), mode);

    std::string sent;
    for (const std::string &piece : {std::string("AB\r\n"), std::string("C\0\x82", 3), std::string("\xa0 end")}) {
        ::send(conn, piece.data(), piece.size(), MSG_NOSIGNAL);
        sent += piece;
        QTRY_COMPARE(RawOf(*client), sent);
        QCOMPARE(s.rx()->Text(), StoreOf(*client, mode));
        QVERIFY(s.rx()->IsShowing(client->RecvText(DisplayMode(mode))));
        // The caret follows at the next frame.
        qint64 start = -1, end = -1;
        QTRY_VERIFY((s.rx()->GetSel(start, end), start == s.rx()->TextLength()));
        QCOMPARE(end, start);
    }
    QCOMPARE(s.rx()->TextLength() == 0, mode == TXT2);
    QVERIFY(!s.rx()->grab().isNull());

    const int other = mode == HEX ? ID_DISP_TXT : ID_DISP_HEX;
    s.pressButton(other);
    QCOMPARE(s.rx()->Text(), StoreOf(*client, other - ID_DISP_HEX));
    QCOMPARE(s.rx()->TopOffset(), 0);
    ::close(conn);
}

void TestReceiveView::hexCodeDisplay_data()
{
    QTest::addColumn<int>("modeCommand");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("txt2");  // filled by hand: nothing renders TXT2
    QTest::addColumn<QByteArray>("shown"); // the pane's own text instead of the entry's
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("txt ABC") << int(ID_DISP_TXT) << QByteArray("ABC") << QByteArray() << QByteArray() << 0 << 3
                             << true << u"41 42 43 "_s << QString();
    QTest::newRow("txt zero byte") << int(ID_DISP_TXT) << QByteArray("A\0B", 3) << QByteArray() << QByteArray() << 1
                                   << 2 << true << u"00 "_s << QString();
    QTest::newRow("txt2 1..4 is byte 1") << int(ID_DISP_TXT2) << QByteArray("ABC") << QByteArray("aabbcc")
                                         << QByteArray() << 1 << 4 << true << u"42 "_s << QString();
    QTest::newRow("txt2 1..2 is empty") << int(ID_DISP_TXT2) << QByteArray("ABC") << QByteArray("aabbcc")
                                        << QByteArray() << 1 << 2 << true << QString()
                                        << u"文字列が選択されていません ！! "_s;
    QTest::newRow("hex") << int(ID_DISP_HEX) << QByteArray("ABC") << QByteArray() << QByteArray() << 0 << 3 << false
                         << QString() << u"このモードでは、サポートしていません !!  "_s;
    QTest::newRow("chr") << int(ID_DISP_CHR) << QByteArray("ABC") << QByteArray() << QByteArray() << 0 << 3 << false
                         << QString() << u"このモードでは、サポートしていません !!  "_s;
    QTest::newRow("txt past the raw bytes") << int(ID_DISP_TXT) << QByteArray("ABC") << QByteArray()
                                            << QByteArray("ABCDEF") << 2 << 5 << true << QString()
                                            << u"受信データではありません！"_s;
}

// Command 32796 over what a UDP socket received: the dialog's items and byte count, or
// exactly one of the three messages and no dialog.
void TestReceiveView::hexCodeDisplay()
{
    QFETCH(int, modeCommand);
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, txt2);
    QFETCH(QByteArray, shown);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    QFETCH(QString, message);
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
    CCommSocket *udp = s.last();
    peer.sendTo(uint16_t(udp->m_nLocalPort), received.toStdString());
    QTRY_COMPARE(udp->m_nRecvCount, 1);
    s.frame->Dispatch(modeCommand);
    // Nothing renders TXT2: the pane is given the text it would show.
    if (!txt2.isEmpty())
        s.rx()->SetText(txt2.toStdString());
    if (!shown.isEmpty())
        s.rx()->SetText(shown.toStdString());
    s.rx()->SetSel(selStart, selEnd);
    s.tx()->setFocus(); // the command reaches the receive pane from any pane
    QCOMPARE(HexCommandEnabled(s), enabled);

    const HexSeen seen = RunHexCodeDisplay(s, enabled);
    QCOMPARE(seen.shown, message.isEmpty());
    QCOMPARE(s.messages.texts, message.isEmpty() ? QStringList() : QStringList{message});
    if (seen.shown) {
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.count, QString::number(text.size() / 3));
    }
    qint64 start, end;
    s.rx()->GetSel(start, end);
    QCOMPARE(start, selStart);
    QCOMPARE(end, selEnd);
}

// In the pane: "A", a double-byte character, CR LF, "B". Shift+Right steps over whole
// characters and the line break; a drag across them selects the bytes under the pointer.
void TestReceiveView::selectAcrossPairAndLineBreak()
{
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
    CCommSocket *udp = s.last();
    peer.sendTo(uint16_t(udp->m_nLocalPort), "A\x82\xa0\r\nB");
    QTRY_COMPARE(udp->m_nRecvCount, 1);
    CRxView *rx = s.rx();
    rx->setFocus();
    QTRY_VERIFY(rx->hasFocus());
    rx->SetSel(0, 0);
    qint64 start, end;
    for (qint64 want : {1, 3, 5, 6}) {
        QTest::keyClick(rx, Qt::Key_Right, Qt::ShiftModifier);
        rx->GetSel(start, end);
        QCOMPARE(start, 0);
        QCOMPARE(end, want);
    }
    QTest::keyClick(rx, Qt::Key_Left);
    QTest::keyClick(rx, Qt::Key_Left, Qt::ShiftModifier);
    rx->GetSel(start, end);
    QCOMPARE(start, 3);
    QCOMPARE(end, 5);

    // From the left half of the pair's first cell on row 0 to the right of "B" on row 1.
    const qreal cell = rx->CellWidth();
    const int line = rx->LineHeight();
    const QPoint from(int(CRecvTextView::kMargin + cell * 1.25), CRecvTextView::kTopMargin + line / 2);
    const QPoint to(int(CRecvTextView::kMargin + cell * 1.75), CRecvTextView::kTopMargin + line + line / 2);
    QTest::mousePress(rx->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(rx->viewport(), to);
    QTest::mouseRelease(rx->viewport(), Qt::LeftButton, {}, to);
    rx->GetSel(start, end);
    QCOMPARE(start, 1);
    QCOMPARE(end, 6);

    const HexSeen seen = RunHexCodeDisplay(s);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, u"82 a0 0d 0a 42 "_s);
    QCOMPARE(seen.count, u"5"_s);
}

QTEST_MAIN(TestReceiveView)
#include "tst_receiveview.moc"
