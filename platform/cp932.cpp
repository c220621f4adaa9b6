#include "platform/cp932.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <memory>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Every byte and every lead/trail pair decoded once, so that painting a large text or
// loading a file never runs the codec and a bad unit always gives exactly one U+FFFD.
// Single bytes are fixed here rather than asked of the codec, which maps the controls
// 0x1A, 0x1C and 0x7F to one another.
struct Cp932Tables {
    char16_t single[256];
    char16_t pairs[256][256] = {};
    Cp932RoundTrip strict = {};

    Cp932Tables()
    {
        for (int b = 0; b < 256; ++b) {
            if (b < 0x80) {
                single[b] = char16_t(b);
                strict.single[b] = char16_t(b);
            } else if (b >= 0xA1 && b <= 0xDF) {
                single[b] = char16_t(0xFF61 + (b - 0xA1)); // half-width katakana
                strict.single[b] = single[b];
                strict.code[single[b]] = uint16_t(b);
            } else {
                single[b] = kReplacement; // lone lead byte, 0x80, 0xA0, 0xFD..0xFF
                strict.single[b] = char16_t(kCp932RawBase + b);
            }
        }
        // One converter each way for all pairs: the error flag stays set once raised, so
        // every pair is judged by its result instead.
        QStringDecoder decoder("windows-31j", QStringConverter::Flag::Stateless);
        QStringEncoder encoder("windows-31j", QStringConverter::Flag::Stateless);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsCp932LeadByte(static_cast<unsigned char>(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsCp932TrailByte(static_cast<unsigned char>(trail)))
                    continue;
                const char bytes[2] = {char(lead), char(trail)};
                char16_t ch = kReplacement;
                if (decoder.isValid()) {
                    // A pair that does not decode gives U+FFFD or the SUB control.
                    const QString s = decoder.decode(QByteArrayView(bytes, 2));
                    if (s.size() == 1 && s.at(0) != QChar(kReplacement) && s.at(0) != QChar(0x1A))
                        ch = s.at(0).unicode();
                }
                pairs[lead][trail] = ch;
                if (ch == kReplacement || ch < 0x80 || IsCp932RawChar(ch))
                    continue;
                // A character the codec cannot encode comes out as the substitute FC FC,
                // which itself decodes to nothing, so a match is a true round trip.
                const QByteArray back = encoder.encode(QStringView(&ch, 1));
                if (back != QByteArrayView(bytes, 2))
                    continue;
                const uint16_t code = uint16_t(lead << 8 | trail);
                strict.pair[code] = ch;
                strict.code[ch] = code;
            }
        }
    }
};

const Cp932Tables &Tables()
{
    static const std::unique_ptr<Cp932Tables> tables = std::make_unique<Cp932Tables>();
    return *tables;
}

} // namespace

const Cp932RoundTrip &Cp932RoundTripTables() { return Tables().strict; }

QString DecodeCp932(const char *data, qsizetype size)
{
    if (size <= 0)
        return QString();
    const Cp932Tables &t = Tables();
    QString result(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    char16_t *const begin = out;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *out++ = b;
            ++i;
        } else if (IsCp932LeadByte(b) && i + 1 < size && IsCp932TrailByte(p[i + 1])) {
            *out++ = t.pairs[b][p[i + 1]];
            i += 2;
        } else {
            *out++ = t.single[b];
            ++i;
        }
    }
    result.truncate(out - begin);
    return result;
}

QByteArray EncodeCp932(const QString &text, bool *ok)
{
    // ASCII as itself and the rest through the round-trip table: the codec would swap
    // 0x1A, 0x1C and 0x7F and give pairs that decode to other characters.
    const Cp932RoundTrip &t = Tables().strict;
    QByteArray out;
    out.reserve(text.size() * 2);
    bool allMapped = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        const uint16_t code = t.code[c];
        if (code >= 0x100)
            out += char(code >> 8);
        if (code) {
            out += char(code & 0xFF);
            continue;
        }
        // One "?" for each character, a surrogate pair included.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out += '?';
        allMapped = false;
    }
    if (ok)
        *ok = allMapped;
    return out;
}

int CompareCp932NoCase(const std::string &a, const std::string &b)
{
    // One unit: a double-byte pair as a whole, or one byte with ASCII letters folded.
    auto unitAt = [](const std::string &s, size_t &i) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (IsCp932LeadByte(b0) && i + 1 < s.size()) {
            const auto b1 = static_cast<unsigned char>(s[i + 1]);
            i += 2;
            return int(b0) << 8 | int(b1);
        }
        ++i;
        return b0 >= 'A' && b0 <= 'Z' ? int(b0) + ('a' - 'A') : int(b0);
    };
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const int ua = unitAt(a, i);
        const int ub = unitAt(b, j);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}
