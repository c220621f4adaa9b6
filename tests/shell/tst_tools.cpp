// The ping tool and the magic packet sender opened from the main window's commands, over
// the window's own views, socket list and receive pipeline.
#include "tests/receivestores.h"
#include "shellfixture.h"

#include "../netns.h"
#include "tools/hexbyteedit.h"
#include "tools/magicpacketdlg.h"
#include "tools/pingdlg.h"
#include "tools/pingengine.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

#include <functional>

namespace {

// Runs fn on the modal dialog that the next command opens; fn closes it.
template<typename Dialog>
void onNextDialog(std::function<void(Dialog &)> fn)
{
    // Must be called before the command is dispatched. The command blocks in the dialog's own
    // event loop, and the zero timer fires there, when the dialog is already the active modal
    // widget. fn is captured by value because this function has returned by then. If no dialog of
    // the expected type is active, fn does not run and the caller's variables keep their starting
    // values.
    QTimer::singleShot(0, qApp, [fn] {
        if (auto *dlg = qobject_cast<Dialog *>(QApplication::activeModalWidget()))
            fn(*dlg);
    });
}

// The id is the button's object name and must exist in the dialog, as callers use the result
// without a check.
QPushButton *child(QWidget &dlg, const char *id)
{
    return dlg.findChild<QPushButton *>(QString::fromLatin1(id));
}

void setField(QWidget &dlg, const char *id, const QString &text)
{
    // setText() replaces the whole content and emits textChanged but not textEdited, unlike real
    // typing.
    dlg.findChild<QLineEdit *>(QString::fromLatin1(id))->setText(text);
}

} // namespace

// Each test gets a new shell from init(), while the private network is entered once for the whole
// run and its outcome kept in m_inNetns and m_why. Dialogs block the command that opens them, so a
// test queues its callback first, dispatches the command, and checks the captured results after
// the dialog has closed.
class TestTools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_inNetns = EnterPrivateNetwork(&m_why); }
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
        QVERIFY(QTest::qWaitForWindowActive(m_shell->frame));
        // The flag is static and outlives a dialog, so it is reset before each test; the stored
        // size checked after the ping depends on it being off.
        CPingDlg::SetAccumulateFlag(0);
    }
    void cleanup() { m_shell.reset(); }

    // Four replies through the frame's receive pipeline: with accumulation off only the
    // latest reply stays stored; the tool bar follows the display button; the close gives
    // the flag back; the second opening takes the listed socket and the last host.
    void pingThroughTheWindow()
    {
        ShellFixture &s = *m_shell;
        Peer peer(SOCK_DGRAM);
        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(peer.port())));
        CCommSocket *udp = s.last();
        // Belongs to the UDP socket, which is current here; opening the ping tool makes another
        // socket current, and this text must survive that.
        s.tx()->SetSendText("keep me");
        // Starting from 0 makes the 1 seen while the dialog is open the dialog's doing, and the 0
        // afterwards proof that the flag was given back.
        s.tx()->SetCtrlCodeFlag(0);

        CCommSocket *ping = nullptr;
        std::string log, request;
        size_t stored = 0;
        bool ended = false;
        bool hexChecked = false;
        // Neither flag value, so a callback that did not run cannot pass for one that did.
        int flagWhileOpen = -1;
        onNextDialog<CPingDlg>([&](CPingDlg &dlg) {
            ping = dlg.PingSocket();
            flagWhileOpen = s.tx()->GetCtrlCodeFlag();
            if (ping) {
                setField(dlg, "1035", QStringLiteral("127.0.0.1"));
                child(dlg, "1034")->click();
                // Waits in a nested event loop, so the replies and timers of the run are still
                // handled while the dialog stays open.
                ended = QTest::qWaitFor([&dlg] { return !dlg.IsRunning(); }, 20000);
                // The log, the request and the stored size are copied out now, because the dialog
                // is closed before the checks are made.
                log = dlg.ResultLog();
                request = dlg.RequestText();
                stored = RawOf(*ping).size();
                child(dlg, "1042")->click(); // TXT2
                child(dlg, "1042")->click(); // HEX
                // The check mark need not follow the click at once, so it is polled for up to two
                // seconds.
                hexChecked = QTest::qWaitFor([&s] { return s.frame->Action(ID_DISP_HEX)->isChecked(); }, 2000);
            }
            dlg.close();
        });
        s.frame->Dispatch(ID_PING);
        if (!ping)
            QSKIP("the ICMP socket did not open");
        QVERIFY(ended);
        QCOMPARE(flagWhileOpen, 1);
        // Anchored at both ends, so the log may hold nothing but the fourth reply and the totals.
        // Times are padded to three places: 0 ms appears as two spaces and a 0.
        const QString last = QStringLiteral("^   4 Time=[ \\d]{2}\\dms, Min=[ \\d]{2}\\dms, Max=[ \\d]{2}\\dms, "
                                            "Ave=[ \\d]{1,2}\\d\\.\\dms, TTL=  64\r\n"
                                            "  OK= 4,  NG= 0\r\n Test End   OK= 4,  NG= 0\r\n$");
        QVERIFY2(QRegularExpression(last).match(QString::fromStdString(log)).hasMatch(), log.c_str());
        // Exactly one reply of 60 bytes; four of that size piled up would give 240.
        QCOMPARE(stored, size_t(20 + 40));
        QVERIFY(hexChecked);
        QCOMPARE(s.rx()->GetDispMode(), 0);

        QCOMPARE(s.tx()->GetCtrlCodeFlag(), 0);
        QCOMPARE(udp->SendText().Text(), std::string("keep me"));
        QCOMPARE(ping->SendText().Text(), request);
        // The ping socket stays in the list and stays current after the dialog has closed, which
        // is what the second opening relies on.
        QCOMPARE(s.frame->CurrentSocket(), ping);
        QCOMPARE(s.list()->RowCount(), 2);
        QCOMPARE(ping->GetHostIp(), std::string("127.0.0.1"));

        CCommSocket *again = nullptr;
        QString host;
        onNextDialog<CPingDlg>([&](CPingDlg &dlg) {
            again = dlg.PingSocket();
            host = dlg.findChild<QLineEdit *>(QStringLiteral("1035"))->text();
            dlg.close();
        });
        s.frame->Dispatch(ID_PING);
        // The same pointer and still two rows mean that the listed socket was reused and no second
        // one was made.
        QCOMPARE(again, ping);
        QCOMPARE(host, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.list()->RowCount(), 2);
        QVERIFY(s.messages.texts.isEmpty());
    }

    // One packet from the window's command: on the wire, then the previous socket, its text
    // and the flag are back, and the close box writes Mac.lst.
    void magicPacketThroughTheWindow()
    {
        if (!m_inNetns)
            QSKIP(qPrintable(m_why));
        ShellFixture &s = *m_shell;
        Peer wake(SOCK_DGRAM);
        // A receiver on the Wake-on-LAN port of every address.
        const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Zero initialisation leaves the address at INADDR_ANY, so the receiver accepts datagrams
        // for any local address, broadcasts included.
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(CMagicPacketDlg::kWakeOnLanPort);
        // Bound before the dialog opens, since a datagram that arrives with no receiver on the
        // port is lost.
        QVERIFY(::bind(receiver, reinterpret_cast<sockaddr *>(&any), sizeof any) == 0);

        QVERIFY(s.create(UdpSocket, QStringLiteral("0"), QString::number(wake.port())));
        CCommSocket *udp = s.last();
        s.tx()->SetSendText("hello");
        s.tx()->SetCtrlCodeFlag(0);

        int rowsWhileOpen = -1;
        bool sent = false;
        onNextDialog<CMagicPacketDlg>([&](CMagicPacketDlg &dlg) {
            // The six edits have consecutive ids from kFirstByteEditId, so byte i goes into the
            // edit with that id plus i.
            const char *bytes[6] = {"00", "1A", "2B", "3C", "4D", "5E"};
            for (int i = 0; i < 6; ++i)
                dlg.findChild<CHexByteEdit *>(QString::number(CMagicPacketDlg::kFirstByteEditId + i))->setText(QString::fromLatin1(bytes[i]));
            setField(dlg, "1026", QStringLiteral("pc"));
            // The entry is added to the list first and sent by the next click; RowCount() is 1
            // because of this step.
            child(dlg, "1027")->click();
            child(dlg, "1031")->click();
            sent = QTest::qWaitFor([&dlg] { return !dlg.IsSending(); }, 20000);
            rowsWhileOpen = dlg.RowCount();
            dlg.close();
        });
        s.frame->Dispatch(ID_MAGIC_PACKET);

        // Larger than the 102 bytes expected, so a packet that is too long shows up in the
        // comparison instead of being cut to fit.
        char buf[256];
        // Does not block: if nothing arrived, n is -1, which the qMax below turns into an empty
        // array, and the comparison fails instead of the test hanging.
        const ssize_t n = ::recv(receiver, buf, sizeof buf, MSG_DONTWAIT);
        ::close(receiver);
        // Six bytes of 0xFF and sixteen copies of the address make 6 + 16 * 6 = 102 bytes. The
        // explicit length 6 is needed because the address starts with a zero byte, which would
        // otherwise end the literal.
        QByteArray expected(6, char(0xFF));
        for (int k = 0; k < 16; ++k)
            expected += QByteArray("\x00\x1a\x2b\x3c\x4d\x5e", 6);
        QCOMPARE(QByteArray(buf, int(qMax<ssize_t>(n, 0))), expected);
        QVERIFY(sent);
        QCOMPARE(rowsWhileOpen, 1);
        QCOMPARE(s.messages.texts, QStringList{QStringLiteral("1 件送信しました　　")});

        QCOMPARE(s.frame->CurrentSocket(), udp);
        // Unlike the ping tool, the sender leaves no socket of its own behind in the list.
        QCOMPARE(s.list()->RowCount(), 1);
        QCOMPARE(s.tx()->GetSendText(), std::string("hello"));
        QCOMPARE(s.tx()->GetCtrlCodeFlag(), 0);
        QFile list(s.path(QStringLiteral("Mac.lst")));
        QVERIFY(list.open(QIODevice::ReadOnly));
        // The file is compared byte for byte, so the upper-case hex, the dashes and the CR LF are
        // all part of the expected format.
        QCOMPARE(list.readAll(), QByteArray("0,00-1A-2B-3C-4D-5E,pc\r\n"));
    }

private:
    // Reset in cleanup(), so no window or socket is carried from one test into the next.
    std::unique_ptr<ShellFixture> m_shell;
    bool m_inNetns = false;
    QString m_why;
};

QTEST_MAIN(TestTools)
#include "tst_tools.moc"
