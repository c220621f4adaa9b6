// "ﾛｸﾞ記録" through the real window: the dialog, a log written as the bytes arrive in
// each form, a log of every entry that outlives its connections, a write error, and a
// disk slower than the network.
#include "tests/shell/shellfixture.h"
#include "tests/testfiles.h"
#include "tests/tsharkreader.h"

#include "history/historybudget.h"
#include "history/recvhistory.h"
#include "shell/logcommand.h"
#include "shell/savereceived.h"
#include "sockets/closedcapture.h"
#include "views/cmdtarget.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include <poll.h>
#include <sys/stat.h>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Answers the next log dialog; format is the index of the form box.
void AnswerLogDialog(bool all, int format, const QString &path, bool *currentEnabled = nullptr)
{
    QTimer::singleShot(0, qApp, [=] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != u"logDlg"_s)
            return;
        if (currentEnabled)
            *currentEnabled = dialog->findChild<QRadioButton *>(u"logCurrent"_s)->isEnabled();
        dialog->findChild<QRadioButton *>(all ? u"logAll"_s : u"logCurrent"_s)->setChecked(true);
        dialog->findChild<QComboBox *>(u"logFormat"_s)->setCurrentIndex(format);
        dialog->findChild<QLineEdit *>(u"logFile"_s)->setText(path);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"1"_s), Qt::LeftButton);
    });
}

// What Save Received Data writes of the entry's history now, in the form the log has.
QByteArray SavedNow(ShellFixture &s, CCommSocket *entry, int format, bool withSent = false)
{
    const std::shared_ptr<const CRecvStore> store = entry->RecvHistory().Store();
    ReceivedSaveJob job;
    job.store = store;
    job.size = store->Size();
    job.records = store->RecordCount();
    job.kind = format == 1 ? ReceivedSaveJob::Stamped : format == 2 ? ReceivedSaveJob::Records : ReceivedSaveJob::Plain;
    job.mode = format == 1 ? s.rx()->GetDispMode() : -1;
    job.streamPeer = CClosedCapture::PeerText(entry->GetHostIp(), entry->GetHostPort());
    job.conversation = store->ConversationCount();
    job.withSent = withSent;
    const QString path = s.path(u"saved"_s);
    QString error;
    bool cancelled = false;
    if (!WriteReceivedFile(path, job, nullptr, &error, &cancelled))
        return "<save failed: " + error.toUtf8() + '>';
    return ReadFile(path);
}

bool SendAll(int fd, const std::string &bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// A listener on 127.0.0.1 that can come back on its port (0: any) after it went.
int ListenOn(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Peer::loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 5) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int AcceptOn(int server)
{
    int fd = -1;
    return QTest::qWaitFor([&] { return (fd = ::accept(server, nullptr, nullptr)) >= 0; }, 5000) ? fd : -1;
}

} // namespace

class TestLiveLog : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
    }
    void cleanup() { m_shell.reset(); }
    void logsAsTheBytesArrive_data();
    void logsAsTheBytesArrive();
    void everyEntryOutlivesItsConnections();
    void rawOfEveryEntryInTheOrderItCame();
    void clearedHistoryIsWrittenFirst();
    void writeErrorStopsWithOneMessage();
    void slowDiskCatchesUpFromTheHistory();
    void withSentDataKeepsItsForm_data();
    void withSentDataKeepsItsForm();
    void reconnectionInTheReceivedLog_data();
    void reconnectionInTheReceivedLog();

private:
    std::unique_ptr<ShellFixture> m_shell;
};

void TestLiveLog::logsAsTheBytesArrive_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("raw") << 0;
    QTest::newRow("stamped text") << 1;
    QTest::newRow("csv") << 2;
    QTest::newRow("pcapng") << 3;
}

// The current entry's log holds, while it runs, what the save would write of the history
// so far, and when stopped all of it; the menu item and the pane say it runs.
void TestLiveLog::logsAsTheBytesArrive()
{
    QFETCH(int, format);
    if (format == 3)
        REQUIRE_TSHARK();
    ShellFixture &s = *m_shell;
    Peer listener(SOCK_STREAM);
    QVERIFY(listener.listen());
    QVERIFY(s.create(TcpClient, u"0"_s, QString::number(listener.port())));
    const int fd = ::accept(listener.fd(), nullptr, nullptr);
    QVERIFY(fd >= 0);
    CCommSocket *entry = s.last();
    QTRY_VERIFY(entry->RecvHistory().ConversationCount() > 0);
    QCOMPARE(entry->SendData("ask\r", 4), 4);
    QVERIFY(SendAll(fd, "first answer"));
    QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(12));

    CLogCommand *command = s.frame->LogCommand();
    const QString path = s.path(u"live.log"_s);
    bool currentEnabled = false;
    AnswerLogDialog(false, format, path, &currentEnabled);
    s.frame->Dispatch(ID_FILE_LOG);
    QVERIFY(currentEnabled);
    QVERIFY(command->Log());
    QCOMPARE(command->Log()->Settings().all, false);
    QCOMPARE(int(command->Log()->Settings().format), format);
    QCOMPARE(command->Action()->text(), u"ﾛｸﾞ記録の停止(&L)"_s);
    QVERIFY(command->Pane()->isVisibleTo(s.frame));
    QVERIFY(command->Pane()->text().startsWith(u"ﾛｸﾞ記録中 "_s));

    const std::string second(300000, 'z');
    QVERIFY(SendAll(fd, second));
    QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(12 + second.size()));
    const QByteArray received = "first answer" + QByteArray::fromStdString(second);
    // Written as it came, before the log stops.
    if (format == 3)
        QTRY_COMPARE(tshark::Follow(path).second, received);
    else
        QTRY_COMPARE(ReadFile(path), SavedNow(s, entry, format));
    QTRY_VERIFY(command->Pane()->text() == CLogCommand::PaneText(QFileInfo(path).size()));

    s.frame->Dispatch(ID_FILE_LOG);
    QTRY_VERIFY(!command->Log());
    QCOMPARE(command->Action()->text(), u"ﾛｸﾞ記録(&L)..."_s);
    QVERIFY(!command->Pane()->isVisibleTo(s.frame));
    if (format == 3)
        QCOMPARE(tshark::Follow(path), std::pair(QByteArray("ask\r"), received));
    else
        QCOMPARE(ReadFile(path), SavedNow(s, entry, format));
    QCOMPARE(s.messages.texts, QStringList());
    ::close(fd);
}

// A capture of every entry takes the entries opened after it began; a connection that
// ends ends its TCP stream with its FIN, and the log goes on with the others.
void TestLiveLog::everyEntryOutlivesItsConnections()
{
    REQUIRE_TSHARK();
    ShellFixture &s = *m_shell;
    QVERIFY(s.create(UdpSocket, u"0"_s, u"9"_s));
    CCommSocket *udp = s.last();
    const QString path = s.path(u"all.pcapng"_s);
    AnswerLogDialog(true, 3, path);
    s.frame->Dispatch(ID_FILE_LOG);
    QVERIFY(s.frame->LogCommand()->Log());
    QCOMPARE(s.frame->LogCommand()->Log()->Settings().all, true);

    Peer listener(SOCK_STREAM);
    QVERIFY(listener.listen());
    QVERIFY(s.create(TcpClient, u"0"_s, QString::number(listener.port())));
    const int fd = ::accept(listener.fd(), nullptr, nullptr);
    QVERIFY(fd >= 0);
    CCommSocket *tcp = s.last();
    QVERIFY(SendAll(fd, "over tcp"));
    QTRY_COMPARE(tcp->RecvHistory().Size(), int64_t(8));
    ::close(fd);
    QTRY_COMPARE(s.list()->RowCount(), 1);

    Peer sender(SOCK_DGRAM);
    sender.sendTo(uint16_t(udp->GetLocalPort()), "after the close");
    QTRY_COMPARE(udp->RecvHistory().Size(), int64_t(15));
    QVERIFY(s.frame->LogCommand()->Log());
    s.frame->Dispatch(ID_FILE_LOG);
    QTRY_VERIFY(!s.frame->LogCommand()->Log());

    QCOMPARE(tshark::Follow(path).second, QByteArray("over tcp"));
    QCOMPARE(tshark::Fields(path, u"tcp.flags.fin"_s).count(u"1"_s), 1);
    QCOMPARE(tshark::Fields(path, u"udp.payload"_s).filter(QRegularExpression(u"^[0-9a-f]+$"_s)),
             QStringList{QString::fromLatin1(QByteArray("after the close").toHex())});
    QCOMPARE(s.messages.texts, QStringList());
}

// Raw bytes of every entry go to one file as they came, whichever entry took them.
void TestLiveLog::rawOfEveryEntryInTheOrderItCame()
{
    ShellFixture &s = *m_shell;
    QVERIFY(s.create(UdpSocket, u"0"_s, u"9"_s));
    CCommSocket *a = s.last();
    QVERIFY(s.create(UdpSocket, u"0"_s, u"9"_s));
    CCommSocket *b = s.last();
    const QString path = s.path(u"all.bin"_s);
    AnswerLogDialog(true, 0, path);
    s.frame->Dispatch(ID_FILE_LOG);
    QVERIFY(s.frame->LogCommand()->Log());
    Peer sender(SOCK_DGRAM);
    QByteArray expected;
    for (int i = 0; i < 4; ++i) {
        CCommSocket *to = i % 2 ? b : a;
        const std::string datagram = (i % 2 ? "b" : "a") + std::to_string(i);
        const int64_t before = to->RecvHistory().Size();
        sender.sendTo(uint16_t(to->GetLocalPort()), datagram);
        QTRY_COMPARE(to->RecvHistory().Size(), before + int64_t(datagram.size()));
        expected += QByteArray::fromStdString(datagram);
    }
    s.frame->Dispatch(ID_FILE_LOG);
    QTRY_VERIFY(!s.frame->LogCommand()->Log());
    QCOMPARE(ReadFile(path), expected);
}

// What a cleared history held and the log had not written yet is written before what
// comes after the clear.
void TestLiveLog::clearedHistoryIsWrittenFirst()
{
    ShellFixture &s = *m_shell;
    QVERIFY(s.create(UdpSocket, u"0"_s, u"9"_s));
    CCommSocket *udp = s.last();
    const QString path = s.path(u"cleared.bin"_s);
    AnswerLogDialog(false, 0, path);
    s.frame->Dispatch(ID_FILE_LOG);
    QVERIFY(s.frame->LogCommand()->Log());
    Peer sender(SOCK_DGRAM);
    sender.sendTo(uint16_t(udp->GetLocalPort()), "before");
    QTRY_COMPARE(udp->RecvHistory().Size(), int64_t(6));
    s.frame->Dispatch(ID_CLEAR_SUB);
    QCOMPARE(udp->RecvHistory().Size(), int64_t(0));
    sender.sendTo(uint16_t(udp->GetLocalPort()), "after");
    QTRY_COMPARE(udp->RecvHistory().Size(), int64_t(5));
    s.frame->Dispatch(ID_FILE_LOG);
    QTRY_VERIFY(!s.frame->LogCommand()->Log());
    QCOMPARE(ReadFile(path), QByteArray("beforeafter"));
}

// A log that cannot write stops with one message that names the file; what arrives
// later says nothing more.
void TestLiveLog::writeErrorStopsWithOneMessage()
{
    ShellFixture &s = *m_shell;
    QVERIFY(s.create(UdpSocket, u"0"_s, u"9"_s));
    CCommSocket *udp = s.last();
    AnswerLogDialog(false, 0, u"/dev/full"_s);
    s.frame->Dispatch(ID_FILE_LOG);
    QVERIFY(s.frame->LogCommand()->Log());
    Peer sender(SOCK_DGRAM);
    for (int i = 0; i < 3; ++i)
        sender.sendTo(uint16_t(udp->GetLocalPort()), "datagram");
    QTRY_VERIFY(!s.frame->LogCommand()->Log());
    QTRY_COMPARE(s.messages.texts.size(), 1);
    QVERIFY2(s.messages.texts.first().contains(u"/dev/full"_s), qPrintable(s.messages.texts.first()));
    QVERIFY(!s.frame->LogCommand()->Pane()->isVisibleTo(s.frame));
    sender.sendTo(uint16_t(udp->GetLocalPort()), "more");
    QTRY_COMPARE(udp->RecvHistory().Size(), int64_t(3 * 8 + 4));
    QTest::qWait(300);
    QCOMPARE(s.messages.texts.size(), 1);
}

// A file that takes nothing for a while (a FIFO nobody reads) holds the queue at its
// bound; the rest waits in the history, spilled past a small budget, and follows, every
// byte in order, once the file takes it. The queue's pieces read the history's memory in
// place: what spills under them stays theirs.
void TestLiveLog::slowDiskCatchesUpFromTheHistory()
{
    ShellFixture &s = *m_shell;
    s.frame->HistoryBudget().SetMemoryBudget(int64_t(8) << 20);
    const QString fifo = s.path(u"slow"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    Peer listener(SOCK_STREAM);
    QVERIFY(listener.listen());
    QVERIFY(s.create(TcpClient, u"0"_s, QString::number(listener.port())));
    const int fd = ::accept(listener.fd(), nullptr, nullptr);
    QVERIFY(fd >= 0);
    CCommSocket *entry = s.last();
    AnswerLogDialog(false, 0, fifo);
    s.frame->Dispatch(ID_FILE_LOG);
    CLiveLog *log = s.frame->LogCommand()->Log();
    QVERIFY(log);

    std::string sent;
    const int64_t total = CLiveLog::kQueueBound * 3 / 2;
    for (int64_t i = 0; int64_t(sent.size()) < total; ++i)
        sent += std::string(size_t(1) << 20, char('a' + i % 26));
    std::thread peer([&] { SendAll(fd, sent); });
    QTRY_VERIFY_WITH_TIMEOUT(entry->RecvHistory().Size() == int64_t(sent.size()), 60000);
    peer.join();
    QTest::qWait(300);
    // Nothing was read: the queue is at its bound, not past it by more than a piece.
    QVERIFY(log->Written() < int64_t(1) << 20);
    QVERIFY2(log->Queued() >= CLiveLog::kQueueBound && log->Queued() <= CLiveLog::kQueueBound + (1 << 20),
             qPrintable(QString::number(log->Queued())));
    QVERIFY(entry->RecvHistory().StoreRef().SpilledBytes() > 0);

    std::string got;
    got.reserve(sent.size());
    char buffer[1 << 16];
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
                                     got.append(buffer, size_t(n));
                                 return got.size() >= sent.size();
                             }()),
                             60000);
    QVERIFY(got == sent);
    s.frame->Dispatch(ID_FILE_LOG);
    QTRY_VERIFY(!s.frame->LogCommand()->Log());
    ::close(reader);
    ::close(fd);
    QCOMPARE(s.messages.texts, QStringList());
}

void TestLiveLog::withSentDataKeepsItsForm_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("stamped text") << 1;
    QTest::newRow("csv") << 2;
}

// Begun with the sent data shown, the log holds the conversation as the save writes it;
// hiding the sent data while it runs leaves the log in the form it began with.
void TestLiveLog::withSentDataKeepsItsForm()
{
    QFETCH(int, format);
    ShellFixture &s = *m_shell;
    Peer listener(SOCK_STREAM);
    QVERIFY(listener.listen());
    QVERIFY(s.create(TcpClient, u"0"_s, QString::number(listener.port())));
    const int fd = ::accept(listener.fd(), nullptr, nullptr);
    QVERIFY(fd >= 0);
    CCommSocket *entry = s.last();
    QTRY_VERIFY(entry->RecvHistory().ConversationCount() > 0);
    s.frame->Dispatch(ID_SHOW_SENT);
    QVERIFY(s.rx()->GetShowSentFlag());
    QCOMPARE(entry->SendData("ask\r", 4), 4);
    QVERIFY(SendAll(fd, "first answer"));
    QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(12));

    const QString path = s.path(u"live.log"_s);
    AnswerLogDialog(false, format, path);
    s.frame->Dispatch(ID_FILE_LOG);
    CLogCommand *command = s.frame->LogCommand();
    QVERIFY(command->Log());
    QVERIFY(command->Log()->Settings().withSent);
    QCOMPARE(entry->SendData("more\r", 5), 5);
    QVERIFY(SendAll(fd, "second"));
    QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(18));
    QTRY_COMPARE(ReadFile(path), SavedNow(s, entry, format, true));

    s.frame->Dispatch(ID_SHOW_SENT);
    QVERIFY(!s.rx()->GetShowSentFlag());
    QCOMPARE(entry->SendData("last\r", 5), 5);
    QVERIFY(SendAll(fd, "third"));
    QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(23));
    QTRY_COMPARE(entry->RecvHistory().StoreRef().SentSize(), int64_t(14));
    s.frame->Dispatch(ID_FILE_LOG);
    QTRY_VERIFY(!command->Log());
    const QByteArray logged = ReadFile(path);
    QCOMPARE(logged, SavedNow(s, entry, format, true));
    QCOMPARE(logged.count(format == 1 ? " bytes sent\n" : ",sent\r\n"), 3);
    QCOMPARE(s.messages.texts, QStringList());
    ::close(fd);
}

void TestLiveLog::reconnectionInTheReceivedLog_data() { withSentDataKeepsItsForm_data(); }

// A client that reconnects while logged: the stamped log has the reconnection's line as
// the save has, the CSV log no row for it; both equal the save.
void TestLiveLog::reconnectionInTheReceivedLog()
{
    QFETCH(int, format);
    ShellFixture &s = *m_shell;
    int server = ListenOn(0);
    QVERIFY(server >= 0);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(server, reinterpret_cast<sockaddr *>(&a), &n);
    const uint16_t port = ntohs(a.sin_port);
    QVERIFY(s.create(TcpClient, u"0"_s, QString::number(port)));
    CCommSocket *entry = s.last();
    entry->SetReconnect({true, 1, 0});
    int fd = AcceptOn(server);
    QVERIFY(fd >= 0);
    const QString path = s.path(u"live.log"_s);
    AnswerLogDialog(false, format, path);
    s.frame->Dispatch(ID_FILE_LOG);
    CLogCommand *command = s.frame->LogCommand();
    QVERIFY(command->Log());
    QVERIFY(!command->Log()->Settings().withSent);
    QVERIFY(SendAll(fd, "before"));
    QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(6));
    ::close(fd);
    ::close(server);
    QTRY_VERIFY(entry->IsReconnecting());
    server = ListenOn(port);
    QVERIFY(server >= 0);
    fd = AcceptOn(server);
    QVERIFY(fd >= 0);
    QTRY_COMPARE(entry->Reconnects(), int64_t(1));
    QVERIFY(SendAll(fd, "after"));
    QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(11));
    s.frame->Dispatch(ID_FILE_LOG);
    QTRY_VERIFY(!command->Log());
    const QByteArray logged = ReadFile(path);
    QCOMPARE(logged, SavedNow(s, entry, format));
    QCOMPARE(logged.count("] reconnected, "), format == 1 ? 1 : 0);
    if (format == 2)
        QCOMPARE(logged.count("\r\n"), 3);
    QCOMPARE(s.messages.texts, QStringList());
    ::close(fd);
    ::close(server);
}

QTEST_MAIN(TestLiveLog)
#include "tst_livelog.moc"
