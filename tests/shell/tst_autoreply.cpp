// The automatic replies in the window: the rules file read at start-up (an invalid one
// reported once and kept), replies on a real socket with the status text, and the
// Communication menu's two new items with their dialogs.
#include "loopwatch.h"
#include "shellfixture.h"

#include "shell/autoreplyservice.h"
#include "shell/statuspanes.h"
#include "sockets/autoreply.h"
#include "tests/testfiles.h"
#include "views/autoreplydlg.h"
#include "views/repeatsenddlg.h"

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestAutoReplyShell : public QObject
{
    Q_OBJECT

private slots:
    void invalidFileReportedOnceAndKept();
    void fifoRulesFileRefused();
    void rulesFileAnswersInTheWindow();
    void menuOpensBothDialogs();
    void repeatAtOneMsKeepsTheWindowTurning();
};

void TestAutoReplyShell::invalidFileReportedOnceAndKept()
{
    ShellFixture f;
    const QByteArray bad("{\n  \"version\": 1,\n  \"rules\": [ {\"match\": \"nope\", \"pattern\": \"x\"} ]\n}\n");
    WriteFile(f.path(u"AutoReply.json"_s), bad);
    QVERIFY(f.start());
    QTRY_COMPARE(f.messages.texts.size(), 1);
    QVERIFY2(f.messages.texts[0].contains(u"(3 行目)"_s), qPrintable(f.messages.texts[0]));
    QVERIFY(f.frame->AutoReply()->Engine().Rules().empty());
    // OK in the dialog keeps its rules for the run and says the file stays.
    QTimer::singleShot(0, [] {
        if (auto *dlg = qobject_cast<CAutoReplyDlg *>(QApplication::activeModalWidget()))
            dlg->findChild<QPushButton *>(u"1"_s)->click();
    });
    f.frame->Dispatch(ID_AUTO_REPLY);
    QCOMPARE(f.messages.texts.size(), 2);
    QVERIFY(f.frame->close());
    f.stop();
    QCOMPARE(ReadFile(f.path(u"AutoReply.json"_s)), bad);
}

// A FIFO as the rules file: start-up says so once without opening it, runs with no rules,
// and leaves it a FIFO. Were it opened, the fixture would feed it a rule after a while.
void TestAutoReplyShell::fifoRulesFileRefused()
{
    ShellFixture f;
    const QString path = f.path(u"AutoReply.json"_s);
    FifoFile fifo(path, "{\"version\": 1, \"rules\": [{\"match\": \"contains\", \"pattern\": \"a\"}]}");
    QVERIFY(fifo.made());
    QVERIFY(f.start());
    QTRY_COMPARE(f.messages.texts.size(), 1);
    QCOMPARE(f.messages.texts[0], u"%1 は通常のﾌｧｲﾙではありません。\n自動応答の規則は読み込まれません。"_s.arg(path));
    QVERIFY(f.frame->AutoReply()->Engine().Rules().empty());
    QVERIFY(f.frame->close());
    f.stop();
    QVERIFY(fifo.stillFifo());
}

void TestAutoReplyShell::rulesFileAnswersInTheWindow()
{
    ShellFixture f;
    WriteFile(f.path(u"AutoReply.json"_s),
              "{\"version\": 1, \"rules\": [{\"match\": \"regex\", \"pattern\": \"GET ([a-z]+)\","
              " \"reply\": \"<STX>$1<ETX>\", \"scope\": \"kind\", \"kind\": \"UDP Socket\"}]}");
    Peer peer(SOCK_DGRAM);
    QVERIFY(f.start());
    QVERIFY(f.create(UdpSocket, u"0"_s, QString::number(peer.port())));
    QCOMPARE(f.frame->AutoReply()->Engine().Rules().size(), size_t(1));
    peer.sendTo(uint16_t(f.last()->GetLocalPort()), "GET name\r\n");
    std::string reply;
    QTRY_VERIFY((reply += peer.take()).size() >= 6);
    QCOMPARE(reply, std::string("\x02name\x03"));
    QCOMPARE(f.frame->StatusPanes()->PaneText(0), u"自動応答  6 Byte  送信しました "_s);
    QVERIFY(f.messages.texts.isEmpty());
}

void TestAutoReplyShell::menuOpensBothDialogs()
{
    ShellFixture f;
    QVERIFY(f.start());
    QCOMPARE(f.frame->Action(ID_AUTO_REPLY)->text(), u"自動応答..."_s);
    QCOMPARE(f.frame->Action(ID_REPEAT_SEND)->text(), u"繰り返し送信..."_s);
    f.frame->Dispatch(ID_REPEAT_SEND);
    QVERIFY(f.frame->RepeatDlg() && f.frame->RepeatDlg()->isVisible());
    // Without a current socket Start says so and nothing runs.
    f.frame->RepeatDlg()->findChild<QPushButton *>(u"start"_s)->click();
    QCOMPARE(f.messages.texts, QStringList{u"送信不可　有効なソケットではありません　！！　"_s});
}

// A repeat at 1 ms never holds the window's loop, and every send goes.
void TestAutoReplyShell::repeatAtOneMsKeepsTheWindowTurning()
{
    ShellFixture f;
    Peer peer(SOCK_DGRAM);
    QVERIFY(f.start());
    QVERIFY(f.create(UdpSocket, u"0"_s, QString::number(peer.port())));
    f.tx()->SetSendText("R");
    f.frame->Dispatch(ID_REPEAT_SEND);
    CRepeatSendDlg *dlg = f.frame->RepeatDlg();
    QVERIFY(dlg);
    dlg->findChild<QComboBox *>(u"operation"_s)->setCurrentIndex(3); // the whole text
    dlg->findChild<QSpinBox *>(u"count"_s)->setValue(1000);
    dlg->findChild<QSpinBox *>(u"interval"_s)->setValue(1);
    LoopWatch watch;
    dlg->findChild<QPushButton *>(u"start"_s)->click();
    int received = 0;
    const auto drain = [&] {
        while (peer.take() == "R")
            ++received;
        return received >= 1000;
    };
    QTRY_VERIFY_WITH_TIMEOUT(drain(), 20000);
    QVERIFY2(watch.MaxGapMs() < 50.0, qPrintable(u"the loop held %1 ms"_s.arg(watch.MaxGapMs())));
    QTest::qWait(50);
    drain();
    QCOMPARE(received, 1000);
    QVERIFY(f.messages.texts.isEmpty());
}

QTEST_MAIN(TestAutoReplyShell)
#include "tst_autoreply.moc"
