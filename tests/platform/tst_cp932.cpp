/*
 * Checks the conversion between CP932 bytes and Unicode: decoding for display, encoding with a
 * success flag, and the tables for units that survive a round trip. The data-driven slots pin down
 * single cases, while two sweeps run over whole code ranges and compare the functions with each
 * other. A unit is a single byte or a lead and trail pair, and decoding must give one character
 * for each unit. The conversions are called directly, so no application object is needed.
 */
#include "platform/cp932.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCp932 : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void everyUnitGivesOneCharacter();
    void encode_data();
    void encode();
    void roundTripUnits_data();
    void roundTripUnits();
    void roundTripTablesAgree();
};

void TestCp932::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // The length 7 is given because the text contains a zero character. Backslash and tilde must
    // stay ASCII and not turn into a yen sign or an overline.
    QTest::newRow("ascii with controls") << "a\0b\r\n~\\"_ba << QString::fromUtf8("a\0b\r\n~\\", 7);
    QTest::newRow("valid pair") << "\x88\x9F"_ba << u"亜"_s;
    QTest::newRow("pair among ascii") << "A\x82\xA0Z"_ba << u"AあZ"_s;
    QTest::newRow("half-width katakana") << "\xA1\xB1\xDF"_ba << u"｡ｱﾟ"_s;
    QTest::newRow("lead byte at the end") << "ab\x88"_ba << u"ab\uFFFD"_s;
    QTest::newRow("lone lead byte before ascii") << "\x81 x"_ba << u"\uFFFD x"_s;
    // 0x7F lies in the gap between the trail ranges 0x40-0x7E and 0x80-0xFC, so only the lead byte
    // is replaced and 0x7F stays a character of its own.
    QTest::newRow("lead byte before 0x7F") << "\x81\x7F"_ba << u"\uFFFD\x7F"_s;
    // Here the trail byte is valid, so both bytes form one unit and give a single replacement
    // character.
    QTest::newRow("unassigned pair is one character") << "\x85\x40"_ba << u"\uFFFD"_s;
    QTest::newRow("0x80") << "\x80"_ba << u"\uFFFD"_s;
    QTest::newRow("0xA0") << "\xA0"_ba << u"\uFFFD"_s;
    QTest::newRow("0xFD to 0xFF") << "\xFD\xFE\xFF"_ba << u"\uFFFD\uFFFD\uFFFD"_s;
    QTest::newRow("NEC special") << "\x87\x40"_ba << u"①"_s;
    QTest::newRow("user-defined area") << "\xF0\x40"_ba << u"\uE000"_s;
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestCp932::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(DecodeCp932(bytes), expected);
    QCOMPARE(DecodeCp932(bytes.toStdString()), expected);
}

void TestCp932::everyUnitGivesOneCharacter()
{
    // Every byte value as a single byte, then every lead byte with every second byte:
    // the character count must equal the unit count, so positions map back to offsets.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    for (int lead = 0x80; lead < 0x100; ++lead) {
        for (int trail = 0; trail < 0x100; ++trail) {
            all += char(lead);
            all += char(trail);
        }
    }
    // The units are counted by walking, because neighbouring bytes can pair up: among the first
    // 256 bytes, 0x81 and 0x82 already form one unit.
    qsizetype units = 0;
    for (qsizetype pos = 0; pos < all.size(); pos += Cp932UnitLength(all.constData(), all.size(), pos))
        ++units;
    const QString text = DecodeCp932(all);
    QCOMPARE(text.size(), units);

    // Each decoded character that is not the replacement encodes back to its unit.
    qsizetype pos = 0;
    for (QChar c : text) {
        const int len = Cp932UnitLength(all.constData(), all.size(), pos);
        // ASCII is left out, and so is the replacement character, which has no CP932 form.
        if (c != QChar(0xFFFD) && c.unicode() >= 0x80) {
            bool ok = false;
            const QByteArray back = EncodeCp932(QString(c), &ok);
            QVERIFY(ok);
            // Duplicated codes (NEC and IBM rows) encode to their preferred form,
            // which decodes to the same character.
            QCOMPARE(DecodeCp932(back), QString(c));
        }
        pos += len;
    }
    // The lengths must add up to the exact size, so the last unit may not reach past the end.
    QCOMPARE(pos, all.size());
}

void TestCp932::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("ok");
    QTest::newRow("ascii") << u"abc\r\n"_s << "abc\r\n"_ba << true;
    QTest::newRow("kanji and katakana") << u"亜ｱ"_s << "\x88\x9F\xB1"_ba << true;
    QTest::newRow("euro has no form") << u"a€b"_s << "a?b"_ba << false;
    // A missing character must not disturb what follows: the kanji keeps its two bytes and the
    // katakana its single one.
    QTest::newRow("kanji after a missing one") << u"€亜€ｱ"_s << "?\x88\x9F?\xB1"_ba << false;
    QTest::newRow("replacement has no form") << u"\uFFFDx"_s << "?x"_ba << false;
    // The emoji is two UTF-16 units, a surrogate pair, yet gives only one question mark.
    QTest::newRow("outside the BMP") << u"a😀b"_s << "a?b"_ba << false;
    QTest::newRow("empty") << QString() << QByteArray() << true;
    // The codec swaps these controls once the text holds anything beyond ASCII.
    QTest::newRow("controls beside kanji") << u"\x1A\x1C\x7F亜"_s << "\x1A\x1C\x7F\x88\x9F"_ba << true;
    QTest::newRow("controls beside a missing one") << u"\x7F€"_s << "\x7F?"_ba << false;
    // The codec gives 87 82, which decodes to another character.
    QTest::newRow("no round trip for U+F86F") << u"\uF86Fa"_s << "?a"_ba << false;
    QTest::newRow("NEC symbol takes its JIS code") << u"≒"_s << "\x81\xE0"_ba << true;
    // U+F780 stands for the raw byte 0x80 in the round-trip tables; as text it must be refused and
    // not written out as that byte.
    QTest::newRow("raw-byte character is no text") << u"\uF780"_s << "?"_ba << false;
}

void TestCp932::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QFETCH(bool, ok);
    // Starts as the opposite of the expected value, so a call that never sets the flag fails.
    bool gotOk = !ok;
    QCOMPARE(EncodeCp932(text, &gotOk), expected);
    QCOMPARE(gotOk, ok);
    // The flag is optional, and leaving it out must not change the bytes.
    QCOMPARE(EncodeCp932(text), expected);
}

void TestCp932::roundTripUnits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("edit"); // 0: the unit has no round-trip character

    // The codec swaps these controls; both views keep them as themselves.
    QTest::newRow("SUB") << "\x1A"_ba << u"\x1A"_s << 0x1A;
    QTest::newRow("FS") << "\x1C"_ba << u"\x1C"_s << 0x1C;
    QTest::newRow("DEL") << "\x7F"_ba << u"\x7F"_s << 0x7F;
    QTest::newRow("half-width katakana") << "\xB1"_ba << u"ｱ"_s << 0xFF71;
    // The display shows a replacement character, but the edit value keeps the byte: 0xF700 + 0x80
    // = 0xF780.
    QTest::newRow("0x80 is a raw byte") << "\x80"_ba << u"\uFFFD"_s << 0xF780;
    QTest::newRow("lone lead byte is a raw byte") << "\x88"_ba << u"\uFFFD"_s << 0xF788;
    QTest::newRow("0xFF is a raw byte") << "\xFF"_ba << u"\uFFFD"_s << 0xF7FF;
    QTest::newRow("kanji") << "\x88\x9F"_ba << u"亜"_s << 0x4E9C;
    QTest::newRow("IBM kanji") << "\xFA\x5C"_ba << u"纊"_s << 0x7E8A;
    // FA 5C and ED 40 show the same kanji, but encoding gives FA 5C. ED 40 therefore has no edit
    // character, as it would come back as different bytes.
    QTest::newRow("NEC-selected duplicate of it") << "\xED\x40"_ba << u"纊"_s << 0;
    QTest::newRow("NEC duplicate of a symbol") << "\x87\x90"_ba << u"≒"_s << 0;
    QTest::newRow("user-defined area") << "\xF0\x40"_ba << u"\uE000"_s << 0xE000;
    QTest::newRow("unassigned pair") << "\x85\x40"_ba << u"\uFFFD"_s << 0;
}

void TestCp932::roundTripUnits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, display);
    QFETCH(int, edit);
    const Cp932RoundTrip &t = Cp932RoundTripTables();
    QCOMPARE(DecodeCp932(bytes), display);
    const auto b0 = static_cast<unsigned char>(bytes.at(0));
    if (bytes.size() == 1) {
        QCOMPARE(int(t.single[b0]), edit);
        // For 0x88 the edit value 0xF788 is the base plus the byte, so it is raw; for 0xB1 it is
        // 0xFF71, a real character, so it is not.
        QCOMPARE(IsCp932RawChar(char16_t(edit)), b0 >= 0x80 && edit == kCp932RawBase + b0);
        return;
    }
    // The lead byte goes into the high half: 88 9F becomes 0x889F.
    const int code = b0 << 8 | static_cast<unsigned char>(bytes.at(1));
    QCOMPARE(int(t.pair[code]), edit);
    // 0 marks a unit without a round trip, so there is no reverse entry to compare.
    if (edit)
        QCOMPARE(int(t.code[edit]), code);
}

void TestCp932::roundTripTablesAgree()
{
    const Cp932RoundTrip &t = Cp932RoundTripTables();
    // Every round-trip pair is what encoding its character gives, and the display shows
    // the same character for it.
    int pairs = 0;
    for (int code = 0; code < 0x10000; ++code) {
        const char16_t u = t.pair[code];
        if (!u)
            continue;
        ++pairs;
        const char pair[2] = {char(code >> 8), char(code & 0xFF)};
        const QByteArray bytes(pair, 2);
        QCOMPARE(int(t.code[u]), code);
        QCOMPARE(EncodeCp932(QString(QChar(u))), bytes);
        QCOMPARE(DecodeCp932(bytes), QString(QChar(u)));
    }
    // Without a minimum, an empty pair table would skip the whole loop above and still pass.
    QVERIFY(pairs > 7000);
    // Every character the display decodes a pair to can be held by the editor, and its
    // code leads back to it; raw-byte characters have no code.
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // The ranges run across gaps, such as trail 0x7F and the half-width katakana among the
            // leads, which form no pairs.
            if (!IsCp932LeadByte(uchar(lead)) || !IsCp932TrailByte(uchar(trail)))
                continue;
            const char pair[2] = {char(lead), char(trail)};
            const QString shown = DecodeCp932(pair, 2);
            const char16_t u = shown.at(0).unicode();
            if (u == 0xFFFD)
                continue;
            // The code may differ from the pair just decoded: ED 40 shows U+7E8A, whose code is
            // 0xFA5C, and pair[0xFA5C] leads back to U+7E8A.
            const int code = t.code[u];
            // A value of 0x100 or more is a two-byte code; 0 would mean that the editor cannot
            // hold the character.
            QVERIFY2(code >= 0x100, qPrintable(QString::number(lead << 8 | trail, 16)));
            QCOMPARE(t.pair[code], u);
        }
    }
    for (int b = 0x80; b < 0x100; ++b)
        QCOMPARE(t.code[kCp932RawBase + b], uint16_t(0));
}

QTEST_APPLESS_MAIN(TestCp932)
#include "tst_cp932.moc"
