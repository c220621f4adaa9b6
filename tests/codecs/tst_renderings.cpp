/*
 * Checks the HEX, CHR and TXT renderings of raw bytes against fixed texts, and that CHR text can
 * be encoded back to the bytes it came from. The three renderers share one signature: each appends
 * to a running store and replaces the chunk with the text of the latest bytes, so most tests look
 * at both strings. The control code table has to be set up before any of them run. The last test
 * compares HEX with a slow byte-by-byte version over many lengths and offsets, and also checks the
 * writer that fills a caller's buffer.
 */
#include "codecs/escapeencoder.h"
#include "codecs/renderings.h"

#include <QTest>

#include <cstdio>
#include <string>

using namespace Qt::StringLiterals;

class TestRenderings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, ahead of the other tests, so the table is ready for both the
    // renderers and the encoder.
    void initTestCase() { InitControlCodeTable(); }
    void renderings_data();
    void renderings();
    void appendsToStoreAndReplacesChunk();
    void emptyOrNegativeCount_data();
    void emptyOrNegativeCount();
    void everyByteRoundTripsThroughChr();
    void hexOfEveryLengthAndAlignment();
};

void TestRenderings::renderings_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("chr");
    QTest::addColumn<QByteArray>("txt");

    // HEX and CHR end every byte with a space, the last one included; TXT adds no separators.
    QTest::newRow("text and line end") << "AB\r\n"_ba << "41 42 0d 0a "_ba << "A B <CR> <LF> "_ba
                                       << "AB\r\n"_ba;
    // TXT shows a NUL as the single byte 0xA5, so its length still equals the input's. The _ba
    // suffix keeps the NUL, as it takes the literal's length and doesn't stop at a terminator.
    QTest::newRow("NUL") << "\0"_ba << "00 "_ba << "<NUL> "_ba << "\xA5"_ba;
    QTest::newRow("DEL") << "\x7F"_ba << "7f "_ba << "<DEL> "_ba << "\x7F"_ba;
    // The first space is the byte itself, the second the separator.
    QTest::newRow("space doubles in CHR") << " "_ba << "20 "_ba << "  "_ba << " "_ba;
    QTest::newRow("HM and CL, not VT and FF") << "\x0B\x0C"_ba << "0b 0c "_ba << "<HM> <CL> "_ba
                                              << "\x0B\x0C"_ba;
    QTest::newRow("US and ESC") << "\x1F\x1B"_ba << "1f 1b "_ba << "<US> <ESC> "_ba << "\x1F\x1B"_ba;
    QTest::newRow("half-width katakana") << "\xA1\xB1\xDF"_ba << "a1 b1 df "_ba
                                         << "\xA1 \xB1 \xDF "_ba << "\xA1\xB1\xDF"_ba;
    // CHR works byte by byte and doesn't pair lead and trail bytes, so each half comes out as its
    // own lower-case hex token.
    QTest::newRow("double-byte pair split in CHR") << "\x88\x9F"_ba << "88 9f "_ba << "<88> <9f> "_ba
                                                   << "\x88\x9F"_ba;
    // 0xA0 and 0xE0 sit just outside the range 0xA1 to 0xDF, whose ends the katakana row shows
    // passing through unchanged.
    QTest::newRow("0x80, 0xA0, 0xE0, 0xFF") << "\x80\xA0\xE0\xFF"_ba << "80 a0 e0 ff "_ba
                                            << "<80> <a0> <e0> <ff> "_ba << "\x80\xA0\xE0\xFF"_ba;
    // The expected TXT literal is split because the b would otherwise be read as a hex digit of
    // \xA5.
    QTest::newRow("NUL inside text") << "a\0b\0"_ba << "61 00 62 00 "_ba << "a <NUL> b <NUL> "_ba
                                     << "a\xA5" "b\xA5"_ba;
}

void TestRenderings::renderings()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, chr);
    QFETCH(QByteArray, txt);

    struct Case {
        void (*render)(const char *, int, std::string &, std::string &);
        QByteArray expected;
    } cases[] = {{RenderHex, hex}, {RenderChr, chr}, {RenderTxt, txt}};
    // Both strings start empty for each renderer, so store and chunk must come out equal.
    for (const Case &c : cases) {
        std::string store, chunk;
        c.render(input.constData(), int(input.size()), store, chunk);
        QCOMPARE(QByteArray::fromStdString(chunk), c.expected);
        QCOMPARE(QByteArray::fromStdString(store), c.expected);
    }
}

void TestRenderings::appendsToStoreAndReplacesChunk()
{
    // The two start with different contents to tell the roles apart: "41 " must survive in front
    // of the new text, "old chunk" must vanish.
    std::string store = "41 ", chunk = "old chunk";
    RenderHex("\x01\x02", 2, store, chunk);
    QCOMPARE(chunk, std::string("01 02 "));
    QCOMPARE(store, std::string("41 01 02 "));

    store = "A ";
    chunk = "old";
    RenderChr("\x02", 1, store, chunk);
    QCOMPARE(chunk, std::string("<STX> "));
    QCOMPARE(store, std::string("A <STX> "));

    store = "x";
    chunk = "old";
    RenderTxt("yz", 2, store, chunk);
    QCOMPARE(chunk, std::string("yz"));
    QCOMPARE(store, std::string("xyz"));
}

void TestRenderings::emptyOrNegativeCount_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -5;
}

void TestRenderings::emptyOrNegativeCount()
{
    QFETCH(int, count);
    for (auto render : {RenderHex, RenderChr, RenderTxt}) {
        std::string store = "kept", chunk = "stale";
        // The input isn't empty, so only the count can stop the renderer. The stale chunk must
        // still be cleared, or a caller would take the previous text for new.
        render("abc", count, store, chunk);
        QVERIFY(chunk.empty());
        QCOMPARE(store, std::string("kept"));
    }
}

void TestRenderings::everyByteRoundTripsThroughChr()
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(char(b));

    // Each byte alone: its CHR text without the trailing space encodes back to the byte.
    for (int b = 0; b < 256; ++b) {
        std::string store, chunk;
        RenderChr(all.data() + b, 1, store, chunk);
        // Guards the pop_back below and names the failing byte: the shortest valid text is one
        // character and its space.
        QVERIFY2(chunk.size() >= 2 && chunk.back() == ' ', qPrintable(QString::number(b)));
        // Left in, the separator would be encoded as a second byte, 0x20.
        chunk.pop_back();
        std::string out;
        EncodeEscapeText(chunk.c_str(), out, int(chunk.size()));
        QVERIFY2(out == std::string(1, char(b)), qPrintable(QString::number(b)));
    }

    // All bytes in one chunk: every byte comes back followed by the separating space.
    std::string store, chunk;
    RenderChr(all.data(), int(all.size()), store, chunk);
    std::string out, expected;
    EncodeEscapeText(chunk.c_str(), out, int(chunk.size()));
    // The separators are encoded as well, so 256 input bytes come back as 512.
    for (char c : all) {
        expected.push_back(c);
        expected.push_back(' ');
    }
    QCOMPARE(QByteArray::fromStdString(out), QByteArray::fromStdString(expected));
}

// The wide path takes sixteen bytes at a time: every length around its blocks, at every
// alignment, and every byte value in every lane, against the text built byte by byte.
void TestRenderings::hexOfEveryLengthAndAlignment()
{
    std::string data;
    // Long enough for the furthest read below: offset 15 plus 320 bytes ends at 335 of 336.
    for (int i = 0; i < 256 + 16 + 64; ++i)
        data.push_back(char((i * 167 + 13) & 0xFF)); // 167 is odd: the first 256 take every value
    auto reference = [](const char *p, size_t n) {
        std::string out;
        // Two digits, the space and the terminator snprintf writes.
        char three[4];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(three, sizeof three, "%02x ", static_cast<unsigned char>(p[i]));
            out += three;
        }
        return out;
    };
    std::string chunk(1000, 'z'); // longer than some texts: none of it may stay
    for (size_t offset = 0; offset < 16; ++offset) {
        // Runs from no bytes to four whole blocks of sixteen, with every partial tail in between.
        for (size_t n = 0; n <= 64; ++n) {
            std::string store = "s";
            RenderHex(data.data() + offset, int(n), store, chunk);
            const std::string want = reference(data.data() + offset, n);
            QCOMPARE(chunk, want);
            QCOMPARE(store, "s" + want);
        }
        std::string store;
        // Makes 320 bytes, or twenty blocks. Over the sixteen offsets each lane reads 320
        // neighbouring places in the data, more than the 256 needed to meet every value.
        const size_t n = 256 + 16 + 48;
        RenderHex(data.data() + offset, int(n), store, chunk);
        QCOMPARE(store, reference(data.data() + offset, n));
        // Written in place, with nothing past count * 3.
        std::string out(n * 3 + 8, '#');
        // The buffer has eight '#' beyond the 960 characters due, so writing a little too far, as
        // a wide store might, changes them and shows up below.
        WriteHexText(data.data() + offset, n, out.data());
        QCOMPARE(out.substr(n * 3), std::string(8, '#'));
        QCOMPARE(out.substr(0, n * 3), store);
    }
}

QTEST_APPLESS_MAIN(TestRenderings)
#include "tst_renderings.moc"
