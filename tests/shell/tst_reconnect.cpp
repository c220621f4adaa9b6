/*
 * Drives the automatic reconnection of a TCP client entry in the running main window, against
 * listening sockets on the loopback address that the tests close and open again on the same port.
 * Both tests follow one path: connect, take the server away, wait until the entry notices, bring
 * the server back and wait for the reconnection count. The first sets reconnection through the
 * row's menu and dialog and watches the list; the second sets it on the entry and checks the
 * stamped text, copies and saved files. The port has to be read before the listener is closed, as
 * it is needed to come back.
 */
#include "shellfixture.h"

#include "codecs/renderings.h"
#include "shell/savereceived.h"
#include "tests/testfiles.h"
#include "views/socketlistmodel.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>


using namespace Qt::StringLiterals;

namespace {

// The row's context menu as it shows for row, and its Reconnect item.
QAction *ReconnectItem(ShellFixture &s, int row)
{
    s.list()->SetSelectionMark(row);
    // Emitted by hand, so that the item's state is brought up to date for the marked row without
    // opening the menu.
    emit s.list()->ContextMenu()->aboutToShow();
    return s.list()->ContextMenu()->findChild<QAction *>(QString::number(ID_LIST_RECONNECT));
}

// A listener that can come back on its port after it went.
int ListenOn(uint16_t port)
{
    // Non-blocking, so accept() inside qWaitFor returns -1 at once when nobody has connected yet
    // and the event loop, in which the client connects, keeps running.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Without SO_REUSEADDR the second bind to the port could fail while connections of the closed
    // listener linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Peer::loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 5) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Tells which port the system chose after ListenOn(0), in host byte order, ready to be passed to
// ListenOn again.
uint16_t PortOf(int fd)
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    return ntohs(a.sin_port);
}

QString KindCell(ShellFixture &s, int row)
{
    return s.list()->model()->index(row, CSocketListModel::ColumnKind).data().toString();
}

} // namespace

class TestShellReconnect : public QObject
{
    Q_OBJECT

private slots:
    void rowMenuAndRetries();
    void stampedViewShowsTheReconnection();
};

// Reconnect is an item of a client row's menu, off until ticked; while the peer is away
// the row counts the attempts, no box comes, and the entry stays the current one.
void TestShellReconnect::rowMenuAndRetries()
{
    ShellFixture s;
    QVERIFY(s.start());
    int server = ListenOn(0);
    QVERIFY(server >= 0);
    const uint16_t port = PortOf(server);
    QVERIFY(s.create(TcpServer, u"0"_s));
    QAction *item = ReconnectItem(s, 0);
    QVERIFY(item);
    QVERIFY(!item->isEnabled());
    QVERIFY(s.create(TcpClient, u"0"_s, QString::number(port)));
    CCommSocket *entry = s.last();
    const int row = s.list()->RowCount() - 1;
    item = ReconnectItem(s, row);
    QVERIFY(item->isEnabled());
    QVERIFY(!item->isChecked());
    // Ticking asks for the period and the limit.
    QTimer::singleShot(0, qApp, [] {
        // Runs inside the dialog's own event loop: trigger() below returns only once the dialog is
        // closed, so the timer has to be armed before it.
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QCOMPARE(dialog->findChild<QSpinBox *>(u"reconnectInterval"_s)->value(), 1);
        dialog->findChild<QSpinBox *>(u"reconnectLimit"_s)->setValue(50);
        dialog->accept();
    });
    item->trigger();
    QCOMPARE(entry->Reconnect(), (CCommSocket::ReconnectSettings{true, 1, 50}));
    QVERIFY(ReconnectItem(s, row)->isChecked());

    int accepted = -1;
    // Both the connection and the listener are closed afterwards: with the listener still open,
    // the client's next attempt would succeed at once and no retry would be counted.
    QVERIFY(QTest::qWaitFor([&] { return (accepted = ::accept(server, nullptr, nullptr)) >= 0; }, 5000));
    ::close(accepted);
    ::close(server);
    QTRY_VERIFY_WITH_TIMEOUT(entry->ReconnectRetries() >= 1, 5000);
    QCOMPARE(s.list()->SocketAt(row), entry);
    QCOMPARE(s.frame->CurrentSocket(), entry);
    // The expected text is built anew at each try, so a further attempt raising the count
    // meanwhile does no harm.
    QTRY_COMPARE(KindCell(s, row), u"TCP Client (再接続 %1)"_s.arg(entry->ReconnectRetries()));

    // Back on the same port: the row is a plain client again.
    const int again = ListenOn(port);
    QVERIFY(again >= 0);
    QVERIFY(QTest::qWaitFor([&] { return (accepted = ::accept(again, nullptr, nullptr)) >= 0; }, 5000));
    // The first connection is not counted, so one return gives 1.
    QTRY_COMPARE(entry->Reconnects(), int64_t(1));
    QCOMPARE(KindCell(s, row), u"TCP Client"_s);
    ::close(accepted);
    ::close(again);
    QVERIFY2(s.messages.texts.isEmpty(), qPrintable(s.messages.texts.join(u'\n')));
}

// With the sent data hidden the time stamps show a line where the connection came back,
// which copies and saves leave out of the bytes; the CSV has no row for it.
void TestShellReconnect::stampedViewShowsTheReconnection()
{
    ShellFixture s;
    QVERIFY(s.start());
    int server = ListenOn(0);
    QVERIFY(server >= 0);
    const uint16_t port = PortOf(server);
    QVERIFY(s.create(TcpClient, u"0"_s, QString::number(port)));
    CCommSocket *entry = s.last();
    entry->SetReconnect({true, 1, 0});
    int accepted = -1;
    QVERIFY(QTest::qWaitFor([&] { return (accepted = ::accept(server, nullptr, nullptr)) >= 0; }, 5000));
    QCOMPARE(::send(accepted, "before", 6, MSG_NOSIGNAL), ssize_t(6));
    // Waited for before the close, so that "before" is in the history ahead of the reconnection.
    QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(6));
    ::close(accepted);
    ::close(server);
    QTRY_VERIFY(entry->IsReconnecting());
    server = ListenOn(port);
    QVERIFY(server >= 0);
    QVERIFY(QTest::qWaitFor([&] { return (accepted = ::accept(server, nullptr, nullptr)) >= 0; }, 5000));
    QTRY_COMPARE(entry->Reconnects(), int64_t(1));
    QCOMPARE(::send(accepted, "after!", 6, MSG_NOSIGNAL), ssize_t(6));
    // 6 + 6 bytes: the reconnection's record adds nothing to the size.
    QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(12));

    s.frame->Dispatch(ID_DISP_TXT);
    s.frame->Dispatch(ID_TIME_STAMP);
    QVERIFY(!s.rx()->GetShowSentFlag());
    // Positions found in this string serve as selection offsets below, since the pane selects by
    // byte.
    const std::string shown = s.rx()->Text();
    const std::string peer = " - 127.0.0.1:" + std::to_string(port) + '\n';
    const size_t mark = shown.find("] reconnected, 127.0.0.1:");
    QVERIFY2(mark != std::string::npos && shown.find(peer, mark) != std::string::npos, shown.c_str());
    // A missing text gives npos, which is not below mark, so this also fails when "before" is
    // absent.
    QVERIFY(shown.find("] 6 bytes\nbefore\n[") < mark);
    QVERIFY(shown.find("] 6 bytes\nafter!", mark) != std::string::npos);
    // "reconnected" does not contain "connection", so the line found above cannot trip this.
    QVERIFY(shown.find("connection") == std::string::npos);

    // The expected clipboard text: the hex rendering without its last character, which the copy
    // does not have.
    const auto hex = [](const std::string &bytes) {
        std::string store, chunk;
        RenderHex(bytes.data(), int(bytes.size()), store, chunk);
        return QString::fromStdString(store).chopped(1);
    };
    s.rx()->SetSel(0, qint64(shown.size()));
    QVERIFY(s.rx()->CopyHex());
    QCOMPARE(QApplication::clipboard()->text(), hex("beforeafter!"));
    // From the reconnection's line on: the bytes after it alone.
    s.rx()->SetSel(qint64(shown.rfind('\n', mark)), qint64(shown.size()));
    QVERIFY(s.rx()->CopyHex());
    QCOMPARE(QApplication::clipboard()->text(), hex("after!"));

    ReceivedSaveJob job;
    job.store = entry->RecvHistory().Store();
    job.size = job.store->Size();
    job.records = job.store->RecordCount();
    job.mode = TXT;
    job.kind = ReceivedSaveJob::Stamped;
    const QString path = s.path(u"saved.txt"_s);
    QString error;
    bool cancelled = false;
    QVERIFY(WriteReceivedFile(path, job, nullptr, &error, &cancelled));
    QCOMPARE(ReadFile(path).toStdString(), shown);
    job.kind = ReceivedSaveJob::Records;
    QVERIFY(WriteReceivedFile(path, job, nullptr, &error, &cancelled));
    // A row for the reconnection would make a fourth line end.
    QCOMPARE(ReadFile(path).count("\r\n"), 3);
    ::close(accepted);
    ::close(server);
    QVERIFY2(s.messages.texts.isEmpty(), qPrintable(s.messages.texts.join(u'\n')));
}

QTEST_MAIN(TestShellReconnect)
#include "tst_reconnect.moc"
