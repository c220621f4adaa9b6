// Scripts in the window: the Communication menu's dialog runs several at once, each
// with its time-stamped log; the window's loop keeps turning under one that never
// waits, and Stop ends it; the entries a script makes are ordinary entries of the list.
#include "shellfixture.h"

#include "scripting/script.h"
#include "scripting/scripthost.h"
#include "sockets/sockettable.h"
#include "tests/testfiles.h"
#include "views/scriptdlg.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestScriptsShell : public QObject
{
    Q_OBJECT

private slots:
    void loopForeverStoppedFromTheDialog();
    void entriesStayInTheList();
};

void TestScriptsShell::loopForeverStoppedFromTheDialog()
{
    ShellFixture f;
    QVERIFY(f.start());
    WriteFile(f.path(u"loop.lua"_s), "lumox.log('started', lumox.args[1])\nwhile true do end\n");
    QCOMPARE(f.frame->Action(ID_SCRIPTS)->text(), u"ｽｸﾘﾌﾟﾄ(&P)..."_s);
    f.frame->Dispatch(ID_SCRIPTS);
    auto *dlg = f.frame->findChild<CScriptDlg *>();
    QVERIFY(dlg && dlg->isVisible() && !dlg->isModal());
    dlg->findChild<QLineEdit *>(u"scriptPath"_s)->setText(f.path(u"loop.lua"_s));
    auto *run = dlg->findChild<QPushButton *>(u"scriptRun"_s);
    dlg->findChild<QLineEdit *>(u"scriptArgs"_s)->setText(u"one"_s);
    run->click();
    dlg->findChild<QLineEdit *>(u"scriptArgs"_s)->setText(u"two"_s);
    run->click();
    CScriptHost *host = f.frame->ScriptHost();
    QCOMPARE(host->Count(), 2);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
    timer.start(5);
    QTRY_VERIFY(ticks >= 20);
    auto *list = dlg->findChild<QListWidget *>(u"scriptList"_s);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), u"loop.lua one — 実行中"_s);
    // The newest is chosen; its log is shown, each line with its time.
    auto *log = dlg->findChild<QPlainTextEdit *>(u"scriptLog"_s);
    QVERIFY2(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} started\ttwo$"_s).match(log->toPlainText()).hasMatch(),
             qPrintable(log->toPlainText()));

    dlg->findChild<QPushButton *>(u"scriptStop"_s)->click();
    QCOMPARE(host->At(1)->GetState(), CScript::State::Ended);
    QCOMPARE(host->At(0)->GetState(), CScript::State::Running);
    QCOMPARE(list->item(1)->text(), u"loop.lua two — 停止"_s);
    QVERIFY(log->toPlainText().endsWith(u" 停止しました"_s));
    list->setCurrentRow(0);
    dlg->findChild<QPushButton *>(u"scriptStop"_s)->click();
    QCOMPARE(host->At(0)->GetState(), CScript::State::Ended);
    QVERIFY(f.messages.texts.isEmpty());
}

// What a script opens is listed like any other entry and stays with its history when
// the script ends; lumox.current() drives the entry the panes show.
void TestScriptsShell::entriesStayInTheList()
{
    ShellFixture f;
    Peer peer(SOCK_DGRAM);
    QVERIFY(f.start());
    WriteFile(f.path(u"udp.lua"_s), "local e = assert(lumox.connect('UDP Socket', '127.0.0.1', tonumber(lumox.args[1])))\n"
                                    "e:send('hi')\n"
                                    "assert(e:expect('back', {timeout = 5000}))\n");
    QString error;
    CScript *script = f.frame->ScriptHost()->Start(f.path(u"udp.lua"_s), {QString::number(peer.port())}, &error);
    QVERIFY2(script, qPrintable(error));
    std::string got;
    QTRY_VERIFY((got += peer.take()) == "hi");
    CSocketTable *table = f.frame->SocketTable();
    QCOMPARE(table->Count(), 1);
    peer.sendTo(uint16_t(table->At(0)->GetLocalPort()), "back");
    QTRY_COMPARE(script->GetState(), CScript::State::Ended);
    QCOMPARE(script->Error(), QString());
    QCOMPARE(table->Count(), 1);
    QCOMPARE(f.list()->RowCount(), 1);
    QCOMPARE(table->At(0)->RecvHistory().Size(), 4);

    f.frame->SetCurrentSocket(table->At(0));
    WriteFile(f.path(u"current.lua"_s), "assert(lumox.current()):send('again')\n");
    script = f.frame->ScriptHost()->Start(f.path(u"current.lua"_s));
    QVERIFY(script);
    got.clear();
    QTRY_VERIFY((got += peer.take()) == "again");
    QTRY_COMPARE(script->ExitStatus(), 0);

    // A file that is not there: no script runs, the reason is said and logged.
    QVERIFY(!f.frame->ScriptHost()->Start(f.path(u"none.lua"_s), {}, &error));
    QVERIFY2(error.endsWith(u"none.lua: ファイルがありません"_s), qPrintable(error));
    QVERIFY(f.messages.texts.isEmpty());
}

QTEST_MAIN(TestScriptsShell)
#include "tst_scripts.moc"
