/*
 * Two parsers fill a CBytePattern, and Matches compares it with raw bytes. The hex parser builds
 * the bytes and the wildcard flags side by side; the escape parser checks the tokens first, then
 * has the send encoder make the bytes. Both replace the old bytes and flags but leave caseless as
 * the caller set it.
 */
#include "codecs/bytepattern.h"

#include "codecs/escapeencoder.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Lower-case letters are left out, so "<stx>" does not have the name form.
bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '4'); }

// The length of a "<" token in the name form (2 or 3 name characters and ">") at p, or 0.
size_t NameTokenLength(std::string_view text, size_t p)
{
    size_t k = p + 1;
    while (k - p - 1 < 3 && k < text.size() && IsNameChar(text[k]))
        ++k;
    // For "<STX>" at 0, k stops at 4, n is 3 and the length is 5. "<ABCD>" stops at the "D" and
    // gives 0.
    const size_t n = k - p - 1;
    return n >= 2 && k < text.size() && text[k] == '>' ? n + 2 : 0;
}

} // namespace

// p must have Size() readable bytes, as no length is checked here.
bool CBytePattern::Matches(const char *p) const
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (any[i])
            continue;
        if (caseless ? FoldAscii(p[i]) != FoldAscii(bytes[i]) : p[i] != bytes[i])
            return false;
    }
    return true;
}

PatternError ParseHexPattern(std::string_view text, CBytePattern &out)
{
    out.bytes.clear();
    out.any.clear();
    int high = -1; // the first digit of a pair under way
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            if (high >= 0)
                return PatternError::OddHexDigits;
            continue;
        }
        if (c == '?') {
            if (high >= 0 || i + 1 >= text.size() || text[i + 1] != '?')
                return high >= 0 ? PatternError::OddHexDigits : PatternError::BadHexDigit;
            // A placeholder that is never compared; it keeps bytes and any the same length.
            out.bytes.push_back('\0');
            out.any.push_back('\1');
            ++i;
            continue;
        }
        const int v = HexValue(c);
        if (v < 0)
            return PatternError::BadHexDigit;
        if (high < 0) {
            high = v;
            continue;
        }
        out.bytes.push_back(char(high * 16 + v));
        out.any.push_back('\0');
        high = -1;
    }
    if (high >= 0)
        return PatternError::OddHexDigits;
    return out.bytes.empty() ? PatternError::Empty : PatternError::None;
}

PatternError ParseEscapePattern(std::string_view text, CBytePattern &out, size_t *errorAt)
{
    out.bytes.clear();
    out.any.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<')
            continue;
        // Three name characters and the ">" fit in four. The copy supplies the ending zero that a
        // string_view lacks.
        const std::string body(text.substr(i + 1, 4));
        if (ParseEscapeToken(body.c_str()) >= 0)
            continue;
        // Hex tokens always parse, so a refused token in the name form names nothing.
        if (NameTokenLength(text, i) > 0) {
            if (errorAt)
                *errorAt = i;
            return PatternError::UnknownEscape;
        }
    }
    // Any "<" that was not refused but is no escape is left to the encoder, just as in a send.
    EncodeEscapeText(text.data(), out.bytes, int(text.size()));
    out.any.assign(out.bytes.size(), '\0');
    return out.bytes.empty() ? PatternError::Empty : PatternError::None;
}
