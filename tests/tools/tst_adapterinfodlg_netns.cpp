// The dialog over a machine view made for the test: a private network namespace with
// loopback and a veth pair of which only one end has an address.
#include "tools/adapterinfodlg.h"

#include "tests/netns.h"

#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

class TestAdapterInfoNetns : public QObject
{
    Q_OBJECT
private:
    // Mount point of the private sysfs; the folder itself is removed when this member is
    // destroyed.
    QTemporaryDir m_sysfs;
    QString m_why;
    // Becomes true after the last setup step, so it also tells the cleanup that the mount exists.
    bool m_ready = false;

    QString netRoot() const { return m_sysfs.path() + QStringLiteral("/class/net"); }

private slots:
    void initTestCase()
    {
        if (!EnterPrivateNetwork(&m_why))
            return;
        // sysfs shows the network namespace of whoever mounts it; mount a fresh one in a
        // private mount namespace so the host's mounts stay untouched.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || !m_sysfs.isValid()
            || mount("sysfs", m_sysfs.path().toLocal8Bit().constData(), "sysfs", 0, nullptr) != 0) {
            m_why = QStringLiteral("cannot mount sysfs in a private mount namespace");
            return;
        }
        if (std::system("ip link add lxva type veth peer name lxvb") != 0
            || std::system("ip addr add 10.77.0.1/24 brd + dev lxva") != 0
            || std::system("ip addr add fd77::1/64 dev lxva nodad") != 0
            || std::system("ip link set lxva mtu 1400 up") != 0) {
            m_why = QStringLiteral("cannot make a veth pair");
            return;
        }
        m_ready = true;
    }
    void cleanupTestCase()
    {
        if (m_ready)
            umount(m_sysfs.path().toLocal8Bit().constData());
    }

    // Three interfaces, two IPv4 addresses: the third entry has no address and a failed
    // query. The IPv6 addresses follow, each with its interface.
    void threeInterfacesTwoAddresses()
    {
        if (!m_ready)
            QSKIP(qPrintable(m_why));
        CAdapterInfoDlg dlg(nullptr, CAdapterTables(netRoot()));
        auto *list = dlg.findChild<QListWidget *>(QStringLiteral("1000"));
        QCOMPARE(list->count(), dlg.EntryCount());
        QStringList v6;
        for (int i = 3; i < list->count(); ++i)
            v6 << list->item(i)->text();
        QVERIFY2(v6.contains(QStringLiteral("::1")) && v6.contains(QStringLiteral("fd77::1")),
                 qPrintable(v6.join(u' ')));
        const int fd77 = 3 + int(v6.indexOf(QStringLiteral("fd77::1")));
        QCOMPARE(dlg.Entry(3 + int(v6.indexOf(QStringLiteral("::1")))).typeName, std::string("LoopBack"));
        list->setCurrentRow(fd77);
        const std::string v6Details = dlg.ShownDetails();
        QVERIFY2(v6Details.starts_with("lxva\r\n") && v6Details.find("\t1400 Bytes") != std::string::npos
                     && v6Details.find("SubNetMask = \tffff:ffff:ffff:ffff:: \r\nBroadCastAddr =\t \r\n")
                            != std::string::npos,
                 v6Details.c_str());
        QCOMPARE(list->item(0)->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("10.77.0.1"));
        QCOMPARE(list->item(2)->text(), QString());

        QCOMPARE(dlg.Entry(0).typeName, std::string("LoopBack"));
        QCOMPARE(dlg.Entry(0).broadcastAddress, std::string("0.0.0.0"));

        QFile mac(netRoot() + QStringLiteral("/lxva/address"));
        QVERIFY(mac.open(QIODevice::ReadOnly));
        const std::string macText = mac.readAll().trimmed().toUpper().replace(':', '-').toStdString();

        list->setCurrentRow(1);
        const std::string details = dlg.ShownDetails();
        QVERIFY2(details.starts_with("lxva\r\n\r\nIndex = \t\t"), details.c_str());
        for (const char *line : {"Type =  \t\t06 : Ethernet\r\n", "Mtu  =  \t\t1400 Bytes\r\n",
                                 "SubNetMask = \t255.255.255.0 \r\n", "BroadCastAddr =\t10.77.0.255 \r\n"})
            QVERIFY2(details.find(line) != std::string::npos, line);
        QVERIFY(details.ends_with("MacAddress =   \t" + macText + " \r\n"));

        list->setCurrentRow(2);
        QCOMPARE(dlg.ShownDetails(), std::string("\r\n\r\n"
                                                 "Index = \t\t0 \r\n"
                                                 "Type =  \t\t00 : \r\n"
                                                 "Mtu  =  \t\t0 Bytes\r\n"
                                                 "Speed =  \t\t0 (Bits/Sec)\r\n"
                                                 "SubNetMask = \t \r\n"
                                                 "BroadCastAddr =\t \r\n"
                                                 "MacAddress =   \t \r\n"));
    }
};

QTEST_MAIN(TestAdapterInfoNetns)
#include "tst_adapterinfodlg_netns.moc"
