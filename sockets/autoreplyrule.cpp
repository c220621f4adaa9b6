#include "sockets/autoreplyrule.h"

#include "codecs/bytepattern.h"
#include "codecs/escapeencoder.h"

#include <QCoreApplication>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Enough for any sane pattern over a 64 KiB window, small enough that a runaway one
// gives up within milliseconds instead of holding the window.
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000;

std::string Encode(const std::string &text)
{
    std::string out;
    EncodeEscapeText(text.c_str(), out, int(text.size()));
    return out;
}

} // namespace

struct CCompiledRule::Regex
{
    pcre2_code *code = nullptr;
    pcre2_match_context *context = nullptr;
    pcre2_match_data *data = nullptr;
    size_t lookbehind = 0;
    size_t lookBack = 0; // bytes before a start the pattern may look at

    ~Regex()
    {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

CCompiledRule::~CCompiledRule() = default;

std::unique_ptr<CCompiledRule> CCompiledRule::Compile(const CAutoReplyRule &rule, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return nullptr;
    };
    std::unique_ptr<CCompiledRule> c(new CCompiledRule);
    c->m_kind = rule.match;
    if (rule.delayMs < 0 || rule.delayMs > CAutoReplyRule::kMaxDelayMs)
        return fail(QCoreApplication::translate("CAutoReply", "遅延は 0 から 60000 ms までです"));
    switch (rule.match) {
    case MatchKind::Exact:
    case MatchKind::Contains:
        c->m_bytes = Encode(rule.pattern);
        c->m_mask.assign(c->m_bytes.size(), false);
        if (c->m_bytes.empty())
            return fail(QCoreApplication::translate("CAutoReply", "パターンが空です"));
        break;
    case MatchKind::Hex: {
        // The same hex syntax as the find bar's.
        CBytePattern hex;
        if (ParseHexPattern(rule.pattern, hex) != PatternError::None)
            return fail(QCoreApplication::translate("CAutoReply", "HEX パターンは 2 桁の 16 進数か ?? の並びです"));
        c->m_bytes = hex.bytes;
        for (char any : hex.any) {
            c->m_mask.push_back(any != 0);
            c->m_bWildcard = c->m_bWildcard || any != 0;
        }
        break;
    }
    case MatchKind::Regex: {
        const std::string bytes = Encode(rule.pattern);
        if (bytes.empty())
            return fail(QCoreApplication::translate("CAutoReply", "パターンが空です"));
        int code = 0;
        PCRE2_SIZE offset = 0;
        auto re = std::make_unique<Regex>();
        // Bytes, not characters: no UTF, and a pattern may not switch it on.
        re->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(bytes.data()), bytes.size(), PCRE2_NEVER_UTF, &code,
                                 &offset, nullptr);
        if (!re->code) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(code, message, sizeof message);
            return fail(QCoreApplication::translate("CAutoReply", "正規表現の誤り (位置 %1): %2")
                            .arg(offset)
                            .arg(QString::fromLatin1(reinterpret_cast<const char *>(message))));
        }
        pcre2_jit_compile(re->code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
        re->context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(re->context, kMatchLimit);
        pcre2_set_depth_limit(re->context, kDepthLimit);
        re->data = pcre2_match_data_create_from_pattern(re->code, nullptr);
        uint32_t behind = 0;
        pcre2_pattern_info(re->code, PCRE2_INFO_MAXLOOKBEHIND, &behind);
        re->lookbehind = behind;
        // A line's "^" and a word boundary look at the byte before a start too.
        const bool looksBack = bytes.find('^') != std::string::npos || bytes.find("\\b") != std::string::npos
                               || bytes.find("\\B") != std::string::npos;
        re->lookBack = std::max<size_t>(behind, looksBack ? 1 : 0);
        c->m_regex = std::move(re);
        // Plain bytes up to the first special character; one followed by a quantifier
        // is not fixed.
        static const std::string special = "\\^$.|?*+()[]{}";
        for (size_t k = 0; k < bytes.size() && special.find(bytes[k]) == std::string::npos; ++k) {
            if (k + 1 < bytes.size() && std::string("?*+{").find(bytes[k + 1]) != std::string::npos)
                break;
            c->m_regexPrefix += bytes[k];
        }
        break;
    }
    }

    // The reply: escape text between the $n insertions, "$$" for a dollar sign.
    const std::string &r = rule.reply;
    std::string literal;
    auto flush = [&] {
        if (!literal.empty())
            c->m_reply.push_back({Encode(literal), -1});
        literal.clear();
    };
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i] == '$' && i + 1 < r.size() && r[i + 1] >= '0' && r[i + 1] <= '9') {
            flush();
            c->m_reply.push_back({std::string(), r[i + 1] - '0'});
            ++i;
        } else if (r[i] == '$' && i + 1 < r.size() && r[i + 1] == '$') {
            literal += '$';
            ++i;
        } else {
            literal += r[i];
        }
    }
    flush();
    for (const Piece &p : c->m_reply) {
        c->m_bReplyUsesGroups = c->m_bReplyUsesGroups || p.group >= 0;
        c->m_fixedReply += p.bytes;
    }
    if (c->m_bReplyUsesGroups)
        c->m_fixedReply.clear();
    return c;
}

bool CCompiledRule::EqualsRecord(const char *data, size_t size) const
{
    return size == m_bytes.size() && std::memcmp(data, m_bytes.data(), size) == 0;
}

bool CCompiledRule::LeadPair(uint16_t &pair) const
{
    if (m_kind == MatchKind::Regex || m_kind == MatchKind::Exact || m_bytes.size() < 2 || m_mask[0] || m_mask[1])
        return false;
    pair = uint16_t(uint8_t(m_bytes[0]) | uint8_t(m_bytes[1]) << 8);
    return true;
}

bool CCompiledRule::RegexLeadPair(uint16_t &pair) const
{
    if (m_regexPrefix.size() < 2)
        return false;
    pair = uint16_t(uint8_t(m_regexPrefix[0]) | uint8_t(m_regexPrefix[1]) << 8);
    return true;
}

bool CCompiledRule::RegexPrefixAt(const char *data, size_t size, size_t pos) const
{
    const size_t n = std::min(m_regexPrefix.size(), size - std::min(pos, size));
    return std::memcmp(data + pos, m_regexPrefix.data(), n) == 0;
}

size_t CCompiledRule::Context() const
{
    return m_regex ? m_regex->lookBack : 0;
}

CCompiledRule::Outcome CCompiledRule::Find(const char *data, size_t size, size_t from, Match &match,
                                           size_t *resume, bool midStream, bool partialWaits) const
{
    if (!m_regex) {
        const size_t n = m_bytes.size();
        if (m_kind == MatchKind::Exact || n == 0) {
            if (resume)
                *resume = size;
            return Outcome::None;
        }
        for (size_t pos = from; pos + n <= size; ++pos) {
            if (!m_mask[0]) {
                const void *hit = std::memchr(data + pos, m_bytes[0], size - n + 1 - pos);
                if (!hit)
                    break;
                pos = size_t(static_cast<const char *>(hit) - data);
            }
            if (MatchesAt(data, size, pos)) {
                match.start = pos;
                match.end = pos + n;
                match.groups.assign(10, std::string());
                match.groups[0].assign(data + pos, n);
                return Outcome::Found;
            }
        }
        if (resume && partialWaits) {
            // The first place from which the data's tail is the pattern's head.
            size_t pos = std::max(from, size >= n ? size - n + 1 : 0);
            for (; pos < size; ++pos) {
                size_t k = 0;
                while (pos + k < size && (m_mask[k] || data[pos + k] == m_bytes[k]))
                    ++k;
                if (pos + k == size)
                    break;
            }
            *resume = pos;
        } else if (resume) {
            *resume = std::max(from, size >= n ? size - n + 1 : 0);
        }
        return Outcome::None;
    }

    const Regex &re = *m_regex;
    const uint32_t options = PCRE2_NOTEMPTY | (midStream ? PCRE2_NOTBOL : 0);
    const auto subject = reinterpret_cast<PCRE2_SPTR>(data);
    auto found = [&] {
        const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(re.data);
        const uint32_t pairs = pcre2_get_ovector_count(re.data);
        match.start = ov[0];
        match.end = ov[1];
        match.groups.assign(10, std::string());
        for (uint32_t g = 0; g < std::min<uint32_t>(pairs, 10); ++g)
            if (ov[2 * g] != PCRE2_UNSET && ov[2 * g + 1] >= ov[2 * g])
                match.groups[g].assign(data + ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
        return Outcome::Found;
    };
    auto limit = [](int rc) {
        return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT;
    };
    if (!resume) {
        const int rc = pcre2_match(re.code, subject, size, from, options, re.data, re.context);
        return rc >= 0 ? found() : limit(rc) ? Outcome::Limit : Outcome::None;
    }
    // One pass tells both: a whole match that starts first, or where one could still
    // begin once more bytes come.
    int rc = pcre2_match(re.code, subject, size, from, options | PCRE2_PARTIAL_HARD, re.data, re.context);
    if (rc >= 0)
        return found();
    if (limit(rc)) {
        *resume = size;
        return Outcome::Limit;
    }
    if (partialWaits) {
        *resume = rc == PCRE2_ERROR_PARTIAL ? std::max(from, size_t(pcre2_get_ovector_pointer(re.data)[0])) : size;
        return Outcome::None;
    }
    size_t next = size > re.lookbehind ? size - re.lookbehind : 0;
    if (rc == PCRE2_ERROR_PARTIAL) {
        const size_t partial = pcre2_get_ovector_pointer(re.data)[0];
        // A match that ends at the last byte but could grow is taken as it stands.
        rc = pcre2_match(re.code, subject, size, from, options, re.data, re.context);
        if (rc >= 0)
            return found();
        if (limit(rc)) {
            *resume = size;
            return Outcome::Limit;
        }
        next = std::min(next, partial > re.lookbehind ? partial - re.lookbehind : 0);
    }
    *resume = std::max(from, next);
    return Outcome::None;
}

std::string CCompiledRule::ComposeReply(const Match &match) const
{
    std::string out;
    AppendReply(match, out);
    return out;
}

void CCompiledRule::AppendReply(const Match &match, std::string &out) const
{
    if (!m_bReplyUsesGroups) {
        out += m_fixedReply;
        return;
    }
    for (const Piece &p : m_reply) {
        if (p.group < 0)
            out += p.bytes;
        else if (size_t(p.group) < match.groups.size())
            out += match.groups[size_t(p.group)];
    }
}

int64_t PairRun(const char *data, size_t size, size_t pos, int64_t room, size_t &end)
{
    const char b0 = data[pos];
    const char b1 = data[pos + 1];
    int64_t count = 0;
    size_t next = pos; // the first start allowed
    size_t at = pos;
#if defined(__SSE2__)
    // Sixteen places at a time: where both bytes stand.
    const __m128i v0 = _mm_set1_epi8(b0);
    const __m128i v1 = _mm_set1_epi8(b1);
    for (; at + 17 <= size; at += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, v0), _mm_cmpeq_epi8(y, v1))));
        // The last match may end one place into this block.
        const unsigned skip = unsigned(next - std::min(next, at));
        const unsigned open = 0xFFFFu & ~((1u << skip) - 1);
        mask &= open;
        // A run of one byte repeated fills the block: every other place is a match.
        if (mask == open) {
            const int64_t n = (16 - skip + 1) / 2;
            if (count + n < room) {
                count += n;
                next = at + skip + size_t(2 * n);
                continue;
            }
        }
        // Two different bytes cannot overlap themselves: every place is a match.
        if (b0 != b1 && mask != 0) {
            const int64_t n = __builtin_popcount(mask);
            if (count + n < room) {
                count += n;
                next = at + size_t(31 - __builtin_clz(mask)) + 2;
                continue;
            }
        }
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            mask &= ~(3u << bit); // and the place it overlaps
            next = at + bit + 2;
            if (++count == room) {
                end = next;
                return count;
            }
        }
    }
#endif
    for (; at + 1 < size; ++at) {
        if (at >= next && data[at] == b0 && data[at + 1] == b1) {
            next = at + 2;
            if (++count == room) {
                end = next;
                return count;
            }
        }
    }
    end = next;
    return count;
}
