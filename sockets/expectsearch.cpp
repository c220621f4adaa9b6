#include "sockets/expectsearch.h"

#include <QCoreApplication>

#include <algorithm>

CExpectSearch::~CExpectSearch() = default;

std::unique_ptr<CExpectSearch> CExpectSearch::Make(Kind kind, const std::string &pattern, QString *error)
{
    CAutoReplyRule rule;
    rule.match = kind == Kind::Text ? MatchKind::Contains : kind == Kind::Regex ? MatchKind::Regex : MatchKind::Hex;
    rule.pattern = pattern;
    auto compiled = CCompiledRule::Compile(rule, error);
    if (!compiled)
        return nullptr;
    if (compiled->Kind() == MatchKind::Hex && compiled->Length() == 0) {
        if (error)
            *error = QCoreApplication::translate("CAutoReply", "パターンが空です");
        return nullptr;
    }
    std::unique_ptr<CExpectSearch> search(new CExpectSearch);
    search->m_rule = std::move(compiled);
    return search;
}

bool CExpectSearch::Feed(const char *data, size_t size)
{
    m_buffer.append(data, size);
    if (!m_bFound)
        Search();
    return m_bFound;
}

bool CExpectSearch::Reset()
{
    if (!m_bFound)
        return false;
    m_bFound = false;
    m_nResume = m_nFloor = m_nMatchEnd;
    m_groups.assign(10, std::string());
    Search();
    return m_bFound;
}

void CExpectSearch::Search()
{
    const uint64_t end = StreamSize();
    const uint64_t windowStart = end > kWindow ? end - kWindow : 0;
    m_nResume = std::max({m_nResume, m_nFloor, windowStart, m_nBase});
    if (m_nResume < end) {
        CCompiledRule::Match match;
        size_t resume = m_buffer.size();
        const auto outcome =
            m_rule->Find(m_buffer.data(), m_buffer.size(), size_t(m_nResume - m_nBase), match, &resume, m_nBase != 0);
        if (outcome == CCompiledRule::Outcome::Found) {
            m_bFound = true;
            m_nMatchStart = m_nBase + match.start;
            m_nMatchEnd = m_nBase + match.end;
            m_groups = std::move(match.groups);
            m_groups.resize(10);
            m_nResume = m_nMatchEnd;
        } else {
            m_bLimit = m_bLimit || outcome == CCompiledRule::Outcome::Limit;
            m_nResume = std::max(m_nResume, m_nBase + resume);
        }
    }
    // Keep what a later match may start on, and the bytes a regular expression may
    // look back on before it.
    uint64_t keep = std::max(m_nResume, windowStart);
    keep -= std::min<uint64_t>(keep - m_nBase, m_rule->Context());
    // Dropped in halves, so a byte is moved a bounded number of times.
    if (keep - m_nBase >= std::max<uint64_t>(4096, m_buffer.size() / 2)) {
        m_buffer.erase(0, size_t(keep - m_nBase));
        m_nBase = keep;
    }
}
