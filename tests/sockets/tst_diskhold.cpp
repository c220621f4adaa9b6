// Histories that would fill the disk: on a small tmpfs of a private mount namespace,
// entries stop reading before its free share falls below 5 %, a TCP peer waits, the
// datagrams the kernel drops meanwhile are counted, and everything goes on once the
// histories are saved and cleared. Nothing received is lost.
#include "tests/sockets/testhost.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <thread>

namespace {

// A tmpfs of the size over a folder, seen by this thread alone.
class SmallDisk
{
public:
    bool Mount(const char *size)
    {
        if (geteuid() != 0) {
            m_why = "mounting a small tmpfs needs root";
            return false;
        }
        const QByteArray mnt = QFile::encodeName(m_dir.path());
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", mnt.constData(), "tmpfs", 0, size) != 0) {
            m_why = "cannot mount a tmpfs in a private mount namespace";
            return false;
        }
        m_mounted = true;
        return true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            umount(QFile::encodeName(m_dir.path()).constData());
    }
    QString Path() const { return m_dir.path(); }
    const char *Why() const { return m_why; }
    double FreeShare() const
    {
        struct statvfs fs {};
        statvfs(QFile::encodeName(m_dir.path()).constData(), &fs);
        return double(fs.f_bavail) / double(fs.f_blocks);
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    const char *m_why = "";
};

// A peer that writes from a thread of its own with blocking sends: it waits whenever the
// receiver does not read. It owns the descriptor.
class BlockingSender
{
public:
    BlockingSender(int fd, const std::string &data)
        : m_fd(fd), m_thread([this, &data] {
              while (m_sent < data.size()) {
                  const ssize_t n = ::send(m_fd, data.data() + m_sent, data.size() - m_sent, MSG_NOSIGNAL);
                  if (n <= 0)
                      return;
                  m_sent += size_t(n);
              }
          })
    {
    }
    ~BlockingSender()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    size_t Sent() const { return m_sent; }

private:
    int m_fd;
    std::atomic<size_t> m_sent{0};
    std::thread m_thread;
};

std::string Datagram(uint32_t seq, size_t size)
{
    std::string d = peer::Pattern(size);
    std::memcpy(d.data(), &seq, sizeof seq);
    return d;
}

} // namespace

class TestDiskHold : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallTranslations(QStringLiteral("ja")); }
    void tcpPeerWaitsUntilCleared();
    void droppedDatagramsAreCounted();
};

// A peer sends far more than memory and disk hold together. Each time the entry stops
// reading the peer's bytes are left waiting unread, the disk keeps its 5 %, and
// the entry takes nothing more until its history is saved and cleared.
void TestDiskHold::tcpPeerWaitsUntilCleared()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    SmallDisk disk;
    if (!disk.Mount("size=8m"))
        QSKIP(disk.Why());
    budget->SetSpillFolder(disk.Path());
    budget->SetMemoryBudget(int64_t(4) << 20);
    CSocketTable table(budget);
    QSignalSpy heldChanges(&table, &CSocketTable::ReadsHeldChanged);
    CCommSocket *server = table.Open(TcpServer, 0, 0, std::string(), "***");
    QVERIFY(server);
    const int fd = peer::TcpConnect(server->GetLocalPort());
    QTRY_COMPARE(table.Count(), 2);
    CCommSocket *entry = table.At(1);

    const std::string data = peer::Pattern(size_t(64) << 20);
    BlockingSender sender(fd, data);
    std::string saved;
    int holds = 0;
    const auto all = [&] { return saved.size() + size_t(entry->RecvHistory().Size()) == data.size(); };
    while (!all()) {
        QVERIFY(QTest::qWaitFor([&] { return table.ReadsHeld() || all(); }, 20000));
        if (!table.ReadsHeld())
            break;
        ++holds;
        const int64_t size = entry->RecvHistory().Size();
        QTest::qWait(300);
        QCOMPARE(entry->RecvHistory().Size(), size);
        // The rest waits in the kernel (or the peer); how much of it the peer could hand
        // over depends on the host's buffer autotuning.
        QVERIFY(saved.size() + size_t(size) < data.size());
        QVERIFY2(disk.FreeShare() >= 0.05, qPrintable(QString::number(disk.FreeShare())));
        QVERIFY(budget->BytesOnDisk() > 0);
        saved += RawOf(*entry);
        entry->ClearRecvData();
        QTRY_VERIFY(heldChanges.count() >= 2 * holds); // reading went on
    }
    QTRY_VERIFY(all());
    saved += RawOf(*entry);
    QCOMPARE(sender.Sent(), data.size());
    QVERIFY(saved == data);
    QVERIFY2(holds >= 2, qPrintable(QString::number(holds)));
    // Said once per stop, and once when reading goes on.
    QCOMPARE(heldChanges.count(), 2 * holds);
    for (int i = 0; i < heldChanges.count(); ++i)
        QCOMPARE(heldChanges.at(i).at(0).toBool(), i % 2 == 0);
}

// Datagrams keep coming while the entry does not read: those the kernel had no room for
// are counted, and every datagram sent was either received or counted.
void TestDiskHold::droppedDatagramsAreCounted()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    SmallDisk disk;
    if (!disk.Mount("size=8m"))
        QSKIP(disk.Why());
    budget->SetSpillFolder(disk.Path());
    budget->SetMemoryBudget(int64_t(2) << 20);
    CSocketTable table(budget);
    QSignalSpy heldChanges(&table, &CSocketTable::ReadsHeldChanged);
    QSignalSpy droppedSignals(&table, &CSocketTable::DatagramsDropped);
    CCommSocket *udp = table.Open(UdpSocket, 0, 9, "127.0.0.1", "peer");
    QVERIFY(udp);
    unsigned peerPort = 0;
    const int fd = peer::UdpBind(&peerPort);
    uint32_t seq = 0;
    while (!table.ReadsHeld() && seq < 2000) {
        QVERIFY(peer::UdpSend(fd, udp->GetLocalPort(), Datagram(seq++, 60000)));
        QTest::qWait(1);
    }
    QVERIFY(table.ReadsHeld());
    // More than the kernel keeps for the socket.
    const int64_t size = udp->RecvHistory().Size();
    for (int i = 0; i < 400; ++i)
        QVERIFY(peer::UdpSend(fd, udp->GetLocalPort(), Datagram(seq++, 60000)));
    QTest::qWait(100);
    QCOMPARE(udp->RecvHistory().Size(), size);

    // Saved and cleared until what waited has been read.
    int64_t received = 0;
    for (int round = 1;; ++round) {
        received += udp->RecvHistory().StoreRef().RecordCount();
        udp->ClearRecvData();
        QTRY_VERIFY(heldChanges.count() >= 2 * round);
        for (int64_t before = -1; !table.ReadsHeld() && udp->RecvHistory().Size() != before;) {
            before = udp->RecvHistory().Size();
            QTest::qWait(100);
        }
        if (!table.ReadsHeld())
            break;
        QVERIFY(round < 20);
    }
    // The count comes with the next datagram the kernel takes.
    QVERIFY(peer::UdpSend(fd, udp->GetLocalPort(), Datagram(seq++, 10)));
    QTRY_VERIFY(udp->DroppedDatagrams() > 0);
    QTRY_COMPARE(received + udp->RecvHistory().StoreRef().RecordCount() + udp->DroppedDatagrams(), int64_t(seq));
    QVERIFY(!droppedSignals.isEmpty());
    QCOMPARE(droppedSignals.last().at(1).toLongLong(), udp->DroppedDatagrams());
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestDiskHold)
#include "tst_diskhold.moc"
