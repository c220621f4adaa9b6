// The socket list's default column widths against what its cells and headers show, in
// the fonts of this machine.
#include "sockets/commsocket.h"
#include "views/infolistview.h"

#include <QHeaderView>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The list with the view's own measure of a column's contents made public.
class MeasuredList : public CInfoListView
{
public:
    using CInfoListView::sizeHintForColumn;
};

} // namespace

class TestListColumns : public QObject
{
    Q_OBJECT

private slots:
    void textsFit();
};

// One row of every kind with the widest texts a column commonly holds: none is cut.
void TestListColumns::textsFit()
{
    std::vector<std::unique_ptr<CCommSocket>> entries;
    MeasuredList list;
    list.resize(900, 300);
    const char *hostPcs[] = {"***", "00-1A-2B-3C-4D-5E", "localhost.localdomain"};
    for (int kind = TcpServer; kind <= PingSocket; ++kind) {
        auto *e = entries.emplace_back(std::make_unique<CCommSocket>()).get();
        e->m_nKind = SocketKind(kind);
        e->m_strLocalIp = "255.255.255.255";
        e->m_strHostIp = "255.255.255.255";
        e->m_nLocalPort = 65535;
        e->m_nHostPort = 65535;
        e->m_strHostPc = hostPcs[kind % 3];
        e->m_nRecvCount = 999999;
        list.AddSocket(e);
    }
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QList<int> given = {90, 80, 65, 90, 65, 120, 50, 60};
    for (int c = 0; c < 8; ++c) {
        const int width = list.columnWidth(c);
        QVERIFY2(width >= given[c], qPrintable(QString::number(c)));
        QVERIFY2(list.sizeHintForColumn(c) <= width,
                 qPrintable(QStringLiteral("column %1: %2 > %3").arg(c).arg(list.sizeHintForColumn(c)).arg(width)));
        QVERIFY2(list.header()->sectionSizeHint(c) <= width, qPrintable(QString::number(c)));
    }
}

QTEST_MAIN(TestListColumns)
#include "tst_listcolumns.moc"
