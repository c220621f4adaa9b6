#include "codecs/renderings.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

const char *const kControlNames[32] = {
    "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
    "<BS>",  "<HT>",  "<LF>",  "<HM>",  "<CL>",  "<CR>",  "<SO>",  "<SI>",
    "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
    "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>",
};

const char kHexDigits[] = "0123456789abcdef";

} // namespace

void AppendToStore(std::string &store, const char *data, size_t count)
{
    // A long history grows by a factor of four instead of two: each growth copies the
    // whole store into fresh pages, and the pages beyond the end are not touched until
    // they are written. Past a GiB the usual growth takes over, so as not to ask for
    // address space far beyond what the history may ever need.
    constexpr size_t kLarge = size_t(1) << 20;
    constexpr size_t kHuge = size_t(1) << 30;
    const size_t need = store.size() + count;
    if (need > store.capacity() && store.size() >= kLarge && store.capacity() < kHuge)
        store.reserve(std::max(need, store.capacity() * 4));
    store.append(data, count);
}

const char *ControlCodeText(unsigned char b)
{
    if (b < 0x20)
        return kControlNames[b];
    if (b == 0x7F)
        return "<DEL>";
    return nullptr;
}

namespace {

// "xx " of every byte, padded to four so that each is one fixed-size copy.
struct HexTable {
    char text[256][4];
};
const HexTable &hexTable()
{
    static const HexTable table = [] {
        HexTable t{};
        for (int b = 0; b < 256; ++b) {
            t.text[b][0] = kHexDigits[b >> 4];
            t.text[b][1] = kHexDigits[b & 15];
            t.text[b][2] = ' ';
        }
        return t;
    }();
    return table;
}

// The last byte's text is written three bytes at a time, so nothing lands past the end.
void hexScalar(const unsigned char *in, size_t count, char *out)
{
    const HexTable &table = hexTable();
    if (count == 0)
        return;
    for (size_t i = 0; i + 1 < count; ++i, out += 3)
        std::memcpy(out, table.text[in[i]], 4);
    std::memcpy(out, table.text[in[count - 1]], 3);
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen bytes at a time: both nibbles of each turned into digits by a table lookup in a
// register, then spread into three registers of "xx " text.
__attribute__((target("ssse3"))) void hexSsse3(const unsigned char *in, size_t count, char *out)
{
    const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kHexDigits));
    const __m128i low4 = _mm_set1_epi8(0x0F);
    // Output position k of a block of 48 takes character (k / 3) * 2 + k % 3 of the 32
    // digits, a space where k % 3 == 2; -1 (0x80 set) gives a zero, to be or'ed.
    alignas(16) static const struct Masks {
        signed char fromA[3][16], fromB[3][16], space[3][16];
        Masks()
        {
            for (int k = 0; k < 48; ++k) {
                const int r = k / 16, c = k % 16, byte = k / 3, part = k % 3;
                const int digit = byte * 2 + part;
                fromA[r][c] = part != 2 && byte < 8 ? static_cast<signed char>(digit) : -1;
                fromB[r][c] = part != 2 && byte >= 8 ? static_cast<signed char>(digit - 16) : -1;
                space[r][c] = part == 2 ? ' ' : 0;
            }
        }
    } masks;
    auto mask = [](const signed char *m) { return _mm_load_si128(reinterpret_cast<const __m128i *>(m)); };
    const __m128i a0 = mask(masks.fromA[0]), a1 = mask(masks.fromA[1]);
    const __m128i b1 = mask(masks.fromB[1]), b2 = mask(masks.fromB[2]);
    const __m128i s0 = mask(masks.space[0]), s1 = mask(masks.space[1]), s2 = mask(masks.space[2]);
    size_t i = 0;
    for (; i + 16 <= count; i += 16, out += 48) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i hi = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), low4));
        const __m128i lo = _mm_shuffle_epi8(digits, _mm_and_si128(v, low4));
        const __m128i first = _mm_unpacklo_epi8(hi, lo); // digits of bytes 0..7
        const __m128i second = _mm_unpackhi_epi8(hi, lo); // of bytes 8..15
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_or_si128(_mm_shuffle_epi8(first, a0), s0));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16),
                         _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first, a1), _mm_shuffle_epi8(second, b1)), s1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 32), _mm_or_si128(_mm_shuffle_epi8(second, b2), s2));
    }
    hexScalar(in + i, count - i, out);
}

const bool g_bSsse3 = __builtin_cpu_supports("ssse3");
#endif

} // namespace

void WriteHexText(const char *data, size_t count, char *out)
{
    const auto *in = reinterpret_cast<const unsigned char *>(data);
#if defined(__x86_64__) || defined(__i386__)
    if (g_bSsse3) {
        hexSsse3(in, count, out);
        return;
    }
#endif
    hexScalar(in, count, out);
}

void RenderHex(const char *data, int count, std::string &store, std::string &chunk)
{
    if (count <= 0) {
        chunk.clear();
        return;
    }
    // Grown, never emptied first: resize fills only what is new.
    const size_t size = size_t(count) * 3;
    chunk.resize(size);
    WriteHexText(data, size_t(count), chunk.data());
    AppendToStore(store, chunk.data(), size);
}

namespace {

// Every byte's CHR text, built once: at most "<DEL> " or "<ff> ", six characters,
// padded to eight so that each is one fixed-size copy.
struct ChrText {
    char text[8];
    unsigned char length;
};

struct ChrTable {
    ChrText entries[256] = {};
    ChrTable()
    {
        for (int v = 0; v < 256; ++v) {
            const auto b = static_cast<unsigned char>(v);
            ChrText &e = entries[v];
            std::string t;
            if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) {
                t = {char(b), ' '};
            } else if (const char *name = ControlCodeText(b)) {
                t = std::string(name) + ' ';
            } else {
                // 0x80..0x9F, 0xA0 and 0xE0..0xFF: the hex form the encoder reads back.
                t = {'<', kHexDigits[b >> 4], kHexDigits[b & 15], '>', ' '};
            }
            e.length = static_cast<unsigned char>(t.size());
            t.copy(e.text, t.size());
        }
    }
};

const ChrTable &Chr()
{
    static const ChrTable table;
    return table;
}

} // namespace

void RenderChr(const char *data, int count, std::string &store, std::string &chunk)
{
    chunk.clear();
    if (count <= 0)
        return;
    const ChrTable &table = Chr();
    chunk.resize(size_t(count) * 6 + 2);
    char *out = chunk.data();
    for (int i = 0; i < count; ++i) {
        const ChrText &e = table.entries[static_cast<unsigned char>(data[i])];
        std::memcpy(out, e.text, 8);
        out += e.length;
    }
    chunk.resize(size_t(out - chunk.data()));
    AppendToStore(store, chunk.data(), chunk.size());
}

void RenderTxt(const char *data, int count, std::string &store, std::string &chunk)
{
    chunk.clear();
    if (count <= 0)
        return;
    chunk.assign(data, size_t(count));
    char *p = chunk.data();
    char *const end = p + count;
    while ((p = static_cast<char *>(std::memchr(p, '\0', size_t(end - p)))) != nullptr)
        *p++ = char(0xA5); // half-width katakana middle dot
    AppendToStore(store, chunk.data(), chunk.size());
}

int ChrByteLength(unsigned char b)
{
    return Chr().entries[b].length;
}

namespace {

// The CHR length of a byte is 2, plus 3 for a name or hex form, plus 1 for a
// three-letter name: compares on 32 bytes at a time, with a clone for AVX2 where the
// processor has it. With the top bit flipped the unsigned ranges become signed ones,
// which every vector unit compares natively.
typedef signed char Bytes32 __attribute__((vector_size(32)));

__attribute__((target_clones("avx2", "default")))
uint64_t ChrExtraLength32(const unsigned char *d, size_t blocks)
{
    uint64_t total = 0;
    while (blocks > 0) {
        // Each lane adds at most 4 per block: 31 blocks fit in a signed byte.
        const size_t run = std::min<size_t>(blocks, 31);
        Bytes32 acc = {};
        for (size_t i = 0; i < run; ++i) {
            Bytes32 b;
            std::memcpy(&b, d + i * 32, 32);
            const Bytes32 x = b ^ (signed char)0x80; // 0x00 -> -128, 0xFF -> 127
            const Bytes32 del = x == (signed char)(0x7F ^ 0x80);
            const Bytes32 ctl = (x < (signed char)(0x20 ^ 0x80)) | del;
            const Bytes32 hex = ((x >= 0) & (x <= 0x20)) | (x >= 0x60);
            const Bytes32 longName = (x <= (signed char)(0x07 ^ 0x80))
                                     | ((x >= (signed char)(0x10 ^ 0x80)) & (x <= (signed char)(0x18 ^ 0x80)))
                                     | (x == (signed char)(0x1A ^ 0x80)) | (x == (signed char)(0x1B ^ 0x80)) | del;
            acc += ((ctl | hex) & 3) + (longName & 1);
        }
        for (int l = 0; l < 32; ++l)
            total += uint64_t(acc[l]);
        d += run * 32;
        blocks -= run;
    }
    return total;
}

} // namespace

uint64_t ChrTextLength(const char *data, size_t count)
{
    const auto *d = reinterpret_cast<const unsigned char *>(data);
    const size_t blocks = count / 32;
    uint64_t total = 2 * uint64_t(count) + ChrExtraLength32(d, blocks);
    for (size_t i = blocks * 32; i < count; ++i)
        total += uint64_t(Chr().entries[d[i]].length) - 2;
    return total;
}
