#include "shellfixture.h"

#include "../testfiles.h"
#include "views/framepanel.h"
#include "views/savedframedlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A listening peer and the connection the window's TCP Client makes to it.
struct ClientAndPeer {
    Peer listener{SOCK_STREAM};
    int accepted = -1;
    ~ClientAndPeer()
    {
        if (accepted >= 0)
            ::close(accepted);
    }
    bool open(ShellFixture &s)
    {
        if (!listener.listen() || !s.create(TcpClient, u"0"_s, QString::number(listener.port())))
            return false;
        (void)QTest::qWaitFor([&] {
            accepted = ::accept4(listener.fd(), nullptr, nullptr, SOCK_NONBLOCK);
            return accepted >= 0;
        });
        return accepted >= 0;
    }
    // Waits until want bytes have come.
    QByteArray read(qsizetype want)
    {
        QByteArray got;
        (void)QTest::qWaitFor([&] {
            char buf[4096];
            const ssize_t n = ::recv(accepted, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                got.append(buf, n);
            return got.size() >= want;
        });
        return got;
    }
};

CSavedFrame frame(const QString &name, const QString &text, const QString &key = QString())
{
    CSavedFrame f;
    f.name = name;
    f.text = text;
    f.key = key;
    return f;
}

// Runs fn on the modal dialog the next call opens, then closes it unless fn did.
void onNextModal(std::function<void(QDialog *)> fn)
{
    QTimer::singleShot(0, qApp, [fn] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        fn(dialog);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
}

} // namespace

class TestFramePanel : public QObject
{
    Q_OBJECT

private slots:
    void hiddenAndUnwrittenUntilUsed();
    void buttonsAndKeysSendFrames();
    void countersAndChecksumsOnTheWire();
    void keyInUseRefused_data();
    void keyInUseRefused();
    void framesSurviveRestart();
    void invalidFileNeverWrittenOver();
    void importAndExport();
};

void TestFramePanel::hiddenAndUnwrittenUntilUsed()
{
    ShellFixture s;
    QVERIFY(s.start());
    CFramePanel *panel = s.frame->FramePanel();
    QVERIFY(panel->isHidden());
    QAction *item = s.frame->Action(ID_FRAME_PANEL);
    QVERIFY(item && item->isCheckable());
    s.frame->Dispatch(ID_FRAME_PANEL);
    QVERIFY(!panel->isHidden());
    s.frame->Dispatch(ID_FRAME_PANEL);
    QVERIFY(panel->isHidden());
    s.stop();
    QVERIFY(!QFile::exists(s.path(u"Frames.json"_s)));
    QVERIFY(s.messages.texts.isEmpty());
}

// A click on a frame's button and its key from another pane send it to the current entry;
// a frame made in hex and one typed as escape text go out alike.
void TestFramePanel::buttonsAndKeysSendFrames()
{
    ShellFixture s;
    QVERIFY(s.start());
    ClientAndPeer c;
    QVERIFY(c.open(s));
    CFramePanel *panel = s.frame->FramePanel();
    CSavedFrame hex = frame(u"hex"_s, u"02 41 42 03"_s, u"Ctrl+F5"_s);
    hex.hex = true;
    panel->SetFrames({frame(u"escape"_s, u"<STX>AB<ETX>"_s, u"Ctrl+1"_s), hex});
    s.frame->Dispatch(ID_FRAME_PANEL);
    s.frame->show();
    QVERIFY(QTest::qWaitForWindowActive(s.frame));

    QTest::mouseClick(panel->findChild<QPushButton *>(u"frameSend0"_s), Qt::LeftButton);
    QCOMPARE(c.read(4),
             QByteArray("\x02"
                        "AB\x03"));
    s.list()->setFocus();
    QTest::keyClick(s.list(), Qt::Key_F5, Qt::ControlModifier);
    QCOMPARE(c.read(4),
             QByteArray("\x02"
                        "AB\x03"));
    QTest::keyClick(s.tx(), Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(c.read(4),
             QByteArray("\x02"
                        "AB\x03"));
    QCOMPARE(s.tx()->GetSendText(), std::string()); // the key went to the frame, not the text
    QVERIFY(s.messages.texts.isEmpty());

    // No entry: the send pane's own refusal.
    s.frame->SetCurrentSocket(nullptr);
    panel->SendFrame(0);
    QCOMPARE(s.messages.texts, QStringList{u"送信不可　有効なソケットではありません　！！　"_s});
}

// "${n}" counts each send, a repeat included; "${checksum:NAME}" sums what is before it.
void TestFramePanel::countersAndChecksumsOnTheWire()
{
    ShellFixture s;
    QVERIFY(s.start());
    ClientAndPeer c;
    QVERIFY(c.open(s));
    CFramePanel *panel = s.frame->FramePanel();
    CSavedFrame f = frame(u"poll"_s, u"<STX>${n}${checksum:xor8}<ETX>"_s);
    f.counter = 9;
    f.repeatCount = 3;
    f.repeatIntervalMs = 20;
    panel->SetFrames({f});
    panel->SendFrame(0);
    // 9 then 10 and 11: each datagram of the run composed anew.
    const QByteArray expected = QByteArray("\x02"
                                           "9")
        + char(0x02 ^ '9') + '\x03'
        + QByteArray("\x02"
                     "10")
        + char(0x02 ^ '1' ^ '0') + '\x03'
        + QByteArray("\x02"
                     "11")
        + char(0x02 ^ '1' ^ '1') + '\x03';
    QCOMPARE(c.read(expected.size()), expected);
    QTRY_VERIFY(!panel->IsRepeating());
    QCOMPARE(panel->Frames()[0].counter, qint64(12));
    // Sent bytes are sent records of the entry's history.
    QCOMPARE(s.last()->RecvHistory().SentSize(), int64_t(expected.size()));
}

void TestFramePanel::keyInUseRefused_data()
{
    QTest::addColumn<bool>("byWindow");
    QTest::newRow("a command's key") << true;
    QTest::newRow("another frame's key") << false;
}

void TestFramePanel::keyInUseRefused()
{
    QFETCH(bool, byWindow);
    ShellFixture s;
    QVERIFY(s.start());
    CFramePanel *panel = s.frame->FramePanel();
    if (byWindow) {
        auto *command = new QAction(s.frame);
        command->setShortcut(QKeySequence(u"Ctrl+F2"_s));
        s.frame->addAction(command);
        QVERIFY(panel->WindowKeys().contains(QKeySequence(u"Ctrl+F2"_s)));
    } else {
        panel->SetFrames({frame(u"taken"_s, u"x"_s, u"Ctrl+F2"_s)});
    }
    const size_t before = panel->Frames().size();
    bool stayed = false;
    onNextModal([&](QDialog *dialog) {
        QVERIFY(dialog);
        auto *key = dialog->findChild<QComboBox *>(u"frameKey"_s);
        key->setCurrentIndex(key->findData(u"Ctrl+F2"_s));
        dialog->findChild<QLineEdit *>(u"frameText"_s)->setText(u"<ACK>"_s);
        dialog->accept();
        stayed = dialog->isVisible();
        key->setCurrentIndex(key->findData(u"Ctrl+F3"_s));
        dialog->accept();
    });
    panel->AddFrame();
    QVERIFY(stayed);
    QCOMPARE(s.messages.texts.size(), 1);
    QVERIFY2(s.messages.texts[0].contains(u"既に使われています"_s), qPrintable(s.messages.texts[0]));
    QCOMPARE(panel->Frames().size(), before + 1);
    QCOMPARE(panel->Frames().back().key, u"Ctrl+F3"_s);
    QCOMPARE(panel->Frames().back().text, u"<ACK>"_s);
}

// Frames, their keys and counters come back after a restart; the hex toggle shows the
// same bytes in the other form.
void TestFramePanel::framesSurviveRestart()
{
    ShellFixture s;
    QVERIFY(s.start());
    ClientAndPeer c;
    QVERIFY(c.open(s));
    s.frame->FramePanel()->SetFrames({frame(u"seq"_s, u"N${n};"_s, u"Ctrl+9"_s)});
    s.frame->FramePanel()->SendFrame(0);
    s.frame->FramePanel()->SendFrame(0);
    QCOMPARE(c.read(6), QByteArray("N0;N1;"));
    s.stop();

    QVERIFY(s.start());
    CFramePanel *panel = s.frame->FramePanel();
    QCOMPARE(panel->Frames().size(), size_t(1));
    QCOMPARE(panel->Frames()[0].counter, qint64(2));
    QCOMPARE(panel->Frames()[0].key, u"Ctrl+9"_s);
    QVERIFY(s.frame->findChild<QAction *>(u"frameKey0"_s));
    onNextModal([&](QDialog *dialog) {
        auto *hex = dialog->findChild<QCheckBox *>(u"frameHex"_s);
        hex->setChecked(true);
        QCOMPARE(dialog->findChild<QLineEdit *>(u"frameText"_s)->text(), u"4E ${n} 3B"_s);
        QCOMPARE(dialog->findChild<QLabel *>(u"framePreview"_s)->text(), u"4E 32 3B"_s);
        dialog->accept();
    });
    panel->EditFrame(0);
    QVERIFY(panel->Frames()[0].hex);
    s.stop();
    QVERIFY(ReadFile(s.path(u"Frames.json"_s)).contains("\"4E ${n} 3B\""));
    QVERIFY(s.messages.texts.isEmpty());
}

// A file that is not valid is told once, noted in the panel and never written over, while
// the frames made in this run still send.
void TestFramePanel::invalidFileNeverWrittenOver()
{
    ShellFixture s;
    const QByteArray bad = "{\"version\": 1, \"frames\": [ {\"name\": \"half";
    WriteFile(s.path(u"Frames.json"_s), bad);
    QVERIFY(s.start());
    QTRY_COMPARE(s.messages.texts.size(), 1);
    QVERIFY(s.messages.texts[0].contains(s.path(u"Frames.json"_s)));
    CFramePanel *panel = s.frame->FramePanel();
    QVERIFY(panel->FileKept());
    s.frame->Dispatch(ID_FRAME_PANEL);
    QVERIFY(panel->findChild<QLabel *>(u"frameFileNote"_s)->isVisible());
    ClientAndPeer c;
    QVERIFY(c.open(s));
    panel->SetFrames({frame(u"a"_s, u"ok"_s)});
    panel->SendFrame(0);
    QCOMPARE(c.read(2), QByteArray("ok"));
    s.stop();
    QCOMPARE(ReadFile(s.path(u"Frames.json"_s)), bad);
}

// Import adds after the frames there, dropping keys already in use; export writes them all.
void TestFramePanel::importAndExport()
{
    ShellFixture s;
    QVERIFY(s.start());
    CFramePanel *panel = s.frame->FramePanel();
    panel->SetFrames({frame(u"one"_s, u"1"_s, u"Ctrl+1"_s)});
    const QString exported = s.path(u"export.json"_s);
    QVERIFY(panel->ExportTo(exported));
    QVERIFY(panel->ImportFrom(exported));
    QCOMPARE(panel->Frames().size(), size_t(2));
    QCOMPARE(panel->Frames()[1].name, u"one"_s);
    QVERIFY(panel->Frames()[1].key.isEmpty());
    WriteFile(exported, "not json");
    QVERIFY(!panel->ImportFrom(exported));
    QCOMPARE(panel->Frames().size(), size_t(2));
    QCOMPARE(s.messages.texts.size(), 1);
}

QTEST_MAIN(TestFramePanel)
#include "tst_framepanel.moc"
