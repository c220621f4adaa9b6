/*
 * Checks the adapter dialog on three levels: the text built from a hand-filled entry, the entries
 * read from the running machine, and the outcome when the interface table cannot be read. Values
 * that differ between machines are taken from the entry and put into the expected text, while
 * loopback supplies values fixed enough to compare outright. Error lines printed to standard
 * output are caught by swapping the file descriptor for the length of one call.
 */
#include "tools/adapterinfodlg.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// What a call wrote to the standard output.
template <typename F>
QByteArray captureStdout(F call)
{
    // Text already buffered goes to the real output first; otherwise it would be flushed into the
    // capture file.
    std::fflush(stdout);
    QTemporaryFile file;
    if (!file.open())
        return "cannot capture";
    // Keeps a second descriptor for the real output, because dup2 closes the one it replaces.
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    call();
    // Must come before the descriptor is put back, or buffered output of the call would miss the
    // file.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The duplicated descriptor shares its offset with the file, so the writes left it at the end;
    // reading starts again from 0.
    file.seek(0);
    return file.readAll();
}

int entryWithAddress(const CAdapterInfoDlg &dlg, const std::string &ip)
{
    // Gives the first match, or -1 when no entry has the address.
    for (int k = 0; k < dlg.EntryCount(); ++k) {
        if (dlg.Entry(k).ipAddress == ip)
            return k;
    }
    return -1;
}

} // namespace

class TestAdapterInfoDlg : public QObject
{
    Q_OBJECT
private slots:
    void typeNameAndTypeLine_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        // The number is padded to two digits, so 1 prints as 01, while 131 keeps its three. A type
        // without a name still gets its line, ending right after the colon and space.
        QTest::newRow("other") << 1u << "Other" << "Type =  \t\t01 : Other\r\n";
        QTest::newRow("ethernet") << 6u << "Ethernet" << "Type =  \t\t06 : Ethernet\r\n";
        QTest::newRow("token ring") << 9u << "Tokenring" << "Type =  \t\t09 : Tokenring\r\n";
        QTest::newRow("fddi") << 15u << "Fddi" << "Type =  \t\t15 : Fddi\r\n";
        QTest::newRow("ppp") << 23u << "PPP" << "Type =  \t\t23 : PPP\r\n";
        QTest::newRow("loopback") << 24u << "LoopBack" << "Type =  \t\t24 : LoopBack\r\n";
        QTest::newRow("slip") << 28u << "Slip" << "Type =  \t\t28 : Slip\r\n";
        QTest::newRow("unnamed 71") << 71u << "" << "Type =  \t\t71 : \r\n";
        QTest::newRow("unset 0") << 0u << "" << "Type =  \t\t00 : \r\n";
        QTest::newRow("three digits") << 131u << "" << "Type =  \t\t131 : \r\n";
    }
    void typeNameAndTypeLine()
    {
        QFETCH(uint, type);
        QFETCH(QString, name);
        QFETCH(QString, line);
        QCOMPARE(QString::fromStdString(InterfaceTypeName(type)), name);
        AdapterEntry e;
        e.type = type;
        e.typeName = InterfaceTypeName(type);
        // Looks for the one line inside the whole text, since the other fields of this entry keep
        // their defaults.
        QVERIFY(QString::fromStdString(CAdapterInfoDlg::DetailsText(e)).contains(line));
    }

    void detailsFormat()
    {
        AdapterEntry e;
        e.description = "eth0";
        e.index = 2;
        e.type = 6;
        e.typeName = "Ethernet";
        e.mtu = 1500;
        e.speed = 4294967295u; // printed as the unsigned value it is
        e.subnetMask = "255.255.255.0";
        e.broadcastAddress = "127.255.255.255";
        e.macAddress = "00-1A-2B-3C-4D-5E";
        // Filled in to show that it stays out: the comparison below covers the complete text and
        // has no error line.
        e.errorText = "Error: not shown";
        QCOMPARE(CAdapterInfoDlg::DetailsText(e),
                 std::string("eth0\r\n\r\n"
                             "Index = \t\t2 \r\n"
                             "Type =  \t\t06 : Ethernet\r\n"
                             "Mtu  =  \t\t1500 Bytes\r\n"
                             "Speed =  \t\t4294967295 (Bits/Sec)\r\n"
                             "SubNetMask = \t255.255.255.0 \r\n"
                             "BroadCastAddr =\t127.255.255.255 \r\n"
                             "MacAddress =   \t00-1A-2B-3C-4D-5E \r\n"));
        // A description holding a conversion is shown as it stands.
        e.description = "%s%n";
        QVERIFY(CAdapterInfoDlg::DetailsText(e).starts_with("%s%n\r\n\r\n"));
    }

    // The machine's own tables: the loopback entry and the dialog's controls.
    void thisMachine()
    {
        CAdapterInfoDlg dlg;
        QVERIFY(dlg.EntryCount() > 0);
        // The position of loopback depends on the machine, so it is looked up by address.
        const int k = entryWithAddress(dlg, "127.0.0.1");
        QVERIFY(k >= 0);
        const AdapterEntry &lo = dlg.Entry(k);
        QCOMPARE(lo.type, 24u);
        QCOMPARE(lo.typeName, std::string("LoopBack"));
        QCOMPARE(lo.macAddress, std::string("00-00-00-00-00-00"));
        QCOMPARE(lo.subnetMask, std::string("255.0.0.0"));
        QCOMPARE(lo.description, std::string("lo"));
        QVERIFY(lo.index > 0);
        QVERIFY(lo.errorText.empty());

        // The controls are found by object names that are numbers.
        auto *name = dlg.findChild<QLineEdit *>(QStringLiteral("1002"));
        auto *list = dlg.findChild<QListWidget *>(QStringLiteral("1000"));
        auto *details = dlg.findChild<QPlainTextEdit *>(QStringLiteral("1001"));
        QVERIFY(name && list && details);
        QCOMPARE(name->text().toStdString(), GetComputerName());
        QCOMPARE(list->count(), dlg.EntryCount());
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->text().toStdString(), dlg.Entry(i).ipAddress);
        // The first row is selected as soon as the dialog is built, and the details already
        // describe it.
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(dlg.ShownDetails(), CAdapterInfoDlg::DetailsText(dlg.Entry(0)));

        // Changing the current row is what refreshes the details; no further call is made.
        list->setCurrentRow(k);
        // Index, MTU and speed come from the entry because they can differ between machines; the
        // rest is fixed text.
        const std::string expected = "lo\r\n\r\nIndex = \t\t" + std::to_string(lo.index)
                                     + " \r\nType =  \t\t24 : LoopBack\r\nMtu  =  \t\t"
                                     + std::to_string(lo.mtu) + " Bytes\r\nSpeed =  \t\t"
                                     + std::to_string(lo.speed)
                                     + " (Bits/Sec)\r\nSubNetMask = \t255.0.0.0 \r\n"
                                       "BroadCastAddr =\t0.0.0.0 \r\n"
                                       "MacAddress =   \t00-00-00-00-00-00 \r\n";
        QCOMPARE(dlg.ShownDetails(), expected);
        QString shown = QString::fromStdString(expected);
        // The text control hands back single line feeds, so CR LF is reduced before comparing.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(details->toPlainText(), shown);

        // Reading again replaces everything.
        dlg.InitEntries();
        // Rows left from the first reading would make the list longer than the entries.
        QCOMPARE(list->count(), dlg.EntryCount());
        QCOMPARE(list->currentRow(), 0);
    }

    void formatSystemError()
    {
        AdapterEntry e;
        // A known error number becomes "Error: " plus the system's text for it.
        CAdapterInfoDlg::FormatSystemError(ENOENT, e);
        QCOMPARE(e.errorText, std::string("Error: No such file or directory"));
        CAdapterInfoDlg::FormatSystemError(99999, e); // no text: left as it was
        QCOMPARE(e.errorText, std::string("Error: No such file or directory"));
    }

    // An interface table that cannot be read: no entries, and one error line on stdout for
    // a query that reads it.
    void unreadableInterfaceTable()
    {
        // The tables are given a folder that does not exist, so building the dialog must cope with
        // a failed read.
        CAdapterInfoDlg dlg(nullptr, CAdapterTables(QStringLiteral("/nonexistent/class/net")));
        QCOMPARE(dlg.EntryCount(), 0);
        QCOMPARE(dlg.findChild<QListWidget *>(QStringLiteral("1000"))->count(), 0);
        QVERIFY(dlg.findChild<QPlainTextEdit *>(QStringLiteral("1001"))->toPlainText().isEmpty());

        AdapterEntry e;
        // Starts at a value the call does not return here, so the 0 below must come from it.
        int result = -1;
        const QByteArray out = captureStdout([&] { result = dlg.FillInterfaceInfo(e); });
        QCOMPARE(result, 0);
        QCOMPARE(out, QByteArray("Error: No such file or directory\n"));
        QCOMPARE(e.errorText, std::string("Error: No such file or directory"));
        QCOMPARE(e.type, 0u);
    }
};

// The dialog is a widget, so the main function must create a QApplication.
QTEST_MAIN(TestAdapterInfoDlg)
#include "tst_adapterinfodlg.moc"
