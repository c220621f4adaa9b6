/*
 * Checks how a saved frame's text becomes the bytes to send, and how lists of frames are kept in a
 * JSON file. A frame is written either as escape text or as hex; the tests compose both forms,
 * convert between them and compare the bytes, with placeholders for a counter and checksums filled
 * in on the way. Refused text or files must give an error message and leave the caller's converted
 * text or frame list as it was.
 */
#include "sockets/savedframes.h"

#include "codecs/escapeencoder.h"
#include "platform/language.h"
#include "tests/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSavedFrames : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so all the tests run with the translations
    // and the control code table set up.
    void initTestCase()
    {
        InstallTranslations(u"ja"_s);
        InitControlCodeTable();
    }
    void hexAndEscapeSendTheSameBytes_data();
    void hexAndEscapeSendTheSameBytes();
    void placeholders_data();
    void placeholders();
    void invalidTextRefused_data();
    void invalidTextRefused();
    void fileRoundTrip();
    void invalidFileRefused_data();
    void invalidFileRefused();
};

// Returns the composed bytes, or the error text in their place, so that a refused frame shows its
// reason in the failed comparison instead of an empty string.
std::string Compose(const CSavedFrame &f, int64_t counter = 0)
{
    std::string out;
    QString error;
    if (!ComposeSavedFrame(f, counter, out, &error))
        return "<error: " + error.toStdString() + '>';
    return out;
}

void TestSavedFrames::hexAndEscapeSendTheSameBytes_data()
{
    QTest::addColumn<QString>("escape");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QByteArray>("bytes");
    // The literal is split because a hex escape takes in every hex digit that follows: "\x02AB"
    // would be read as one escape.
    QTest::newRow("names and hex tokens") << u"<STX>AB<ff><ETX>"_s << u"02 41 42 FF 03"_s
                                          << QByteArray("\x02"
                                                        "AB\xff\x03");
    // The dollar before the brace is written as <24> because a plain ${x} would be read as a
    // placeholder and refused, as a row of invalidTextRefused_data shows.
    QTest::newRow("lt and dollar kept literal") << u"<3c>$<24>{x}"_s << u"3C 24 24 7B 78 7D"_s << QByteArray("<$${x}");
    // The 7 is the counter value the test passes to Compose; the placeholder itself stays as it is
    // in the hex form.
    QTest::newRow("counter between bytes") << u"<STX>${n}<ETX>"_s << u"02 ${n} 03"_s
                                           << QByteArray("\x02"
                                                         "7\x03");
    // The sum of the bytes before the placeholder: 0x41 + 0x42 = 0x83.
    QTest::newRow("checksum after bytes")
        << u"AB${checksum:sum8}"_s << u"41 42 ${checksum:sum8}"_s << QByteArray("AB\x83");
    QTest::newRow("cp932 text") << u"日本"_s << u"93 FA 96 7B"_s << QByteArray("\x93\xfa\x96\x7b");
}

// A frame made in hex and the same frame typed as escape text go out alike, and each
// form converts into the other.
void TestSavedFrames::hexAndEscapeSendTheSameBytes()
{
    QFETCH(QString, escape);
    QFETCH(QString, hex);
    QFETCH(QByteArray, bytes);
    CSavedFrame e;
    e.text = escape;
    CSavedFrame h;
    h.text = hex;
    h.hex = true;
    QCOMPARE(QByteArray::fromStdString(Compose(e, 7)), bytes);
    QCOMPARE(QByteArray::fromStdString(Compose(h, 7)), bytes);

    QString converted;
    QString error;
    // The flag tells which form the input is in: false for escape text, true for hex.
    QVERIFY2(ConvertSavedFrameText(escape, false, converted, &error), qPrintable(error));
    QCOMPARE(converted, hex);
    // The way back is judged by its bytes, not its spelling, since different escape texts can mean
    // the same bytes: both $ and <24> give 0x24.
    QVERIFY2(ConvertSavedFrameText(hex, true, converted, &error), qPrintable(error));
    e.text = converted;
    QCOMPARE(QByteArray::fromStdString(Compose(e, 7)), bytes);
}

void TestSavedFrames::placeholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("crLf");
    QTest::addColumn<int>("checksum");
    QTest::addColumn<qint64>("counter");
    QTest::addColumn<QByteArray>("bytes");
    // CRC-16/MODBUS of "123456789" is 0x4B37, customarily little-endian.
    QTest::newRow("checksum mid-frame") << u"123456789${checksum:crc16-modbus}<ETX>"_s << false << 0 << qint64(0)
                                        << QByteArray("123456789\x37\x4b\x03");
    // The value does not fit in 32 bits, so a narrower counter anywhere on the way would change
    // the digits.
    QTest::newRow("counter grows in digits")
        << u"N=${n}"_s << false << 0 << qint64(1234567890123) << QByteArray("N=1234567890123");
    // The checksum runs over the digits as sent, not the number 12: 0x31 xor 0x32 = 0x03.
    QTest::newRow("checksum covers the counter")
        << u"${n}${checksum:xor8}"_s << false << 0 << qint64(12) << QByteArray("12\x03");
    // The line end is added first and the frame's own checksum last, covering it: 0x41 + 0x35 +
    // 0x0D + 0x0A = 0x8D.
    QTest::newRow("framing after placeholders")
        << u"A${n}"_s << true << int(ChecksumKind::Sum8) << qint64(5) << QByteArray("A5\r\n\x8d");
}

void TestSavedFrames::placeholders()
{
    QFETCH(QString, text);
    QFETCH(bool, crLf);
    QFETCH(int, checksum);
    QFETCH(qint64, counter);
    QFETCH(QByteArray, bytes);
    CSavedFrame f;
    f.text = text;
    f.crLf = crLf;
    // The table holds the kind as an int; the rows with 0 expect nothing to be appended.
    f.checksum = ChecksumKind(checksum);
    QCOMPARE(QByteArray::fromStdString(Compose(f, counter)), bytes);
}

void TestSavedFrames::invalidTextRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hex");
    QTest::newRow("odd hex digits") << u"02 4"_s << true;
    QTest::newRow("not hex") << u"02 G1"_s << true;
    QTest::newRow("unknown placeholder") << u"A${x}"_s << false;
    QTest::newRow("unknown checksum") << u"A${checksum:md5}"_s << false;
    QTest::newRow("unclosed placeholder") << u"A${n"_s << false;
}

void TestSavedFrames::invalidTextRefused()
{
    QFETCH(QString, text);
    QFETCH(bool, hex);
    CSavedFrame f;
    f.text = text;
    f.hex = hex;
    std::string out;
    QString error;
    QVERIFY(!ComposeSavedFrame(f, 0, out, &error));
    QVERIFY(!error.isEmpty());
    // A marker value, to show that a failed conversion does not touch its output.
    QString converted = u"unchanged"_s;
    QVERIFY(!ConvertSavedFrameText(text, hex, converted, &error));
    QCOMPARE(converted, u"unchanged"_s);
}

void TestSavedFrames::fileRoundTrip()
{
    std::vector<CSavedFrame> frames(2);
    frames[0].name = u"起動"_s;
    frames[0].text = u"<STX>GO${n}<ETX>"_s;
    frames[0].crLf = true;
    frames[0].checksum = ChecksumKind::Crc16Modbus;
    frames[0].order = ByteOrder::Big;
    frames[0].key = u"Ctrl+F5"_s;
    frames[0].counter = 41;
    frames[1].name = u"poll"_s;
    frames[1].text = u"01 03 ${checksum:crc16-modbus}"_s;
    frames[1].hex = true;
    // Zero must come back as zero, not as a missing value replaced by a default.
    frames[1].repeatCount = 0;
    frames[1].repeatIntervalMs = 250;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Frames.json"_s);
    QString error;
    QVERIFY(WriteSavedFramesFile(path, frames, &error));
    std::vector<CSavedFrame> back;
    QVERIFY2(ReadSavedFramesFile(path, back, &error), qPrintable(error));
    QVERIFY(back == frames);
    // A file that does not exist is not an error: it reads as an empty list. The two frames still
    // in back from the read before must be cleared.
    QVERIFY(ReadSavedFramesFile(dir.filePath(u"none.json"_s), back, &error));
    QVERIFY(back.empty());
}

void TestSavedFrames::invalidFileRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not json") << QByteArray("{\"version\": 1, \"frames\": [");
    // From here on the rows are well-formed JSON, so the refusal has to come from checking the
    // contents.
    QTest::newRow("newer version") << QByteArray(R"({"version": 2, "frames": []})");
    QTest::newRow("no frames") << QByteArray(R"({"version": 1})");
    QTest::newRow("frame without text") << QByteArray(R"({"version": 1, "frames": [{"name": "a"}]})");
    QTest::newRow("bad checksum") << QByteArray(
        R"({"version": 1, "frames": [{"name": "a", "text": "", "checksum": "md5"}]})");
    QTest::newRow("negative counter") << QByteArray(
        R"({"version": 1, "frames": [{"name": "a", "text": "", "counter": -1}]})");
}

void TestSavedFrames::invalidFileRefused()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Frames.json"_s);
    WriteFile(path, bytes);
    std::vector<CSavedFrame> frames(1);
    QString error;
    QVERIFY(!ReadSavedFramesFile(path, frames, &error));
    // The message must name the file that was refused.
    QVERIFY(error.contains(path));
    QCOMPARE(frames.size(), size_t(1)); // what the caller held is left alone
}

QTEST_GUILESS_MAIN(TestSavedFrames)
#include "tst_savedframes.moc"
