// Relays from the parameter bar with the real main window: the listener's and the pair's
// rows, no echo on them, the disturbance dialog from the row's menu, and the TLS
// settings' two ticks.
#include "shellfixture.h"

#include "sockets/relaypair.h"
#include "sockets/udprelay.h"
#include "tests/sockets/testhost.h"
#include "tests/tsharkreader.h"
#include "views/cmdtarget.h"
#include "views/infolistview.h"
#include "views/relaydisturbdlg.h"
#include "views/socketlistmodel.h"
#include "views/tlssettingsdlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// The TCP tests share one set-up: a listening socket plays the server, a relay is created towards
// its port, and a client connects to the relay's local port. That connection adds a second row,
// the pair, which stands for both connections. So f.last() is the relay before the client connects
// and the pair afterwards, and it has to be read at the right moment.
class TestRelayFrame : public QObject
{
    Q_OBJECT

private slots:
    // Takes one relayed connection through the rows, the commands, a delay and the resulting
    // history. The record count and indexes at the end hold only for exactly this traffic, so
    // anything sent in addition changes them.
    void rowsAndDisturbance()
    {
        ShellFixture f;
        QVERIFY(f.start());
        unsigned serverPort = 0;
        const int listening = peer::TcpListen(&serverPort);
        // Kind 6 yields the TCP relay, as GetKind() confirms below. Local port 0 lets the system
        // choose, hence GetLocalPort() for the client.
        QVERIFY(f.create(6, QStringLiteral("0"), QString::number(serverPort)));
        CCommSocket *relay = f.last();
        QCOMPARE(relay->GetKind(), int(TcpRelay));
        QCOMPARE(CSocketListModel::CellText(*relay, 0), QStringLiteral("TCP Relay"));
        const int client = peer::TcpConnect(relay->GetLocalPort());
        QVERIFY(client >= 0);
        // The pair appears only after the relay has taken the client in the event loop. Reading
        // f.last() earlier would cast the relay itself to CRelayPair, which static_cast does not
        // notice.
        QTRY_COMPARE(f.list()->RowCount(), 2);
        auto *pair = static_cast<CRelayPair *>(f.last());
        QCOMPARE(pair->GetKind(), int(RelayPair));
        // The relay connects to the server from the event loop, which accept4 does not run, so the
        // connection is waited for first.
        QTRY_VERIFY(pair->IsServerConnected());
        const int server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        QVERIFY(server >= 0);
        // Both peers on the row: the client as its host, the server beside it.
        QCOMPARE(CSocketListModel::CellText(*pair, 0), QStringLiteral("Relay"));
        QCOMPARE(CSocketListModel::CellText(*pair, 3), QStringLiteral("127.0.0.1"));
        QCOMPARE(CSocketListModel::CellText(*pair, 5), QStringLiteral("-> 127.0.0.1:%1").arg(serverPort));
        QCOMPARE(CSocketListModel::CellText(*pair, 6), QStringLiteral("-"));
        QCOMPARE(f.frame->CurrentSocket(), pair);

        f.clickRow(1);
        // First the list is asked for the command's state, then the command is invoked although it
        // is disabled: it must still leave the pair's echo off.
        CCmdUI echo(ID_LIST_ECHO);
        QVERIFY(f.list()->OnUpdateCommand(echo));
        QVERIFY(!echo.m_bEnabled);
        f.list()->OnCommand(ID_LIST_ECHO);
        QVERIFY(!pair->m_bEcho);
        CCmdUI disturb(ID_LIST_DISTURB);
        QVERIFY(f.list()->OnUpdateCommand(disturb));
        QVERIFY(disturb.m_bEnabled);

        // A delay for what the client sends, set in the dialog.
        QTimer::singleShot(0, this, [] {
            auto *dialog = qobject_cast<CRelayDisturbDlg *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->findChild<QSpinBox *>(QStringLiteral("disturbDelayClient"))->setValue(300);
            dialog->accept();
        });
        // Returns only when the dialog is closed, so the timer armed before it fills in and
        // accepts the dialog, and the settings can be compared straight after.
        f.list()->OnCommand(ID_LIST_DISTURB);
        QCOMPARE(pair->Disturbance(RelayClient).delayMs, int64_t(300));
        // Each direction has its own settings; the server's side stays untouched.
        QCOMPARE(pair->Disturbance(RelayServer).delayMs, int64_t(0));
        // One message each way, the first delayed and the second not. Nothing is timed here: the
        // delay is measured below from the history's own time stamps.
        QVERIFY(peer::SendAll(client, "late"));
        QCOMPARE(peer::ReceiveUpTo(server, 4), std::string("late"));
        QVERIFY(peer::SendAll(server, "now"));
        QCOMPARE(peer::ReceiveUpTo(client, 3), std::string("now"));

        // The row's history: both connections, both arrivals, and the delayed bytes as
        // sent when they went on.
        const CRecvHistory &h = pair->RecvHistory();
        std::vector<ConversationRecord> records;
        h.ReadConversation(0, h.ConversationCount(), records);
        // Two connections, two arrivals and one sent record make five. "now" passed on without a
        // disturbance, so it has no sent record of its own.
        QCOMPARE(records.size(), size_t(5));
        QCOMPARE(int(records[0].direction), int(RecordDirection::Connection));
        QCOMPARE(int(records[1].direction), int(RecordDirection::Connection));
        QCOMPARE(int(records[2].direction), int(RecordDirection::Received));
        const auto sent = std::find_if(records.begin(), records.end(), [](const ConversationRecord &r) {
            return r.direction == RecordDirection::Sent;
        });
        QVERIFY(sent != records.end());
        // 300 ms in microseconds, from the arrival of "late" to its going on. Only the lower bound
        // is checked, as a busy machine may take longer.
        QVERIFY(sent->timeUs - records[2].timeUs >= 300000);
        QCOMPARE(pair->SentMarks().back().mark, CRelayPair::kMarkDelayed);
        ::close(client);
        ::close(server);
        ::close(listening);
    }

    // Throttle, split and cut-after, each set in the row's dialog, act on what passes.
    void dialogDisturbances_data()
    {
        QTest::addColumn<QString>("field"); // the dialog's box, on the client's side
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("reset");
        // The field is the object name of a spin box in the dialog. The two cut-after rows differ
        // only in the reset tick, so they show the two ways a connection can end after the same 4
        // bytes.
        QTest::newRow("throttle") << u"disturbThrottleClient"_s << 2000 << false;
        QTest::newRow("split") << u"disturbSplitClient"_s << 3 << false;
        QTest::newRow("cut after, closed") << u"disturbCutAfterClient"_s << 4 << false;
        QTest::newRow("cut after, reset") << u"disturbCutAfterClient"_s << 4 << true;
    }

    // One body serves all rows: the settings read back from the pair, not the row's name, decide
    // which effect is checked.
    void dialogDisturbances()
    {
        QFETCH(QString, field);
        QFETCH(int, value);
        QFETCH(bool, reset);
        ShellFixture f;
        QVERIFY(f.start());
        unsigned serverPort = 0;
        const int listening = peer::TcpListen(&serverPort);
        QVERIFY(f.create(6, QStringLiteral("0"), QString::number(serverPort)));
        const int client = peer::TcpConnect(f.last()->GetLocalPort());
        QVERIFY(client >= 0);
        QTRY_COMPARE(f.list()->RowCount(), 2);
        auto *pair = static_cast<CRelayPair *>(f.last());
        QTRY_VERIFY(pair->IsServerConnected());
        const int server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        QVERIFY(server >= 0);
        QTimer::singleShot(0, this, [field, value, reset] {
            auto *dialog = qobject_cast<CRelayDisturbDlg *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->findChild<QSpinBox *>(field)->setValue(value);
            dialog->findChild<QCheckBox *>(u"disturbCutResetClient"_s)->setChecked(reset);
            dialog->accept();
        });
        // No click on the row is needed: a new pair becomes the current entry by itself, as
        // rowsAndDisturbance checks.
        f.list()->OnCommand(ID_LIST_DISTURB);
        const RelayDisturbance d = pair->Disturbance(RelayClient);
        // Also shows that the dialog was found and accepted, since the timer's function returns
        // silently otherwise.
        QVERIFY(!d.IsOff());
        QCOMPARE(d.cutReset, reset);
        QVERIFY(pair->Disturbance(RelayServer).IsOff());

        // Long enough for each case: far more than the 4 bytes of the cut, and 1.5 times what the
        // throttle lets through in a second.
        const std::string sent = peer::Pattern(3000);
        QElapsedTimer took;
        took.start();
        QVERIFY(peer::SendAll(client, sent));
        if (d.cutAfter > 0) {
            // Four bytes go on, then both connections end, orderly or with a reset.
            QCOMPARE(peer::ReceiveUpTo(server, 4), sent.substr(0, 4));
            for (int end : {client, server}) {
                pollfd p{end, POLLIN, 0};
                QVERIFY(::poll(&p, 1, 5000) == 1);
                char byte = 0;
                errno = 0;
                const ssize_t n = ::recv(end, &byte, 1, MSG_DONTWAIT);
                // An orderly end gives n == 0 and so 0, a failed read gives its errno, and a byte
                // beyond the fourth gives -1, which matches neither expectation.
                QCOMPARE(n <= 0 ? (n == 0 ? 0 : errno) : -1, reset ? ECONNRESET : 0);
            }
        } else {
            // Throttling and splitting change the timing and the pieces, but the stream has to
            // arrive whole and in order.
            QCOMPARE(peer::ReceiveUpTo(server, sent.size(), 5000), sent);
            // Spread evenly this takes 1.5 s; the bound of 1000 ms stays well below that.
            if (d.throttleBps > 0) // 3000 bytes at 2000 a second
                QVERIFY2(took.elapsed() >= 1000, qPrintable(QString::number(took.elapsed())));
            else // each piece of at most 3 bytes is a sent record of its own, marked
                QTRY_COMPARE(pair->RecvHistory().SentSize(), int64_t(sent.size()));
            // Starts from whether there are marks at all, because the loop alone would pass on an
            // empty list.
            bool marked = !pair->SentMarks().empty();
            for (const auto &m : pair->SentMarks())
                marked = marked && m.mark == (d.throttleBps > 0 ? CRelayPair::kMarkThrottled : CRelayPair::kMarkSplit);
            QVERIFY(marked);
        }
        ::close(client);
        ::close(server);
        ::close(listening);
    }

    // Save Received Data of a relay row as a capture: the client's connection and the
    // relay's to the server, each with what its two ends sent.
    void savedAsCapture()
    {
        // The saved file is read back with tshark, so this comes before anything is set up.
        REQUIRE_TSHARK();
        ShellFixture f;
        QVERIFY(f.start());
        unsigned serverPort = 0;
        const int listening = peer::TcpListen(&serverPort);
        QVERIFY(f.create(6, QStringLiteral("0"), QString::number(serverPort)));
        const int client = peer::TcpConnect(f.last()->GetLocalPort());
        QTRY_COMPARE(f.list()->RowCount(), 2);
        auto *pair = static_cast<CRelayPair *>(f.last());
        QTRY_VERIFY(pair->IsServerConnected());
        const int server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        QVERIFY(server >= 0);
        // More than one IP packet can hold (65535 bytes), so the capture has to spread the answer
        // over several.
        const std::string answer(100000, 'z');
        QVERIFY(peer::SendAll(client, "ask"));
        QCOMPARE(peer::ReceiveUpTo(server, 3), std::string("ask"));
        QVERIFY(peer::SendAll(server, answer));
        QCOMPARE(peer::ReceiveUpTo(client, answer.size()), answer);
        // The pair's history counts what arrived from both ends: 3 + 100000 bytes. Saving before
        // that could miss the end of the answer.
        QTRY_COMPARE(pair->RecvHistory().Size(), int64_t(3 + answer.size()));

        f.clickRow(1);
        const QString path = f.path(QStringLiteral("relay.pcapng"));
        QTimer::singleShot(0, this, [path] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The fifth name filter selects the capture format. With fewer filters value() gives
            // an empty string instead of failing, and the reading back below would show it.
            dialog->selectNameFilter(dialog->nameFilters().value(4));
            dialog->selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast; being
            // virtual, it still runs the file dialog's own version.
            static_cast<QDialog *>(dialog)->accept();
        });
        f.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
        QCOMPARE(f.messages.texts, QStringList());
        // Stream 0 is the client's connection to the relay, stream 1 the relay's to the server. In
        // both, first holds what the connecting side sent and second the answer.
        const auto fromClient = tshark::Follow(path, 0);
        const auto toServer = tshark::Follow(path, 1);
        QCOMPARE(fromClient.first, QByteArray("ask"));
        QVERIFY(fromClient.second == QByteArray::fromStdString(answer));
        QCOMPARE(toServer.first, QByteArray("ask"));
        QVERIFY(toServer.second == QByteArray::fromStdString(answer));
        ::close(client);
        ::close(server);
        ::close(listening);
    }

    // A UDP relay row takes delay, throttle and cut-after from the same dialog; its split
    // is not offered, a datagram being never cut.
    void udpRelayDisturbance()
    {
        ShellFixture f;
        QVERIFY(f.start());
        // Kind 8 yields the UDP relay. Nothing needs to listen on port 9, as the test sends no
        // datagram and looks at the settings alone.
        QVERIFY(f.create(8, QStringLiteral("0"), QStringLiteral("9")));
        auto *relay = static_cast<CUdpRelay *>(f.last());
        QCOMPARE(relay->GetKind(), int(UdpRelay));
        f.clickRow(0);
        CCmdUI disturb(ID_LIST_DISTURB);
        QVERIFY(f.list()->OnUpdateCommand(disturb));
        QVERIFY(disturb.m_bEnabled);
        // Starts as true so that the test fails if the dialog never opens.
        bool splitOffered = true;
        QTimer::singleShot(0, this, [&splitOffered] {
            auto *dialog = qobject_cast<CRelayDisturbDlg *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            splitOffered = dialog->findChild<QSpinBox *>(QStringLiteral("disturbSplitClient"))->isEnabled()
                           || dialog->findChild<QSpinBox *>(QStringLiteral("disturbSplitServer"))->isEnabled();
            dialog->findChild<QSpinBox *>(QStringLiteral("disturbCutAfterClient"))->setValue(5);
            dialog->findChild<QSpinBox *>(QStringLiteral("disturbThrottleServer"))->setValue(1000);
            dialog->accept();
        });
        f.list()->OnCommand(ID_LIST_DISTURB);
        QVERIFY(!splitOffered);
        // One value was set on each side, so a mix-up of the two directions would show here; the
        // delay was not touched and stays 0.
        QCOMPARE(relay->Settings().disturb[RelayClient].cutAfter, int64_t(5));
        QCOMPARE(relay->Settings().disturb[RelayServer].throttleBps, int64_t(1000));
        QCOMPARE(relay->Settings().disturb[RelayServer].delayMs, int64_t(0));
    }

    // Uses the dialog object without showing it: both ticks start on with default settings, and
    // clearing one must change its own flag alone.
    void tlsTicks()
    {
        // Declared before the dialog, so the folder is removed only after the dialog is gone.
        QTemporaryDir folder;
        TlsSettings settings;
        settings.selfSignedFolder = folder.path().toStdString();
        CTlsSettingsDlg dialog(settings);
        auto *in = dialog.findChild<QCheckBox *>(QStringLiteral("tlsRelayIn"));
        auto *out = dialog.findChild<QCheckBox *>(QStringLiteral("tlsRelayOut"));
        QVERIFY(in && out);
        QVERIFY(in->isChecked() && out->isChecked());
        in->setChecked(false);
        QVERIFY(!dialog.Settings().relayIn);
        QVERIFY(dialog.Settings().relayOut);
    }
};

QTEST_MAIN(TestRelayFrame)
#include "tst_relayframe.moc"
