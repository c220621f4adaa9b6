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

// Encodes one code point; false when CP932 has no form for it. A fresh encoder each
// time: once raised, an encoder's error flag stays set.
bool EncodeOne(QStringView ch, QByteArray &out)
{
    QStringEncoder encoder("windows-31j", QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(ch);
    if (!encoder.isValid() || encoder.hasError() || bytes.isEmpty())
        return false;
    out += bytes;
    return true;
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
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        if (ok)
            *ok = true;
        return text.toLatin1();
    }

    QStringEncoder encoder("windows-31j", QStringConverter::Flag::Stateless);
    if (encoder.isValid()) {
        QByteArray whole = encoder.encode(text);
        if (!encoder.hasError()) {
            if (ok)
                *ok = true;
            return whole;
        }
    }
    // Something has no CP932 form: encode piece by piece and put "?" for each such character.
    QByteArray out;
    out.reserve(text.size() * 2);
    bool allMapped = true;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                      && text.at(i + 1).isLowSurrogate()
                                  ? 2
                                  : 1;
        const QStringView ch = QStringView(text).mid(i, len);
        if (ch.at(0).unicode() < 0x80) {
            out += char(ch.at(0).unicode());
        } else if (!EncodeOne(ch, out)) {
            out += '?';
            allMapped = false;
        }
        i += len;
    }
    if (ok)
        *ok = allMapped;
    return out;
}
