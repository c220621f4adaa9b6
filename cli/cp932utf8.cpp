#include "cli/cp932utf8.h"

#include "platform/cp932.h"
#include "platform/textencoding.h"

#include <cstring>
#include <memory>

namespace {

// The UTF-8 of every single byte and every lead/trail pair, taken from DecodeCp932 so
// that the two never differ.
struct Utf8Tables {
    char single[256][4];   // length in [3]
    char pair[0x8000][4];  // (lead - 0x80) << 8 | trail for the lead bytes; length in [3]

    static void put(char *to, char16_t c)
    {
        if (c < 0x80) {
            to[0] = char(c);
            to[3] = 1;
        } else if (c < 0x800) {
            to[0] = char(0xC0 | (c >> 6));
            to[1] = char(0x80 | (c & 0x3F));
            to[3] = 2;
        } else {
            to[0] = char(0xE0 | (c >> 12));
            to[1] = char(0x80 | ((c >> 6) & 0x3F));
            to[2] = char(0x80 | (c & 0x3F));
            to[3] = 3;
        }
    }

    Utf8Tables()
    {
        std::memset(pair, 0, sizeof pair);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString s = DecodeCp932(&byte, 1);
            put(single[b], s.at(0).unicode());
        }
        std::string pairs;
        for (int lead = 0x80; lead < 0x100; ++lead) {
            if (!IsCp932LeadByte(static_cast<unsigned char>(lead)))
                continue;
            pairs.clear();
            for (int trail = 0; trail < 0x100; ++trail) {
                if (IsCp932TrailByte(static_cast<unsigned char>(trail)))
                    pairs += {char(lead), char(trail)};
            }
            // Each pair decodes to exactly one character.
            const QString s = DecodeCp932(pairs.data(), qsizetype(pairs.size()));
            qsizetype i = 0;
            for (int trail = 0; trail < 0x100; ++trail) {
                if (IsCp932TrailByte(static_cast<unsigned char>(trail)))
                    put(pair[(lead - 0x80) << 8 | trail], s.at(i++).unicode());
            }
        }
    }
};

const Utf8Tables &Tables()
{
    static const std::unique_ptr<Utf8Tables> t = std::make_unique<Utf8Tables>();
    return *t;
}

} // namespace

CCp932Utf8Stream::CCp932Utf8Stream() { Tables(); }

void CCp932Utf8Stream::Feed(const char *data, size_t size, std::string &out)
{
    const Utf8Tables &t = Tables();
    const auto *d = reinterpret_cast<const unsigned char *>(data);
    size_t i = 0;
    const size_t at = out.size();
    out.resize(at + 3 * (size + 1));
    char *o = out.data() + at;
    if (m_nPending >= 0 && size > 0) {
        const char *u = IsCp932TrailByte(d[0]) ? t.pair[(m_nPending - 0x80) << 8 | d[0]] : t.single[m_nPending];
        std::memcpy(o, u, 3);
        o += u[3];
        if (IsCp932TrailByte(d[0]))
            i = 1;
        m_nPending = -1;
    }
    while (i < size) {
        const unsigned char b = d[i];
        if (b < 0x80) {
            *o++ = char(b);
            ++i;
            continue;
        }
        if (IsCp932LeadByte(b)) {
            if (i + 1 == size) {
                m_nPending = b;
                break;
            }
            if (IsCp932TrailByte(d[i + 1])) {
                const char *u = t.pair[(b - 0x80) << 8 | d[i + 1]];
                std::memcpy(o, u, 3);
                o += u[3];
                i += 2;
                continue;
            }
        }
        const char *u = t.single[b];
        std::memcpy(o, u, 3);
        o += u[3];
        ++i;
    }
    out.resize(size_t(o - out.data()));
}

void CCp932Utf8Stream::Finish(std::string &out)
{
    if (m_nPending < 0)
        return;
    const char *u = Tables().single[m_nPending];
    out.append(u, size_t(u[3]));
    m_nPending = -1;
}

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Bytes of the character a lead byte starts; 0 for a byte that starts none.
int Utf8Length(unsigned char b)
{
    return b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
}

} // namespace

void CUtf8TextStream::Feed(const char *data, size_t size, std::string &out)
{
    std::string joined;
    if (!m_pending.empty()) {
        joined = m_pending + std::string(data, size);
        m_pending.clear();
        data = joined.data();
        size = joined.size();
    }
    const auto *d = reinterpret_cast<const unsigned char *>(data);
    size_t i = 0;
    while (i < size) {
        // NUL is shown as the middle dot the Shift-JIS text shows for it.
        if (d[i] == 0) {
            out += "\xEF\xBD\xA5";
            ++i;
            continue;
        }
        if (d[i] < 0x80) {
            const size_t from = i;
            while (i < size && d[i] < 0x80 && d[i] != 0)
                ++i;
            out.append(data + from, i - from);
            continue;
        }
        const TextUnit u = TextUnitAt(TextEncoding::Utf8, d + i, int64_t(size - i));
        if (u.valid) {
            out.append(data + i, size_t(u.len));
            i += size_t(u.len);
            continue;
        }
        // The start of a character whose rest is still to come.
        const int length = Utf8Length(d[i]);
        if (length > 1 && size - i < size_t(length)) {
            bool prefix = true;
            for (size_t k = i + 1; k < size; ++k)
                prefix = prefix && (d[k] & 0xC0) == 0x80;
            if (prefix) {
                m_pending.assign(data + i, size - i);
                return;
            }
        }
        out += kReplacement;
        ++i;
    }
}

void CUtf8TextStream::Finish(std::string &out)
{
    for (size_t i = 0; i < m_pending.size(); ++i)
        out += kReplacement;
    m_pending.clear();
}
