#include "views/txview.h"

#include "codecs/checksum.h"
#include "codecs/escapeencoder.h"
#include "sockets/commsocket.h"
#include "tests/msgcapture.h"
#include "tests/views/txview_testframe.h"

#include <QTest>

#include <memory>

namespace {

// Compared as whole strings, so the trailing blanks, some of them full-width, are part of the
// expected text.
const QString kNoSocket = QStringLiteral("送信不可　有効なソケットではありません　！！　");
const QString kNoChars = QStringLiteral("文字がありません  !!   ");
const QString kEmptyLine = QStringLiteral("空行が選択されています　！！    ");
const QString kNoSelection = QStringLiteral("文字列が選択されていません ！! ");

// The line number counts from 0, and n is the number of bytes sent after conversion, including an
// added CR LF.
QString lineSent(int line, int n) { return QStringLiteral("Line No= %1,   %2 Byte  送信しました ").arg(line).arg(n); }
QString bytesSent(int n) { return QStringLiteral("   %1 Byte  送信しました ").arg(n); }
// Passes the length explicitly, so a zero byte inside the data does not end the string.
std::string str(const QByteArray &b) { return std::string(b.constData(), size_t(b.size())); }

using Operation = void (CTxView::*)();

} // namespace

// A send view on a UDP entry that sends to a peer the test reads.
class TestTxView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendLine_data();
    void sendLine();
    void sendLineEmptyLine();
    void sendLineWithSelectionTakesItsFirstLine();
    void sendLineLongerThanPaneAndBuffer();
    void sendBlock_data();
    void sendBlock();
    void sendBlockOnEmptyLine();
    void sendSelection_data();
    void sendSelection();
    void sendSelectionWithout();
    void sendAll();
    void sendAllEmpty();
    void sendOverTcpStream();
    void checksumOnTheWire_data();
    void checksumOnTheWire();
    void nothingWithoutSocket_data();
    void nothingWithoutSocket();
    void sendErrorReported();
    void textFollowsCurrentSocket();
    void switchingKeepsEditState();
    void editsGoIntoTheEntrysDocument();
    void switchingBackWrapsAtPaneWidth_data();
    void switchingBackWrapsAtPaneWidth();
    void modifiedOnlyByUser();
    void leftPressShowsReady();
    void doubleClick();
    void enterKey_data();
    void enterKey();

private:
    void setText(const char *text) { m_view->SetSendText(text); }
    void caretAtLine(int line) { m_view->SetSel(m_view->LineIndex(line), m_view->LineIndex(line)); }
    // What the window system delivers for a double-click: press, release, double-click, release.
    void doubleClickAt(QPoint at)
    {
        // The first press moves the caret to the clicked line, so that line is the current one
        // when the double-click arrives.
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, at);
    }

    // Declared in the order init builds them, so that even without cleanup the view would be
    // destroyed first and the frame last.
    std::unique_ptr<TestFrame> m_frame;
    std::unique_ptr<MessageCapture> m_boxes;
    std::unique_ptr<LoopbackPeer> m_peer;
    std::unique_ptr<CCommSocket> m_socket;
    std::unique_ptr<CTxView> m_view;
};

void TestTxView::initTestCase()
{
    InitControlCodeTable();
}

void TestTxView::init()
{
    QVERIFY(OpenSendFixture(m_frame, m_boxes, m_peer, m_socket));
    m_view = std::make_unique<CTxView>();
    // The narrow pane matters to sendLineLongerThanPaneAndBuffer, which needs its long line to
    // wrap.
    m_view->resize(300, 200);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QCOMPARE(CTxView::Instance(), m_view.get());
    // Tests that set no flags rely on these starting values: tokens are converted, no CR LF is
    // added, and Enter sends nothing.
    QCOMPARE(m_view->GetCtrlCodeFlag(), 1);
    QCOMPARE(m_view->GetCrLfAddFlag(), 0);
    QCOMPARE(m_view->GetCrSendFlag(), 0);
}

void TestTxView::cleanup()
{
    m_view.reset();
    // Destroying the view has to clear the global instance, otherwise the next init would start
    // with a stale pointer.
    QCOMPARE(CTxView::Instance(), nullptr);
    m_socket.reset();
    m_peer.reset();
    m_boxes.reset();
    m_frame.reset();
}

void TestTxView::sendLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("ctrl");
    QTest::addColumn<int>("crlf");
    QTest::addColumn<QByteArray>("sent");
    // The expected literal is split after \x02 because "A" is a hex digit and would otherwise be
    // read as part of the escape. Five bytes go out: 02, "A", 03, CR, LF.
    QTest::newRow("tokens converted, CR LF added") << QByteArray("<STX>A<ETX>\r\nB") << 0 << 1 << 1
                                                  << QByteArray("\x02" "A\x03\r\n");
    QTest::newRow("as typed") << QByteArray("<STX>A<ETX>\r\nB") << 0 << 0 << 0 << QByteArray("<STX>A<ETX>");
    // With CR LF adding on, an empty line still has two bytes to send. With it off there is
    // nothing, and sendLineEmptyLine expects a message box instead.
    QTest::newRow("empty line with CR LF") << QByteArray("A\r\n\r\nB") << 1 << 1 << 1 << QByteArray("\r\n");
    // The text is raw double-byte data, so the four bytes of two characters must come out
    // unchanged beside the converted token, five bytes in all.
    QTest::newRow("double-byte line") << QByteArray("x\r\n\x8a\xbf\x8e\x9a<0d>") << 1 << 1 << 0
                                      << QByteArray("\x8a\xbf\x8e\x9a\r");
    QTest::newRow("lone LF ends the line") << QByteArray("A\nB<ff>\nC") << 1 << 1 << 0 << QByteArray("B\xff");
    QTest::newRow("last line") << QByteArray("A\r\nlast") << 1 << 1 << 0 << QByteArray("last");
}

void TestTxView::sendLine()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(int, ctrl);
    QFETCH(int, crlf);
    QFETCH(QByteArray, sent);
    m_view->SetSendText(str(text));
    m_view->SetCtrlCodeFlag(ctrl);
    m_view->SetCrLfAddFlag(crlf);
    caretAtLine(line);
    m_view->SendLine();
    QCOMPARE(m_peer->take(), sent);
    QCOMPARE(m_frame->status, QStringList{lineSent(line, int(sent.size()))});
    QVERIFY(m_boxes->texts.isEmpty());
    // Conversion and the added CR LF affect just the bytes sent; the text in the view stays as it
    // was, lone LFs included.
    QCOMPARE(m_view->GetSendText(), str(text));
}

void TestTxView::checksumOnTheWire_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("order");
    QTest::addColumn<QByteArray>("tail");
    // The whole text goes without CR LF: the check values of "123456789" follow it.
    QTest::newRow("all, modbus") << int(CTxView::OpAll) << int(ChecksumKind::Crc16Modbus) << 0 << QByteArray("\x37\x4B");
    QTest::newRow("all, modbus big") << int(CTxView::OpAll) << int(ChecksumKind::Crc16Modbus) << 2 << QByteArray("\x4B\x37");
    QTest::newRow("all, crc32") << int(CTxView::OpAll) << int(ChecksumKind::Crc32) << 0 << QByteArray("\x26\x39\xF4\xCB");
    QTest::newRow("all, xmodem little") << int(CTxView::OpAll) << int(ChecksumKind::Crc16Xmodem) << 1 << QByteArray("\xC3\x31");
    QTest::newRow("all, sum8") << int(CTxView::OpAll) << int(ChecksumKind::Sum8) << 0 << QByteArray("\xDD");
    QTest::newRow("all, none") << int(CTxView::OpAll) << int(ChecksumKind::None) << 0 << QByteArray();
    // The others append CR LF first; the checksum covers it and comes after it.
    QTest::newRow("line, ccitt") << int(CTxView::OpLine) << int(ChecksumKind::Crc16CcittFalse) << 0 << QByteArray();
    QTest::newRow("block, xor8") << int(CTxView::OpBlock) << int(ChecksumKind::Xor8) << 0 << QByteArray();
    QTest::newRow("selection, crc32 big") << int(CTxView::OpSelection) << int(ChecksumKind::Crc32) << 2 << QByteArray();
}

void TestTxView::checksumOnTheWire()
{
    QFETCH(int, op);
    QFETCH(int, kind);
    QFETCH(int, order);
    QFETCH(QByteArray, tail);
    setText("123456789");
    m_view->SetCrLfAddFlag(1);
    m_view->SetChecksumKind(kind);
    m_view->SetChecksumOrder(order);
    if (op == CTxView::OpSelection)
        m_view->SetSel(0, 9);
    else
        caretAtLine(0);
    const Operation ops[] = {&CTxView::SendLine, &CTxView::SendBlock, &CTxView::SendSelection, &CTxView::SendAll};
    (m_view.get()->*ops[op])();
    QByteArray expected("123456789");
    if (op != CTxView::OpAll) {
        expected += "\r\n";
        const uint32_t v = ComputeChecksum(ChecksumKind(kind), expected.constData(), size_t(expected.size()));
        const int width = ChecksumWidth(ChecksumKind(kind));
        const bool little = ResolveOrder(ChecksumKind(kind), ByteOrder(order)) == ByteOrder::Little;
        for (int i = 0; i < width; ++i)
            tail += char(v >> (8 * (little ? i : width - 1 - i)));
    }
    QCOMPARE(m_peer->take(), expected + tail);
    QVERIFY(m_boxes->texts.isEmpty());
}

void TestTxView::sendLineEmptyLine()
{
    setText("A\r\n\r\nB");
    caretAtLine(1);
    m_view->SendLine();
    QCOMPARE(m_boxes->texts, QStringList{kNoChars});
    QVERIFY(m_frame->status.isEmpty());
    QVERIFY(m_peer->quiet());
}

void TestTxView::sendLineWithSelectionTakesItsFirstLine()
{
    setText("first\r\nsecond\r\nthird");
    // "second" starts at 7 and "third" at 15, so 9 lies on the "c" and 17 after "th". The line of
    // the selection's start is sent whole, not just the selected part.
    m_view->SetSel(9, 17); // from inside "second" into "third"
    m_view->SendLine();
    QCOMPARE(m_peer->take(), QByteArray("second"));
    QCOMPARE(m_frame->status, QStringList{lineSent(1, 6)});
}

void TestTxView::sendLineLongerThanPaneAndBuffer()
{
    const std::string longLine(60000, 'x');
    m_view->SetSendText("a\r\n" + longLine + "\r\nb");
    m_view->SetCrLfAddFlag(1);
    caretAtLine(1);
    // Wrapped on screen into many rows, still one line of the text.
    QVERIFY(m_view->RowCount(1) > 1);
    QCOMPARE(m_view->GetLineCount(), 3);
    m_view->SendLine();
    QCOMPARE(str(m_peer->take()), longLine + "\r\n");
    QCOMPARE(m_frame->status, QStringList{lineSent(1, 60002)});
}

void TestTxView::sendBlock_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("crlf");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("caret");
    // Lines 11, 22, empty, 33, 44: line starts at 0, 4, 8, 10 and 14.
    QTest::newRow("caret on 44") << 4 << 0 << QByteArray("33\r\n44") << 16;
    // Adding CR LF lengthens the bytes sent from 6 to 8, but the caret is still 16, as nothing is
    // put into the text.
    QTest::newRow("caret on 44, CR LF on") << 4 << 1 << QByteArray("33\r\n44\r\n") << 16;
    // Starting on the first or the second line gives the same block, so the caret ends at 4 + 2 =
    // 6 in both rows.
    QTest::newRow("caret on 11") << 0 << 0 << QByteArray("11\r\n22") << 6;
    QTest::newRow("caret on 22") << 1 << 0 << QByteArray("11\r\n22") << 6;
}

void TestTxView::sendBlock()
{
    QFETCH(int, line);
    QFETCH(int, crlf);
    QFETCH(QByteArray, sent);
    QFETCH(int, caret);
    setText("11\r\n22\r\n\r\n33\r\n44");
    m_view->SetCrLfAddFlag(crlf);
    caretAtLine(line);
    m_view->SendBlock();
    QCOMPARE(m_peer->take(), sent);
    QCOMPARE(m_frame->status, QStringList{bytesSent(int(sent.size()))});
    int start = -1, end = -1;
    m_view->GetSel(start, end);
    QCOMPARE(start, caret);
    QCOMPARE(end, caret);
}

void TestTxView::sendBlockOnEmptyLine()
{
    setText("11\r\n\r\n22");
    caretAtLine(1);
    m_view->SendBlock();
    QCOMPARE(m_boxes->texts, QStringList{kEmptyLine});
    QVERIFY(m_frame->status.isEmpty());
    QVERIFY(m_peer->quiet());
}

void TestTxView::sendSelection_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("crlf");
    QTest::addColumn<QByteArray>("sent");
    // A token is converted when the selection holds all of it. Here the end cuts off "X>", so the
    // three remaining characters go out as typed.
    QTest::newRow("token cut by the end") << QByteArray("<STX>") << 0 << 3 << 0 << QByteArray("<ST");
    QTest::newRow("whole token") << QByteArray("a<STX>b") << 1 << 6 << 0 << QByteArray("\x02");
    // Selects "b", CR, LF and "c"; the break inside the selection is sent as it stands and one
    // more CR LF follows at the end.
    QTest::newRow("across lines, CR LF on") << QByteArray("ab\r\ncd") << 1 << 5 << 1
                                            << QByteArray("b\r\nc\r\n");
    QTest::newRow("double-byte") << QByteArray("\x82\xa0\x82\xa2") << 2 << 4 << 0 << QByteArray("\x82\xa2");
}

void TestTxView::sendSelection()
{
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, crlf);
    QFETCH(QByteArray, sent);
    m_view->SetSendText(str(text));
    m_view->SetCrLfAddFlag(crlf);
    m_view->SetSel(start, end);
    m_view->SendSelection();
    QCOMPARE(m_peer->take(), sent);
    QCOMPARE(m_frame->status, QStringList{bytesSent(int(sent.size()))});
}

void TestTxView::sendSelectionWithout()
{
    setText("abc");
    m_view->SetSel(1, 1);
    m_view->SendSelection();
    QCOMPARE(m_boxes->texts, QStringList{kNoSelection});
    QVERIFY(m_frame->status.isEmpty());
    QVERIFY(m_peer->quiet());
}

void TestTxView::sendAll()
{
    setText("A<CR>\r\nB");
    m_view->SetCrLfAddFlag(1); // never appended to the whole text
    m_view->SendAll();
    // The token becomes a CR of its own in front of the line's CR LF, which makes five bytes.
    QCOMPARE(m_peer->take(), QByteArray("A\r\r\nB"));
    QCOMPARE(m_frame->status, QStringList{bytesSent(5)});
}

void TestTxView::sendAllEmpty()
{
    // Empty text is passed over in silence, unlike an empty line, block or selection, which bring
    // up a message box.
    m_view->SetEmptyText();
    m_view->SetCrLfAddFlag(1);
    m_view->SendAll();
    QVERIFY(m_boxes->texts.isEmpty());
    QVERIFY(m_frame->status.isEmpty());
    QVERIFY(m_peer->quiet());
}

void TestTxView::sendOverTcpStream()
{
    LoopbackPeer server(SOCK_STREAM);
    CCommSocket client;
    // The connection completes against the listener's queue, so one thread can connect first and
    // accept afterwards.
    QVERIFY(client.OpenTcpClient(server.port(), "127.0.0.1"));
    QVERIFY(server.acceptOne());
    m_frame->socket = &client;
    setText("<ff>\r\n<00>");
    m_view->SendAll();
    // A stream may hand over the four bytes in several pieces, so takeStream collects them. The
    // expected array needs its length spelled out, as the last byte is zero.
    QCOMPARE(server.takeStream(4), QByteArray("\xff\r\n\x00", 4));
    QCOMPARE(m_frame->status, QStringList{bytesSent(4)});
}

void TestTxView::nothingWithoutSocket_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("line") << 0;
    QTest::newRow("block") << 1;
    QTest::newRow("selection") << 2;
    QTest::newRow("whole text") << 3;
}

void TestTxView::nothingWithoutSocket()
{
    QFETCH(int, operation);
    // The order has to match the numbers in the data rows, which are used as indexes here.
    const Operation ops[] = {&CTxView::SendLine, &CTxView::SendBlock, &CTxView::SendSelection, &CTxView::SendAll};
    setText("abc");
    // Gives all four operations something to send, so the box that appears can only be about the
    // socket and not about a missing selection or an empty line.
    m_view->SetSel(0, 2);
    m_frame->socket = nullptr;
    (m_view.get()->*ops[operation])();
    QCOMPARE(m_boxes->texts, QStringList{kNoSocket});
    QCOMPARE(m_boxes->captions, QStringList{QStringLiteral("Lumot")});
    QVERIFY(m_frame->status.isEmpty());
    QVERIFY(m_peer->quiet());
}

void TestTxView::sendErrorReported()
{
    // Linux refuses a datagram to port 0.
    CCommSocket portZero;
    // The second argument is the port to send to; the fixture passes the peer's port in this
    // place.
    QVERIFY(portZero.OpenUdpSocket(0, 0, "127.0.0.1"));
    m_frame->socket = &portZero;
    setText("abc\r\ndef");
    m_view->SetSel(1, 6);
    m_view->SendSelection();
    m_view->SendLine();
    m_view->SendBlock();
    m_view->SendAll();
    // One status text for each of the four calls. A failed send is reported there and not in a
    // message box, and it leaves text and flags alone.
    QCOMPARE(m_frame->status, QStringList(4, QStringLiteral("送信エラー")));
    QVERIFY(m_boxes->texts.isEmpty());
    QCOMPARE(m_view->GetSendText(), std::string("abc\r\ndef"));
    QCOMPARE(m_view->GetCtrlCodeFlag(), 1);
    QCOMPARE(m_view->GetCrLfAddFlag(), 0);
}

void TestTxView::textFollowsCurrentSocket()
{
    CCommSocket other;
    other.SendText() = CSendText("other\nLF");
    setText("mine");
    m_view->SaveSendText();
    QCOMPARE(m_socket->SendText().Text(), std::string("mine"));

    m_frame->socket = &other;
    m_view->LoadSendText();
    QCOMPARE(m_view->GetSendText(), std::string("other\nLF"));
    m_view->SaveSendText();
    QCOMPARE(other.SendText().Text(), std::string("other\nLF"));

    m_frame->socket = m_socket.get();
    m_view->LoadSendText();
    QCOMPARE(m_view->GetSendText(), std::string("mine"));

    // Without a current socket neither direction does anything.
    m_frame->socket = nullptr;
    m_view->SetEmptyText();
    m_view->SaveSendText();
    m_view->LoadSendText();
    QCOMPARE(m_view->GetSendText(), std::string());
    QCOMPARE(m_socket->SendText().Text(), std::string("mine"));
}

// Coming back to an entry finds its text as it was left: the caret, the undo history and
// the modified flag are the entry's own, not re-made from its bytes.
void TestTxView::switchingKeepsEditState()
{
    CCommSocket other;
    other.SendText() = CSendText("other");
    setText("mine\r\nsecond");
    m_view->SetModified(false);
    m_view->SetSel(6, 6);
    QTest::keyClicks(m_view.get(), QStringLiteral("xy"));
    QVERIFY(m_view->IsModified());
    m_view->SaveSendText();

    m_frame->socket = &other;
    m_view->LoadSendText();
    QCOMPARE(m_view->GetSendText(), std::string("other"));
    QVERIFY(!m_view->IsModified());
    QVERIFY(!m_view->IsUndoAvailable());
    m_view->SaveSendText();

    m_frame->socket = m_socket.get();
    m_view->LoadSendText();
    QCOMPARE(m_view->GetSendText(), std::string("mine\r\nxysecond"));
    QVERIFY(m_view->IsModified());
    int start = 0, end = 0;
    m_view->GetSel(start, end);
    QCOMPARE(start, 8);
    QVERIFY(m_view->IsUndoAvailable());
    m_view->undo();
    QCOMPARE(m_view->GetSendText(), std::string("mine\r\nsecond"));
    m_view->ForgetSendText(&other);
}

// The pane shows each entry's own document: typing changes it at once, and a switch only
// points the pane at another one.
void TestTxView::editsGoIntoTheEntrysDocument()
{
    CCommSocket other;
    other.SendText() = CSendText("other");
    setText("mine");
    m_view->SaveSendText();
    const CSendText *mine = &m_socket->SendText();
    QCOMPARE(m_view->ShownText(), mine);
    m_view->SetSel(4, 4);
    QTest::keyClicks(m_view.get(), QStringLiteral("!"));
    QCOMPARE(m_socket->SendText().Text(), std::string("mine!"));

    m_frame->socket = &other;
    m_view->LoadSendText();
    QCOMPARE(m_view->ShownText(), &other.SendText());
    m_view->SetSel(0, 0);
    QTest::keyClicks(m_view.get(), QStringLiteral("x"));
    QCOMPARE(other.SendText().Text(), std::string("xother"));

    m_frame->socket = m_socket.get();
    m_view->LoadSendText();
    QCOMPARE(m_view->ShownText(), mine);
    QCOMPARE(&m_socket->SendText(), mine);
    m_view->undo();
    QCOMPARE(m_socket->SendText().Text(), std::string("mine"));
    QCOMPARE(other.SendText().Text(), std::string("xother"));
    QVERIFY(other.SendText().CanUndo());
    m_view->ForgetSendText(&other);
}

// A text taken back keeps the layout it had, so it must be the one for the pane's width
// now: the pane may have been resized while another entry's text was shown, or while this
// one is.
void TestTxView::switchingBackWrapsAtPaneWidth_data()
{
    QTest::addColumn<int>("widthAway");
    QTest::addColumn<int>("widthShown");
    QTest::newRow("wider while away") << 600 << 450;
    QTest::newRow("narrower while away") << 160 << 220;
}

void TestTxView::switchingBackWrapsAtPaneWidth()
{
    QFETCH(int, widthAway);
    QFETCH(int, widthShown);
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += "word" + std::to_string(i) + ' ';
    text += "\nshort";
    // Rows of the long line, laid out for the pane as it is now.
    auto rows = [this] { return m_view->RowCount(0); };
    auto freshRows = [&] {
        CSendEdit fresh;
        fresh.resize(m_view->size());
        fresh.show();
        fresh.SetText(text);
        QCoreApplication::processEvents();
        return fresh.RowCount(0);
    };
    CCommSocket other;
    other.SendText() = CSendText("other");
    setText(text.c_str());
    const int before = rows();
    QVERIFY(before > 1);
    m_view->SaveSendText();

    m_frame->socket = &other;
    m_view->LoadSendText();
    m_view->resize(widthAway, 200);
    QCoreApplication::processEvents();
    m_view->SaveSendText();
    m_frame->socket = m_socket.get();
    m_view->LoadSendText();
    QCoreApplication::processEvents();
    QCOMPARE(m_view->GetSendText(), text);
    const int back = rows();
    QCOMPARE(back, freshRows());
    QVERIFY(back != before);

    m_view->resize(widthShown, 200);
    QCoreApplication::processEvents();
    const int shown = rows();
    QCOMPARE(shown, freshRows());
    QVERIFY(shown != back);
    m_view->ForgetSendText(&other);
}

void TestTxView::modifiedOnlyByUser()
{
    m_view->SetModified(false);
    setText("loaded");
    QVERIFY(!m_view->IsModified());
    m_view->SetSel(-1, -1);
    QTest::keyClicks(m_view.get(), QStringLiteral("!"));
    QVERIFY(m_view->IsModified());
    m_view->SetSendText("again");
    QVERIFY(m_view->IsModified());
    m_view->SetModified(false);
    QVERIFY(!m_view->IsModified());
}

void TestTxView::leftPressShowsReady()
{
    setText("abc");
    m_view->SendAll();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    // The status list keeps each message in order, so the send report is still there before the
    // text that the click adds.
    QCOMPARE(m_frame->status, (QStringList{bytesSent(3), QStringLiteral("ﾚﾃﾞｨ")}));
}

void TestTxView::doubleClick()
{
    setText("one word\r\nsecond line");
    caretAtLine(0);
    const QPoint onSecond = m_view->CaretRect(m_view->LineIndex(1) + 2).center();

    // Hidden dialog: nothing sent, and no word selected either.
    doubleClickAt(onSecond);
    QVERIFY(m_peer->quiet());
    QVERIFY(!m_view->HasSelection());
    QCOMPARE(m_view->LineFromChar(-1), 1);

    m_frame->sendDlgShown = 1;
    caretAtLine(0);
    m_frame->status.clear();
    doubleClickAt(onSecond);
    QCOMPARE(m_peer->take(), QByteArray("second line"));
    QVERIFY(!m_view->HasSelection());
    QCOMPARE(m_frame->status.last(), lineSent(1, 11));
}

void TestTxView::enterKey_data()
{
    QTest::addColumn<int>("crSend");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("flag on, dialog shown") << 1 << 1 << QByteArray("xAB");
    // The key sends only if the flag is on and the frame says the dialog is shown; with either
    // missing it just breaks the line.
    QTest::newRow("flag on, dialog hidden") << 1 << 0 << QByteArray();
    QTest::newRow("flag off, dialog shown") << 0 << 1 << QByteArray();
}

void TestTxView::enterKey()
{
    QFETCH(int, crSend);
    QFETCH(int, shown);
    QFETCH(QByteArray, sent);
    setText("0\r\nxAB");
    m_view->SetCrSendFlag(crSend);
    m_frame->sendDlgShown = shown;
    m_view->SetSel(4, 4);
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    if (sent.isEmpty())
        QVERIFY(m_peer->quiet());
    else
        QCOMPARE(m_peer->take(), sent);
    // The whole line went first; then the Enter broke it at the caret.
    QCOMPARE(m_view->GetSendText(), std::string("0\r\nx\r\nAB"));
}

QTEST_MAIN(TestTxView)
#include "tst_txview.moc"
