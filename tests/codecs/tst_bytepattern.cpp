// Find patterns: hex with wildcards, and typed text in the send escape syntax.
#include "codecs/bytepattern.h"

#include <QTest>

#include <string>

// Lets the enum travel through QVariant, which test columns and QFETCH rely on.
Q_DECLARE_METATYPE(PatternError)

class TestBytePattern : public QObject
{
    Q_OBJECT

private slots:
    void hex_data();
    void hex();
    void escapes_data();
    void escapes();
    void caselessMatchesAsciiLettersOnly();
};

void TestBytePattern::hex_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<PatternError>("error");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("any");
    QTest::newRow("spaced") << QByteArray("0D 0A ?? 03") << PatternError::None
                            << QByteArray("\x0d\x0a\x00\x03", 4) << QByteArray("\0\0\1\0", 4);
    QTest::newRow("packed, either case") << QByteArray("ffFe??") << PatternError::None
                                         << QByteArray("\xff\xfe\x00", 3) << QByteArray("\0\0\1", 3);
    QTest::newRow("not a digit") << QByteArray("0G") << PatternError::BadHexDigit << QByteArray() << QByteArray();
    QTest::newRow("odd count") << QByteArray("0D 0A 0") << PatternError::OddHexDigits << QByteArray() << QByteArray();
    // The digits total two, but a space ends a pair, so each one stands alone.
    QTest::newRow("split pair") << QByteArray("0 D") << PatternError::OddHexDigits << QByteArray() << QByteArray();
    // Half a wildcard counts as a bad digit, not as an odd count.
    QTest::newRow("lone ?") << QByteArray("0D ?") << PatternError::BadHexDigit << QByteArray() << QByteArray();
    QTest::newRow("empty") << QByteArray("  ") << PatternError::Empty << QByteArray() << QByteArray();
}

void TestBytePattern::hex()
{
    QFETCH(QByteArray, text);
    QFETCH(PatternError, error);
    CBytePattern p;
    QCOMPARE(ParseHexPattern(std::string_view(text.constData(), size_t(text.size())), p), error);
    // After an error only the code is checked; the empty byte columns are fillers, and what p then
    // holds is left open.
    if (error != PatternError::None)
        return;
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, any);
    QCOMPARE(QByteArray::fromStdString(p.bytes), bytes);
    QCOMPARE(QByteArray::fromStdString(p.any), any);
}

void TestBytePattern::escapes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<PatternError>("error");
    QTest::addColumn<QByteArray>("bytes");
    // The literal is split after \x02, since the compiler would otherwise read the A as another
    // hex digit of the escape.
    QTest::newRow("names and hex") << QByteArray("<STX>A<0d>") << PatternError::None << QByteArray("\x02" "A\x0d");
    QTest::newRow("CP932 text as it is") << QByteArray("\x83\x65<ETX>") << PatternError::None << QByteArray("\x83\x65\x03");
    // Neither '<' is closed by a '>', so both stay plain text. A closed but unknown name, as in
    // the next row, is an error instead.
    QTest::newRow("not a token") << QByteArray("a<b <1") << PatternError::None << QByteArray("a<b <1");
    QTest::newRow("unknown name") << QByteArray("x<VT>") << PatternError::UnknownEscape << QByteArray();
    // Hex escapes are taken in lower case only: <0d> passes above, <FF> does not.
    QTest::newRow("capital hex") << QByteArray("<FF>") << PatternError::UnknownEscape << QByteArray();
    QTest::newRow("empty") << QByteArray() << PatternError::Empty << QByteArray();
}

void TestBytePattern::escapes()
{
    QFETCH(QByteArray, text);
    QFETCH(PatternError, error);
    CBytePattern p;
    // Lies past the end of every row's text, so a parser that leaves the position unset fails the
    // comparison below. For "x<VT>" the position has to be 1.
    size_t at = 99;
    QCOMPARE(ParseEscapePattern(std::string_view(text.constData(), size_t(text.size())), p, &at), error);
    if (error == PatternError::UnknownEscape)
        QCOMPARE(int(at), text.indexOf('<'));
    if (error != PatternError::None)
        return;
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(p.bytes), bytes);
    // Typed text has no wildcards, yet any must still be as long as bytes.
    QCOMPARE(p.any, std::string(p.bytes.size(), '\0'));
}

void TestBytePattern::caselessMatchesAsciiLettersOnly()
{
    CBytePattern p;
    p.bytes = "aZ@";
    // Filled by hand because no parser runs here; it needs one entry for each byte of the pattern.
    p.any.assign(3, '\0');
    p.caseless = true;
    // Folding works both ways: pattern 'a' meets 'A', and pattern 'Z' meets 'z'.
    QVERIFY(p.Matches("Az@"));
    QVERIFY(!p.Matches("Az`")); // '@' and '`' differ by the case bit but are not letters
    p.caseless = false;
    QVERIFY(!p.Matches("Az@"));
}

QTEST_APPLESS_MAIN(TestBytePattern)
#include "tst_bytepattern.moc"
