#pragma once
// The encodings a received text may be read in. Model data stays bytes; these say where
// a character's bytes end and turn bytes into text and typed text into bytes.
#include <QByteArray>
#include <QString>

#include <cstdint>

enum class TextEncoding : int32_t {
    Cp932 = 0, // the default
    Utf8 = 1,
};

// Reads a stored value: anything but a known one is CP932.
TextEncoding TextEncodingFromInt(int value);

// Bytes of the character that begins at data[0] (size bytes available), and whether it
// is one: a byte that starts no character in the encoding is a unit of its own, not valid.
struct TextUnit {
    int len;
    bool valid;
};
TextUnit TextUnitAt(TextEncoding encoding, const unsigned char *data, int64_t size);

// The character of a valid unit.
char32_t Utf8CodePoint(const unsigned char *data, int len);
// Screen cells of a character: two for the wide East Asian forms, else one.
int CodePointCells(char32_t c);

QString DecodeText(TextEncoding encoding, const char *data, qsizetype size);
// *ok (when given) is false if a character has no form in the encoding.
QByteArray EncodeText(TextEncoding encoding, const QString &text, bool *ok = nullptr);
