// The send-text document on the real main window: files moved byte for byte, the save
// question, New clearing the panes and the current socket, file errors and the recent list.
#include "tests/cancelonshow.h"
#include "tests/receivestores.h"
#include "shellfixture.h"

#include "platform/profile.h"
#include "shell/lumotdoc.h"
#include "views/socketlistmodel.h"

#include "tests/hexcompare.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMap>
#include <QMenu>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

std::string ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

void WriteBytes(const QString &path, const std::string &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
}

// The file dialogs answer with the names the test queues, and record what they were asked.
class Chooser
{
public:
    Chooser()
    {
        m_previous = CLumotDoc::SetPathChooser([this](bool saving, const QString &) {
            asked << (saving ? QStringLiteral("save") : QStringLiteral("open"));
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
    }
    ~Chooser() { CLumotDoc::SetPathChooser(std::move(m_previous)); }

    QStringList answers;
    QStringList asked;

private:
    CLumotDoc::PathChooser m_previous;
};

// A local port nothing listens on right now.
uint16_t FreeUdpPort()
{
    Peer probe(SOCK_DGRAM);
    return probe.port();
}

int RecvCountColumn(QAbstractItemModel *model)
{
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("Rcv Cnt"))
            return c;
    return -1;
}

const std::string kSjisText = "\x93\xfa\x96\x7b\x8c\xea\r\n"; // 日本語 CR LF

} // namespace

class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    void newAfterStartingWithFile();
    void roundTrip_data();
    void roundTrip();
    void saveAsName_data();
    void saveAsName();
    void fileDialogs();
    void saveQuestion_data();
    void saveQuestion();
    void openAsksAfterChoosing();
    void newClearsCurrentSocket();
    void fileErrors_data();
    void fileErrors();
    void recentFiles();
    void commandLineAndDrop();
    void sendMailWithoutMailer();
    void sendMailWithoutMailClient();
    void fileNameBelongsToItsText();
    void bigFileOpensBehindProgress();
    void fileMenuAccessKeys();
    void otherViewsStage();
};

// A file given at start-up takes the place of the start-up's new document, so the first
// File, New clears the panes. Kept first: the start-up flag is the process's.
void TestDocument::newAfterStartingWithFile()
{
    ShellFixture f;
    WriteBytes(f.path(QStringLiteral("start.txt")), "abc");
    QVERIFY(f.start({f.path(QStringLiteral("start.txt"))}));
    QCOMPARE(f.tx()->GetSendText(), std::string("abc"));

    f.frame->Dispatch(ID_FILE_NEW);
    QCOMPARE(f.tx()->GetSendText(), std::string());
    QCOMPARE(f.frame->windowTitle(), QStringLiteral("無題 - Lumox"));
    QVERIFY(f.messages.texts.isEmpty());
}

void TestDocument::roundTrip_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::newRow("crlf lines") << std::string("line 1\r\nline 2\r\n");
    QTest::newRow("lone lf and cr") << std::string("a\nb\r\nc\rd");
    QTest::newRow("double-byte") << kSjisText + "\x82\xa0\x82\xa2 <STX>\x83\x65\x83\x58\x83\x67";
    QTest::newRow("bytes that do not decode") << std::string("\x80\xa0\xfd\xfe\xff x \x82", 9);
    QTest::newRow("nul and controls") << std::string("\x00\x01\x1b[0m\x7f", 8);
}

// Open then Save As then Save: every file holds exactly the bytes that were opened.
void TestDocument::roundTrip()
{
    QFETCH(std::string, bytes);
    ShellFixture f;
    QVERIFY(f.start());
    Chooser chooser;
    const QString source = f.path(QStringLiteral("source.txt"));
    WriteBytes(source, bytes);

    // Opening with the socket list active makes the send view active.
    f.frame->SetActiveView(f.list());
    chooser.answers << source;
    f.frame->Dispatch(ID_FILE_OPEN);
    QCOMPARE(f.tx()->GetSendText(), bytes);
    QCOMPARE(f.frame->ActiveView(), static_cast<QWidget *>(f.tx()));
    QVERIFY(!f.tx()->IsModified());
    QCOMPARE(CLumotDoc::Instance()->GetPathName(), source);
    QCOMPARE(f.frame->windowTitle(), QStringLiteral("source.txt - Lumox"));

    const QString copy = f.path(QStringLiteral("copy.txt"));
    chooser.answers << copy;
    f.frame->Dispatch(ID_FILE_SAVE_AS);
    QCOMPARE(ReadBytes(copy), bytes);
    QCOMPARE(f.frame->windowTitle(), QStringLiteral("copy.txt - Lumox"));

    // Save writes to the document's own file without asking.
    f.tx()->SetSendText(bytes + "\r\n+");
    f.tx()->SetModified(true);
    f.frame->Dispatch(ID_FILE_SAVE);
    QCOMPARE(ReadBytes(copy), bytes + "\r\n+");
    QVERIFY(!f.tx()->IsModified());
    QCOMPARE(chooser.asked, QStringList({QStringLiteral("open"), QStringLiteral("save")}));
    QCOMPARE(ReadBytes(source), bytes);
    QVERIFY(f.messages.texts.isEmpty());
}

void TestDocument::saveAsName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << QStringLiteral("plain") << QStringLiteral("plain.txt");
    QTest::newRow("txt") << QStringLiteral("notes.txt") << QStringLiteral("notes.txt");
    QTest::newRow("other extension") << QStringLiteral("data.bin") << QStringLiteral("data.bin");
    QTest::newRow("dotted directory") << QStringLiteral("d.x/name") << QStringLiteral("d.x/name.txt");
}

// Save of a new document goes to Save As; an empty pane writes a file of 0 bytes.
void TestDocument::saveAsName()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    ShellFixture f;
    QVERIFY(f.start());
    QVERIFY(QDir(f.path(QString())).mkpath(QStringLiteral("d.x")));
    Chooser chooser;
    chooser.answers << f.path(typed);
    f.frame->Dispatch(ID_FILE_SAVE);
    QCOMPARE(chooser.asked, QStringList{QStringLiteral("save")});
    QVERIFY(QFile::exists(f.path(written)));
    QCOMPARE(QFileInfo(f.path(written)).size(), 0);
    QCOMPARE(CLumotDoc::Instance()->GetPathName(), f.path(written));
    QCOMPARE(CLumotDoc::Instance()->RecentFiles().value(0), f.path(written));
}

// The real dialogs offer the program's file type; a name typed without an extension is
// saved with ".txt".
void TestDocument::fileDialogs()
{
    ShellFixture f;
    QVERIFY(f.start());
    QStringList filters;
    QString suffix;
    auto answer = [&](const QString &name) {
        QTimer::singleShot(0, qApp, [&, name] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            dialog->selectFile(name);
            static_cast<QDialog *>(dialog)->accept();
        });
    };
    f.tx()->SetSendText(kSjisText);
    answer(f.path(QStringLiteral("typed")));
    f.frame->Dispatch(ID_FILE_SAVE_AS);
    QCOMPARE(filters.value(0), QStringLiteral("Lumox ﾌｧｲﾙ (*.txt)"));
    QCOMPARE(suffix, QStringLiteral("txt"));
    QCOMPARE(ReadBytes(f.path(QStringLiteral("typed.txt"))), kSjisText);
    QCOMPARE(CLumotDoc::Instance()->GetPathName(), f.path(QStringLiteral("typed.txt")));

    filters.clear();
    f.frame->Dispatch(ID_FILE_NEW);
    answer(f.path(QStringLiteral("typed.txt")));
    f.frame->Dispatch(ID_FILE_OPEN);
    QCOMPARE(filters.value(0), QStringLiteral("Lumox ﾌｧｲﾙ (*.txt)"));
    QCOMPARE(f.tx()->GetSendText(), kSjisText);
    QVERIFY(f.messages.texts.isEmpty());
}

void TestDocument::saveQuestion_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("new, yes") << int(ID_FILE_NEW) << int(IDYES) << true << true;
    QTest::newRow("new, no") << int(ID_FILE_NEW) << int(IDNO) << false << true;
    QTest::newRow("new, cancel") << int(ID_FILE_NEW) << int(IDCANCEL) << false << false;
    QTest::newRow("open, yes") << int(ID_FILE_OPEN) << int(IDYES) << true << true;
    QTest::newRow("open, no") << int(ID_FILE_OPEN) << int(IDNO) << false << true;
    QTest::newRow("open, cancel") << int(ID_FILE_OPEN) << int(IDCANCEL) << false << false;
}

// A modified text is offered for saving first; Cancel stops the command.
void TestDocument::saveQuestion()
{
    QFETCH(int, command);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    QFETCH(bool, goesOn);
    ShellFixture f;
    QVERIFY(f.start());
    Chooser chooser;
    const QString other = f.path(QStringLiteral("other.txt"));
    WriteBytes(other, "other");
    const QString typed = f.path(QStringLiteral("typed.txt"));

    QTest::keyClicks(f.tx(), QStringLiteral("typed"));
    QVERIFY(f.tx()->IsModified());
    f.messages.setAnswer(answer);
    // The open dialog comes first: the question is asked once a file has been chosen.
    if (command == ID_FILE_OPEN)
        chooser.answers << other;
    if (saved)
        chooser.answers << typed;
    f.frame->Dispatch(command);

    QCOMPARE(f.messages.texts.size(), 1);
    QVERIFY(f.messages.texts[0].contains(QStringLiteral("無題")));
    QCOMPARE(f.messages.types[0] & 0xF, unsigned(MB_YESNOCANCEL));
    QCOMPARE(ReadBytes(typed), saved ? std::string("typed") : std::string("<missing>"));
    const std::string after = !goesOn ? "typed" : command == ID_FILE_NEW ? "" : "other";
    QCOMPARE(f.tx()->GetSendText(), after);
    QCOMPARE(f.tx()->IsModified(), !goesOn);
    if (command == ID_FILE_OPEN)
        QCOMPARE(chooser.asked.value(0), QStringLiteral("open"));
}

// Open asks nothing until a file is chosen, and choosing the open file again does nothing.
void TestDocument::openAsksAfterChoosing()
{
    ShellFixture f;
    QVERIFY(f.start());
    Chooser chooser;
    const QString file = f.path(QStringLiteral("open.txt"));
    WriteBytes(file, "old");
    chooser.answers << file;
    f.frame->Dispatch(ID_FILE_OPEN);
    QCOMPARE(f.tx()->GetSendText(), std::string("old"));

    QTest::keyClicks(f.tx(), QStringLiteral("typed"));
    const std::string typed = f.tx()->GetSendText();
    f.messages.setAnswer(IDYES);
    f.frame->Dispatch(ID_FILE_OPEN); // the dialog is cancelled
    chooser.answers << QStringLiteral("./open.txt"); // the working folder is the fixture's
    f.frame->Dispatch(ID_FILE_OPEN); // the same file, by another name
    QVERIFY(f.messages.texts.isEmpty());
    QCOMPARE(ReadBytes(file), std::string("old"));
    QCOMPARE(f.tx()->GetSendText(), typed);
    QVERIFY(f.tx()->IsModified());
}

// File, New with a current UDP socket empties both panes and its receive count; the
// socket stays open and current.
void TestDocument::newClearsCurrentSocket()
{
    ShellFixture f;
    QVERIFY(f.start());
    const uint16_t port = FreeUdpPort();
    Peer peer(SOCK_DGRAM);
    QVERIFY(f.create(UdpSocket, QString::number(port), QString::number(peer.port())));
    CCommSocket *socket = f.last();
    QCOMPARE(f.frame->CurrentSocket(), socket);

    peer.sendTo(port, "hello");
    QTRY_COMPARE(socket->m_nRecvCount, 1);
    QVERIFY(!f.rx()->Text().empty());
    f.tx()->SetSendText("to send");
    f.messages.setAnswer(IDNO);
    f.tx()->SetModified(true);

    f.frame->Dispatch(ID_FILE_NEW);
    QCOMPARE(f.tx()->GetSendText(), std::string());
    QCOMPARE(f.rx()->Text(), std::string());
    QCOMPARE(socket->m_nRecvCount, 0);
    QCOMPARE(RawOf(*socket), std::string());
    QCOMPARE(f.frame->CurrentSocket(), socket);
    QCOMPARE(f.list()->RowCount(), 1);
    QAbstractItemModel *model = f.list()->model();
    const int column = RecvCountColumn(model);
    QVERIFY(column >= 0);
    QCOMPARE(model->data(model->index(0, column)).toString(), QStringLiteral("0"));

    // The next datagram counts from 0 again; the socket is still open.
    peer.sendTo(port, "again");
    QTRY_COMPARE(socket->m_nRecvCount, 1);

    // Without a current socket both panes are emptied all the same.
    f.frame->SetCurrentSocket(nullptr);
    f.tx()->SetSendText("x");
    f.rx()->SetText("y");
    f.frame->Dispatch(ID_FILE_NEW);
    QCOMPARE(f.tx()->GetSendText(), std::string());
    QCOMPARE(f.rx()->Text(), std::string());
    QCOMPARE(f.messages.texts.size(), 1); // the one save question
}

void TestDocument::fileErrors_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("name");
    QTest::newRow("open missing") << int(ID_FILE_OPEN) << QStringLiteral("missing.txt");
    QTest::newRow("open directory") << int(ID_FILE_OPEN) << QStringLiteral("dir.txt");
    QTest::newRow("save into missing directory") << int(ID_FILE_SAVE_AS) << QStringLiteral("none/x.txt");
    QTest::newRow("save over directory") << int(ID_FILE_SAVE_AS) << QStringLiteral("dir.txt");
}

// A file that cannot be read or written: a message naming it and the reason; the pane's
// text, the modified flag and the document's file stay as they were.
void TestDocument::fileErrors()
{
    QFETCH(int, command);
    QFETCH(QString, name);
    ShellFixture f;
    QVERIFY(f.start());
    QVERIFY(QDir(f.path(QString())).mkdir(QStringLiteral("dir.txt")));
    Chooser chooser;
    const QString own = f.path(QStringLiteral("own.txt"));
    chooser.answers << own;
    f.frame->Dispatch(ID_FILE_SAVE_AS);
    f.tx()->SetSendText(kSjisText);
    f.tx()->SetModified(true);
    f.messages.setAnswer(IDNO);

    chooser.answers << f.path(name);
    f.frame->Dispatch(command);
    QCOMPARE(f.messages.texts.size(), command == ID_FILE_OPEN ? 2 : 1);
    const QString message = f.messages.texts.last();
    QVERIFY2(message.contains(f.path(name)), qPrintable(message));
    const QStringList lines = message.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() == 2 && !lines[1].isEmpty(), qPrintable(message));
    QCOMPARE(f.tx()->GetSendText(), kSjisText);
    QVERIFY(f.tx()->IsModified());
    QCOMPARE(CLumotDoc::Instance()->GetPathName(), own);
    QCOMPARE(f.frame->windowTitle(), QStringLiteral("own.txt - Lumox"));
    QCOMPARE(ReadBytes(own), std::string());
}

// Four entries, newest first, kept in the settings file and read back at the next start;
// an entry whose file is gone gives the message and leaves the list.
void TestDocument::recentFiles()
{
    ShellFixture f;
    QVERIFY(f.start());
    QAction *first = f.frame->Action(ID_FILE_MRU_FILE1);
    f.frame->UpdateToolBars();
    QCOMPARE(first->text(), QStringLiteral("最近使ったﾌｧｲﾙ"));
    QVERIFY(!first->isEnabled());

    QStringList paths;
    for (const char *name : {"a.txt", "b&c.txt", "c.txt", "d.txt", "e.txt"}) {
        paths << f.path(QString::fromLatin1(name));
        WriteBytes(paths.last(), name);
        QVERIFY(CLumotDoc::Instance()->OpenDocumentFile(paths.last()));
    }
    // Opening one again moves it to the front.
    QVERIFY(CLumotDoc::Instance()->OpenDocumentFile(paths[2]));
    const QStringList expected{paths[2], paths[4], paths[3], paths[1]};
    QCOMPARE(CLumotDoc::Instance()->RecentFiles(), expected);
    for (int i = 0; i < 4; ++i) {
        const QByteArray key = QByteArray("File") + QByteArray::number(i + 1);
        QCOMPARE(QString::fromStdString(GetProfileString("Recent File List", key.constData(), "")), expected[i]);
    }
    f.stop();

    QVERIFY(f.start());
    QCOMPARE(CLumotDoc::Instance()->RecentFiles(), expected);
    QMenu *menu = f.frame->FileMenu();
    emit menu->aboutToShow();
    for (int i = 0; i < 4; ++i) {
        auto *action = f.frame->findChild<QAction *>(QString::number(ID_FILE_MRU_FILE1 + i));
        QVERIFY(action && action->isVisible() && action->isEnabled());
        QVERIFY(menu->actions().contains(action));
        QVERIFY2(action->text().endsWith(QString(expected[i]).replace(QStringLiteral("&"), QStringLiteral("&&"))),
                 qPrintable(action->text()));
    }

    // The fourth entry, "b&c.txt", is opened from its menu item.
    f.frame->findChild<QAction *>(QString::number(ID_FILE_MRU_FILE1 + 3))->trigger();
    QCOMPARE(f.tx()->GetSendText(), std::string("b&c.txt"));
    QCOMPARE(CLumotDoc::Instance()->RecentFiles().first(), paths[1]);

    QVERIFY(QFile::remove(paths[4]));
    f.frame->findChild<QAction *>(QString::number(ID_FILE_MRU_FILE1 + 2))->trigger();
    QCOMPARE(f.messages.texts.size(), 1);
    QVERIFY(f.messages.texts[0].contains(paths[4]));
    QCOMPARE(f.tx()->GetSendText(), std::string("b&c.txt"));
    QCOMPARE(CLumotDoc::Instance()->RecentFiles(), QStringList({paths[1], paths[2], paths[3]}));
    QCOMPARE(GetProfileString("Recent File List", "File4", "-"), std::string());
    emit menu->aboutToShow();
    QVERIFY(!f.frame->findChild<QAction *>(QString::number(ID_FILE_MRU_FILE1 + 3))->isVisible());
}

// The command-line file and a file dropped on the window are opened as the send text; a
// command-line file that cannot be opened ends the start-up.
void TestDocument::commandLineAndDrop()
{
    ShellFixture f;
    const QString file = f.path(QStringLiteral("cmd.txt"));
    WriteBytes(file, kSjisText);
    QVERIFY(f.start({file}));
    QCOMPARE(f.tx()->GetSendText(), kSjisText);
    QCOMPARE(f.frame->windowTitle(), QStringLiteral("cmd.txt - Lumox"));
    QVERIFY(!f.tx()->IsModified());

    const QString dropped = f.path(QStringLiteral("dropped.txt"));
    WriteBytes(dropped, "dropped\r\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped), QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.frame, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.frame, &drop);
    QCOMPARE(f.tx()->GetSendText(), std::string("dropped\r\n"));
    QCOMPARE(CLumotDoc::Instance()->GetPathName(), dropped);
    f.stop();

    QVERIFY(!f.start({f.path(QStringLiteral("absent.txt"))}));
    QCOMPARE(f.messages.texts.size(), 1);
    QVERIFY(f.messages.texts[0].contains(QStringLiteral("absent.txt")));
}

// Without a mail program the command says so; unsaved text goes as a copy and leaves the
// document's own file and modified flag alone.
void TestDocument::sendMailWithoutMailer()
{
    ShellFixture f;
    QVERIFY(f.start());
    Chooser chooser;
    const QString own = f.path(QStringLiteral("own.txt"));
    chooser.answers << own;
    f.frame->Dispatch(ID_FILE_SAVE_AS);
    f.tx()->SetSendText("changed");
    f.tx()->SetModified(true);

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(f.path(QStringLiteral("dir-without-programs"))));
    f.frame->Dispatch(ID_FILE_SEND_MAIL);
    qputenv("PATH", path);

    QTRY_COMPARE(f.messages.texts.size(), 1);
    QVERIFY(f.messages.texts[0].contains(QStringLiteral("xdg-email")));
    QCOMPARE(ReadBytes(own), std::string());
    QVERIFY(f.tx()->IsModified());
}

// xdg-email is there but no mail program is: the command says so once the helper gives up.
void TestDocument::sendMailWithoutMailClient()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
        QSKIP("xdg-email (xdg-utils) is not installed");
    ShellFixture f;
    QVERIFY(f.start());
    f.tx()->SetSendText("mail me");
    // No desktop, no browser, no application entries: nothing can take a mailto.
    const QString empty = f.path(QStringLiteral("no-apps"));
    QDir().mkpath(empty);
    const QByteArrayList names = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "BROWSER",
                                  "XDG_DATA_DIRS", "XDG_DATA_HOME", "DESKTOP_SESSION", "KDE_FULL_SESSION"};
    QList<QByteArray> saved;
    for (const QByteArray &n : names)
        saved << qgetenv(n.constData());
    for (const QByteArray &n : names)
        qunsetenv(n.constData());
    qputenv("XDG_DATA_DIRS", QFile::encodeName(empty));
    qputenv("XDG_DATA_HOME", QFile::encodeName(empty));
    f.frame->Dispatch(ID_FILE_SEND_MAIL);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i].constData());
        else
            qputenv(names[i].constData(), saved[i]);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.messages.texts.size(), 1, 20000);
    QVERIFY2(f.messages.texts[0].contains(QStringLiteral("ﾒｰﾙ ｿﾌﾄが見つかりません")), qPrintable(f.messages.texts[0]));
}

// The file name and modified flag go with the text that came from the file: a text opened
// with no entry current stays with the first entry made, and a save never writes another
// entry's text over the file.
void TestDocument::fileNameBelongsToItsText()
{
    ShellFixture f;
    QVERIFY(f.start());
    Chooser chooser;
    const QString a = f.path(QStringLiteral("a.txt"));
    const QString b = f.path(QStringLiteral("b.txt"));
    WriteBytes(a, "file a\r\n");
    WriteBytes(b, "file b\r\n");
    chooser.answers << a;
    f.frame->Dispatch(ID_FILE_OPEN);
    QVERIFY(f.create(UdpSocket, QString::number(FreeUdpPort()), QStringLiteral("9")));
    CCommSocket *first = f.last();
    QCOMPARE(f.tx()->GetSendText(), std::string("file a\r\n"));
    QCOMPARE(f.frame->windowTitle(), QStringLiteral("a.txt - Lumox"));
    f.frame->Dispatch(ID_FILE_SAVE);
    QCOMPARE(ReadBytes(a), std::string("file a\r\n"));

    // Edited, then another entry: its own empty, unnamed text; opening b asks nothing.
    f.tx()->SetSendText("edited a");
    f.tx()->SetModified(true);
    QVERIFY(f.create(UdpSocket, QString::number(FreeUdpPort()), QStringLiteral("9")));
    QCOMPARE(f.tx()->GetSendText(), std::string());
    QVERIFY(!f.tx()->IsModified());
    QCOMPARE(f.frame->windowTitle(), QStringLiteral("無題 - Lumox"));
    f.messages.setAnswer(IDYES);
    chooser.answers << b;
    f.frame->Dispatch(ID_FILE_OPEN);
    QCOMPARE(f.messages.texts.size(), 0);
    QCOMPARE(ReadBytes(a), std::string("file a\r\n"));
    QCOMPARE(f.tx()->GetSendText(), std::string("file b\r\n"));
    QCOMPARE(f.frame->windowTitle(), QStringLiteral("b.txt - Lumox"));

    // Back on the first entry: its file, its edits, its flag; saving writes its text.
    f.clickRow(0);
    QCOMPARE(f.frame->CurrentSocket(), first);
    QCOMPARE(f.tx()->GetSendText(), std::string("edited a"));
    QVERIFY(f.tx()->IsModified());
    QCOMPARE(f.frame->windowTitle(), QStringLiteral("a.txt - Lumox"));
    f.frame->Dispatch(ID_FILE_SAVE);
    QCOMPARE(ReadBytes(a), std::string("edited a"));
    QCOMPARE(ReadBytes(b), std::string("file b\r\n"));
    QCOMPARE(chooser.asked, QStringList({QStringLiteral("open"), QStringLiteral("open")}));
}

// A text over 8 MB opens behind a progress dialog; cancelling it keeps the pane and the
// document as they were.
void TestDocument::bigFileOpensBehindProgress()
{
    ShellFixture f;
    QVERIFY(f.start());
    Chooser chooser;
    const QString big = f.path(QStringLiteral("big.txt"));
    std::string bytes;
    while (bytes.size() <= 9u << 20)
        bytes += "a line of text that is sent later\n";
    WriteBytes(big, bytes);
    f.tx()->SetSendText("kept");
    f.tx()->SetModified(false);

    // Cancelled the moment it shows: the text loads too fast for a timer to catch it.
    {
        CancelOnShow cancel;
        chooser.answers << big;
        f.frame->Dispatch(ID_FILE_OPEN);
        QVERIFY(cancel.saw);
    }
    QCOMPARE(f.tx()->GetSendText(), std::string("kept"));
    QCOMPARE(CLumotDoc::Instance()->GetPathName(), QString());

    // Let through, the whole file arrives byte for byte.
    chooser.answers << big;
    f.frame->Dispatch(ID_FILE_OPEN);
    QVERIFY(f.tx()->GetSendText() == bytes);
    QCOMPARE(CLumotDoc::Instance()->GetPathName(), big);
}

// Every item of the File menu has an access key of its own.
void TestDocument::fileMenuAccessKeys()
{
    ShellFixture f;
    QVERIFY(f.start());
    QMap<QChar, QString> keys;
    for (QAction *action : f.frame->FileMenu()->actions()) {
        const QString text = action->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (action->isSeparator() || amp < 0 || amp + 1 >= text.size())
            continue;
        const QChar key = text.at(amp + 1).toUpper();
        QVERIFY2(!keys.contains(key), qPrintable(keys.value(key) + QStringLiteral(" / ") + text));
        keys.insert(key, text);
    }
    QVERIFY(keys.size() >= 8);
}

// The views other than the active one are offered a command in view order; the active
// one is left out.
void TestDocument::otherViewsStage()
{
    ShellFixture f;
    QVERIFY(f.start());
    CLumotDoc *doc = CLumotDoc::Instance();
    CCmdUI answered(ID_HEX_CODE_DISPLAY);
    QVERIFY(doc->RouteCmdToOtherViews(f.tx(), ID_HEX_CODE_DISPLAY, &answered)); // the receive view's
    QVERIFY(!answered.m_bEnabled);
    CCmdUI unanswered(ID_HEX_CODE_DISPLAY);
    QVERIFY(!doc->RouteCmdToOtherViews(f.rx(), ID_HEX_CODE_DISPLAY, &unanswered));
    // The receive view is left out, so the send view answers its edit commands.
    f.tx()->SetSendText("AB");
    f.tx()->SetSel(0, 1);
    CCmdUI copy(ID_EDIT_COPY);
    QVERIFY(doc->RouteCmdToOtherViews(f.rx(), ID_EDIT_COPY, &copy));
    QVERIFY(copy.m_bEnabled);
    QVERIFY(!doc->RouteCmdToOtherViews(f.tx(), ID_FILE_NEW, nullptr));

    // The frame's routing ends there: with the list active, the receive view answers.
    f.frame->SetActiveView(f.list());
    CCmdUI routed(ID_HEX_CODE_DISPLAY);
    QVERIFY(f.frame->Router().Update(routed));
    QVERIFY(!routed.m_bEnabled);
}

QTEST_MAIN(TestDocument)
#include "tst_document.moc"
