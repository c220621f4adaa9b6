// The socket list on its own: row images, sorting with the shared direction, the CP932
// text comparison, the ping lookup, and the teardown that closes every socket.
#include "../msgcapture.h"
#include "platform/cp932.h"
#include "platform/language.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"
#include "views/currententry.h"
#include "views/framelink.h"
#include "views/infolistview.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The entries a test shows; the list only shows them.
std::vector<std::unique_ptr<CCommSocket>> g_entries;

// Makes an entry that g_entries owns and returns a plain pointer to it. The pointer stays good
// while the vector grows, since each entry is its own allocation, and ends when cleanup() clears
// g_entries.
CCommSocket *entry(int kind, const char *hostIp = "", uint32_t localPort = 0, int recvCount = 0)
{
    auto *e = g_entries.emplace_back(std::make_unique<CCommSocket>()).get();
    e->m_nKind = SocketKind(kind);
    e->m_strHostIp = hostIp;
    e->m_nLocalPort = localPort;
    e->m_nRecvCount = recvCount;
    return e;
}

// Only the pointer the list switches.
class ListFrame : public CFrameLink
{
public:
    // The frame is the registered instance for exactly its own lifetime; the destructor puts null
    // back so that the tests after it do not reach a dead object.
    ListFrame() { CFrameLink::SetInstance(this); }
    ~ListFrame() override { CFrameLink::SetInstance(nullptr); }
    CCommSocket *CurrentSocket() const override { return current; }
    void SetCurrentSocket(CCommSocket *socket) override { current = socket; }
    void SetStatusMessage(const QString &) override {}
    void ShowReceiveLength(int) override {}
    int IsSendDlgShown() const override { return 0; }
    void SetSendDlgShown(int) override {}
    QWidget *Window() override { return nullptr; }
    CCommSocket *current = nullptr;
};

} // namespace

// Each test gets a fresh, exposed list from init() with no rows, and makes its entries through
// entry(). The list and its entries are both dropped in cleanup(), so neither rows nor sort
// direction carry over from one test to the next.
class TestInfoListView : public QObject
{
    Q_OBJECT

private slots:
    // The header and cell texts expected below are those shown with this language installed.
    void initTestCase() { InstallTranslations(QStringLiteral("ja")); }
    void init()
    {
        m_list = std::make_unique<CInfoListView>();
        m_list->resize(700, 200);
        m_list->show();
        // Clicks, visual rectangles and header positions used by the tests need a window that is
        // laid out and on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    }
    void cleanup()
    {
        // The list goes before the entries, because its rows refer to objects that g_entries owns.
        m_list.reset();
        g_entries.clear();
    }

    void columns()
    {
        const QStringList headers = {u"Socket Type"_s, u"Local IP"_s, u"Local Port"_s, u"Host IP"_s,
                                     u"Host Port"_s, u"Host Pc"_s, u"Echo"_s, u"Rcv Cnt"_s};
        const QList<int> widths = {90, 80, 65, 90, 65, 120, 50, 60};
        for (int c = 0; c < 8; ++c) {
            QCOMPARE(m_list->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
            // A lower bound and not an exact width, since a column may be wider than its default,
            // for example to fit the font in use.
            QVERIFY(m_list->columnWidth(c) >= widths[c]);
        }
        CCommSocket *e = entry(PingSocket, "127.1.2.3", 7000, 12);
        // Above 2147483647, the largest signed 32-bit value, so the cell is right only if the port
        // is formatted as unsigned.
        e->m_nHostPort = 4000000000u;
        e->m_strLocalIp = "127.0.0.1";
        e->m_strHostPc = "\x83\x65\x83\x58\x83\x67"; // テスト in CP932
        e->m_bEcho = 1;
        QVERIFY(m_list->AddSocket(e));
        QStringList cells;
        for (int c = 0; c < 8; ++c)
            cells << m_list->CellText(0, c);
        QCOMPARE(cells, QStringList({u"Ping Socket"_s, u"127.0.0.1"_s, u"7000"_s, u"127.1.2.3"_s,
                                     u"4000000000"_s, u"テスト"_s, u"ON"_s, u"12"_s}));
        // Cells are read from the entry when drawn.
        e->m_nRecvCount = 13;
        // The entry was changed behind the list's back; the refresh is given the entry, not a row,
        // and the cell must then read 13.
        m_list->RefreshSocket(e);
        QCOMPARE(m_list->CellText(0, 7), u"13"_s);
    }

    void rowImages()
    {
        CCommSocket *server = entry(TcpServer);
        CCommSocket *client = entry(TcpClient);
        CCommSocket *broadcast = entry(Broadcast);
        m_list->AddSocket(server);
        QCOMPARE(m_list->RowImageOf(0), 0);
        QVERIFY(!m_list->IsMarked(0));
        m_list->AddSocket(client);
        // Adding an entry that does not listen moves the mark to it. The client shows 2 while
        // marked and falls back to 1 when the broadcast entry arrives and shows 3, while the
        // server keeps 0 throughout.
        QCOMPARE(m_list->RowImageOf(1), 2);
        m_list->AddSocket(broadcast);
        QCOMPARE(m_list->RowImageOf(2), 3);
        QCOMPARE(m_list->RowImageOf(1), 1);
        QCOMPARE(m_list->RowImageOf(0), 0);
        QVERIFY(m_list->IsMarked(2) && !m_list->IsMarked(1));
        // A listening entry is never marked; the marks stay as they were.
        QVERIFY(m_list->MarkCurrent(server));
        QVERIFY(m_list->IsMarked(2));
        // Null is accepted and reports success, whereas an entry that has no row in the list, such
        // as stranger, is refused.
        QVERIFY(m_list->MarkCurrent(nullptr));
        CCommSocket stranger;
        stranger.m_nKind = UdpSocket;
        QVERIFY(!m_list->MarkCurrent(&stranger));
        // With three rows the valid indexes are 0 to 2, so 3 and -1 are both just outside and give
        // -1. A valid row gives back the image that was set.
        QCOMPARE(m_list->SetRowImage(3, 1), -1);
        QCOMPARE(m_list->SetRowImage(-1, 1), -1);
        QCOMPARE(m_list->SetRowImage(0, 2), 2);
        QCOMPARE(m_list->RowImageOf(0), 2);
        QVERIFY(!m_list->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    void sortDirectionIsShared()
    {
        m_list->AddSocket(entry(UdpSocket, "", 3000, 5));
        m_list->AddSocket(entry(UdpSocket, "", 1000, 9));
        m_list->AddSocket(entry(UdpSocket, "", 2000, 1));
        // Reads one column from top to bottom by its own index, so the result shows the row order
        // whatever the place of the header on the screen.
        auto column = [&](int c) {
            QStringList out;
            for (int r = 0; r < m_list->RowCount(); ++r)
                out << m_list->CellText(r, c);
            return out;
        };
        // A real click, 10 pixels into the header of column 7, proves that the header is wired to
        // the sort; the later sorts call OnColumnClick() directly.
        QTest::mouseClick(m_list->header()->viewport(), Qt::LeftButton, {},
                          QPoint(m_list->header()->sectionViewportPosition(7) + 10, 5));
        QCOMPARE(m_list->SortDirection(), -1);
        QCOMPARE(column(7), QStringList({u"9"_s, u"5"_s, u"1"_s}));
        // One direction serves all columns and flips with each click. The first click sorted
        // column 7 descending, so this one sorts column 2 ascending; a direction kept per column
        // would start descending again and put 3000 first.
        m_list->OnColumnClick(2);
        QCOMPARE(column(2), QStringList({u"1000"_s, u"2000"_s, u"3000"_s}));
        // Dragged headers keep their own column index.
        m_list->header()->moveSection(7, 0);
        // Section 7 now stands leftmost, but its index is still 7. This third click flips the
        // direction back to descending, hence 9, 5, 1 again.
        m_list->OnColumnClick(7);
        QCOMPARE(column(7), QStringList({u"9"_s, u"5"_s, u"1"_s}));
    }

    void addressesSortAsText()
    {
        // As text "127.0.0.10" comes before "127.0.0.9", though not as a number.
        m_list->AddSocket(entry(UdpSocket, "127.0.0.9"));
        m_list->AddSocket(entry(UdpSocket, "127.0.0.10"));
        m_list->OnColumnClick(3); // descending
        m_list->OnColumnClick(3); // ascending
        QCOMPARE(m_list->CellText(0, 3), u"127.0.0.10"_s);
        // The current mark travels with its entry.
        QVERIFY(m_list->IsMarked(0));
        // The entry added last took the mark in row 1, and the sort brought it to row 0. Image 2
        // is the marked one here, as for the client in rowImages().
        QCOMPARE(m_list->RowImageOf(0), 2);
    }

    // An IPv6 row widens the address columns to fit and sorts after the IPv4 rows, which
    // keep their order among themselves.
    void ipv6Rows()
    {
        // Taken before any row exists, as the base for telling whether a row has widened the
        // column.
        const int initial = m_list->columnWidth(3);
        m_list->AddSocket(entry(UdpSocket, "127.0.0.9"));
        QCOMPARE(m_list->columnWidth(3), initial); // an IPv4 row fits the default
        const char *const wide = "2001:db8:1234:5678:9abc:def0:1234:5678";
        CCommSocket *six = entry(TcpAccept, wide);
        six->m_strLocalIp = "2001:db8::1";
        m_list->AddSocket(six);
        m_list->AddSocket(entry(UdpSocket, "127.0.0.10"));
        // As text this loopback in full comes before every IPv4 text.
        m_list->AddSocket(entry(UdpSocket, "0:0:0:0:0:0:0:1"));
        const int needed = m_list->fontMetrics().horizontalAdvance(QString::fromLatin1(wide));
        // Strictly more than the bare text, because a cell needs some room around it too.
        QVERIFY(m_list->columnWidth(3) > needed);
        QVERIFY(m_list->columnWidth(1) > m_list->fontMetrics().horizontalAdvance(u"2001:db8::1"_s));
        m_list->OnColumnClick(3); // descending
        m_list->OnColumnClick(3); // ascending
        QStringList hosts;
        for (int r = 0; r < m_list->RowCount(); ++r)
            hosts << m_list->CellText(r, 3);
        // The IPv4 rows come first in text order, then the IPv6 rows in text order, "0:" before
        // "2001:". A plain text sort of the whole column would put "0:0:0:0:0:0:0:1" at the top.
        QCOMPARE(hosts, QStringList({u"127.0.0.10"_s, u"127.0.0.9"_s, u"0:0:0:0:0:0:0:1"_s, QString::fromLatin1(wide)}));
        // An IPv4 row later on leaves the widened column as it is.
        const int widened = m_list->columnWidth(3);
        m_list->AddSocket(entry(UdpSocket, "127.0.0.1"));
        QCOMPARE(m_list->columnWidth(3), widened);
    }

    void compareCp932_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("case folded") << QByteArray("Host-A") << QByteArray("host-a") << 0;
        QTest::newRow("prefix first") << QByteArray("abc") << QByteArray("abcd") << -1;
        QTest::newRow("digits as text") << QByteArray("127.0.0.10") << QByteArray("127.0.0.9") << -1;
        // A double-byte unit sorts after every single byte.
        QTest::newRow("pair after ascii") << QByteArray("\x82\xa0") << QByteArray("z") << 1;
        // 'A' (0x41) as a trail byte is not folded to 'a'.
        QTest::newRow("trail not folded") << QByteArray("\x83\x41") << QByteArray("\x83\x61") << -1;
    }
    void compareCp932()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(int, sign);
        const int r = CompareCp932NoCase(a.toStdString(), b.toStdString());
        // Reduces the result to -1, 0 or 1, since only the sign of the comparison counts and not
        // its size.
        QCOMPARE((r > 0) - (r < 0), sign);
        // Swapping the arguments must negate the sign; a sort that relies on the comparison needs
        // this symmetry to give a consistent order.
        const int back = CompareCp932NoCase(b.toStdString(), a.toStdString());
        QCOMPARE((back > 0) - (back < 0), -sign);
    }

    void findPingSocket()
    {
        QCOMPARE(m_list->FindPingSocket(), nullptr);
        m_list->AddSocket(entry(UdpSocket));
        CCommSocket *upper = entry(PingSocket, "", 2);
        CCommSocket *lower = entry(PingSocket, "", 1);
        m_list->AddSocket(upper);
        m_list->AddSocket(lower);
        // The first ping entry in row order is found, with the UDP row above it passed over. The
        // answer therefore follows the sort: ports 2 and 1 descending give upper, ascending give
        // lower.
        QCOMPARE(m_list->FindPingSocket(), upper);
        m_list->OnColumnClick(2); // descending local port keeps upper first
        m_list->OnColumnClick(2); // ascending puts lower first
        QCOMPARE(m_list->FindPingSocket(), lower);
    }

    void removeRows()
    {
        CCommSocket *a = entry(UdpSocket);
        m_list->AddSocket(a);
        m_list->AddSocket(entry(UdpSocket));
        // Removing null counts as success and leaves the rows alone, while a row index past the
        // end is reported as a failure.
        QVERIFY(m_list->RemoveSocket(nullptr));
        QVERIFY(m_list->RemoveSocket(a));
        QCOMPARE(m_list->RowCount(), 1);
        QVERIFY(!m_list->RemoveRow(5));
        QVERIFY(m_list->RemoveRow(0));
        QCOMPARE(m_list->RowCount(), 0);
    }

    // The list switches through the current entry and its mark follows any switch, made
    // here or elsewhere; a row that goes is forgotten first.
    void followsTheCurrentEntry()
    {
        ListFrame frame;
        // Declared after frame, so it is destroyed before the frame it refers to.
        CCurrentEntry current(frame);
        m_list->SetCurrentEntry(&current);
        std::vector<const CCommSocket *> leaving, forgotten;
        connect(&current, &CCurrentEntry::Leaving, this, [&](CCommSocket *e) { leaving.push_back(e); });
        connect(&current, &CCurrentEntry::Forgotten, this, [&](const CCommSocket *e) { forgotten.push_back(e); });
        QSignalSpy cleared(&current, &CCurrentEntry::Cleared);
        CCommSocket *a = entry(UdpSocket);
        CCommSocket *b = entry(UdpSocket);
        m_list->AddSocket(a);
        m_list->AddSocket(b);
        // Makes b current directly, so that the click on row 0 has an entry to leave.
        frame.current = b;
        m_list->OnClick(m_list->visualRect(m_list->model()->index(0, 1)).center());
        QCOMPARE(frame.current, a);
        QVERIFY(m_list->IsMarked(0) && !m_list->IsMarked(1));
        QCOMPARE(leaving, (std::vector<const CCommSocket *>{b, b})); // the click's store, the switch's
        current.Switch(b);
        QVERIFY(!m_list->IsMarked(0) && m_list->IsMarked(1));
        QVERIFY(m_list->RemoveSocket(b));
        // Removing the current entry announces it once as forgotten and clears the frame's
        // pointer. Row 0 does not inherit the mark, so no entry is current afterwards.
        QCOMPARE(forgotten, std::vector<const CCommSocket *>{b});
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(frame.current, nullptr);
        QVERIFY(!m_list->IsMarked(0));
        // The list lives until cleanup() but current ends with this method, so the list has to let
        // go of it here.
        m_list->SetCurrentEntry(nullptr);
    }

    void contextMenuNeedsARow()
    {
        m_list->AddSocket(entry(UdpSocket));
        // Five pixels above the bottom edge, which lies below the single row in a list 200 pixels
        // high.
        const QPoint empty(20, m_list->viewport()->height() - 5);
        QContextMenuEvent below(QContextMenuEvent::Mouse, empty, m_list->viewport()->mapToGlobal(empty));
        QCoreApplication::sendEvent(m_list->viewport(), &below);
        QVERIFY(!m_list->ContextMenu()->isVisible());
        // Without a selection mark the commands do nothing.
        m_list->SetSelectionMark(-1);
        m_list->OnCommand(ID_LIST_DELETE);
        m_list->OnCommand(ID_LIST_ECHO);
        QCOMPARE(m_list->RowCount(), 1);
        QCOMPARE(m_list->SocketAt(0)->m_bEcho, 0);
    }

    // The list only shows the sockets: they close with the table that holds them, and a
    // delete from the list's menu closes its entry through the table.
    void teardownClosesSockets()
    {
        const auto budget = std::make_shared<CHistoryBudget>();
        auto table = std::make_unique<CSocketTable>(budget);
        m_list->SetSocketTable(table.get());
        MessageCapture messages;
        CCommSocket *udp = table->Open(UdpSocket, 0, 9, "127.0.0.1", std::string());
        QVERIFY(udp);
        // The port is read back from the opened entry, as the probe below has to try the very port
        // that this socket holds.
        const uint16_t port = uint16_t(udp->m_nLocalPort);
        QVERIFY(port != 0);
        CCommSocket *deleted = table->Open(UdpSocket, 0, 9, "127.0.0.1", std::string());
        QVERIFY(deleted);
        QCOMPARE(m_list->RowCount(), 2);
        // The table's entries reach the list in the order they were opened, so row 1 is the one
        // the menu command deletes.
        QCOMPARE(m_list->SocketAt(1), deleted);
        m_list->SetSelectionMark(1);
        m_list->OnCommand(ID_LIST_DELETE);
        QCOMPARE(m_list->RowCount(), 1);
        QCOMPARE(table->Count(), 1);
        QCOMPARE(table->At(0), udp);
        // Tells whether the entry's socket is still open by binding a new UDP socket to the same
        // loopback port, which fails while another socket holds it. The probe closes its own
        // socket each time, so it does not keep the port taken for the next call.
        auto bindable = [port] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
            ::close(fd);
            return ok;
        };
        QVERIFY(!bindable());
        // Destroying the list must leave the port taken; it becomes free only when the table goes.
        // The later reset in cleanup() then finds a null pointer, which is harmless.
        m_list.reset();
        QVERIFY(!bindable());
        table.reset();
        QVERIFY(bindable());
        // Neither opening, deleting nor the teardown may have raised a message box.
        QVERIFY(messages.texts.isEmpty());
    }

private:
    std::unique_ptr<CInfoListView> m_list;
};

QTEST_MAIN(TestInfoListView)
#include "tst_infolistview.moc"
