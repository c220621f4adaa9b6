// Where a character ends in each encoding, and decoding that keeps one character per
// unit, so that a shown position maps back to its bytes.
#include "platform/textencoding.h"

#include <QTest>

class TestTextEncoding : public QObject
{
    Q_OBJECT
private slots:
    void units_data();
    void units();
    void encodeDecode();
};

void TestTextEncoding::units_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("lengths"); // unit by unit; negative: not a character
    // The column holds plain ints, which units() casts back to TextEncoding.
    const int u = int(TextEncoding::Utf8), c = int(TextEncoding::Cp932);
    QTest::newRow("utf8 1-4 bytes") << u << QByteArray("A\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80") << QList<int>{1, 2, 3, 4};
    // A byte that starts no character is a unit of its own, so these five bytes give five times
    // -1.
    QTest::newRow("utf8 overlong") << u << QByteArray("\xc0\x80\xe0\x80\x80") << QList<int>{-1, -1, -1, -1, -1};
    QTest::newRow("utf8 surrogate, past U+10FFFF") << u << QByteArray("\xed\xa0\x80\xf4\x90\x80\x80")
                                                  << QList<int>{-1, -1, -1, -1, -1, -1, -1};
    // The literal is split because "\x97A" would be read as one hex escape. The A after the broken
    // sequence is still found as a character.
    QTest::newRow("utf8 cut short") << u << QByteArray("\xe6\x97" "A\xe6") << QList<int>{-1, -1, 1, -1};
    QTest::newRow("utf8 stray continuation") << u << QByteArray("\x80\xbf") << QList<int>{-1, -1};
    QTest::newRow("cp932 pair, katakana, lone lead") << c << QByteArray("\x82\xa0\xb1\x82") << QList<int>{2, 1, -1};
    // A blank cannot be a trail byte, so it is not swallowed by the lead before it.
    QTest::newRow("cp932 lead without trail") << c << QByteArray("\x81\x20") << QList<int>{-1, 1};
}

void TestTextEncoding::units()
{
    QFETCH(int, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, lengths);
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData());
    QList<int> got;
    // Each unit must have a length of at least 1, or this loop would not end. Passing the bytes
    // left is what lets a sequence cut short be noticed.
    for (qsizetype p = 0; p < bytes.size();) {
        const TextUnit t = TextUnitAt(TextEncoding(encoding), d + p, bytes.size() - p);
        got << (t.valid ? t.len : -t.len);
        p += t.len;
    }
    QCOMPARE(got, lengths);
    // One character (a surrogate pair above U+FFFF) per unit.
    const QString text = DecodeText(TextEncoding(encoding), bytes.constData(), bytes.size());
    // toUcs4() joins surrogate pairs, so the four-byte emoji counts once although it takes two
    // QChars.
    QCOMPARE(text.toUcs4().size(), lengths.size());
}

void TestTextEncoding::encodeDecode()
{
    const QString s = QString::fromUtf8("é日A😀");
    bool ok = false;
    const QByteArray utf8 = EncodeText(TextEncoding::Utf8, s, &ok);
    QVERIFY(ok);
    QCOMPARE(DecodeText(TextEncoding::Utf8, utf8.constData(), utf8.size()), s);
    // Half of a surrogate pair has no UTF-8 form.
    EncodeText(TextEncoding::Utf8, QString(QChar(0xD800)), &ok);
    QVERIFY(!ok);
    EncodeText(TextEncoding::Cp932, s, &ok);
    QVERIFY(!ok); // no CP932 form for the emoji
    QCOMPARE(CodePointCells(U'日'), 2);
    QCOMPARE(CodePointCells(U'é'), 1);
    QCOMPARE(TextEncodingFromInt(1), TextEncoding::Utf8);
    // A number that names no encoding falls back to CP932.
    QCOMPARE(TextEncodingFromInt(5), TextEncoding::Cp932);
}

QTEST_MAIN(TestTextEncoding)
#include "tst_textencoding.moc"
