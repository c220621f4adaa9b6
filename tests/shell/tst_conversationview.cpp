// The conversation in the running window: the View menu's "show sent data" and its key,
// what each source sends shown in order among what came, in its own colour, the
// selection, hex copy, the hex code display and find over both directions, and the saves
// that carry the direction.
#include "shellfixture.h"

#include "codecs/renderings.h"
#include "history/stampedtext.h"
#include "platform/language.h"
#include "shell/autoreplyservice.h"
#include "sockets/autoreply.h"
#include "sockets/repeatsend.h"
#include "tests/testfiles.h"
#include "views/findbar.h"
#include "views/hexdisplaydlg.h"
#include "views/recvtextview.h"
#include "views/textcolours.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <poll.h>

using namespace Qt::StringLiterals;

namespace {

std::string Rendered(int mode, const std::string &bytes)
{
    std::string store, chunk;
    if (mode == HEX)
        RenderHex(bytes.data(), int(bytes.size()), store, chunk);
    else if (mode == CHR)
        RenderChr(bytes.data(), int(bytes.size()), store, chunk);
    else if (mode == TXT)
        RenderTxt(bytes.data(), int(bytes.size()), store, chunk);
    return store;
}

std::vector<ConversationRecord> Records(const CCommSocket &s)
{
    std::vector<ConversationRecord> out;
    s.RecvHistory().ReadConversation(0, s.RecvHistory().ConversationCount(), out);
    return out;
}

// The pane's text of the conversation built the plain way: a header per record, then
// the bytes of its own direction rendered on their own.
std::string Reference(const CCommSocket &s, int mode)
{
    const CRecvHistory &h = s.RecvHistory();
    std::string text;
    int64_t prev = -1;
    for (const ConversationRecord &r : Records(s)) {
        std::string bytes;
        if (r.direction == RecordDirection::Sent)
            h.ReadSent(r.offset, r.length, bytes);
        else if (r.direction == RecordDirection::Received)
            h.Read(r.offset, r.length, bytes);
        if (prev >= 0)
            text += '\n';
        text += ConversationHeader(r.timeUs, prev < 0 ? 0 : r.timeUs - prev, r.direction, r.mark, r.length,
                                   h.StoreRef().PeerName(r.peer))
            + '\n' + Rendered(mode, bytes);
        prev = r.timeUs;
    }
    return text;
}

// "S:" and "R:" with the bytes of each record.
QStringList Order(const CCommSocket &s)
{
    QStringList items;
    for (const ConversationRecord &r : Records(s)) {
        std::string bytes;
        if (r.direction == RecordDirection::Sent)
            s.RecvHistory().ReadSent(r.offset, r.length, bytes);
        else
            s.RecvHistory().Read(r.offset, r.length, bytes);
        items << (r.direction == RecordDirection::Sent ? u"S:"_s : u"R:"_s) + QString::fromLatin1(bytes);
    }
    return items;
}

std::string Receive(Peer &peer)
{
    pollfd p{peer.fd(), POLLIN, 0};
    ::poll(&p, 1, 2000);
    return peer.take();
}

void AnswerFileDialog(const QString &name, int filter)
{
    QTimer::singleShot(0, qApp, [name, filter] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->selectNameFilter(dialog->nameFilters().value(filter));
        dialog->selectFile(name);
        static_cast<QDialog *>(dialog)->accept();
    });
}

QString HexDialogText(ShellFixture &s)
{
    QString text;
    QTimer::singleShot(0, qApp, [&text] {
        if (auto *dlg = qobject_cast<CHexDisplayDlg *>(QApplication::activeModalWidget())) {
            text = QString::fromStdString(dlg->findChild<CRecvTextView *>(u"1044"_s)->Text());
            dlg->reject();
        }
    });
    s.frame->Dispatch(ID_HEX_CODE_DISPLAY);
    return text;
}

// A UDP entry, current, that sent "ping" to the peer and got "pong" back, shown as the
// conversation in TXT.
CCommSocket *PingPong(ShellFixture &s, Peer &peer)
{
    if (!s.create(UdpSocket, u"0"_s, QString::number(peer.port())))
        return nullptr;
    CCommSocket *udp = s.last();
    s.frame->Dispatch(ID_DISP_TXT);
    s.frame->Dispatch(ID_SHOW_SENT);
    s.tx()->SetSendText("ping");
    s.tx()->SendAll();
    if (Receive(peer) != "ping")
        return nullptr;
    peer.sendTo(uint16_t(udp->m_nLocalPort), "pong");
    if (!QTest::qWaitFor([&] { return udp->m_nRecvCount == 1; }))
        return nullptr;
    QCoreApplication::processEvents();
    return udp;
}

QPalette DarkPalette()
{
    QPalette p;
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    return p;
}

} // namespace

class TestConversationView : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
    }
    void cleanup() { m_shell.reset(); }
    void menuItemAndSettings();
    void everySourceShownInOrder_data();
    void everySourceShownInOrder();
    void sentTextInItsOwnColour_data();
    void sentTextInItsOwnColour();
    void selectionHexAndFind();
    void savesWithDirection();

private:
    std::unique_ptr<ShellFixture> m_shell;
};

// Beside the time stamps in the View menu, off by default with the file as it was; the
// key is written once turned on, and 0 when turned off again.
void TestConversationView::menuItemAndSettings()
{
    ShellFixture &s = *m_shell;
    QAction *item = s.frame->Action(ID_SHOW_SENT);
    QVERIFY(item);
    QCOMPARE(item->text(), u"送信データも表示(&W)"_s);
    QVERIFY(item->isCheckable());
    const QList<QAction *> view = s.frame->findChild<QMenu *>(u"menuView"_s)->actions();
    QCOMPARE(view.indexOf(item), view.indexOf(s.frame->Action(ID_TIME_STAMP)) + 1);
    QVERIFY(!s.rx()->GetShowSentFlag());
    const QString ini = s.path(u"Lumox.ini"_s);
    QVERIFY(s.frame->close());
    QVERIFY(!ReadFile(ini).contains("Show Sent"));
    s.stop();

    QVERIFY(s.start());
    s.frame->Dispatch(ID_SHOW_SENT);
    CCmdUI on(ID_SHOW_SENT);
    s.frame->Router().Update(on);
    QCOMPARE(on.m_nCheck, 1);
    QVERIFY(s.frame->close());
    QVERIFY(ReadFile(ini).contains("Show Sent Flag=1\r\n"));
    s.stop();
    QVERIFY(s.start());
    QVERIFY(s.rx()->GetShowSentFlag());
    s.frame->Dispatch(ID_SHOW_SENT);
    QVERIFY(s.frame->close());
    QVERIFY(ReadFile(ini).contains("Show Sent Flag=0\r\n"));
    s.stop();
    QVERIFY(InstallTranslations(u"en"_s));
    QVERIFY(s.start());
    const QString english = s.frame->Action(ID_SHOW_SENT)->text();
    InstallTranslations(u"ja"_s);
    QCOMPARE(english, u"Show Sent Data"_s);
}

void TestConversationView::everySourceShownInOrder_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("send pane") << u"send"_s << QStringList{u"S:ping"_s, u"R:pong"_s};
    QTest::newRow("echo") << u"echo"_s << QStringList{u"R:pong"_s, u"S:pong"_s};
    QTest::newRow("automatic reply") << u"reply"_s << QStringList{u"R:pong"_s, u"S:ack"_s};
    QTest::newRow("repeat") << u"repeat"_s << QStringList{u"S:tick"_s, u"S:tick"_s, u"R:pong"_s};
}

// Whatever sent it, a sent record shows in its place among the received ones, behind a
// header that says where it went, in every mode; the pane follows a send without
// anything received; off again, the received text alone as before.
void TestConversationView::everySourceShownInOrder()
{
    QFETCH(QString, source);
    QFETCH(QStringList, expected);
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
    CCommSocket *udp = s.last();
    s.frame->Dispatch(ID_DISP_TXT);
    s.frame->Dispatch(ID_SHOW_SENT);
    const std::string to = " sent to 127.0.0.1:" + std::to_string(peer.port());
    if (source == u"send"_s) {
        s.tx()->SetSendText("ping");
        s.tx()->SendAll();
        QCOMPARE(Receive(peer), std::string("ping"));
        QTRY_VERIFY(s.rx()->Text().find(to) != std::string::npos);
        // The caret follows to the end, as it does for what comes in.
        qint64 caret = -1, end = -1;
        QTRY_VERIFY((s.rx()->GetSel(caret, end), caret == s.rx()->TextLength()));
    } else if (source == u"echo"_s) {
        udp->m_bEcho = 1;
    } else if (source == u"reply"_s) {
        CAutoReplyRule rule;
        rule.match = MatchKind::Contains;
        rule.pattern = "pong";
        rule.reply = "ack";
        QVERIFY(s.frame->AutoReply()->Engine().SetRules({rule}));
    } else {
        CRepeatSender repeat;
        QSignalSpy finished(&repeat, &CRepeatSender::Finished);
        QVERIFY(repeat.Start(udp, "tick", 2, 5));
        QTRY_COMPARE(finished.size(), 1);
    }
    peer.sendTo(uint16_t(udp->m_nLocalPort), "pong");
    QTRY_COMPARE(Order(*udp), expected);
    QTRY_COMPARE(s.rx()->Text(), Reference(*udp, TXT));
    for (int mode : {ID_DISP_HEX, ID_DISP_CHR}) {
        s.frame->Dispatch(mode);
        QCOMPARE(s.rx()->Text(), Reference(*udp, mode - ID_DISP_HEX));
    }
    s.frame->Dispatch(ID_SHOW_SENT);
    QCOMPARE(s.rx()->Text(), Rendered(CHR, "pong"));
}

void TestConversationView::sentTextInItsOwnColour_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The sent line is drawn in a colour of its own that reads well on the base, in a light
// and a dark palette alike.
void TestConversationView::sentTextInItsOwnColour()
{
    QFETCH(bool, dark);
    ShellFixture &s = *m_shell;
    if (dark)
        s.rx()->setPalette(DarkPalette());
    const QPalette palette = s.rx()->palette();
    const QColor sent = SentTextColour(palette);
    QVERIFY(ContrastRatio(sent, palette.color(QPalette::Base)) >= 4.5);
    QVERIFY(sent != palette.color(QPalette::Text));

    s.frame->resize(900, 700);
    Peer peer(SOCK_DGRAM);
    QVERIFY(PingPong(s, peer));
    CRxView *rx = s.rx();
    rx->SetSel(0, 0);
    QImage img(rx->viewport()->size(), QImage::Format_ARGB32);
    rx->viewport()->render(&img);
    // Rows 2 and 4 hold the data: "ping" sent, then "pong" received.
    auto inks = [&img, rx](int row) {
        QSet<QRgb> found;
        const int top = CRecvTextView::kTopMargin + row * rx->LineHeight();
        for (int y = top; y < top + rx->LineHeight(); ++y)
            for (int x = 0; x < img.width(); ++x)
                found.insert(img.pixel(x, y));
        return found;
    };
    QVERIFY(inks(1).contains(sent.rgb()));
    QVERIFY(!inks(3).contains(sent.rgb()));
    QVERIFY(inks(3).contains(palette.color(QPalette::Text).rgb()));
}

// Over both directions: the selection copies what is shown, hex copy and the hex code
// display take the bytes of both in the order shown, and find matches in either and
// across the two.
void TestConversationView::selectionHexAndFind()
{
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    CCommSocket *udp = PingPong(s, peer);
    QVERIFY(udp);
    CRxView *rx = s.rx();
    const std::string shown = rx->Text();
    QCOMPARE(shown, Reference(*udp, TXT));
    rx->SelectAll();
    QVERIFY(rx->Copy());
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(shown));
    QVERIFY(rx->CopyHex());
    QCOMPARE(QApplication::clipboard()->text(), u"70 69 6e 67 70 6f 6e 67"_s);
    QCOMPARE(HexDialogText(s), u"70 69 6e 67 70 6f 6e 67 "_s);
    // From inside the sent data to inside the received.
    const qint64 pong = qint64(shown.rfind("pong"));
    rx->SetSel(qint64(shown.find("ping")) + 2, pong + 2);
    QVERIFY(rx->CopyHex());
    QCOMPARE(QApplication::clipboard()->text(), u"6e 67 70 6f"_s);

    auto *bar = rx->findChild<CFindBar *>(u"findBar"_s);
    QVERIFY(bar);
    auto find = [&](const QString &pattern, bool forward) -> std::string {
        rx->OpenFind();
        bar->findChild<QLineEdit *>(u"findPattern"_s)->setText(pattern);
        bar->findChild<QCheckBox *>(u"findHex"_s)->setChecked(false);
        forward ? rx->FindNext() : rx->FindPrevious();
        if (!QTest::qWaitFor([bar] { return !bar->IsSearching(); }))
            return "still searching";
        qint64 a, b;
        rx->GetSel(a, b);
        return shown.substr(size_t(a), size_t(b - a));
    };
    rx->SetSel(0, 0);
    QCOMPARE(find(u"pong"_s, true), std::string("pong"));
    QCOMPARE(find(u"ping"_s, true), std::string("ping")); // wrapped
    QCOMPARE(find(u"gpo"_s, true).substr(0, 1), std::string("g"));
    qint64 a, b;
    rx->GetSel(a, b);
    QCOMPARE(a, qint64(shown.find("ping")) + 3);
    QCOMPARE(b, pong + 2);
    rx->SetSel(qint64(shown.size()), qint64(shown.size()));
    QCOMPARE(find(u"ing"_s, false), std::string("ing"));
}

// The stamped text as shown and one CSV row per record with its direction last; the
// raw bytes and the mode's text stay what was received.
void TestConversationView::savesWithDirection()
{
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    CCommSocket *udp = PingPong(s, peer);
    QVERIFY(udp);
    AnswerFileDialog(s.path(u"stamped.txt"_s), 2);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    QCOMPARE(ReadFile(s.path(u"stamped.txt"_s)).toStdString(), Reference(*udp, TXT));
    AnswerFileDialog(s.path(u"raw.bin"_s), 0);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    QCOMPARE(ReadFile(s.path(u"raw.bin"_s)), QByteArray("pong"));

    AnswerFileDialog(s.path(u"records.csv"_s), 3);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    QCOMPARE(s.messages.texts, QStringList());
    const QList<QByteArray> lines = ReadFile(s.path(u"records.csv"_s)).split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QByteArray("time,seconds,peer,length,data,reads,direction\r"));
    const QByteArray to = "127.0.0.1:" + QByteArray::number(peer.port());
    QCOMPARE(lines[1].split(',').mid(1), (QList<QByteArray>{"0.000000", to, "4", "70696e67", "1", "sent\r"}));
    QCOMPARE(lines[2].split(',').mid(2), (QList<QByteArray>{to, "4", "706f6e67", "1", "received\r"}));
    QCOMPARE(lines[3], QByteArray());
    // Off again, the CSV is the received records' as before.
    s.frame->Dispatch(ID_SHOW_SENT);
    AnswerFileDialog(s.path(u"received.csv"_s), 3);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    const QList<QByteArray> plain = ReadFile(s.path(u"received.csv"_s)).split('\n');
    QCOMPARE(plain.size(), 3);
    QCOMPARE(plain[0], QByteArray("time,seconds,peer,length,data,reads\r"));
    QVERIFY(plain[1].endsWith(",706f6e67,1\r"));
}

QTEST_MAIN(TestConversationView)
#include "tst_conversationview.moc"
