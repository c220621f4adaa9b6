/*
 * Checks CAdapterTables against two sources: the real interfaces of the running machine and a
 * sysfs-like tree built in a temporary folder. makeInterface writes that tree, and copiedSysfsTree
 * reads it back through GetIfTable for the whole list and GetIfEntry for one row. The ARPHRD
 * mapping, the failure codes for a missing root and the system texts are checked on their own. The
 * slots share no state, so they can run in any order.
 */
#include "platform/adaptertables.h"

#include "tests/testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <net/if_arp.h>

namespace {

// A copied-sysfs interface folder.
void makeInterface(const QString &root, const QString &name, int index, int type, int mtu,
                   const QByteArray &speed, const QByteArray &address)
{
    // Creates the interface folder and its statistics child in one call; both must exist before
    // the files below are written.
    QVERIFY(QDir(root).mkpath(name + QStringLiteral("/statistics")));
    const QString dir = root + u'/' + name + u'/';
    WriteFile(dir + QStringLiteral("ifindex"), QByteArray::number(index) + '\n');
    WriteFile(dir + QStringLiteral("type"), QByteArray::number(type) + '\n');
    WriteFile(dir + QStringLiteral("mtu"), QByteArray::number(mtu) + '\n');
    // A null speed means no speed file at all, which is not the same as a file holding "-1".
    if (!speed.isNull())
        WriteFile(dir + QStringLiteral("speed"), speed + '\n');
    WriteFile(dir + QStringLiteral("address"), address + '\n');
    WriteFile(dir + QStringLiteral("operstate"), "up\n");
    WriteFile(dir + QStringLiteral("statistics/rx_bytes"), "1234\n");
    WriteFile(dir + QStringLiteral("statistics/tx_packets"), "56\n");
}

} // namespace

class TestAdapterTables : public QObject
{
    Q_OBJECT
private slots:
    void arphrdTypes_data()
    {
        QTest::addColumn<int>("arphrd");
        QTest::addColumn<uint>("type");
        QTest::newRow("ether") << int(ARPHRD_ETHER) << uint(IF_TYPE_ETHERNET_CSMACD);
        QTest::newRow("loopback") << int(ARPHRD_LOOPBACK) << uint(IF_TYPE_SOFTWARE_LOOPBACK);
        QTest::newRow("ppp") << int(ARPHRD_PPP) << uint(IF_TYPE_PPP);
        QTest::newRow("slip") << int(ARPHRD_SLIP) << uint(IF_TYPE_SLIP);
        QTest::newRow("cslip") << int(ARPHRD_CSLIP) << uint(IF_TYPE_SLIP);
        QTest::newRow("token ring") << int(ARPHRD_IEEE802_TR) << uint(IF_TYPE_ISO88025_TOKENRING);
        QTest::newRow("fddi") << int(ARPHRD_FDDI) << uint(IF_TYPE_FDDI);
        QTest::newRow("ipip tunnel") << int(ARPHRD_TUNNEL) << uint(IF_TYPE_OTHER);
        // A type number that matches no ARPHRD constant must also fall back to IF_TYPE_OTHER.
        QTest::newRow("none (no type file)") << -1 << uint(IF_TYPE_OTHER);
    }
    void arphrdTypes()
    {
        QFETCH(int, arphrd);
        QFETCH(uint, type);
        QCOMPARE(InterfaceTypeOfArphrd(arphrd), type);
    }

    // The machine's own loopback, in both tables.
    void loopbackOfThisMachine()
    {
        const CAdapterTables tables;
        std::vector<MibIfRow> ifs;
        QCOMPARE(tables.GetIfTable(ifs), 0);
        const auto lo = std::find_if(ifs.begin(), ifs.end(),
                                     [](const MibIfRow &r) { return r.bDescr == "lo"; });
        QVERIFY(lo != ifs.end());
        QCOMPARE(lo->dwType, uint32_t(IF_TYPE_SOFTWARE_LOOPBACK));
        // Six zero bytes, not an empty string: loopback has an address of full length that is all
        // zeros, unlike wan9 below, whose address is empty.
        QCOMPARE(lo->bPhysAddr, std::string(6, '\0'));
        QVERIFY(lo->dwMtu > 0);
        // The comparison is strict, so a repeated index fails as well as a wrong order.
        for (size_t i = 1; i < ifs.size(); ++i)
            QVERIFY(ifs[i - 1].dwIndex < ifs[i].dwIndex);

        MibIfRow entry;
        // dwIndex is the search key; GetIfEntry fills in the rest of the same row.
        entry.dwIndex = lo->dwIndex;
        QCOMPARE(tables.GetIfEntry(entry), 0);
        QCOMPARE(entry.bDescr, std::string("lo"));

        std::vector<MibIpAddrRow> addrs;
        QCOMPARE(tables.GetIpAddrTable(addrs), 0);
        const auto local = std::find_if(addrs.begin(), addrs.end(), [](const MibIpAddrRow &r) {
            // Addresses and masks are held in network byte order, so the host-order constants go
            // through htonl before comparing.
            return r.dwAddr == htonl(INADDR_LOOPBACK);
        });
        QVERIFY(local != addrs.end());
        QCOMPARE(local->dwIndex, lo->dwIndex);
        QCOMPARE(local->dwMask, htonl(0xFF000000u));
        QCOMPARE(local->dwBCastAddr, 0u); // loopback has no broadcast
    }

    // A copied tree as the sysfs root: values, units, order and the non-interface entries.
    void copiedSysfsTree()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        // The indexes 7, 3, 5 and 9 follow neither creation order nor name order, so the expected
        // wan9, fast, eth0, down0 can come only from sorting by ifindex.
        makeInterface(root, QStringLiteral("eth0"), 7, ARPHRD_ETHER, 1500, "1000", "00:1a:2b:3c:4d:5e");
        makeInterface(root, QStringLiteral("wan9"), 3, ARPHRD_PPP, 1492, "-1", "");
        makeInterface(root, QStringLiteral("fast"), 5, ARPHRD_ETHER, 9000, "10000", "02:00:00:00:00:01");
        makeInterface(root, QStringLiteral("down0"), 9, ARPHRD_ETHER, 1500, QByteArray(), "02:00:00:00:00:02");
        // A plain file and a folder without ifindex must both be skipped, leaving four rows from
        // six entries.
        WriteFile(root + QStringLiteral("/bonding_masters"), "\n");
        QVERIFY(QDir(root).mkdir(QStringLiteral("stray"))); // no ifindex

        const CAdapterTables tables(root);
        std::vector<MibIfRow> rows;
        QCOMPARE(tables.GetIfTable(rows), 0);
        QCOMPARE(int(rows.size()), 4);
        QCOMPARE(rows[0].bDescr, std::string("wan9"));
        QCOMPARE(rows[1].bDescr, std::string("fast"));
        QCOMPARE(rows[2].bDescr, std::string("eth0"));
        QCOMPARE(rows[3].bDescr, std::string("down0"));

        QCOMPARE(rows[0].dwType, uint32_t(IF_TYPE_PPP));
        QCOMPARE(rows[0].dwSpeed, 0u);              // -1: unknown
        QVERIFY(rows[0].bPhysAddr.empty());
        QCOMPARE(rows[1].dwSpeed, 0xFFFFFFFFu);     // 10 Gbit/s does not fit
        // The speed file counts Mbit/s and dwSpeed bit/s: 1000 becomes 1,000,000,000, while 10000
        // would exceed the 32-bit limit of 4,294,967,295 and is held at that maximum.
        QCOMPARE(rows[2].dwSpeed, 1000000000u);
        QCOMPARE(rows[2].dwMtu, 1500u);
        QCOMPARE(rows[2].dwType, uint32_t(IF_TYPE_ETHERNET_CSMACD));
        // The explicit length is needed because the first byte is zero, which would otherwise end
        // the string at once.
        QCOMPARE(rows[2].bPhysAddr, std::string("\x00\x1a\x2b\x3c\x4d\x5e", 6));
        QCOMPARE(rows[2].operStatus, std::string("up"));
        QCOMPARE(rows[2].inOctets, 1234u);
        QCOMPARE(rows[2].outPackets, 56u);
        QCOMPARE(rows[3].dwSpeed, 0u);              // no speed file

        MibIfRow entry;
        entry.dwIndex = 5;
        QCOMPARE(tables.GetIfEntry(entry), 0);
        QCOMPARE(entry.bDescr, std::string("fast"));
        entry = MibIfRow();
        // Index 4 lies between the existing 3 and 5, so a nearest match would be caught here.
        entry.dwIndex = 4;
        QCOMPARE(tables.GetIfEntry(entry), ENODEV);
    }

    void missingRoot()
    {
        const CAdapterTables tables(QStringLiteral("/nonexistent/class/net"));
        // Starts with one row to show that a failed call also empties the caller's table.
        std::vector<MibIfRow> rows(1);
        QCOMPARE(tables.GetIfTable(rows), ENOENT);
        QVERIFY(rows.empty());
        MibIfRow entry;
        entry.dwIndex = 1;
        // A missing root gives ENOENT, whereas an unknown index in a readable tree gives ENODEV.
        QCOMPARE(tables.GetIfEntry(entry), ENOENT);
    }

    void systemTexts()
    {
        QCOMPARE(SystemErrorText(ENOENT), std::string("No such file or directory"));
        // An unknown number gives an empty text, not the "Unknown error" wording that strerror
        // produces.
        QCOMPARE(SystemErrorText(99999), std::string());
        QVERIFY(!GetComputerName().empty());
    }
};

QTEST_GUILESS_MAIN(TestAdapterTables)
#include "tst_adaptertables.moc"
