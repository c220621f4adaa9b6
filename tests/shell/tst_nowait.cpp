// The window's thread never waits: the event loop keeps turning (no gap of 50 ms between
// the ticks of a 5 ms timer) and a second socket's stream keeps arriving while Create
// resolves a name that never answers, the magic packet sender sends ten items, and an
// echoing entry echoes a stream. Runs in a network namespace of its own, where a silent
// name server stands at the system's name server address.
#include "shellfixture.h"

#include "../netns.h"
#include "loopwatch.h"
#include "sockets/sockettable.h"
#include "tools/magicpacketdlg.h"
#include "views/cmdtarget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <thread>

namespace {

// The first IPv4 name server of the system, or the resolver's default.
QString NameServer()
{
    QFile conf(QStringLiteral("/etc/resolv.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        const QRegularExpression line(QStringLiteral("^\\s*nameserver\\s+(\\d+\\.\\d+\\.\\d+\\.\\d+)\\s*$"),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(QString::fromLatin1(conf.readAll()));
        if (m.hasMatch())
            return m.captured(1);
    }
    return QStringLiteral("127.0.0.1");
}

// A plain peer connected to port that writes 4 KiB every 2 ms until stopped, and reads
// back what comes.
class StreamingPeer
{
public:
    explicit StreamingPeer(uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Peer::loopback(port);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        m_thread = std::thread([this] {
            const std::string chunk(4096, 's');
            char buffer[65536];
            while (!m_stop) {
                if (::send(m_fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0)
                    m_sent += chunk.size();
                for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0;)
                    m_back += size_t(n);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~StreamingPeer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    size_t Back() const { return m_back; }

private:
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_sent{0};
    std::atomic<size_t> m_back{0};
};

} // namespace

class TestNoWait : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        if (!EnterPrivateNetwork(&why))
            QSKIP(qPrintable(why));
        const QString server = NameServer();
        if (!server.startsWith(QStringLiteral("127."))
            && std::system(qPrintable(QStringLiteral("ip addr add %1/32 dev lo").arg(server))) != 0)
            QSKIP("cannot give the loopback the name server's address");
        // A name server that takes every question and never answers.
        m_silent = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        ::inet_pton(AF_INET, qPrintable(server), &a.sin_addr);
        QVERIFY(::bind(m_silent, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0);
    }
    void cleanupTestCase()
    {
        if (m_silent >= 0)
            ::close(m_silent);
    }

    void loopNeverHolds();

private:
    int m_silent = -1;
};

void TestNoWait::loopNeverHolds()
{
    ShellFixture s;
    QVERIFY(s.start());
    s.frame->show();
    // The pane stays on one socket: what is measured is the waits, not the switching.
    s.rx()->SetViewChangeFlag(0);
    QVERIFY(s.create(TcpServer, QStringLiteral("0")));
    const uint16_t port = uint16_t(s.last()->m_nLocalPort);

    CSocketTable *table = s.frame->SocketTable();
    CCommSocket *streamed = nullptr;
    qint64 arrived = 0;
    QObject::connect(table, &CSocketTable::Received, s.frame, [&](CCommSocket *entry, qint64, int count) {
        if (entry == streamed && count > 0)
            arrived += count;
    });

    LoopWatch watch;
    StreamingPeer stream(port);
    QTRY_COMPARE(s.list()->RowCount(), 2);
    streamed = s.list()->SocketAt(1);
    StreamingPeer echo(port);
    QTRY_COMPARE(s.list()->RowCount(), 3);
    s.list()->SocketAt(2)->m_bEcho = 1;

    // Create with a name that never answers: disabled, busy, then the box after the wait.
    QPushButton *create = s.frame->findChild<QPushButton *>(QStringLiteral("1005"));
    s.kindBox()->setCurrentIndex(TcpClient);
    s.field("1004")->setText(QStringLiteral("7"));
    s.field("1006")->setText(QStringLiteral("never-answers.example"));
    s.messages.clear();
    qint64 before = arrived;
    QElapsedTimer lookup;
    lookup.start();
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(s.frame->IsResolving());
    QVERIFY(!create->isEnabled());
    QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor);
    QVERIFY(QTest::qWaitFor([&] { return !s.frame->IsResolving(); }, 20000));
    QVERIFY(lookup.elapsed() >= 1900);
    QVERIFY(create->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(s.messages.texts, QStringList{QStringLiteral("Host IP  Not Found !　　")});
    QCOMPARE(s.list()->RowCount(), 3);
    QVERIFY(arrived > before);

    // Ten magic packets, each followed by its pause, which is kept.
    QFile list(s.path(QStringLiteral("Mac.lst")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    for (int i = 0; i < 10; ++i)
        list.write(QStringLiteral("0,00-11-22-33-44-%1,pc\r\n").arg(i, 2, 10, QLatin1Char('0')).toLatin1());
    list.close();
    s.messages.clear();
    before = arrived;
    const size_t echoedBefore = echo.Back();
    int rows = -1;
    bool sent = false;
    QTimer::singleShot(0, qApp, [&] {
        if (auto *dlg = qobject_cast<CMagicPacketDlg *>(QApplication::activeModalWidget())) {
            rows = dlg->RowCount();
            dlg->OnSendAll();
            sent = QTest::qWaitFor([dlg] { return !dlg->IsSending(); }, 20000);
            dlg->close();
        }
    });
    QElapsedTimer sending;
    sending.start();
    s.frame->Dispatch(ID_MAGIC_PACKET);
    QCOMPARE(rows, 10);
    QVERIFY(sent);
    QVERIFY(sending.elapsed() >= 10 * CMagicPacketDlg::kPacketPauseMs - 100);
    QCOMPARE(s.messages.texts, QStringList{QStringLiteral("10 件送信しました　　")});
    QVERIFY(arrived > before);
    QVERIFY(echo.Back() > echoedBefore);

    QVERIFY2(watch.MaxGapMs() < 50.0, qPrintable(QStringLiteral("the loop held %1 ms").arg(watch.MaxGapMs())));
    qInfo("longest hold of the event loop: %.1f ms", watch.MaxGapMs());
}

QTEST_MAIN(TestNoWait)
#include "tst_nowait.moc"
