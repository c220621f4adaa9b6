// Magic packets on the wire, inside a private network namespace: a receiver on the
// Wake-on-LAN port sees exactly what the dialog sends to 255.255.255.255.
#include "tools/magicpacketdlg.h"

#include "tests/msgcapture.h"
#include "tests/netns.h"
#include "tests/testfiles.h"
#include "tools/hexbyteedit.h"
#include "toolframe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Builds the datagram the receiver should get: six 0xFF bytes, then the address sixteen times, so
// 6 + 16 * 6 = 102 bytes for a six-byte address. The length of mac is not checked, so callers must
// pass six bytes.
QByteArray magicPacket(const QByteArray &mac)
{
    QByteArray p(6, char(0xFF));
    for (int k = 0; k < 16; ++k)
        p += mac;
    return p;
}

} // namespace

// The namespace and the receiver last for the whole run, while init() gives each test a new frame
// and an empty working directory. Tests drive the dialog through its widgets, found by numeric
// object names, and judge it by the datagrams received, the message boxes and the state of the
// frame.
class TestMagicPacketNetns : public QObject
{
    Q_OBJECT
private:
    // Set by EnterPrivateNetwork() or by the failed bind; init() shows it as the reason for
    // skipping.
    QString m_why;
    // Turns true only once the receiver is bound, so no test runs without it.
    bool m_ready = false;
    // -1 stands for no socket, which keeps cleanupTestCase() from closing a descriptor that was
    // never opened.
    int m_receiver = -1;
    // The dialog finds Mac.lst through the working directory, so a folder for each test keeps one
    // test's saved rows out of the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
    std::unique_ptr<ToolFrame> m_frame;

    // Every datagram that has arrived on port 9.
    QList<QByteArray> received()
    {
        QList<QByteArray> out;
        char buf[2048];
        // MSG_DONTWAIT makes recv() return a negative value once the queue is empty, which ends
        // the loop. The queue is drained, so a second call returns only what came in between. A
        // datagram of no bytes gives 0 and is kept as an empty entry.
        for (;;) {
            const ssize_t n = recv(m_receiver, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0)
                break;
            out << QByteArray(buf, int(n));
        }
        return out;
    }
    static void setFields(QDialog &dlg, const QStringList &bytes, const QString &comment)
    {
        // The six byte fields have consecutive ids, so the object name is the first id plus the
        // index. value(i) gives an empty string when the list is too short.
        for (int i = 0; i < 6; ++i)
            dlg.findChild<CHexByteEdit *>(QString::number(CMagicPacketDlg::kFirstByteEditId + i))->setText(bytes.value(i));
        dlg.findChild<QLineEdit *>(QStringLiteral("1026"))->setText(comment);
    }
    static void click(QDialog &dlg, const char *id)
    {
        dlg.findChild<QPushButton *>(QString::fromLatin1(id))->click();
    }
    // Clicks a send button and waits for the sends' end: each packet has its pause.
    static bool send(CMagicPacketDlg &dlg, const char *id)
    {
        click(dlg, id);
        // The wait runs the event loop, which the pauses between packets need. It returns false
        // when the sends have not ended after 20 seconds, so callers wrap it in QVERIFY.
        return QTest::qWaitFor([&dlg] { return !dlg.IsSending(); }, 20000);
    }
    static void addRows(CMagicPacketDlg &dlg, std::initializer_list<const char *> firstBytes)
    {
        // Each row differs only in its first byte: "02" becomes 02-00-00-00-00-00. That byte is
        // enough to tell which row a received packet came from.
        for (const char *b : firstBytes) {
            setFields(dlg, {QString::fromLatin1(b), QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("00"),
                            QStringLiteral("00"), QStringLiteral("00")},
                      QStringLiteral("row"));
            click(dlg, "1027");
        }
    }

private slots:
    void initTestCase()
    {
        // Must come before the receiver is made, because a socket stays in the network namespace
        // it was created in.
        if (!EnterPrivateNetwork(&m_why))
            return;
        m_receiver = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(CMagicPacketDlg::kWakeOnLanPort);
        // Bound to the wildcard address, since a socket bound to one unicast address would not be
        // given datagrams sent to 255.255.255.255.
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        // A failure here leaves m_ready false, so the tests are skipped with this text and not
        // failed.
        if (m_receiver < 0 || bind(m_receiver, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            m_why = QStringLiteral("cannot bind the receiver to port 9");
            return;
        }
        m_ready = true;
    }
    void cleanupTestCase()
    {
        if (m_receiver >= 0)
            close(m_receiver);
    }
    void init()
    {
        if (!m_ready)
            QSKIP(qPrintable(m_why));
        m_oldCwd = QDir::currentPath();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        m_frame = std::make_unique<ToolFrame>();
        // Drops datagrams that an earlier test left unread, so that each test counts from zero.
        received();
    }
    void cleanup()
    {
        m_frame.reset();
        // The process leaves the temporary folder before m_dir.reset() deletes it.
        QDir::setCurrent(m_oldCwd);
        m_dir.reset();
    }

    void packetOnTheWire_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("mac");
        // The explicit length 6 is needed because the first byte is zero and would otherwise end
        // the string.
        QTest::newRow("00-1A-2B-3C-4D-5E")
            << QStringList{QStringLiteral("00"), QStringLiteral("1A"), QStringLiteral("2B"), QStringLiteral("3C"),
                           QStringLiteral("4D"), QStringLiteral("5E")}
            << QByteArray("\x00\x1a\x2b\x3c\x4d\x5e", 6);
        // One digit stands for the whole byte and lower case is accepted: "5" becomes 0x05 and "a"
        // becomes 0x0a.
        QTest::newRow("single digit 5")
            << QStringList{QStringLiteral("5"), QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("00"),
                           QStringLiteral("00"), QStringLiteral("a")}
            << QByteArray("\x05\x00\x00\x00\x00\x0a", 6);
    }
    void packetOnTheWire()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, mac);
        MessageCapture boxes;
        CMagicPacketDlg dlg(m_frame.get(), m_frame->service.get());
        setFields(dlg, fields, QStringLiteral("pc"));
        click(dlg, "1027");
        // 1031 sends every row, ticked or not; this test ticks none.
        QVERIFY(send(dlg, "1031"));
        const QList<QByteArray> got = received();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].size(), 102);
        QCOMPARE(got[0], magicPacket(mac));
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("1 件送信しました　　")});
        QCOMPARE(m_frame->status.value(0), QStringLiteral("   102 Byte  送信しました "));
    }

    // Ticked rows only, then all, with the count message; the previous socket comes back.
    void tickedAndAll()
    {
        // Stands for the connection the user had before opening the dialog. It has to be current
        // and marked again after the sends.
        CCommSocket *previous = m_frame->table.Open(UdpSocket, 0, 7, "127.0.0.1", std::string());
        QVERIFY(previous);
        // Known send text and flag, compared at the end to show that sending packets leaves
        // neither changed.
        m_frame->tx->SetSendText("hello\r\nworld");
        m_frame->tx->SetCtrlCodeFlag(0);

        MessageCapture boxes;
        CMagicPacketDlg dlg(m_frame.get(), m_frame->service.get());
        addRows(dlg, {"01", "02", "03"});
        // 1022 sends ticked rows only. With none ticked nothing goes out, yet the count message
        // still comes, with 0.
        QVERIFY(send(dlg, "1022"));
        QVERIFY(received().isEmpty());
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("0 件送信しました　　")});

        // Rows count from zero, so index 1 is the row that starts with 02, the address expected
        // below.
        dlg.SetChecked(1, true);
        boxes.clear();
        QVERIFY(send(dlg, "1022"));
        QList<QByteArray> got = received();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0], magicPacket(QByteArray("\x02\x00\x00\x00\x00\x00", 6)));
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("1 件送信しました　　")});

        boxes.clear();
        QVERIFY(send(dlg, "1031"));
        got = received();
        QCOMPARE(got.size(), 3);
        // Checks the order as well as the content: i = 2 expects 03-00-00-00-00-00 as the third
        // packet.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(got[i], magicPacket(QByteArray(1, char(i + 1)) + QByteArray(5, '\0')));
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("3 件送信しました　　")});
        QCOMPARE(dlg.findChild<QWidget *>(QStringLiteral("1030"))->property("text").toString(),
                 QStringLiteral("送信件数：      0 "));

        QCOMPARE(m_frame->CurrentSocket(), previous);
        QCOMPARE(m_frame->list->RowCount(), 1);
        QVERIFY(m_frame->list->IsMarked(0));
        QCOMPARE(m_frame->tx->GetSendText(), std::string("hello\r\nworld"));
        QCOMPARE(m_frame->tx->GetCtrlCodeFlag(), 0);
    }

    // While the confirmation is up, the list shows the temporary broadcast entry.
    void confirmShowsTemporaryEntry()
    {
        // The temporary entry is gone once the sends end, so its values are copied inside the
        // message handler. The defaults, such as kind -1, stay when no socket is current.
        struct Seen {
            QString text;
            int rows = 0;
            int kind = -1;
            std::string hostIp, hostPc;
            unsigned hostPort = 0;
            bool current = false;
        };
        QList<Seen> seen;
        ToolFrame *frame = m_frame.get();
        // Replaces the real box and answers IDOK at once, so the sends go on without a user.
        MessageBoxHandler old = SetMessageBoxHandler([&](const QString &text, const QString &, unsigned) {
            Seen s;
            s.text = text;
            s.rows = frame->list->RowCount();
            if (CCommSocket *e = frame->CurrentSocket()) {
                s.kind = e->GetKind();
                s.hostIp = e->GetHostIp();
                s.hostPc = e->GetHostPc();
                s.hostPort = e->GetHostPort();
                s.current = frame->list->RowOf(e) >= 0 && frame->list->IsMarked(frame->list->RowOf(e));
            }
            seen << s;
            return IDOK;
        });
        {
            CMagicPacketDlg dlg(m_frame.get(), m_frame->service.get());
            // With 1029 checked a box comes for each packet besides the final count, hence two
            // boxes for one row.
            dlg.findChild<QWidget *>(QStringLiteral("1029"))->setProperty("checked", true);
            setFields(dlg, {QStringLiteral("0a"), QStringLiteral("1b"), QStringLiteral("2c"), QStringLiteral("3d"),
                            QStringLiteral("4e"), QStringLiteral("5f")},
                      QStringLiteral("pc"));
            click(dlg, "1027");
            QVERIFY(send(dlg, "1031"));
        }
        // Restored before the comparisons: a failing QCOMPARE returns from the test, and the
        // handler refers to its local variables.
        SetMessageBoxHandler(std::move(old));
        QCOMPARE(seen.size(), 2);
        // The fields were typed in lower case; the message and the entry's host name show the
        // address in upper case with dashes.
        QCOMPARE(seen[0].text, QStringLiteral("送信先： 0A-1B-2C-3D-4E-5F 　  \n\nMagic Packet を送信しました   "));
        QCOMPARE(seen[0].rows, 1);
        QCOMPARE(seen[0].kind, int(Broadcast));
        QCOMPARE(seen[0].hostIp, std::string("255.255.255.255"));
        QCOMPARE(seen[0].hostPort, CMagicPacketDlg::kWakeOnLanPort);
        QCOMPARE(seen[0].hostPc, std::string("0A-1B-2C-3D-4E-5F"));
        QVERIFY(seen[0].current);
        QCOMPARE(seen[1].text, QStringLiteral("1 件送信しました　　"));
        // By the time of the count message the temporary entry has already left the list.
        QCOMPARE(seen[1].rows, 0);
        QCOMPARE(m_frame->CurrentSocket(), nullptr);
        QCOMPARE(received().size(), 1);
    }

    // The dialog refuses input through every pause, the last one's included, and takes
    // no close meanwhile; the count message comes with its input back.
    void pausesRefuseInput()
    {
        CMagicPacketDlg dlg(m_frame.get(), m_frame->service.get());
        dlg.show();
        addRows(dlg, {"01", "02", "03"});
        QList<QByteArray> got;
        bool enabledWhileSending = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            // The timer and the message handler both drain the receiver into got, so each packet
            // is counted once, whichever of them reads it.
            got += received();
            // Latches: one sample that finds the dialog enabled during a send is enough to fail
            // the test at the end.
            enabledWhileSending = enabledWhileSending || (dlg.IsSending() && dlg.isEnabled());
        });
        watch.start(5);
        QStringList texts;
        int packetsAtMessage = -1;
        bool enabledAtMessage = false;
        qint64 msAtMessage = -1;
        QElapsedTimer clock;
        MessageBoxHandler old = SetMessageBoxHandler([&](const QString &text, const QString &, unsigned) {
            got += received();
            texts << text;
            packetsAtMessage = int(got.size());
            enabledAtMessage = dlg.isEnabled();
            msAtMessage = clock.elapsed();
            return IDOK;
        });
        clock.start();
        click(dlg, "1031");
        // The click has returned while the sends are still under way, so the state during a pause
        // can be looked at from here.
        QVERIFY(!dlg.isEnabled());
        dlg.close();
        dlg.reject();
        QVERIFY(dlg.isVisible());
        // Two of three packets are out, so the dialog is between packets and must still refuse
        // input.
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 2, 5000);
        QVERIFY(!dlg.isEnabled());
        QVERIFY(QTest::qWaitFor([&dlg] { return !dlg.IsSending(); }, 20000));
        SetMessageBoxHandler(std::move(old));
        QVERIFY(!enabledWhileSending);
        QCOMPARE(texts, QStringList{QStringLiteral("3 件送信しました　　")});
        QCOMPARE(packetsAtMessage, 3);
        QVERIFY(enabledAtMessage);
        // Three packets mean three pauses before the message, the last one's included. The 20 ms
        // allow for timers that fire slightly early.
        QVERIFY(msAtMessage >= 3 * CMagicPacketDlg::kPacketPauseMs - 20);
        dlg.close();
        QVERIFY(!dlg.isVisible());
    }

    // The temporary entry and the previous socket closing during a pause: the sends go on
    // and nothing that is gone is touched again.
    void entriesGoneDuringPause()
    {
        CCommSocket *previous = m_frame->table.Open(UdpSocket, 0, 7, "127.0.0.1", std::string());
        QVERIFY(previous);
        MessageCapture boxes;
        CMagicPacketDlg dlg(m_frame.get(), m_frame->service.get());
        addRows(dlg, {"01", "02"});
        click(dlg, "1031");
        // The first pause is running: the list holds the previous socket and the temporary entry.
        QCOMPARE(m_frame->list->RowCount(), 2);
        // The current socket is the temporary entry at this point; the previous one follows, so
        // nothing is left to go back to.
        m_frame->table.Destroy(m_frame->CurrentSocket());
        m_frame->table.Destroy(previous);
        QCOMPARE(m_frame->list->RowCount(), 0);
        QVERIFY(QTest::qWaitFor([&dlg] { return !dlg.IsSending(); }, 20000));
        // The second packet still went out although the entry used for the first was destroyed.
        QCOMPARE(received().size(), 2);
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("2 件送信しました　　")});
        QCOMPARE(m_frame->list->RowCount(), 0);
        QCOMPARE(m_frame->CurrentSocket(), nullptr);
    }

    // A Mac.lst that cannot be rewritten keeps its content; the box says so.
    void unwritableFileKeepsContent()
    {
        const QByteArray content = "1,00-11-22-33-44-55,kept\r\n";
        // Written before the folder becomes read-only, and by a relative name, as init() has made
        // the folder current.
        WriteFile(QStringLiteral("Mac.lst"), content);
        if (!MakeReadOnly(m_dir->path()))
            QSKIP("cannot make a read-only bind mount");
        QVERIFY(QDir::setCurrent(m_dir->path())); // the mounted folder, not the one below it
        MessageCapture boxes;
        {
            CMagicPacketDlg dlg(m_frame.get(), m_frame->service.get());
            QCOMPARE(dlg.RowCount(), 1);
            setFields(dlg, {QStringLiteral("99"), QStringLiteral("00"), QStringLiteral("00"), QStringLiteral("00"),
                            QStringLiteral("00"), QStringLiteral("00")},
                      QStringLiteral("lost"));
            click(dlg, "1027");
            dlg.close();
        }
        // One box in all covers adding the row, closing the dialog and destroying it.
        QCOMPARE(boxes.texts, QStringList{QStringLiteral(" File Open Error !!  ")});
        // A working directory inside the mount would keep it busy, so the process steps out before
        // the mount is undone. The file is then read by its full path.
        QDir::setCurrent(m_oldCwd);
        UndoReadOnly(m_dir->path());
        QFile f(m_dir->path() + QStringLiteral("/Mac.lst"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMagicPacketNetns)
#include "tst_magicpacketdlg_netns.moc"
