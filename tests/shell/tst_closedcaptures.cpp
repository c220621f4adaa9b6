// Closed connections' data through the real window: File > "閉じた接続の受信データ" lists
// what closed TCP connections received, shows one read-only in the receive pane (every
// display mode, time stamps, the hex code display, saving), the pane leaves it as it
// leaves an entry, and "破棄" discards it. Plus the status bar's account of the disk.
#include "tests/receivestores.h"
#include "tests/shell/shellfixture.h"
#include "tests/testfiles.h"

#include "history/recvstore.h"
#include "shell/capturemenu.h"
#include "shell/historystatus.h"
#include "shell/statuspanes.h"
#include "sockets/closedcapture.h"
#include "sockets/sockettable.h"
#include "views/cmdtarget.h"
#include "views/findbar.h"
#include "views/hexdisplaydlg.h"
#include "views/recvtextview.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <sched.h>
#include <sys/mount.h>

using namespace Qt::StringLiterals;

namespace {

// A TCP Accept entry of the server whose peer sent the bytes and closed.
bool AcceptSendClose(ShellFixture &s, CCommSocket *server, const std::string &bytes)
{
    Peer peer(SOCK_STREAM);
    if (!peer.connectTo(uint16_t(server->GetLocalPort())))
        return false;
    const int rows = s.list()->RowCount();
    if (!QTest::qWaitFor([&] { return s.list()->RowCount() == rows + 1; }))
        return false;
    CCommSocket *entry = s.last();
    ::send(peer.fd(), bytes.data(), bytes.size(), 0);
    if (!QTest::qWaitFor([&] { return entry->RecvHistory().Size() == int64_t(bytes.size()); }))
        return false;
    const int captures = s.frame->SocketTable()->CaptureCount();
    ::shutdown(peer.fd(), SHUT_RDWR);
    return QTest::qWaitFor([&] { return s.list()->RowCount() == rows; })
           && s.frame->SocketTable()->CaptureCount() == std::min(captures + 1, CSocketTable::kMaxCaptures);
}

std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

QMenu *CaptureMenu(ShellFixture &s) { return s.frame->findChild<QMenu *>(u"menuClosedCaptures"_s); }

QStringList ItemTexts(ShellFixture &s)
{
    QMenu *menu = CaptureMenu(s);
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

std::string Rendered(int mode, const std::string &bytes)
{
    std::string store, chunk;
    if (mode == HEX)
        RenderHex(bytes.data(), int(bytes.size()), store, chunk);
    else if (mode == CHR)
        RenderChr(bytes.data(), int(bytes.size()), store, chunk);
    else
        RenderTxt(bytes.data(), int(bytes.size()), store, chunk);
    return store;
}

bool Enabled(ShellFixture &s, int id)
{
    CCmdUI ui(id);
    s.frame->Router().Update(ui);
    return ui.m_bEnabled;
}

} // namespace

class TestClosedCapturesWindow : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
        m_server = nullptr;
        QVERIFY(m_shell->create(TcpServer, u"0"_s));
        m_server = m_shell->last();
    }
    void cleanup()
    {
        m_shell.reset();
    }
    void shownReadOnlyInEveryWay();
    void paneLeavesTheCapture_data();
    void paneLeavesTheCapture();
    void oldestGoesWithANote();
    void sendTextOutlivesItsConnection_data();
    void sendTextOutlivesItsConnection();
    void modifiedSendTextIsNeverDropped();
    void diskLimitFromTheSettings();
    void stopOnAFullDiskIsSaidOnce();

private:
    std::unique_ptr<ShellFixture> m_shell;
    CCommSocket *m_server = nullptr;
};

void TestClosedCapturesWindow::shownReadOnlyInEveryWay()
{
    ShellFixture &s = *m_shell;
    QVERIFY(!CaptureMenu(s)->menuAction()->isEnabled());
    const std::string bytes("AB\r\n\0\x82\xa0 \x83\x41 end\xff", 15);
    Peer typed(SOCK_DGRAM);
    QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(typed.port())));
    CCommSocket *udp = s.last();
    s.tx()->SetText("typed for the UDP entry");
    QVERIFY(AcceptSendClose(s, m_server, bytes));
    QCOMPARE(s.list()->RowCount(), 2);
    const QStringList items = ItemTexts(s);
    QCOMPARE(items.size(), 3); // the capture, "破棄", "すべて破棄"
    QVERIFY2(items[0].contains(u"TCP Accept  127.0.0.1:"_s) && items[0].contains(u"  15 Byte  "_s), qPrintable(items[0]));
    QVERIFY(CaptureMenu(s)->menuAction()->isEnabled());

    // Chosen while the UDP entry is current: its typed text stays with it.
    s.clickRow(1);
    QCOMPARE(s.frame->CurrentSocket(), udp);
    s.tx()->SetText("typed for the UDP entry");
    s.frame->Dispatch(ID_CAPTURE_FIRST);
    QCOMPARE(s.frame->CurrentSocket(), nullptr);
    QCOMPARE(udp->SendText().Text(), std::string("typed for the UDP entry"));
    QVERIFY(s.rx()->ShownCapture());
    QCOMPARE(s.rx()->ShownHistory(), &s.rx()->ShownCapture()->History());
    for (int mode : {HEX, CHR, TXT}) {
        s.frame->Dispatch(ID_DISP_HEX + mode);
        QVERIFY2(s.rx()->Text() == Rendered(mode, bytes), qPrintable(QString::number(mode)));
    }
    // Find searches the capture as it searches an entry.
    s.frame->Dispatch(ID_FIND);
    s.rx()->findChild<CFindBar *>(u"findBar"_s)->findChild<QLineEdit *>(u"findPattern"_s)->setText(u"end"_s);
    s.rx()->SetSel(0, 0);
    s.frame->Dispatch(ID_FIND_NEXT);
    qint64 a = 0, b = 0;
    s.rx()->GetSel(a, b);
    const CModeText *txt = s.rx()->ShownHistory()->Text(TXT);
    QCOMPARE(txt->ByteAt(a), int64_t(11));
    QCOMPARE(txt->ByteAt(b - 1) + 1, int64_t(14));
    s.frame->Dispatch(ID_TIME_STAMP);
    QVERIFY(QString::fromStdString(s.rx()->Text()).contains(u"] 15 bytes"_s));
    s.frame->Dispatch(ID_TIME_STAMP);

    // The hex code display of the first two bytes.
    s.rx()->SetSel(0, 2);
    QString hex;
    QTimer::singleShot(0, qApp, [&hex] {
        if (auto *dlg = qobject_cast<CHexDisplayDlg *>(QApplication::activeModalWidget())) {
            hex = QString::fromStdString(dlg->findChild<CRecvTextView *>(u"1044"_s)->Text());
            dlg->reject();
        }
    });
    s.frame->Dispatch(ID_HEX_CODE_DISPLAY);
    QCOMPARE(hex.trimmed(), u"41 42"_s);

    // Saved as its raw bytes.
    QVERIFY(Enabled(s, ID_FILE_SAVE_RECEIVED));
    QTimer::singleShot(0, qApp, [&s] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->selectNameFilter(dialog->nameFilters().value(0));
        dialog->selectFile(s.path(u"closed.bin"_s));
        static_cast<QDialog *>(dialog)->accept();
    });
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    QCOMPARE(ReadFile(s.path(u"closed.bin"_s)).toStdString(), bytes);

    // Typing does not reach it; clearing the pane leaves it, and it is kept.
    QTest::keyClicks(s.rx(), u"xyz"_s);
    QCOMPARE(s.rx()->Text(), Rendered(TXT, bytes));
    QVERIFY(Enabled(s, ID_CAPTURE_DISCARD));
    s.frame->Dispatch(ID_CAPTURE_FIRST);
    s.frame->Dispatch(ID_CAPTURE_DISCARD);
    QCOMPARE(s.frame->SocketTable()->CaptureCount(), 0);
    QCOMPARE(s.rx()->ShownCapture(), nullptr);
    QCOMPARE(s.rx()->Text(), std::string());
    QVERIFY(!Enabled(s, ID_FILE_SAVE_RECEIVED));
    QVERIFY(!CaptureMenu(s)->menuAction()->isEnabled());
    QCOMPARE(s.messages.texts, QStringList());
}

void TestClosedCapturesWindow::paneLeavesTheCapture_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("row clicked") << u"click"_s << true;
    QTest::newRow("data, view switching on") << u"receive"_s << true;
    QTest::newRow("data, view switching locked") << u"locked"_s << false;
    QTest::newRow("new connection") << u"accept"_s << true;
    QTest::newRow("sub window cleared") << u"clear"_s << true;
}

void TestClosedCapturesWindow::paneLeavesTheCapture()
{
    QFETCH(QString, how);
    QFETCH(bool, leaves);
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
    CCommSocket *udp = s.last();
    QVERIFY(AcceptSendClose(s, m_server, "closed"));
    s.frame->Dispatch(ID_CAPTURE_FIRST);
    QCOMPARE(s.rx()->Text(), std::string("closed"));
    if (how == u"locked")
        s.frame->Dispatch(ID_VIEW_CHANGE_LOCK);
    if (how == u"click")
        s.clickRow(1);
    if (how == u"receive" || how == u"locked") {
        peer.sendTo(uint16_t(udp->GetLocalPort()), "udp data");
        QTRY_COMPARE(udp->m_nRecvCount, 1);
    }
    Peer next(SOCK_STREAM);
    if (how == u"accept") {
        QVERIFY(next.connectTo(uint16_t(m_server->GetLocalPort())));
        QTRY_COMPARE(s.list()->RowCount(), 3);
    }
    if (how == u"clear")
        s.frame->Dispatch(ID_CLEAR_SUB);
    QCOMPARE(s.rx()->ShownCapture() == nullptr, leaves);
    if (leaves)
        QVERIFY(s.rx()->Text() != "closed");
    else
        QCOMPARE(s.rx()->Text(), std::string("closed"));
    QCOMPARE(s.frame->SocketTable()->CaptureCount(), 1); // still listed
}

// The seventeenth capture pushes the oldest out, and the status bar says which.
void TestClosedCapturesWindow::oldestGoesWithANote()
{
    ShellFixture &s = *m_shell;
    for (int i = 0; i <= CSocketTable::kMaxCaptures; ++i)
        QVERIFY(AcceptSendClose(s, m_server, "capture " + std::to_string(i)));
    QCOMPARE(s.frame->SocketTable()->CaptureCount(), CSocketTable::kMaxCaptures);
    const QString note = s.frame->StatusPanes()->PaneText(0);
    QVERIFY2(note.contains(u"16 件"_s) && note.contains(u"  9 Byte  "_s), qPrintable(note));
    const QStringList items = ItemTexts(s);
    QCOMPARE(items.size(), CSocketTable::kMaxCaptures + 2);
    QVERIFY(items.first().startsWith(u"&1 TCP Accept"_s)); // the newest first
    QCOMPARE(RawOf(*s.list()->SocketAt(0)), std::string()); // the server, untouched
    s.frame->Dispatch(ID_CAPTURE_FIRST);
    QCOMPARE(s.rx()->Text(), std::string("capture 16"));
    s.frame->Dispatch(ID_CAPTURE_DISCARD_ALL);
    QCOMPARE(s.frame->SocketTable()->CaptureCount(), 0);
    QCOMPARE(s.rx()->Text(), std::string());
}

void TestClosedCapturesWindow::sendTextOutlivesItsConnection_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<std::string>("received");
    QTest::newRow("accepted, with data") << u"accept"_s << std::string("from the device");
    QTest::newRow("accepted, nothing received") << u"accept"_s << std::string();
    QTest::newRow("client, with data") << u"client"_s << std::string("from the device");
    QTest::newRow("client, nothing received") << u"client"_s << std::string();
}

// A peer that closes (a device that reboots) leaves the text prepared for it with its
// capture, read-only and copyable, and the next connection to that peer takes it on.
void TestClosedCapturesWindow::sendTextOutlivesItsConnection()
{
    QFETCH(QString, kind);
    QFETCH(std::string, received);
    ShellFixture &s = *m_shell;
    Peer listener(SOCK_STREAM);
    QVERIFY(listener.listen());
    auto connect = [&](std::unique_ptr<Peer> &device, int &fd) {
        const int rows = s.list()->RowCount();
        if (kind == u"client") {
            QVERIFY(s.create(TcpClient, u"0"_s, QString::number(listener.port())));
            fd = ::accept(listener.fd(), nullptr, nullptr);
            QVERIFY(fd >= 0);
        } else {
            device = std::make_unique<Peer>(SOCK_STREAM);
            QVERIFY(device->connectTo(uint16_t(m_server->GetLocalPort())));
            QTRY_COMPARE(s.list()->RowCount(), rows + 1);
            fd = device->fd();
        }
        QCOMPARE(s.frame->CurrentSocket(), s.last());
    };
    std::unique_ptr<Peer> device;
    int fd = -1;
    connect(device, fd);
    CCommSocket *entry = s.last();
    const QString file = s.path(u"commands.txt"_s);
    s.tx()->SetFileName(file);
    s.tx()->setFocus();
    QTest::keyClicks(s.tx(), u"STATUS?"_s);
    QCOMPARE(entry->SendText().Text(), std::string("STATUS?"));
    if (!received.empty()) {
        ::send(fd, received.data(), received.size(), 0);
        QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(received.size()));
    }
    ::shutdown(fd, SHUT_RDWR);
    QTRY_COMPARE(s.frame->SocketTable()->CaptureCount(), 1);
    if (kind == u"client")
        ::close(fd);
    device.reset();
    QCOMPARE(s.tx()->GetSendText(), std::string()); // no entry current: the pane's own text

    s.frame->Dispatch(ID_CAPTURE_FIRST);
    QCOMPARE(s.rx()->Text(), received);
    QCOMPARE(s.tx()->GetSendText(), std::string("STATUS?"));
    QVERIFY(s.tx()->IsReadOnly());
    s.tx()->SetSel(0, -1);
    QTest::keyClicks(s.tx(), u"x"_s);
    QTest::keyClick(s.tx(), Qt::Key_Backspace);
    QCOMPARE(s.tx()->GetSendText(), std::string("STATUS?"));
    QVERIFY(!Enabled(s, ID_EDIT_CUT) && !Enabled(s, ID_EDIT_PASTE) && Enabled(s, ID_EDIT_COPY));
    s.tx()->copy();
    QCOMPARE(QApplication::clipboard()->text(), u"STATUS?"_s);

    // Another peer does not take it: a client to another port, another listener's connection.
    Peer elsewhere(SOCK_STREAM);
    int elsewhereFd = -1;
    if (kind == u"client") {
        QVERIFY(elsewhere.listen());
        QVERIFY(s.create(TcpClient, u"0"_s, QString::number(elsewhere.port())));
        elsewhereFd = ::accept(elsewhere.fd(), nullptr, nullptr);
    } else {
        QVERIFY(s.create(TcpServer, u"0"_s));
        QVERIFY(elsewhere.connectTo(uint16_t(s.last()->GetLocalPort())));
        QTRY_COMPARE(s.list()->RowCount(), 3);
    }
    QCOMPARE(s.last()->SendText().Size(), 0);
    QCOMPARE(s.frame->SocketTable()->CaptureAt(0)->SendText().Text(), std::string("STATUS?"));

    connect(device, fd);
    CCommSocket *next = s.last();
    QCOMPARE(next->SendText().Text(), std::string("STATUS?"));
    QVERIFY(next->SendText().IsModified());
    QCOMPARE(next->SendText().FileName(), file);
    QVERIFY(!s.tx()->IsReadOnly());
    QCOMPARE(s.tx()->GetSendText(), std::string("STATUS?"));
    QVERIFY(s.tx()->IsUndoAvailable());
    // The capture keeps what it received and no text of its own; one kept only for the
    // text has nothing left to keep.
    QCOMPARE(s.frame->SocketTable()->CaptureCount(), received.empty() ? 0 : 1);
    if (!received.empty())
        QCOMPARE(s.frame->SocketTable()->CaptureAt(0)->SendText().Size(), 0);
    if (kind == u"client") {
        ::close(fd);
        ::close(elsewhereFd);
    }
    QCOMPARE(s.messages.texts, QStringList());
}

// A text typed for a connection and never saved outlasts any number of newer closes, and
// goes only when the user says so.
void TestClosedCapturesWindow::modifiedSendTextIsNeverDropped()
{
    ShellFixture &s = *m_shell;
    Peer listener(SOCK_STREAM);
    QVERIFY(listener.listen());
    QVERIFY(s.create(TcpClient, u"0"_s, QString::number(listener.port())));
    const int fd = ::accept(listener.fd(), nullptr, nullptr);
    QVERIFY(fd >= 0);
    s.tx()->setFocus();
    QTest::keyClicks(s.tx(), u"keep me"_s);
    ::close(fd);
    QTRY_COMPARE(s.frame->SocketTable()->CaptureCount(), 1);
    for (int i = 0; i <= CSocketTable::kMaxCaptures; ++i) {
        Peer peer(SOCK_STREAM);
        QVERIFY(peer.connectTo(uint16_t(m_server->GetLocalPort())));
        QTRY_COMPARE(s.list()->RowCount(), 2);
        CCommSocket *entry = s.last();
        ::send(peer.fd(), "data", 4, 0);
        QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(4));
        ::shutdown(peer.fd(), SHUT_RDWR);
        QTRY_COMPARE(s.list()->RowCount(), 1);
    }
    CSocketTable *table = s.frame->SocketTable();
    QCOMPARE(table->CaptureCount(), CSocketTable::kMaxCaptures + 1);
    QCOMPARE(table->CaptureAt(0)->Kind(), TcpClient);
    QCOMPARE(table->CaptureAt(0)->SendText().Text(), std::string("keep me"));

    // The oldest, past the numbered items, is shown from the menu all the same.
    const QStringList items = ItemTexts(s);
    QVERIFY2(items[CSocketTable::kMaxCaptures].contains(u"TCP Client"_s), qPrintable(items.join(u'|')));
    CaptureMenu(s)->actions()[CSocketTable::kMaxCaptures]->trigger();
    QCOMPARE(s.tx()->GetSendText(), std::string("keep me"));
    s.messages.setAnswer(IDNO);
    s.frame->Dispatch(ID_CAPTURE_DISCARD);
    s.frame->Dispatch(ID_CAPTURE_DISCARD_ALL);
    QCOMPARE(s.messages.texts.size(), 2);
    QCOMPARE(table->CaptureCount(), CSocketTable::kMaxCaptures + 1);
    s.messages.setAnswer(IDYES);
    s.frame->Dispatch(ID_CAPTURE_DISCARD_ALL);
    QCOMPARE(table->CaptureCount(), 0);
    QCOMPARE(s.tx()->GetSendText(), std::string());
    QVERIFY(!s.tx()->IsReadOnly());
}

// "History Disk Limit" is read in MB and never written: a file without it stays so.
void TestClosedCapturesWindow::diskLimitFromTheSettings()
{
    ShellFixture &s = *m_shell;
    QCOMPARE(s.frame->HistoryBudget().DiskLimit(), int64_t(0));
    s.frame->close();
    QVERIFY(!ReadFile(s.path(u"Lumox.ini"_s)).contains("History Disk Limit"));
    s.stop();
    QString ini = QString::fromLatin1(ReadFile(s.path(u"Lumox.ini"_s)));
    ini.replace(u"[Main Section]"_s, u"[Main Section]\nHistory Disk Limit=300"_s);
    WriteFile(s.path(u"Lumox.ini"_s), ini.toLatin1());
    QVERIFY(s.start());
    QCOMPARE(s.frame->HistoryBudget().DiskLimit(), int64_t(300) << 20);
}

// A full disk stops reading; the window says so once, shows it in the status bar, and
// goes on when the sub window is cleared, taking in everything the peer sent.
void TestClosedCapturesWindow::stopOnAFullDiskIsSaidOnce()
{
    ShellFixture &s = *m_shell;
    if (geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    QTemporaryDir dir;
    const QByteArray mnt = QFile::encodeName(dir.path());
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("tmpfs", mnt.constData(), "tmpfs", 0, "size=8m") != 0)
        QSKIP("cannot mount a tmpfs in a private mount namespace");
    s.frame->HistoryBudget().SetSpillFolder(dir.path());
    s.frame->HistoryBudget().SetMemoryBudget(int64_t(4) << 20);
    QLabel *pane = s.frame->HistoryStatus()->Pane();
    QVERIFY(pane->isHidden()); // nothing on the disk yet

    Peer peer(SOCK_STREAM);
    QVERIFY(peer.connectTo(uint16_t(m_server->GetLocalPort())));
    QTRY_COMPARE(s.list()->RowCount(), 2);
    CCommSocket *entry = s.last();
    const std::string data = Pattern(size_t(16) << 20);
    size_t sent = 0;
    const auto pump = [&] {
        const ssize_t n = ::send(peer.fd(), data.data() + sent, data.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
    };
    QVERIFY(QTest::qWaitFor([&] { pump(); return s.frame->SocketTable()->ReadsHeld(); }, 20000));
    QTRY_COMPARE(s.messages.texts.size(), 1);
    QVERIFY(s.messages.texts.first().contains(u"5 %"_s));
    s.frame->HistoryStatus()->Update();
    QVERIFY(pane->isVisibleTo(s.frame));
    QVERIFY2(pane->text().startsWith(u"受信停止"_s), qPrintable(pane->text()));
    QCOMPARE(s.frame->StatusPanes()->PaneText(0), u"ﾃﾞｨｽｸの空きが足りないため受信を止めています"_s);
    for (int i = 0; i < 20; ++i) {
        pump();
        QTest::qWait(10);
    }
    QVERIFY(sent < data.size()); // the peer waits

    const std::string saved = RawOf(*entry);
    s.frame->Dispatch(ID_CLEAR_SUB);
    QVERIFY(QTest::qWaitFor([&] { pump(); return saved.size() + size_t(entry->RecvHistory().Size()) == data.size(); }, 20000));
    QVERIFY(saved + RawOf(*entry) == data);
    QCOMPARE(s.messages.texts.size(), 1);
    QCOMPARE(s.frame->StatusPanes()->PaneText(0), u"受信を再開しました"_s);
    s.frame->HistoryStatus()->Update();
    QVERIFY(!pane->text().startsWith(u"受信停止"_s));
    s.stop();
    umount(mnt.constData());
}

QTEST_MAIN(TestClosedCapturesWindow)
#include "tst_closedcaptures.moc"
