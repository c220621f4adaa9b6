#include "platform/textencoding.h"

#include "platform/cp932.h"

TextEncoding TextEncodingFromInt(int value)
{
    return value == int(TextEncoding::Utf8) ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// A well-formed UTF-8 sequence: no overlong forms, no surrogates, nothing past U+10FFFF.
TextUnit Utf8Unit(const unsigned char *d, int64_t size)
{
    const unsigned char b = d[0];
    if (b < 0x80)
        return {1, true};
    int len;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return {1, false};
    }
    if (size < len || d[1] < lo || d[1] > hi)
        return {1, false};
    for (int i = 2; i < len; ++i) {
        if (!IsContinuation(d[i]))
            return {1, false};
    }
    return {len, true};
}

} // namespace

TextUnit TextUnitAt(TextEncoding encoding, const unsigned char *data, int64_t size)
{
    if (size <= 0)
        return {0, false};
    if (encoding == TextEncoding::Utf8)
        return Utf8Unit(data, size);
    const unsigned char b = data[0];
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF))
        return {1, true};
    if (IsCp932LeadByte(b) && size > 1 && IsCp932TrailByte(data[1]))
        return {2, true};
    return {1, false};
}

char32_t Utf8CodePoint(const unsigned char *d, int len)
{
    switch (len) {
    case 1: return d[0];
    case 2: return char32_t(d[0] & 0x1F) << 6 | (d[1] & 0x3F);
    case 3: return char32_t(d[0] & 0x0F) << 12 | char32_t(d[1] & 0x3F) << 6 | (d[2] & 0x3F);
    default:
        return char32_t(d[0] & 0x07) << 18 | char32_t(d[1] & 0x3F) << 12 | char32_t(d[2] & 0x3F) << 6
               | (d[3] & 0x3F);
    }
}

int CodePointCells(char32_t c)
{
    if (c < 0x1100)
        return 1;
    const bool wide = (c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF)
                      || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
                      || (c >= 0xA000 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
                      || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
                      || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6)
                      || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF)
                      || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

QString DecodeText(TextEncoding encoding, const char *data, qsizetype size)
{
    if (encoding == TextEncoding::Cp932)
        return DecodeCp932(data, size);
    // One U+FFFD per byte that starts no character, as the CP932 decoder does.
    QString out;
    out.reserve(size);
    const auto *d = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype p = 0; p < size;) {
        const TextUnit u = Utf8Unit(d + p, size - p);
        if (!u.valid) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            const char32_t c = Utf8CodePoint(d + p, u.len);
            if (QChar::requiresSurrogates(c)) {
                out += QChar(QChar::highSurrogate(c));
                out += QChar(QChar::lowSurrogate(c));
            } else {
                out += QChar(char16_t(c));
            }
        }
        p += u.len;
    }
    return out;
}

QByteArray EncodeText(TextEncoding encoding, const QString &text, bool *ok)
{
    if (encoding == TextEncoding::Cp932)
        return EncodeCp932(text, ok);
    if (ok) {
        // A lone surrogate has no UTF-8 form.
        *ok = true;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                *ok = false;
        }
    }
    return text.toUtf8();
}
