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
};

void TestCp932::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii with controls") << "a\0b\r\n~\\"_ba << QString::fromUtf8("a\0b\r\n~\\", 7);
    QTest::newRow("valid pair") << "\x88\x9F"_ba << u"亜"_s;
    QTest::newRow("pair among ascii") << "A\x82\xA0Z"_ba << u"AあZ"_s;
    QTest::newRow("half-width katakana") << "\xA1\xB1\xDF"_ba << u"｡ｱﾟ"_s;
    QTest::newRow("lead byte at the end") << "ab\x88"_ba << u"ab\uFFFD"_s;
    QTest::newRow("lone lead byte before ascii") << "\x81 x"_ba << u"\uFFFD x"_s;
    QTest::newRow("lead byte before 0x7F") << "\x81\x7F"_ba << u"\uFFFD\x7F"_s;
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
    qsizetype units = 0;
    for (qsizetype pos = 0; pos < all.size(); pos += Cp932UnitLength(all.constData(), all.size(), pos))
        ++units;
    const QString text = DecodeCp932(all);
    QCOMPARE(text.size(), units);

    // Each decoded character that is not the replacement encodes back to its unit.
    qsizetype pos = 0;
    for (QChar c : text) {
        const int len = Cp932UnitLength(all.constData(), all.size(), pos);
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
    QTest::newRow("kanji after a missing one") << u"€亜€ｱ"_s << "?\x88\x9F?\xB1"_ba << false;
    QTest::newRow("replacement has no form") << u"\uFFFDx"_s << "?x"_ba << false;
    QTest::newRow("outside the BMP") << u"a😀b"_s << "a?b"_ba << false;
    QTest::newRow("empty") << QString() << QByteArray() << true;
}

void TestCp932::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QFETCH(bool, ok);
    bool gotOk = !ok;
    QCOMPARE(EncodeCp932(text, &gotOk), expected);
    QCOMPARE(gotOk, ok);
    QCOMPARE(EncodeCp932(text), expected);
}

QTEST_APPLESS_MAIN(TestCp932)
#include "tst_cp932.moc"
