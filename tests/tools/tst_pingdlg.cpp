// Ping tests against 127.0.0.1 through a real raw ICMP socket entry.
#include "tests/netns.h"
#include "tests/receivestores.h"
#include "tools/pingdlg.h"

#include "tests/commalocale.h"
#include "tests/msgcapture.h"
#include "toolframe.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <sys/socket.h>
#include <memory>

namespace {

// "%4d " then the time line; times vary, widths do not.
QString replyLine(int attempt, int ttl, const QString &label = QStringLiteral("TTL"))
{
    // Each time takes three columns, so "  0" and " 12" both match, and attempt 1 with TTL 64
    // starts "   1 Time=" and ends "TTL=  64". The point in the average is escaped and matches
    // only a real point, which averageUnderCommaLocale() relies on.
    return QStringLiteral("%1 Time=[ \\d]{2}\\dms, Min=[ \\d]{2}\\dms, Max=[ \\d]{2}\\dms, "
                          "Ave=[ \\d]{1,2}\\d\\.\\dms, %3=%2\r\n")
        .arg(attempt, 4)
        .arg(ttl, 4)
        .arg(label);
}

// Turns the log into a QString for the regular expressions and comparisons of the tests.
QString logOf(const CPingDlg &dlg)
{
    return QString::fromStdString(dlg.ResultLog());
}

} // namespace

// Every test gets a new ToolFrame and opens its own dialog on it, then pings loopback and reads
// the outcome from the result log, the engine's counters and the entry's receive store. The
// accumulate flag is static in CPingDlg, so it outlives dialogs and has to be set before one is
// opened.
class TestPingDlg : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolFrame> m_frame;

    static void setField(CPingDlg &dlg, const char *id, const QString &text)
    {
        dlg.findChild<QLineEdit *>(QString::fromLatin1(id))->setText(text);
    }
    static QPushButton *pingButton(CPingDlg &dlg)
    {
        // One button both starts and stops a run; its text tells which of the two a click will do.
        return dlg.findChild<QPushButton *>(QStringLiteral("1034"));
    }
    static bool runToEnd(CPingDlg &dlg)
    {
        pingButton(dlg)->click();
        // Also returns true at once when the click started no run, so callers go on to check the
        // log or the engine.
        return QTest::qWaitFor([&dlg] { return !dlg.IsRunning(); }, 20000);
    }

private slots:
    void initTestCase()
    {
        // A raw socket sees every echo reply of its network, other tests' pings among
        // them: with root the tests get a loopback of their own.
        QString why;
        // A failure is only reported and the tests still run, which is why ipv6Host() allows for
        // more replies than its own.
        if (!EnterBareNetwork(&why))
            qInfo("on the host's loopback: %s", qPrintable(why));
    }
    void init()
    {
        m_frame = std::make_unique<ToolFrame>();
        // The flag is static, so without this a test that set it to 1 would change the logs of
        // those after it.
        CPingDlg::SetAccumulateFlag(0);
    }
    void cleanup() { m_frame.reset(); }

    void staticPartsWithoutDialog()
    {
        QCOMPARE(CPingDlg::Instance(), nullptr);
        // The flag is kept as 0 or 1: a value of 5 reads back as 1.
        CPingDlg::SetAccumulateFlag(5);
        QCOMPARE(CPingDlg::AccumulateFlag(), 1);
        CPingDlg::SetAccumulateFlag(0);
        QCOMPARE(CPingDlg::AccumulateFlag(), 0);
    }

    void opening()
    {
        // Starts from 0 so that the switch to 1 made by the opening dialog can be seen.
        m_frame->tx->SetCtrlCodeFlag(0);
        {
            // The inner scope destroys the dialog before the end of the test, so that Instance()
            // can be seen to go back to null.
            CPingDlg dlg(m_frame.get(), m_frame->service.get());
            QCOMPARE(CPingDlg::Instance(), &dlg);
            QVERIFY2(dlg.PingSocket(), "the raw ICMP socket did not open");
            QCOMPARE(dlg.PingSocket()->GetKind(), int32_t(PingSocket));
            QCOMPARE(m_frame->CurrentSocket(), dlg.PingSocket());
            QCOMPARE(m_frame->list->RowCount(), 1);
            QVERIFY(m_frame->list->IsMarked(0));
            QCOMPARE(m_frame->tx->GetCtrlCodeFlag(), 1);
            // The fields for size, count and timeout start with 32, 4 and 1000; other tests rely
            // on these where they set nothing.
            for (auto [id, text] : {std::pair{"1036", "32"}, {"1037", "4"}, {"1038", "1000"}})
                QCOMPARE(dlg.findChild<QLineEdit *>(QString::fromLatin1(id))->text(), QString::fromLatin1(text));
            QCOMPARE(pingButton(dlg)->text(), QStringLiteral("Ping 送信"));
            QCOMPARE(dlg.findChild<QPushButton *>(QStringLiteral("1042"))->text(), QStringLiteral("TXT"));
        }
        QCOMPARE(CPingDlg::Instance(), nullptr);
    }

    void repliesAccumulated()
    {
        // Must precede the constructor, as the check box takes its state from the flag.
        CPingDlg::SetAccumulateFlag(1);
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        QVERIFY(dlg.findChild<QCheckBox *>(QStringLiteral("1043"))->isChecked());
        setField(dlg, "1035", QStringLiteral("127.0.0.1"));
        pingButton(dlg)->click();
        QCOMPARE(pingButton(dlg)->text(), QStringLiteral("Ping 中止"));
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsRunning(), 20000);
        QCOMPARE(pingButton(dlg)->text(), QStringLiteral("Ping 送信"));

        // Anchored at both ends, so the log must hold these four replies and the closing line and
        // nothing else.
        const QString pattern = QStringLiteral("^") + replyLine(1, 64) + replyLine(2, 64) + replyLine(3, 64)
                                + replyLine(4, 64) + QStringLiteral(" Test End   OK= 4,  NG= 0\r\n$");
        QVERIFY2(QRegularExpression(pattern).match(logOf(dlg)).hasMatch(), dlg.ResultLog().c_str());
        QString box = logOf(dlg);
        // The log ends its lines with CR LF, while QPlainTextEdit returns plain LF.
        box.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(dlg.findChild<QPlainTextEdit *>(QStringLiteral("1039"))->toPlainText(), box);

        // The request went out as escape text through the send view: 40 tokens, 08 00 first.
        const std::string &request = dlg.RequestText();
        // 8 header bytes and 32 data bytes make 40, and each is written as four characters such as
        // "<08>", so the text has 160.
        QCOMPARE(request.size(), size_t(40 * 4));
        QVERIFY(request.starts_with("<08><00>"));
        QCOMPARE(m_frame->tx->GetSendText(), request);
        QCOMPARE(dlg.PingSocket()->GetHostIp(), std::string("127.0.0.1"));
        QCOMPARE(dlg.Engine().Attempts(), 4);
        QCOMPARE(dlg.Engine().Replies(), 4);
    }

    // The start's pause keeps its length with the dialog refusing input, while the event
    // loop goes on; the poll ticks come after it.
    void startPauseRefusesInput()
    {
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        setField(dlg, "1035", QStringLiteral("127.0.0.1"));
        // A single request is enough, as only the pause before the polling matters here.
        setField(dlg, "1037", QStringLiteral("1"));
        int ticks = 0;
        QTimer ticker;
        // The ticks count only while the event loop runs, so they tell a pause that waits in the
        // loop from one that blocks.
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(5);
        QElapsedTimer clock;
        clock.start();
        pingButton(dlg)->click();
        QVERIFY(dlg.IsRunning());
        QVERIFY(!dlg.isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isEnabled(), 5000);
        // The 20 ms allow for a timer that fires a little early.
        QVERIFY(clock.elapsed() >= CPingDlg::kPollStartMs - 20);
        // Twenty ticks of 5 ms stand for about 100 ms of running event loop.
        QVERIFY(ticks >= 20);
        // The dialog takes input again while the run is still going on.
        QVERIFY(dlg.IsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsRunning(), 20000);
        QCOMPARE(dlg.Engine().Replies(), 1);
    }

    // The locale the application sets must not turn the average's point into a comma.
    void averageUnderCommaLocale()
    {
        CommaLocale comma;
        if (!comma.isActive())
            QSKIP(qPrintable(comma.why()));
        char check[16];
        // Confirms that the C library really prints a comma under this locale; without that the
        // test would pass and prove nothing.
        std::snprintf(check, sizeof check, "%.1f", 0.5);
        QCOMPARE(check, "0,5");
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        setField(dlg, "1035", QStringLiteral("127.0.0.1"));
        setField(dlg, "1037", QStringLiteral("1"));
        QVERIFY(runToEnd(dlg));
        // No end anchor: only the reply line, with its point in the average, is of interest.
        const QString pattern = QStringLiteral("^") + replyLine(1, 64);
        QVERIFY2(QRegularExpression(pattern).match(logOf(dlg)).hasMatch(), dlg.ResultLog().c_str());
    }

    void repliesNotAccumulated()
    {
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        setField(dlg, "1035", QStringLiteral("127.0.0.1"));
        QVERIFY(runToEnd(dlg));
        // Without accumulation each reply replaces the text before it, so the log begins with
        // attempt 4 and the running count, and the closing line follows.
        const QString pattern = QStringLiteral("^") + replyLine(4, 64)
                                + QStringLiteral("  OK= 4,  NG= 0\r\n Test End   OK= 4,  NG= 0\r\n$");
        QVERIFY2(QRegularExpression(pattern).match(logOf(dlg)).hasMatch(), dlg.ResultLog().c_str());
        // Only the latest reply stays in the receive store: 20 header bytes and 40 of ICMP.
        QCOMPARE(RawOf(*dlg.PingSocket()).size(), size_t(60));
    }

    // An IPv6 host goes over ICMPv6 through the same listed entry, whose socket follows
    // the family of each start; the hop limit stands where the TTL does.
    void ipv6Host()
    {
        // Accumulation keeps both replies of a run in the receive store, where they are checked
        // byte by byte.
        CPingDlg::SetAccumulateFlag(1);
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        CCommSocket *entry = dlg.PingSocket();
        QVERIFY(entry);
        // The IPv4 host comes last so that the entry has to change its family in both directions.
        // The bracketed form must work like the plain one.
        for (const char *host : {"::1", "[::1]", "127.0.0.1"}) {
            const bool v6 = host[0] != '1';
            // Log and receive store are emptied for each host, so that offset 0 of the store is
            // the start of this run's first reply.
            dlg.findChild<QPushButton *>(QStringLiteral("1041"))->click();
            entry->ClearRecvData();
            setField(dlg, "1035", QString::fromLatin1(host));
            setField(dlg, "1037", QStringLiteral("2"));
            QVERIFY(runToEnd(dlg));
            const QString label = v6 ? QStringLiteral("HopLimit") : QStringLiteral("TTL");
            const QString pattern = QStringLiteral("^") + replyLine(1, 64, label) + replyLine(2, 64, label)
                                    + QStringLiteral(" Test End   OK= 2,  NG= 0\r\n$");
            QVERIFY2(QRegularExpression(pattern).match(logOf(dlg)).hasMatch(), dlg.ResultLog().c_str());
            QCOMPARE(dlg.PingSocket(), entry);
            QCOMPARE(m_frame->list->RowCount(), 1);
            QCOMPARE(entry->GetFamily(), v6 ? AF_INET6 : AF_INET);
            // The brackets of "[::1]" do not reach the stored address.
            QCOMPARE(entry->GetHostIp(), std::string(v6 ? "::1" : "127.0.0.1"));
            // The first byte is the echo request type: 0x80 (128) in ICMPv6 and 8 in ICMP.
            QVERIFY(dlg.RequestText().starts_with(v6 ? "<80><00>" : "<08><00>"));
            // Each reply reads as from a raw socket: the IP header, then the echo reply. A
            // raw socket also sees the replies to other programs' pings running meanwhile.
            const std::string raw = RawOf(*entry);
            // The IP header is 40 bytes in IPv6 and 20 in IPv4, and the echo reply adds 8 + 32.
            // One reply is thus 80 or 60 bytes, and two take at least 160 or 120.
            const size_t header = v6 ? 40 : 20, reply = header + 40;
            QVERIFY(raw.size() >= 2 * reply);
            // The upper four bits of the first header byte hold the IP version.
            QCOMPARE(uint8_t(raw[0]) >> 4, v6 ? 6 : 4);
            // Echo replies have type 129 in ICMPv6 and type 0 in ICMP.
            QCOMPARE(uint8_t(raw[header]), uint8_t(v6 ? 129 : 0));
            if (v6) {
                // Byte 6 of an IPv6 header names the next header, and 58 is ICMPv6.
                QCOMPARE(uint8_t(raw[6]), uint8_t(58));
                QCOMPARE(raw.substr(8, 16), std::string(15, '\0') + '\1'); // from ::1
                // The data starts at 48, after 40 bytes of IP header and 8 of ICMPv6 header.
                QCOMPARE(raw.substr(48, 23), std::string("abcdefghijklmnopqrstuvw")); // the data came back
            }
        }
    }

    void stopWhileRunning()
    {
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        setField(dlg, "1035", QStringLiteral("127.0.0.1"));
        // The highest count allowed, so the run cannot end by itself before the second click.
        setField(dlg, "1037", QStringLiteral("10000"));
        pingButton(dlg)->click();
        // Waits for the first reply, so that the stop falls between two requests and the count
        // reads OK= 1.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.ResultLog().empty(), 10000);
        pingButton(dlg)->click();
        // The stop takes effect within the click, without a turn of the event loop.
        QVERIFY(!dlg.IsRunning());
        QCOMPARE(pingButton(dlg)->text(), QStringLiteral("Ping 送信"));
        QVERIFY(logOf(dlg).endsWith(QStringLiteral("  OK= 1,  NG= 0\r\n Test Cancell   \r\n")));
        const std::string log = dlg.ResultLog();
        // Longer than the default timeout of 1000, so a poll or request still pending after the
        // stop would show up in the log.
        QTest::qWait(1500);
        QCOMPARE(dlg.ResultLog(), log);
        QCOMPARE(dlg.Engine().State(), Idle);

        // 1041 empties both the stored log and the box that shows it.
        dlg.findChild<QPushButton *>(QStringLiteral("1041"))->click();
        QVERIFY(dlg.ResultLog().empty());
        QVERIFY(dlg.findChild<QPlainTextEdit *>(QStringLiteral("1039"))->toPlainText().isEmpty());
    }

    void fieldChecks_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("range");
        // The numbers lie just outside each range, such as 1025 for a limit of 1024. The other
        // rows are empty or not whole numbers, and they get the same message with the range.
        QTest::newRow("size 1025") << QByteArray("1036") << "1025" << "0 から 1024";
        QTest::newRow("size empty") << QByteArray("1036") << "" << "0 から 1024";
        QTest::newRow("count -1") << QByteArray("1037") << "-1" << "0 から 10000";
        QTest::newRow("count 10001") << QByteArray("1037") << "10001" << "0 から 10000";
        QTest::newRow("count text") << QByteArray("1037") << "4x" << "0 から 10000";
        QTest::newRow("timeout 60001") << QByteArray("1038") << "60001" << "0 から 60000";
        QTest::newRow("timeout 1.5") << QByteArray("1038") << "1.5" << "0 から 60000";
    }
    void fieldChecks()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, text);
        QFETCH(QString, range);
        MessageCapture boxes;
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        dlg.show();
        setField(dlg, "1035", QStringLiteral("127.0.0.1"));
        setField(dlg, field.constData(), text);
        pingButton(dlg)->click();
        // Exactly one box: the bad field is reported once, and no further message follows.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(range), qPrintable(boxes.texts[0]));
        QVERIFY(!dlg.IsRunning());
        QCOMPARE(pingButton(dlg)->text(), QStringLiteral("Ping 送信"));
        // The focus goes to the field that was refused, ready for correction.
        QCOMPARE(dlg.focusWidget(), dlg.findChild<QLineEdit *>(QString::fromLatin1(field)));
        // Gives a start that was only delayed time to show itself before the counters are checked.
        QTest::qWait(1200);
        QCOMPARE(dlg.Engine().Attempts(), 0);
        QVERIFY(dlg.RequestText().empty());
    }

    void largestRequest()
    {
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        setField(dlg, "1035", QStringLiteral("127.0.0.1"));
        setField(dlg, "1036", QStringLiteral("1024"));
        setField(dlg, "1037", QStringLiteral("1"));
        QVERIFY(runToEnd(dlg));
        // 1024 data bytes and the 8-byte ICMP header make 1032, which is 4128 characters as escape
        // text. The reply in the store has 20 more bytes for the IP header.
        QCOMPARE(dlg.Engine().RequestLength(), 1032);
        QCOMPARE(dlg.RequestText().size(), size_t(1032 * 4));
        QVERIFY(logOf(dlg).endsWith(QStringLiteral(" Test End   OK= 1,  NG= 0\r\n")));
        QCOMPARE(RawOf(*dlg.PingSocket()).size(), size_t(20 + 1032));
    }

    void zeroCountEndsAtOnce()
    {
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        setField(dlg, "1035", QStringLiteral("127.0.0.1"));
        // Zero lies inside the permitted range, so it raises no message but ends the run with
        // nothing sent.
        setField(dlg, "1037", QStringLiteral("0"));
        pingButton(dlg)->click();
        // Checked straight after the click: the run is over before the handler returns.
        QVERIFY(!dlg.IsRunning());
        QCOMPARE(dlg.ResultLog(), std::string(" Test End   OK= 0,  NG= 0\r\n"));
        QCOMPARE(pingButton(dlg)->text(), QStringLiteral("Ping 送信"));
        QTest::qWait(1200);
        QVERIFY(dlg.RequestText().empty());
    }

    // The second opening takes the listed ping socket and the last resolved host.
    void secondOpeningReusesSocket()
    {
        // Kept outside the scope of the first dialog, because the entry stays in the list after
        // that dialog is gone and the second must pick it up.
        CCommSocket *first = nullptr;
        {
            CPingDlg dlg(m_frame.get(), m_frame->service.get());
            first = dlg.PingSocket();
            setField(dlg, "1035", QStringLiteral("127.0.0.1"));
            setField(dlg, "1037", QStringLiteral("1"));
            QVERIFY(runToEnd(dlg));
            dlg.close();
        }
        QCOMPARE(CPingDlg::RememberedHost(), std::string("127.0.0.1"));
        QVERIFY(first);
        QCOMPARE(m_frame->CurrentSocket(), first);
        CPingDlg again(m_frame.get(), m_frame->service.get());
        QCOMPARE(again.PingSocket(), first);
        QCOMPARE(m_frame->list->RowCount(), 1);
        QCOMPARE(again.findChild<QLineEdit *>(QStringLiteral("1035"))->text(), QStringLiteral("127.0.0.1"));
    }

    // Close box and Esc both give the send view its flag back and store the send text.
    void closingRestoresFlag_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close box") << false;
        QTest::newRow("escape") << true;
    }
    void closingRestoresFlag()
    {
        QFETCH(bool, escape);
        m_frame->tx->SetCtrlCodeFlag(0);
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        dlg.show();
        setField(dlg, "1035", QStringLiteral("127.0.0.1"));
        setField(dlg, "1037", QStringLiteral("1"));
        QVERIFY(runToEnd(dlg));
        // The flag is still 1 after the run has ended; only closing the dialog gives the old value
        // back.
        QCOMPARE(m_frame->tx->GetCtrlCodeFlag(), 1);
        // QDialog turns Esc into reject(), so this row takes another route out than close().
        if (escape)
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            dlg.close();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(m_frame->tx->GetCtrlCodeFlag(), 0);
        // The text stored on closing is the escape text of the last request.
        QCOMPARE(dlg.PingSocket()->SendText().Text(), dlg.RequestText());
    }

    void displayButtonCycles()
    {
        // Set before the dialog opens, since the button takes its first text from the view's mode.
        m_frame->rx->SetDispMode(2);
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        auto *button = dlg.findChild<QPushButton *>(QStringLiteral("1042"));
        QCOMPARE(button->text(), QStringLiteral("TXT"));
        // The steps run 2, 3, 0, 1 and back to 2, so four clicks cover every mode and the wrap to
        // 0.
        const QList<std::pair<const char *, int>> steps{{"TXT2", 3}, {"HEX", 0}, {"CHR", 1}, {"TXT", 2}};
        for (const auto &[name, mode] : steps) {
            button->click();
            QCOMPARE(button->text(), QString::fromLatin1(name));
            QCOMPARE(m_frame->rx->GetDispMode(), mode);
            // The mode is changed through a frame command whose id is ID_DISP_HEX plus the mode:
            // TXT2 gives ID_DISP_HEX + 3.
            QCOMPARE(m_frame->commands.last(), ID_DISP_HEX + mode);
        }
    }

    void accumulateCheckBox()
    {
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        auto *box = dlg.findChild<QCheckBox *>(QStringLiteral("1043"));
        // Unchecked because init() has set the flag to 0; each click then writes through to the
        // static flag at once.
        QVERIFY(!box->isChecked());
        box->click();
        QCOMPARE(CPingDlg::AccumulateFlag(), 1);
        box->click();
        QCOMPARE(CPingDlg::AccumulateFlag(), 0);
    }
};

// The tests need widgets, so main() comes from QTEST_MAIN, which creates a QApplication when Qt
// Widgets is in use.
QTEST_MAIN(TestPingDlg)
#include "tst_pingdlg.moc"
