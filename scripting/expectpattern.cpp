/*
 * Compiles a pattern once, then searches a growing byte buffer with it. Compile builds either a
 * PCRE2 program with its match context and result block, or a byte string with a parallel mask of
 * wildcards, and Find takes the path for whichever is there. The caller keeps scanFrom between
 * calls on the same buffer. Regex searches write into the pattern's own result block, so one
 * object must not be searched from two threads at once.
 */
#include "scripting/expectpattern.h"

#include "codecs/bytepattern.h"

#include <QCoreApplication>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>

namespace {

// A runaway expression gives up within milliseconds instead of holding the event loop.
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000;

} // namespace

struct CExpectPattern::Regex {
    pcre2_code *code = nullptr;
    pcre2_match_context *context = nullptr;
    pcre2_match_data *data = nullptr;
    ~Regex()
    {
        // PCRE2's free functions accept null, so a Regex whose expression did not compile is
        // released here too.
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

// Defined here because unique_ptr needs the complete Regex type to delete it.
CExpectPattern::~CExpectPattern() = default;

std::unique_ptr<CExpectPattern> CExpectPattern::Compile(Kind kind, const std::string &text, QString *error)
{
    std::unique_ptr<CExpectPattern> p(new CExpectPattern);
    p->m_kind = kind;
    if (kind == Kind::Regex) {
        auto re = std::make_unique<Regex>();
        int code = 0;
        PCRE2_SIZE at = 0;
        // PCRE2_NEVER_UTF stops an expression from turning on UTF mode by itself, so received
        // bytes need not be valid UTF-8 and offsets count bytes.
        re->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), PCRE2_NEVER_UTF, &code, &at,
                                 nullptr);
        if (!re->code) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(code, message, sizeof message);
            *error = QCoreApplication::translate("CScript", "正規表現が使えません (%1 文字目): %2")
                         .arg(qulonglong(at) + 1)
                         .arg(QString::fromLatin1(reinterpret_cast<const char *>(message)));
            return nullptr;
        }
        // The result is ignored because pcre2_match falls back to the interpreter. The partial
        // mode is compiled as well, since Find asks for it.
        pcre2_jit_compile(re->code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_SOFT);
        re->context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(re->context, kMatchLimit);
        pcre2_set_depth_limit(re->context, kDepthLimit);
        re->data = pcre2_match_data_create_from_pattern(re->code, nullptr);
        p->m_pRegex = std::move(re);
        return p;
    }
    CBytePattern pattern;
    const PatternError e = kind == Kind::Hex ? ParseHexPattern(text, pattern) : ParseEscapePattern(text, pattern);
    if (e == PatternError::Empty || (e == PatternError::None && pattern.Size() == 0)) {
        *error = QCoreApplication::translate("CScript", "パターンが空です");
        return nullptr;
    }
    if (e != PatternError::None) {
        *error = kind == Kind::Hex ? QCoreApplication::translate("CScript", "HEX パターンは 2 桁の 16 進数か ?? の並びです")
                                   : QCoreApplication::translate("CScript", "パターンに不明なエスケープがあります");
        return nullptr;
    }
    p->m_bytes = pattern.bytes;
    p->m_any = pattern.any;
    return p;
}

std::optional<CExpectPattern::Match> CExpectPattern::Find(const char *data, size_t size, size_t &scanFrom) const
{
    if (m_pRegex) {
        // PCRE2 rejects a start offset beyond the subject's end.
        if (scanFrom > size)
            scanFrom = size;
        // A soft partial match tells where a match may still begin; nothing before that
        // is looked at again.
        const int rc = pcre2_match(m_pRegex->code, reinterpret_cast<PCRE2_SPTR>(data), size, scanFrom,
                                   PCRE2_PARTIAL_SOFT, m_pRegex->data, m_pRegex->context);
        const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(m_pRegex->data);
        if (rc == PCRE2_ERROR_PARTIAL) {
            // For the expression abc on "xxab" the partial match begins at 2, so the next search
            // starts there and finds the match once "c" has come.
            scanFrom = ov[0];
            return std::nullopt;
        }
        if (rc < 0) {
            scanFrom = size;
            return std::nullopt;
        }
        Match m;
        m.start = ov[0];
        m.end = ov[1];
        const uint32_t pairs = pcre2_get_ovector_count(m_pRegex->data);
        for (uint32_t i = 1; i < pairs; ++i) {
            // rc is one more than the highest group set. With (a)|(b) on "a", pairs is 3 and rc is
            // 2, so group 2 becomes the unset pair 1, 0.
            if (ov[2 * i] == PCRE2_UNSET || int(i) >= rc)
                m.groups.emplace_back(1, 0);
            else
                m.groups.emplace_back(ov[2 * i], ov[2 * i + 1]);
        }
        return m;
    }
    const size_t n = m_bytes.size();
    // Also keeps size - n below from wrapping around.
    if (size < n) {
        return std::nullopt;
    }
    const bool firstAny = m_any[0] != 0;
    for (size_t i = scanFrom; i + n <= size; ++i) {
        if (!firstAny) {
            // Only starts with room for the whole pattern are searched: with size 10, n 3 and i 2
            // that is 6 bytes, offsets 2 to 7.
            const void *hit = std::memchr(data + i, m_bytes[0], size - n + 1 - i);
            if (!hit)
                break;
            i = size_t(static_cast<const char *>(hit) - data);
        }
        size_t k = 1;
        while (k < n && (m_any[k] || data[i + k] == m_bytes[k]))
            ++k;
        if (k == n) {
            Match m;
            m.start = i;
            m.end = i + n;
            scanFrom = m.end;
            return m;
        }
    }
    // With size 10 and n 3 the next search begins at 8, the first start that lacked bytes; max
    // keeps scanFrom from moving back.
    scanFrom = std::max(scanFrom, size - n + 1);
    return std::nullopt;
}
