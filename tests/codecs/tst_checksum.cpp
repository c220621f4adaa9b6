/*
 * Computes each checksum kind over the text "123456789" and compares it with a fixed value, then
 * appends it in three byte orders and compares the bytes. Each data row carries the number and one
 * expected byte string per order, and a single test body walks the orders by column name. A
 * separate test takes the kind and byte order names back to their enum values.
 */
#include "codecs/checksum.h"

#include <QTest>

class TestChecksum : public QObject
{
    Q_OBJECT

private slots:
    void checkValues_data();
    void checkValues();
    void names();
};

void TestChecksum::checkValues_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("value");
    // The customary order depends on the kind: Modbus and CRC-32 put the low byte first, the other
    // two CRCs the high byte.
    QTest::addColumn<QByteArray>("customary");
    QTest::addColumn<QByteArray>("little");
    QTest::addColumn<QByteArray>("big");
    // The nine digits add up to 477, or 0x1DD, of which the low byte 0xDD is kept.
    QTest::newRow("sum8") << int(ChecksumKind::Sum8) << 0xDDu << QByteArray("\xDD") << QByteArray("\xDD") << QByteArray("\xDD");
    QTest::newRow("xor8") << int(ChecksumKind::Xor8) << 0x31u << QByteArray("\x31") << QByteArray("\x31") << QByteArray("\x31");
    QTest::newRow("modbus") << int(ChecksumKind::Crc16Modbus) << 0x4B37u << QByteArray("\x37\x4B") << QByteArray("\x37\x4B")
                            << QByteArray("\x4B\x37");
    QTest::newRow("ccitt-false") << int(ChecksumKind::Crc16CcittFalse) << 0x29B1u << QByteArray("\x29\xB1")
                                 << QByteArray("\xB1\x29") << QByteArray("\x29\xB1");
    QTest::newRow("xmodem") << int(ChecksumKind::Crc16Xmodem) << 0x31C3u << QByteArray("\x31\xC3") << QByteArray("\xC3\x31")
                            << QByteArray("\x31\xC3");
    QTest::newRow("crc32") << int(ChecksumKind::Crc32) << 0xCBF43926u << QByteArray("\x26\x39\xF4\xCB")
                           << QByteArray("\x26\x39\xF4\xCB") << QByteArray("\xCB\xF4\x39\x26");
    // Nothing may be appended for this kind, in any order.
    QTest::newRow("none") << int(ChecksumKind::None) << 0u << QByteArray() << QByteArray() << QByteArray();
}

void TestChecksum::checkValues()
{
    QFETCH(int, kind);
    QFETCH(uint, value);
    const std::string check = "123456789";
    const auto k = ChecksumKind(kind);
    QCOMPARE(ComputeChecksum(k, check.data(), check.size()), value);
    const std::pair<ByteOrder, const char *> orders[] = {
        {ByteOrder::Customary, "customary"}, {ByteOrder::Little, "little"}, {ByteOrder::Big, "big"}};
    for (const auto &[order, column] : orders) {
        // A fresh copy for each order, as the checksum covers whatever the string already holds.
        std::string out = check;
        AppendChecksum(out, k, order);
        // QFETCH needs the column name fixed in the source; here it varies, so the untyped lookup
        // is used with the type given by hand.
        const QByteArray expected = *static_cast<QByteArray *>(QTest::qData(column, qMetaTypeId<QByteArray>()));
        QCOMPARE(QByteArray::fromStdString(out), QByteArray::fromStdString(check) + expected);
    }
}

void TestChecksum::names()
{
    // Relies on the kinds being numbered from 0 without gaps. Two kinds sharing a name would fail
    // here too.
    for (int i = 0; i < kChecksumKindCount; ++i)
        QCOMPARE(ChecksumFromName(ChecksumName(ChecksumKind(i))), std::optional(ChecksumKind(i)));
    // Spelled out because the round trip above would still pass if a name changed in both
    // directions at once.
    QCOMPARE(ChecksumFromName("crc16-modbus"), std::optional(ChecksumKind::Crc16Modbus));
    QVERIFY(!ChecksumFromName("CRC32"));
    QVERIFY(!ChecksumFromName(""));
    QCOMPARE(ByteOrderFromName("little"), std::optional(ByteOrder::Little));
    QCOMPARE(ByteOrderFromName("big"), std::optional(ByteOrder::Big));
    QVERIFY(!ByteOrderFromName("network"));
}

QTEST_APPLESS_MAIN(TestChecksum)
#include "tst_checksum.moc"
