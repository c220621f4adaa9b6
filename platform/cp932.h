#pragma once
// Shift-JIS (CP932) text: model data stays bytes; these convert for display and input.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

// Decodes CP932 bytes for display. A byte or pair that does not decode becomes exactly
// one U+FFFD, so that a display position maps back to a known byte offset.
QString DecodeCp932(const char *data, qsizetype size);
inline QString DecodeCp932(const std::string &s) { return DecodeCp932(s.data(), qsizetype(s.size())); }
inline QString DecodeCp932(const QByteArray &s) { return DecodeCp932(s.constData(), s.size()); }

// Encodes text as CP932. *ok (when given) is false if a character has no CP932 form.
QByteArray EncodeCp932(const QString &text, bool *ok = nullptr);

// True when the byte is the lead byte of a CP932 double-byte character.
constexpr bool IsCp932LeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// True when the byte may follow a lead byte as the second byte of a pair.
constexpr bool IsCp932TrailByte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Bytes of the unit that DecodeCp932 turns into one character at pos: 2 for a lead byte
// followed by a trail byte, else 1. Every unit gives exactly one QChar.
constexpr int Cp932UnitLength(const char *data, qsizetype size, qsizetype pos)
{
    return pos + 1 < size && IsCp932LeadByte(static_cast<unsigned char>(data[pos]))
                   && IsCp932TrailByte(static_cast<unsigned char>(data[pos + 1]))
               ? 2
               : 1;
}

// Bytes 0x80..0xFF that no character stands for are held in editable text as the
// private-use characters U+F780..U+F7FF (base + byte), so any bytes save back unchanged.
constexpr char16_t kCp932RawBase = 0xF700;

constexpr bool IsCp932RawChar(char16_t c)
{
    return c >= kCp932RawBase + 0x80 && c <= kCp932RawBase + 0xFF;
}

// The mapping as an editor needs it: only pairs whose character encodes back to the same
// pair, so decoded text always encodes to its bytes. DecodeCp932 decodes more pairs (the
// duplicated NEC and IBM codes) for display.
struct Cp932RoundTrip {
    // Byte -> character when it stands alone: ASCII as itself, half-width katakana, and
    // the raw-byte character for everything else.
    char16_t single[256];
    // Pair (lead << 8 | trail) -> character; 0: none (not a pair, or no round trip).
    char16_t pair[0x10000];
    // Character -> its byte (< 0x100, half-width katakana) or pair; 0 for ASCII, which is
    // itself, and for characters CP932 cannot hold.
    uint16_t code[0x10000];
};

// Built on first use, then shared; safe to call from any thread.
const Cp932RoundTrip &Cp932RoundTripTables();

// Case-insensitive comparison of CP932 texts: ASCII letters folded, a double-byte
// character compared as one unit. <0, 0 or >0.
int CompareCp932NoCase(const std::string &a, const std::string &b);
