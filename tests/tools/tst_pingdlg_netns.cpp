// Ping runs that need a network of their own: a host that ignores echo requests, a name
// that does not resolve, and a process that may not open an ICMP socket.
#include "tools/pingdlg.h"

#include "tests/msgcapture.h"
#include "tests/netns.h"
#include "toolframe.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <linux/capability.h>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Turns CAP_NET_RAW on or off in the effective set; it stays permitted.
bool SetNetRawEffective(bool on)
{
    // Pid 0 means the calling thread. Version 3 splits each set over two 32-bit words, hence
    // data[2]; CAP_NET_RAW is bit 13 and so lies in data[0].
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    // The current sets are read first because capset replaces them all: only the one effective bit
    // may differ in what is written back.
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    if (on)
        data[0].effective |= 1u << CAP_NET_RAW;
    else
        data[0].effective &= ~(1u << CAP_NET_RAW);
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

class TestPingNetns : public QObject
{
    Q_OBJECT
private:
    QString m_why;
    bool m_ready = false;
    // Made anew before each test and reset after it, when the test's local dialogs, which hold a
    // raw pointer from it, are already gone.
    std::unique_ptr<ToolFrame> m_frame;

    static void setField(CPingDlg &dlg, const char *id, const QString &text)
    {
        dlg.findChild<QLineEdit *>(QString::fromLatin1(id))->setText(text);
    }
    static QPushButton *pingButton(CPingDlg &dlg)
    {
        return dlg.findChild<QPushButton *>(QStringLiteral("1034"));
    }

private slots:
    void initTestCase()
    {
        // Must come first: the sysctls below act on the network namespace the process is in, which
        // std::system's shell inherits. On failure m_ready stays false and init() skips each test
        // with m_why.
        if (!EnterPrivateNetwork(&m_why))
            return;
        if (std::system("sysctl -q -w net.ipv4.icmp_echo_ignore_all=1") != 0
            || std::system("sysctl -q -w net.ipv4.ping_group_range='1 0'") != 0) {
            m_why = QStringLiteral("cannot set the namespace's ICMP sysctls");
            return;
        }
        m_ready = true;
    }
    void init()
    {
        if (!m_ready)
            QSKIP(qPrintable(m_why));
        m_frame = std::make_unique<ToolFrame>();
        CPingDlg::SetAccumulateFlag(0);
    }
    void cleanup() { m_frame.reset(); }

    void timeouts()
    {
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        QVERIFY(dlg.PingSocket());
        setField(dlg, "1035", QStringLiteral("127.0.0.1"));
        setField(dlg, "1037", QStringLiteral("3"));
        setField(dlg, "1038", QStringLiteral("300"));
        pingButton(dlg)->click();
        // The wait keeps the event loop turning while the pings run; 20 s is only the upper bound.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsRunning(), 20000);
        QCOMPARE(dlg.ResultLog(), std::string("Count= 1   Time out\r\n"
                                              "Count= 2   Time out\r\n"
                                              "Count= 3   Time out\r\n"
                                              " Test End   OK= 0,  NG= 3\r\n"));
        QCOMPARE(dlg.Engine().MinTime(), CPingEngine::kNoMinimum);
    }

    void hostNotFound_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("unknown name") << QStringLiteral("no-such-host.invalid");
        // The ping tool speaks IPv4 only.
        QTest::newRow("IPv6 literal") << QStringLiteral("::1");
    }

    void hostNotFound()
    {
        QFETCH(QString, host);
        const std::string remembered = CPingDlg::RememberedHost();
        MessageCapture boxes;
        CPingDlg dlg(m_frame.get(), m_frame->service.get());
        QVERIFY(dlg.PingSocket());
        // An address is planted so that the empty GetHostIp() below proves the failed start
        // cleared it.
        dlg.PingSocket()->SetHostIp("127.0.0.1");
        setField(dlg, "1035", host);
        pingButton(dlg)->click();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Host IP  Not Found !　　")});
        QVERIFY(!dlg.IsRunning());
        QCOMPARE(pingButton(dlg)->text(), QStringLiteral("Ping 送信"));
        QCOMPARE(dlg.PingSocket()->GetHostIp(), std::string());
        QCOMPARE(dlg.PingSocket()->GetHostPc(), std::string());
        QCOMPARE(CPingDlg::RememberedHost(), remembered);
        // Leaves the event loop 1.2 s in which a request sent late would show up in RequestText().
        QTest::qWait(1200);
        QVERIFY(dlg.RequestText().empty());
    }

    // No ICMP socket can be opened: the dialog opens without one and a start says so.
    void withoutPingSocket()
    {
        // Dropped before the dialog is built, since the socket is already expected to be missing
        // right after construction.
        if (!SetNetRawEffective(false))
            QSKIP("cannot drop CAP_NET_RAW");
        MessageCapture boxes;
        {
            CPingDlg dlg(m_frame.get(), m_frame->service.get());
            QCOMPARE(dlg.PingSocket(), nullptr);
            QCOMPARE(m_frame->list->RowCount(), 0);
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts[0].contains(QStringLiteral("RAW Ping Socket Open")), qPrintable(boxes.texts[0]));
            setField(dlg, "1035", QStringLiteral("127.0.0.1"));
            pingButton(dlg)->click();
            QVERIFY(!dlg.IsRunning());
            QCOMPARE(dlg.ResultLog(), std::string(" Ping Socket Not Open !!   \r\n"));
            QTest::qWait(1200);
            QVERIFY(dlg.RequestText().empty());
        }
        // Raising the bit again needs no new privilege, because the permitted set was left alone.
        QVERIFY(SetNetRawEffective(true));
    }
};

QTEST_MAIN(TestPingNetns)
#include "tst_pingdlg_netns.moc"
