/*
 * Tests the encoder that turns tokens such as <STX> or <ff> into single bytes and copies
 * everything else as it stands. The control code table is built once, before the tests, and
 * checked entry by entry. Data tables then drive the encoder and the parser for one token. The
 * last test puts unfinished tokens against an inaccessible page, so that reading too far crashes
 * instead of passing unnoticed.
 */
#include "codecs/escapeencoder.h"

#include <QTest>

#include <cstring>
#include <set>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The count is passed apart from the text, so a row can stop the encoder early or hand it a
// negative number.
QByteArray Encode(const QByteArray &text, int count)
{
    std::string out;
    const std::string input(text.constData(), size_t(text.size())); // zero-terminated
    EncodeEscapeText(input.c_str(), out, count);
    return QByteArray::fromStdString(out);
}

} // namespace

class TestEscapeEncoder : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots, so the table is ready for every lookup.
    void initTestCase() { InitControlCodeTable(); }
    void nameTable();
    void encode_data();
    void encode();
    void appendsAndReturnsZero();
    void parseToken_data();
    void parseToken();
    void neverReadsPastTerminator_data();
    void neverReadsPastTerminator();
};

void TestEscapeEncoder::nameTable()
{
    static const char *const order[] = {
        "NL", "NUL", "SH", "SOH", "SX", "STX", "EX", "ETX", "ET", "EOT", "EQ", "ENQ", "AK", "ACK",
        "BL", "BEL", "BS", "HT", "LF", "HM", "CL", "CR", "SO", "SI", "DE", "DLE", "D1", "DC1",
        "D2", "DC2", "D3", "DC3", "D4", "DC4", "NK", "NAK", "SN", "SYN", "EB", "ETB", "CN", "CAN",
        "EM", "SB", "SUB", "EC", "ESC", "FS", "GS", "RS", "US", "DL", "DEL"};
    const ControlCodeName *table = ControlCodeTable();
    // Gathers the packed keys; 53 distinct ones at the end prove that no two names share a key.
    std::set<int32_t> keys;
    for (int i = 0; i < 53; ++i) {
        QCOMPARE(table[i].name, order[i]);
        QCOMPARE(table[i].key, PackCodeName(table[i].name));
        keys.insert(table[i].key);
        QCOMPARE(LookupCodeName(table[i].key), table[i].code);
    }
    QCOMPARE(keys.size(), size_t(53));
    // The entry after the last name is a marker, not a code.
    QCOMPARE(table[53].name, "***");

    // The closing > is not part of the key, so a name can be packed straight from the text of a
    // token.
    QCOMPARE(PackCodeName("NL>"), PackCodeName("NL"));
    QCOMPARE(PackCodeName("NUL>"), PackCodeName("NUL"));
    // The first letter takes the low byte: 'A' is 0x41 and 'B' 0x42, so the key is 0x4241.
    QCOMPARE(PackCodeName("AB"), int32_t('A' | ('B' << 8)));
    QCOMPARE(LookupCodeName(PackCodeName("VT")), -1);
    QCOMPARE(LookupCodeName(0), -1);
}

void TestEscapeEncoder::encode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");

    auto row = [](const char *name, const QByteArray &text, const QByteArray &expected) {
        QTest::newRow(name) << text << int(text.size()) << expected;
    };
    // The literal is split after \x02 because A, B and C are hex digits and would join the escape.
    row("names around text", "<STX>ABC<ETX>"_ba, "\x02" "ABC\x03"_ba);
    row("lowercase hex", "<ff>"_ba, "\xFF"_ba);
    row("capital hex is no token", "<FF>"_ba, "<FF>"_ba);
    row("hex 0a", "<0a>"_ba, "\n"_ba);
    row("hex 0A copied", "<0A>"_ba, "<0A>"_ba);
    // Two digits are read as hex, so this is the byte 0x12, not 12 decimal.
    row("two digits are hex before a name", "<12>"_ba, "\x12"_ba);
    row("three digits not a name", "<123>"_ba, "<123>"_ba);
    row("D1", "<D1>"_ba, "\x11"_ba);
    row("DC1", "<DC1>"_ba, "\x11"_ba);
    row("DC4 and D4", "<DC4><D4>"_ba, "\x14\x14"_ba);
    row("5 is no name character", "<D5>"_ba, "<D5>"_ba);
    row("lowercase name", "<stx>"_ba, "<stx>"_ba);
    row("empty body", "<>"_ba, "<>"_ba);
    row("ST unknown", "<ST>"_ba, "<ST>"_ba);
    row("trailing <", "abc<"_ba, "abc<"_ba);
    // The _ba suffix keeps the length of the literal, so this expected value is one zero byte, not
    // an empty array.
    row("NUL counts", "<NUL>"_ba, "\0"_ba);
    row("NL and NUL inside", "a<NL>b<NUL>c"_ba, "a\0b\0c"_ba);
    row("CR LF", "<CR><LF>"_ba, "\r\n"_ba);
    row("DEL", "<DEL>"_ba, "\x7F"_ba);
    row("DL", "<DL>"_ba, "\x7F"_ba);
    row("HM and CL", "<HM><CL>"_ba, "\x0B\x0C"_ba);
    row("VT and FF copied", "<VT><FF>"_ba, "<VT><FF>"_ba);
    row("EM has one name", "<EM><EMM>"_ba, "\x19<EMM>"_ba);
    // The first < starts no token and is copied; the search begins afresh at the second.
    row("double <", "<<STX>"_ba, "<\x02"_ba);
    row("unclosed then token", "<ST<ETX>"_ba, "<ST\x03"_ba);
    row("closing > alone", "a>b"_ba, "a>b"_ba);
    row("four-letter body", "<STXX>"_ba, "<STXX>"_ba);
    row("Shift-JIS pair and CR LF kept", "\x88\x9F<ff>\r\n"_ba, "\x88\x9F\xFF\r\n"_ba);
    row("CHR rendering of a pair", "<88> <9f> "_ba, "\x88 \x9F "_ba);

    QTest::newRow("count stops before text") << "ABCDEF"_ba << 3 << "ABC"_ba;
    // A count of 3 covers "AB<". The token starts inside it and is converted whole, and C and D
    // are not reached.
    QTest::newRow("token cut by count converted whole") << "AB<STX>CD"_ba << 3 << "AB\x02"_ba;
    QTest::newRow("hex token cut by count") << "<ff>zz"_ba << 1 << "\xFF"_ba;
    // No token starts here, so the count holds to the byte: A and < are copied and the rest is
    // left.
    QTest::newRow("count ends inside a non-token") << "A<ZZ>"_ba << 2 << "A<"_ba;
    QTest::newRow("zero count") << "<STX>"_ba << 0 << ""_ba;
    QTest::newRow("negative count") << "<STX>"_ba << -1 << ""_ba;
}

void TestEscapeEncoder::encode()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);
    QCOMPARE(Encode(text, count), expected);
}

void TestEscapeEncoder::appendsAndReturnsZero()
{
    std::string out = "x";
    // The two tokens are 10 characters long and add two zero bytes after the x, which makes three.
    QCOMPARE(EncodeEscapeText("<NUL><NUL>", out, 10), 0);
    QCOMPARE(out.size(), size_t(3));
    // The length is given because a plain literal would end at its first zero.
    QCOMPARE(out, std::string("x\0\0", 3));
}

void TestEscapeEncoder::parseToken_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expected");
    QTest::newRow("hex") << "7f>"_ba << 0x7F;
    QTest::newRow("hex first") << "12>"_ba << 0x12;
    QTest::newRow("two-letter") << "SX>"_ba << 2;
    QTest::newRow("three-letter") << "ESC>"_ba << 0x1B;
    QTest::newRow("unknown two") << "ZZ>"_ba << -1;
    // The a would do as a hex digit, but the capital F does not, and aF is no name either.
    QTest::newRow("mixed case hex") << "aF>"_ba << -1;
    QTest::newRow("no close") << "STX"_ba << -1;
    QTest::newRow("empty") << ""_ba << -1;
}

void TestEscapeEncoder::parseToken()
{
    QFETCH(QByteArray, body);
    QFETCH(int, expected);
    // The parser gets the text after the opening <, which is why the bodies lack it.
    QCOMPARE(ParseEscapeToken(body.constData()), expected);
    QCOMPARE(HexDigitValue("a"), 10);
    QCOMPARE(HexDigitValue("9"), 9);
}

void TestEscapeEncoder::neverReadsPastTerminator_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("<") << "<"_ba;
    QTest::newRow("<S") << "<S"_ba;
    QTest::newRow("<ST") << "<ST"_ba;
    QTest::newRow("<STX") << "<STX"_ba;
    QTest::newRow("<f") << "<f"_ba;
    QTest::newRow("<ff") << "<ff"_ba;
}

void TestEscapeEncoder::neverReadsPastTerminator()
{
    QFETCH(QByteArray, text);
    // Put the text and its terminator at the very end of a page followed by an
    // inaccessible one: any read beyond the zero faults.
    const long page = sysconf(_SC_PAGESIZE);
    // Two pages in one mapping, so the second is sure to follow the first directly.
    void *mem = mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(mem != MAP_FAILED);
    auto *base = static_cast<char *>(mem);
    QCOMPARE(mprotect(base + page, size_t(page), PROT_NONE), 0);
    // For "<ST" the start is 4 bytes before the page end: three characters and the zero, which is
    // the last readable byte.
    char *p = base + page - (text.size() + 1);
    std::memcpy(p, text.constData(), size_t(text.size()) + 1);

    std::string out;
    EncodeEscapeText(p, out, int(text.size()));
    // None of these tokens is closed, so each text comes out unchanged.
    QCOMPARE(QByteArray::fromStdString(out), text);
    // The body starts after the <; for the text "<" it is the terminator itself.
    QCOMPARE(ParseEscapeToken(p + 1), -1);
    munmap(mem, size_t(page) * 2);
}

QTEST_APPLESS_MAIN(TestEscapeEncoder)
#include "tst_escapeencoder.moc"
