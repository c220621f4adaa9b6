// The settings file read at start-up into the bar, the views and the ping flag, and
// written back when the main window closes, with the rest of the file kept.
#include "shellfixture.h"

#include "codecs/checksum.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"
#include "tools/magicpacketdlg.h"
#include "tools/pingdlg.h"
#include "views/sendcommanddlg.h"

#include "tests/testfiles.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace {

// What the settings fill in, in the order of the file's keys.
struct State {
    // The two ports are kept as the text of their edit fields, not as numbers, so a value such as
    // -3 can be compared exactly as the user would see it.
    QString host;
    QString hostPort;
    QString localPort;
    // Compared as stored, so 7 stays 7, while the flags below come back as 0 or 1.
    int dispMode;
    int crLfAdd;
    int ctrlCode;
    int crSend;
    int viewChange;
    int pingAdd;
};

// Collects the state from the edit fields 1006, 1004 and 1008, from the receive and send panes,
// and from a static flag of CPingDlg that belongs to no window. The braces fill State by position,
// so the order here must follow the order of its members.
State Read(const ShellFixture &f)
{
    return State{f.field("1006")->text(), f.field("1004")->text(), f.field("1008")->text(),
                 f.rx()->GetDispMode(), f.tx()->GetCrLfAddFlag(), f.tx()->GetCtrlCodeFlag(),
                 f.tx()->GetCrSendFlag(), f.rx()->GetViewChangeFlag(), CPingDlg::AccumulateFlag()};
}

// Joins the state into one string, so a failed QCOMPARE prints both sides in full. kDefaults
// becomes localhost|7600|7500|2|010|10: the display mode, the three send-pane flags as one group,
// then the view-change and ping flags as another.
QString Show(const State &s)
{
    return QStringLiteral("%1|%2|%3|%4|%5%6%7|%8%9")
        .arg(s.host, s.hostPort, s.localPort)
        .arg(s.dispMode)
        .arg(s.crLfAdd)
        .arg(s.ctrlCode)
        .arg(s.crSend)
        .arg(s.viewChange)
        .arg(s.pingAdd);
}

// What start-up must yield when the file supplies nothing usable. The control-code and view-change
// flags are the two that start switched on.
const State kDefaults{QStringLiteral("localhost"), QStringLiteral("7600"), QStringLiteral("7500"), 2, 0, 1, 0, 1, 0};

// Each value read into State differs from its default, so a key that is skipped shows up in the
// comparison. The flags 5, -1 and 2 check that non-zero values become 1. The send-dialog flag is
// not part of State and stays 0, because load() expects no dialog.
const QByteArray kAllSet = "[Main Section]\r\n"
                           "Host IP=127.0.10.20\r\n"
                           "Host Port=80\r\n"
                           "Local Port=-3\r\n"
                           "Disp Mode=7\r\n"
                           "CrLf Add Flag=5\r\n"
                           "Ctrl Code Flag=0\r\n"
                           "Cr Send Flag=-1\r\n"
                           "Send Dlg Disp Flag=0\r\n"
                           "View Change Flag=0\r\n"
                           "Ping Data Add Flag=2\r\n";

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void writeBack_data();
    void writeBack();
    void hostWithLineBreak();
    void hostBytesKept();
    void fifoSettingsFile();
    void startUpDirectory();
    void folder_data();
    void folder();
    void sendDialogAtStartUp();
    void checksumKeys();
    void txtEncoding_data();
    void txtEncoding();
    void recordSentData_data();
    void recordSentData();
};

// Each row pairs the raw bytes of a file with the string Show() must give after start-up. A null
// array means that no file is written at all.
void TestSettings::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    const State allSet{QStringLiteral("127.0.10.20"), QStringLiteral("80"), QStringLiteral("-3"), 7, 1, 0, 1, 0, 1};
    QTest::newRow("no file") << QByteArray() << Show(kDefaults);
    QTest::newRow("every key") << kAllSet << Show(allSet);
    // Section and key names match without regard to case, and the blanks around the equals sign
    // and at the line end are dropped.
    QTest::newRow("lower-case names, LF lines")
        << QByteArray("[main section]\nhost ip = a.b \nHOST PORT=1\n") << Show({QStringLiteral("a.b"), QStringLiteral("1"), QStringLiteral("7500"), 2, 0, 1, 0, 1, 0});
    // Keys under a different section do not count: taking the Disp Mode=0 here would turn the
    // default 2 into 0.
    QTest::newRow("section missing") << QByteArray("[Other]\nHost IP=x\nDisp Mode=0\n") << Show(kDefaults);
    QTest::newRow("garbage") << QByteArray("\xff\xfe]]==[\n=\n[\n\x01\x02Host Port\nDisp Mode=abc\n") << Show(kDefaults);
    // A repeated section header continues the section: Host Port stays 11 from its first line, and
    // Local Port=33 below the second header is still found.
    QTest::newRow("key twice: the first counts")
        << QByteArray("[Main Section]\nHost Port=11\nHost Port=22\n[Main Section]\nLocal Port=33\n")
        << Show({QStringLiteral("localhost"), QStringLiteral("11"), QStringLiteral("33"), 2, 0, 1, 0, 1, 0});
    // The length 41 is passed because the constructor would otherwise stop at the embedded NUL and
    // lose the Local Port line. The port still reads as 9, and the line after it as 8.
    QTest::newRow("NUL byte") << QByteArray("[Main Section]\nHost Port=9\0\nLocal Port=8\n", 41)
                              << Show({QStringLiteral("localhost"), QStringLiteral("9"), QStringLiteral("8"), 2, 0, 1, 0, 1, 0});
    // The key after the huge line shows that reading goes on behind it: Cr Send Flag changes from
    // its default 0 to 1.
    QTest::newRow("10 MB line") << QByteArray("[Main Section]\nJunk=") + QByteArray(10 * 1024 * 1024, 'x')
                                       + QByteArray("\nCr Send Flag=1\n")
                                << Show({QStringLiteral("localhost"), QStringLiteral("7600"), QStringLiteral("7500"), 2, 0, 1, 1, 1, 0});
    // An empty value falls back to the default, so the host port is 7600, whereas text that does
    // not begin with a number counts as 0, as x1 and off do.
    QTest::newRow("values without digits") << QByteArray("[Main Section]\nHost Port=\nLocal Port=x1\nView Change Flag=off\n")
                                           << Show({QStringLiteral("localhost"), QStringLiteral("7600"), QStringLiteral("0"), 2, 0, 1, 0, 0, 0});
}

// Each key from the file or its default; a flag is on for any non-zero value; the
// display mode and the ports are taken as they stand.
void TestSettings::load()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    ShellFixture f;
    if (!file.isNull())
        WriteFile(f.path(QStringLiteral("Lumox.ini")), file);
    // The flag is static and outlives a fixture, so it is set to the opposite of its default
    // first. A start that left it alone would then fail the rows that expect 0.
    CPingDlg::SetAccumulateFlag(1);
    QVERIFY(f.start());
    QCOMPARE(Show(Read(f)), expected);
    // The send dialog opens from the event loop, not inside start(), so pending events must run
    // before its absence means anything.
    QCoreApplication::processEvents();
    QVERIFY(!f.frame->SendDlg());
    QCOMPARE(f.frame->IsSendDlgShown(), 0);
    QVERIFY(f.messages.texts.isEmpty());
}

// Each row gives the file before start-up and the exact bytes expected after closing. Host Port=0
// appears in the results because writeBack() empties that field.
void TestSettings::writeBack_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("new file, keys in order")
        << QByteArray()
        << QByteArray("[Main Section]\r\n"
                      "Host IP=localhost\r\n"
                      "Host Port=0\r\n"
                      "Local Port=7500\r\n"
                      "Disp Mode=2\r\n"
                      "CrLf Add Flag=0\r\n"
                      "Ctrl Code Flag=1\r\n"
                      "Cr Send Flag=0\r\n"
                      "Send Dlg Disp Flag=0\r\n"
                      "View Change Flag=1\r\n"
                      "Ping Data Add Flag=0\r\n");
    // Keys already present are changed where they stand, and the missing ones go to the end of
    // their section, ahead of [Tail], in the usual order. A flag of 5 is saved as 1, but mode 7 is
    // saved as 7.
    QTest::newRow("flags of 5 and mode 7, the rest kept")
        << QByteArray("; kept comment\r\n[Recent File List]\r\nFile1=/x/y.txt\r\n[Main Section]\r\n"
                      "Extra=keep me\r\nCrLf Add Flag=5\r\nDisp Mode=7\r\nPing Data Add Flag=5\r\n[Tail]\r\nk=v\r\n")
        << QByteArray("; kept comment\r\n[Recent File List]\r\nFile1=/x/y.txt\r\n[Main Section]\r\n"
                      "Extra=keep me\r\nCrLf Add Flag=1\r\nDisp Mode=7\r\nPing Data Add Flag=1\r\n"
                      "Host IP=localhost\r\nHost Port=0\r\nLocal Port=7500\r\nCtrl Code Flag=1\r\n"
                      "Cr Send Flag=0\r\nSend Dlg Disp Flag=0\r\nView Change Flag=1\r\n[Tail]\r\nk=v\r\n");
    const QByteArray tenKeys("Host IP=localhost\r\nHost Port=0\r\nLocal Port=7500\r\nDisp Mode=2\r\n"
                             "CrLf Add Flag=0\r\nCtrl Code Flag=1\r\nCr Send Flag=0\r\n"
                             "Send Dlg Disp Flag=0\r\nView Change Flag=1\r\nPing Data Add Flag=0\r\n");
    // An array rather than a pointer, so that sizeof counts past the embedded NULs; the 1 taken
    // off below is the terminator the compiler adds.
    static const char kJunk[] = "\x01\xff junk\0 kept\r\n[Main Section]\r\nOdd\0Key=x\r\n";
    const QByteArray junk(kJunk, sizeof kJunk - 1);
    QTest::newRow("garbage and NUL bytes kept") << junk << junk + tenKeys;
}

// Closing writes the ten keys from the state (an emptied port field as 0) and keeps
// every other line of the file.
void TestSettings::writeBack()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, written);
    ShellFixture f;
    const QString ini = f.path(QStringLiteral("Lumox.ini"));
    if (!file.isNull())
        WriteFile(ini, file);
    QVERIFY(f.start());
    f.field("1004")->clear();
    // Typing in the send pane must not bring up a save question on the way out.
    QTest::keyClicks(f.tx(), QStringLiteral("unsaved"));
    // close() returns false if the window refuses to close, so this also checks that saving was
    // reached without a question.
    QVERIFY(f.frame->close());
    QVERIFY(f.messages.texts.isEmpty());
    QCOMPARE(ReadFile(ini), written);
}

// A line break pasted into the host field ends the value; nothing after it becomes a key
// or a section of the file.
void TestSettings::hostWithLineBreak()
{
    ShellFixture f;
    const QString ini = f.path(QStringLiteral("Lumox.ini"));
    QVERIFY(f.start());
    f.field("1006")->setText(QStringLiteral("host\r\n[Other]\nDisp Mode=0"));
    // Mode 1 differs from both the default 2 and the pasted 0, so the line checked below can come
    // only from the view.
    f.rx()->SetDispMode(1);
    QVERIFY(f.frame->close());
    const QByteArray written = ReadFile(ini);
    QVERIFY2(written.startsWith("[Main Section]\r\nHost IP=host\r\nHost Port=7600\r\n"), written.constData());
    QVERIFY(!written.contains("Other"));
    QVERIFY(written.contains("Disp Mode=1\r\n"));
    f.stop();
    QVERIFY(f.start());
    QCOMPARE(f.field("1006")->text(), QStringLiteral("host"));
    QCOMPARE(f.rx()->GetDispMode(), 1);
}

// Host bytes that CP932 does not decode (an unassigned pair, a lone 0xA0 and 0xFD) are
// written back as they were read, not as "?".
void TestSettings::hostBytesKept()
{
    ShellFixture f;
    const QString ini = f.path(QStringLiteral("Lumox.ini"));
    WriteFile(ini, "[Main Section]\r\nHost IP=a\x85\x40\xa0z\xfd\r\n"_ba);
    QVERIFY(f.start());
    QVERIFY(f.frame->close());
    QVERIFY2(ReadFile(ini).startsWith("[Main Section]\r\nHost IP=a\x85\x40\xa0z\xfd\r\nHost Port="_ba),
             ReadFile(ini).toHex().constData());
}

// A FIFO as the settings file: start-up says so once and goes on with the defaults, and
// closing leaves it a FIFO.
void TestSettings::fifoSettingsFile()
{
    ShellFixture f;
    const QString ini = f.path(QStringLiteral("Lumox.ini"));
    FifoFile fifo(ini, "[Main Section]\r\nHost IP=from the fifo\r\n"_ba);
    QVERIFY(fifo.made());
    QVERIFY(f.start());
    QCOMPARE(f.field("1006")->text(), QStringLiteral("localhost"));
    QCOMPARE(f.messages.texts.size(), 1);
    QVERIFY2(f.messages.texts[0].contains(QStringLiteral("Lumox.ini")), qPrintable(f.messages.texts[0]));
    QVERIFY(f.frame->close());
    QCOMPARE(f.messages.texts.size(), 1);
    QVERIFY(fifo.stillFifo());
}

// The settings file is the one of the working directory at start-up, read and written.
void TestSettings::startUpDirectory()
{
    ShellFixture f;
    const QString ini = f.path(QStringLiteral("Lumox.ini"));
    WriteFile(ini, "[Main Section]\r\nHost IP=first\r\n");
    QTemporaryDir other;
    WriteFile(other.filePath(QStringLiteral("Lumox.ini")), "[Main Section]\r\nHost IP=second\r\n");

    QVERIFY(f.start());
    QCOMPARE(f.field("1006")->text(), QStringLiteral("first"));
    // Changing the directory while the window is open separates the path chosen at start-up from
    // the one current at closing.
    QVERIFY(QDir::setCurrent(other.path()));
    f.field("1006")->setText(QStringLiteral("changed"));
    QVERIFY(f.frame->close());
    QVERIFY(ReadFile(ini).contains("Host IP=changed\r\n"));
    QCOMPARE(ReadFile(other.filePath(QStringLiteral("Lumox.ini"))), QByteArray("[Main Section]\r\nHost IP=second\r\n"));
    f.stop();

    // The working directory is still the other folder, so the new start picks up that file and not
    // the one just saved.
    QVERIFY(f.start());
    QCOMPARE(f.field("1006")->text(), QStringLiteral("second"));
}

// Lumox.ini and Mac.lst live in the configuration folder, unless the working folder holds
// a Lumox.ini already; --config names the folder outright.
void TestSettings::folder_data()
{
    QTest::addColumn<bool>("iniInWork");
    QTest::addColumn<bool>("iniInConfig");
    QTest::addColumn<bool>("option");
    QTest::addColumn<QString>("used");
    // The configuration folder does not exist yet in this row, so saving has to create it. The
    // same holds for the nested option folder in the last row.
    QTest::newRow("configuration folder, no file yet") << false << false << false << u"config"_s;
    QTest::newRow("configuration folder's file") << false << true << false << u"config"_s;
    QTest::newRow("working folder's file first") << true << true << false << u"work"_s;
    QTest::newRow("--config over both") << true << true << true << u"option"_s;
}

void TestSettings::folder()
{
    QFETCH(bool, iniInWork);
    QFETCH(bool, iniInConfig);
    QFETCH(bool, option);
    QFETCH(QString, used);
    ShellFixture f;
    QTemporaryDir work, configHome, optionRoot;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path())); // the fixture restores it
    QVERIFY(QDir::setCurrent(work.path()));
    // The keys double as the host names written into the files, so one word in the used column
    // names both the folder and the host to expect.
    const QMap<QString, QString> folders{{u"work"_s, work.path()},
                                         {u"config"_s, configHome.filePath(u"lumox"_s)},
                                         {u"option"_s, optionRoot.filePath(u"new/folder"_s)}};
    auto ini = [&](const QString &where) { return QDir(folders[where]).filePath(u"Lumox.ini"_s); };
    if (iniInWork)
        WriteFile(ini(u"work"_s), "[Main Section]\r\nHost IP=work\r\n");
    if (iniInConfig) {
        QVERIFY(QDir().mkpath(folders[u"config"_s]));
        WriteFile(ini(u"config"_s), "[Main Section]\r\nHost IP=config\r\n");
    }

    QVERIFY(f.start(option ? QStringList{u"--config"_s, folders[u"option"_s]} : QStringList{}));
    // False for the option row, because no file is put in that folder. The host must then be
    // localhost even though the other two folders hold files.
    const bool hadFile = used == u"work"_s ? iniInWork : used == u"config"_s && iniInConfig;
    QCOMPARE(f.field("1006")->text(), hadFile ? used : u"localhost"_s);
    QCOMPARE(CMagicPacketDlg::MacListPath(), QDir(folders[used]).filePath(u"Mac.lst"_s));
    f.field("1006")->setText(u"changed"_s);
    QVERIFY(f.frame->close());
    f.stop();

    // Looks at the losing folders too, since a save that went to two places would otherwise pass.
    for (const QString &where : folders.keys()) {
        const QByteArray text = ReadFile(ini(where));
        if (where == used)
            QVERIFY2(text.contains("Host IP=changed\r\n"), qPrintable(where));
        else
            QVERIFY2(!text.contains("changed"), qPrintable(where));
    }
    // Read back from the same folder next time.
    QVERIFY(f.start(option ? QStringList{u"--config"_s, folders[u"option"_s]} : QStringList{}));
    QCOMPARE(f.field("1006")->text(), u"changed"_s);
}

// A stored send-dialog flag opens the dialog once the event loop runs; it is written back.
void TestSettings::sendDialogAtStartUp()
{
    ShellFixture f;
    const QString ini = f.path(QStringLiteral("Lumox.ini"));
    WriteFile(ini, "[Main Section]\r\nSend Dlg Disp Flag=3\r\n");
    QVERIFY(f.start());
    // The dialog must not exist yet when start() returns; the polling check below then runs the
    // event loop that creates it.
    QVERIFY(!f.frame->SendDlg());
    QTRY_VERIFY(f.frame->SendDlg() && f.frame->SendDlg()->isVisible());
    QCOMPARE(f.frame->IsSendDlgShown(), 1);
    f.frame->UpdateToolBars();
    QVERIFY(f.frame->Action(ID_SEND_DLG)->isChecked());
    QVERIFY(f.frame->close());
    // The dialog is still open when the frame closes, so the flag is saved as on, and the stored 3
    // becomes 1.
    QVERIFY(ReadFile(ini).contains("Send Dlg Disp Flag=1\r\n"));
}

// The checksum keys: read by name, unknown names are none; written back once present.
void TestSettings::checksumKeys()
{
    ShellFixture f;
    const QString ini = f.path(QStringLiteral("Lumox.ini"));
    WriteFile(ini, "[Main Section]\r\nChecksum=crc16-xmodem\r\nChecksum Order=little\r\n");
    QVERIFY(f.start());
    QCOMPARE(f.tx()->GetChecksumKind(), int(ChecksumKind::Crc16Xmodem));
    QCOMPARE(f.tx()->GetChecksumOrder(), int(ByteOrder::Little));
    f.tx()->SetChecksumKind(int(ChecksumKind::None));
    QVERIFY(f.frame->close());
    f.stop();
    const QByteArray written = ReadFile(ini);
    QVERIFY2(written.contains("Checksum=none\r\n") && written.contains("Checksum Order=little\r\n"), written.constData());

    WriteFile(ini, "[Main Section]\r\nChecksum=crc64\r\nChecksum Order=middle\r\n");
    QVERIFY(f.start());
    QCOMPARE(f.tx()->GetChecksumKind(), int(ChecksumKind::None));
    QCOMPARE(f.tx()->GetChecksumOrder(), int(ByteOrder::Customary));
}


void TestSettings::txtEncoding_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("chosen"); // command at run time, 0 for none
    QTest::addColumn<QByteArray>("line"); // the key's line as written, empty for none
    QTest::newRow("never chosen") << QByteArray() << int(TextEncoding::Cp932) << 0 << QByteArray();
    QTest::newRow("UTF-8 chosen") << QByteArray() << int(TextEncoding::Cp932) << int(ID_TXT_UTF8)
                                  << QByteArray("Txt Encoding=1\r\n");
    QTest::newRow("UTF-8 kept") << QByteArray("[Main Section]\nTxt Encoding=1\n") << int(TextEncoding::Utf8) << 0
                                << QByteArray("Txt Encoding=1\r\n");
    QTest::newRow("back to CP932") << QByteArray("[Main Section]\nTxt Encoding=1\n") << int(TextEncoding::Utf8)
                                   << int(ID_TXT_CP932) << QByteArray("Txt Encoding=0\r\n");
    QTest::newRow("unknown value") << QByteArray("[Main Section]\nTxt Encoding=7\n") << int(TextEncoding::Cp932) << 0
                                   << QByteArray("Txt Encoding=0\r\n");
}

// The TXT encoding of the View menu: CP932 unless the file says UTF-8; the key is
// written once the file has it or UTF-8 was chosen, so a file stays as it was otherwise.
void TestSettings::txtEncoding()
{
    QFETCH(QByteArray, file);
    QFETCH(int, loaded);
    QFETCH(int, chosen);
    QFETCH(QByteArray, line);
    ShellFixture f;
    const QString ini = f.path(QStringLiteral("Lumox.ini"));
    if (!file.isNull())
        WriteFile(ini, file);
    QVERIFY(f.start());
    QCOMPARE(int(f.rx()->TxtEncoding()), loaded);
    QVERIFY(f.frame->Action(ID_TXT_UTF8) && f.frame->Action(ID_TXT_CP932));
    if (chosen) {
        f.frame->Dispatch(chosen);
        f.frame->UpdateToolBars();
        QVERIFY(f.frame->Action(chosen)->isChecked());
    }
    QVERIFY(f.frame->close());
    const QByteArray written = ReadFile(ini);
    if (line.isEmpty())
        QVERIFY(!written.contains("Txt Encoding"));
    else
        QVERIFY2(written.count("Txt Encoding") == 1 && written.contains(line), written.constData());
}


void TestSettings::recordSentData_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("records");
    QTest::newRow("no key: on") << QByteArray("[Main Section]\r\nHost Port=1\r\n") << true;
    QTest::newRow("0: off") << QByteArray("[Main Section]\r\nRecord Sent Data=0\r\n") << false;
    QTest::newRow("5: on") << QByteArray("[Main Section]\r\nRecord Sent Data=5\r\n") << true;
}

// Sent data is kept unless the file turns it off; the key is the user's, never written
// or changed at close.
void TestSettings::recordSentData()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, records);
    ShellFixture f;
    const QString ini = f.path(QStringLiteral("Lumox.ini"));
    WriteFile(ini, file);
    QVERIFY(f.start());
    QCOMPARE(f.frame->SocketTable()->RecordsSent(), records);
    QVERIFY(f.frame->close());
    const QByteArray written = ReadFile(ini);
    QCOMPARE(written.count("Record Sent Data"), file.count("Record Sent Data"));
    if (file.contains("Record Sent Data"))
        QVERIFY(written.contains(file.mid(file.indexOf("Record Sent Data"))));
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
