/*
 * Checks the checksums that a hex display dialog shows for a text of hex items. Each data row
 * pairs raw bytes with the three label texts expected; the test writes the bytes as hex text,
 * opens the dialog on it and reads the labels only once the dialog reports its sums done.
 */
#include "views/hexdisplaydlg.h"

#include "history/textsource.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

class TestHexDisplayDlg : public QObject
{
    Q_OBJECT

private slots:
    void checksumsOfTheSelection_data();
    void checksumsOfTheSelection();
};

void TestHexDisplayDlg::checksumsOfTheSelection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("check string") << QByteArray("123456789")
                                  << QStringList{u"Sum8: DD"_s, u"CRC-16/MODBUS: 4B37"_s, u"CRC-32: CBF43926"_s};
    // Summed in steps from the event loop: more than one step's worth.
    QTest::newRow("1 MiB of zeros") << QByteArray(1 << 20, '\0')
                                    << QStringList{u"Sum8: 00"_s, u"CRC-16/MODBUS: 9401"_s, u"CRC-32: A738EA1C"_s};
    QTest::newRow("empty") << QByteArray() << QStringList{u"Sum8: 00"_s, u"CRC-16/MODBUS: FFFF"_s, u"CRC-32: 00000000"_s};
}

void TestHexDisplayDlg::checksumsOfTheSelection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, labels);
    std::string hex;
    char item[4];
    for (unsigned char b : bytes) {
        // Two lower-case digits and a space per byte, so '1' (0x31) becomes "31 "; item holds
        // those three characters and the terminator.
        std::snprintf(item, sizeof item, "%02x ", b);
        hex += item;
    }
    CStringText text;
    text.Assign(hex);
    CHexDisplayDlg dlg(text);
    QTRY_VERIFY(dlg.ChecksumsDone());
    // Same order as the labels in each data row.
    const char *names[] = {"sum8", "crc16Modbus", "crc32"};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(dlg.findChild<QLabel *>(QString::fromLatin1(names[i]))->text(), labels[i]);
}

QTEST_MAIN(TestHexDisplayDlg)
#include "tst_hexdisplaydlg.moc"
