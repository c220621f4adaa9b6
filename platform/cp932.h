#pragma once
// Shift-JIS (CP932) text: model data stays bytes; these convert for display and input.
#include <QByteArray>
#include <QString>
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
