#include "sockets/autoreply.h"

#include "platform/cp932.h"
#include "sockets/commsocket.h"

#include <QTimer>

#include <algorithm>

CAutoReplyEngine::CAutoReplyEngine(QObject *parent) : QObject(parent)
{
    AddEntryObserver(this);
}

CAutoReplyEngine::~CAutoReplyEngine()
{
    RemoveEntryObserver(this);
    for (auto &[entry, timer] : m_pending)
        delete timer;
}

bool CAutoReplyEngine::SetRules(const std::vector<CAutoReplyRule> &rules, int *badIndex, QString *error)
{
    std::vector<std::unique_ptr<CCompiledRule>> compiled;
    for (size_t i = 0; i < rules.size(); ++i) {
        QString why;
        auto c = CCompiledRule::Compile(rules[i], &why);
        if (!c) {
            if (badIndex)
                *badIndex = int(i);
            if (error)
                *error = why;
            return false;
        }
        compiled.push_back(std::move(c));
    }
    m_rules = rules;
    m_compiled = std::move(compiled);
    m_hits.assign(rules.size(), 0);
    m_bLimitReported.assign(rules.size(), false);
    m_leadPairs.reset();
    m_leadRules.clear();
    m_otherRules.clear();
    m_nLongestLiteral = 0;
    m_bAnyEnabled = false;
    for (size_t i = 0; i < rules.size(); ++i) {
        if (!rules[i].enabled)
            continue;
        m_bAnyEnabled = true;
        const CCompiledRule &c = *m_compiled[i];
        if (c.Kind() == MatchKind::Exact)
            continue;
        uint16_t pair = 0;
        if (c.LeadPair(pair)) {
            m_leadPairs.set(pair);
            m_leadRules.push_back(int(i));
        } else {
            m_otherRules.push_back(int(i));
        }
        if (c.Kind() != MatchKind::Regex)
            m_nLongestLiteral = std::max(m_nLongestLiteral, c.Length());
    }
    // Old positions mean nothing to new rules.
    m_streams.clear();
    return true;
}

int64_t CAutoReplyEngine::Hits(int index) const
{
    return index >= 0 && size_t(index) < m_hits.size() ? m_hits[size_t(index)] : 0;
}

bool CAutoReplyEngine::InScope(const CAutoReplyRule &rule, const CCommSocket &entry) const
{
    switch (rule.scope) {
    case ReplyScope::All:
        return true;
    case ReplyScope::Kind:
        return entry.GetKind() == rule.scopeValue;
    case ReplyScope::LocalPort:
        return int(entry.GetLocalPort()) == rule.scopeValue;
    }
    return false;
}

void CAutoReplyEngine::EntryReceived(CCommSocket &entry, const char *data, int n)
{
    if (!m_bAnyEnabled || n <= 0)
        return;
    if (entry.m_nSocketType == SOCK_TYPE_STREAM)
        MatchStream(entry, data, size_t(n));
    else
        MatchRecord(entry, data, size_t(n));
}

void CAutoReplyEngine::MatchRecord(CCommSocket &entry, const char *data, size_t size)
{
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const CAutoReplyRule &rule = m_rules[i];
        if (!rule.enabled || !InScope(rule, entry))
            continue;
        const CCompiledRule &c = *m_compiled[i];
        CCompiledRule::Match match;
        if (c.Kind() == MatchKind::Exact) {
            if (!c.EqualsRecord(data, size))
                continue;
            match.end = size;
            match.groups.assign(10, std::string());
            match.groups[0].assign(data, size);
        } else {
            const auto outcome = c.Find(data, size, 0, match, nullptr);
            if (outcome == CCompiledRule::Outcome::Limit)
                ReportLimit(int(i));
            if (outcome != CCompiledRule::Outcome::Found)
                continue;
        }
        Answer(entry, int(i), match);
        return;
    }
}

void CAutoReplyEngine::MatchStream(CCommSocket &entry, const char *data, size_t size)
{
    // Until reads carry record bounds of their own, each read is the record the
    // whole-record rules compare with; a read they answer is answered whole.
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const CAutoReplyRule &rule = m_rules[i];
        if (!rule.enabled || m_compiled[i]->Kind() != MatchKind::Exact || !InScope(rule, entry))
            continue;
        if (!m_compiled[i]->EqualsRecord(data, size))
            continue;
        Stream &s = m_streams[&entry];
        s.window.append(data, size);
        s.answered = s.literalsFrom = s.base + s.window.size();
        if (s.window.size() > kStreamWindow) {
            const size_t cut = s.window.size() - kStreamWindow;
            s.window.erase(0, cut);
            s.base += cut;
        }
        CCompiledRule::Match match;
        match.end = size;
        match.groups.assign(10, std::string());
        match.groups[0].assign(data, size);
        Answer(entry, int(i), match);
        return;
    }
    if (m_leadRules.empty() && m_otherRules.empty())
        return;

    Stream &s = m_streams[&entry];
    s.resume.resize(m_rules.size(), 0);
    s.window.append(data, size);
    if (s.window.size() > kStreamWindow) {
        const size_t cut = s.window.size() - kStreamWindow;
        s.window.erase(0, cut);
        s.base += cut;
    }
    const char *w = s.window.data();
    const size_t end = s.window.size();
    auto local = [&s](uint64_t offset) { return size_t(offset > s.base ? offset - s.base : 0); };

    for (;;) {
        const size_t floor = local(s.answered);
        int bestRule = -1;
        CCompiledRule::Match best;
        // The literal rules behind the shared pair filter: the first start where one
        // matches, the earliest rule there.
        if (!m_leadRules.empty()) {
            for (size_t pos = std::max(floor, local(s.literalsFrom)); pos + 1 < end && bestRule < 0; ++pos) {
                const uint16_t pair = uint16_t(uint8_t(w[pos]) | uint8_t(w[pos + 1]) << 8);
                if (!m_leadPairs.test(pair))
                    continue;
                for (int i : m_leadRules) {
                    if (!InScope(m_rules[size_t(i)], entry) || !m_compiled[size_t(i)]->MatchesAt(w, end, pos))
                        continue;
                    bestRule = i;
                    best.start = pos;
                    best.end = pos + m_compiled[size_t(i)]->Length();
                    best.groups.assign(10, std::string());
                    best.groups[0].assign(w + pos, best.end - pos);
                    break;
                }
            }
        }
        for (int i : m_otherRules) {
            if (!InScope(m_rules[size_t(i)], entry))
                continue;
            const size_t from = std::max(floor, local(s.resume[size_t(i)]));
            if (bestRule >= 0 && from > best.start)
                continue;
            CCompiledRule::Match match;
            size_t resume = end;
            const auto outcome = m_compiled[size_t(i)]->Find(w, end, from, match, &resume);
            s.resume[size_t(i)] = s.base + resume;
            if (outcome == CCompiledRule::Outcome::Limit)
                ReportLimit(i);
            if (outcome != CCompiledRule::Outcome::Found)
                continue;
            // Kept for the next round when it loses now.
            s.resume[size_t(i)] = s.base + match.start;
            if (bestRule < 0 || match.start < best.start || (match.start == best.start && i < bestRule)) {
                bestRule = i;
                best = std::move(match);
            }
        }
        if (bestRule < 0)
            break;
        s.answered = s.base + best.end;
        Answer(entry, bestRule, best);
    }
    // No literal rule can start a match before this any more.
    const size_t tail = m_nLongestLiteral > 0 ? m_nLongestLiteral - 1 : 0;
    s.literalsFrom = std::max(s.answered, s.base + (end > tail ? end - tail : 0));
}

void CAutoReplyEngine::Answer(CCommSocket &entry, int index, const CCompiledRule::Match &match)
{
    ++m_hits[size_t(index)];
    emit RuleHit(index);
    const std::string reply = m_compiled[size_t(index)]->ComposeReply(match);
    const int delay = m_rules[size_t(index)].delayMs;
    if (delay <= 0) {
        SendReply(&entry, reply);
        return;
    }
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    CCommSocket *target = &entry;
    m_pending.emplace(target, timer);
    connect(timer, &QTimer::timeout, this, [this, target, timer, reply] {
        for (auto it = m_pending.lower_bound(target); it != m_pending.end() && it->first == target; ++it) {
            if (it->second == timer) {
                m_pending.erase(it);
                break;
            }
        }
        timer->deleteLater();
        SendReply(target, reply);
    });
    timer->start(delay);
}

void CAutoReplyEngine::SendReply(CCommSocket *entry, const std::string &bytes)
{
    if (bytes.empty())
        return;
    const int result = entry->SendData(bytes.data(), int(bytes.size()));
    emit Replied(entry, int(bytes.size()), result);
}

void CAutoReplyEngine::ReportLimit(int index)
{
    if (m_bLimitReported[size_t(index)])
        return;
    m_bLimitReported[size_t(index)] = true;
    emit Problem(tr("自動応答の規則 %1「%2」は照合の上限に達しました。この規則は受信データの一部を照合できません。")
                     .arg(index + 1)
                     .arg(DecodeCp932(m_rules[size_t(index)].name)));
}

void CAutoReplyEngine::EntryClosing(CCommSocket &entry)
{
    m_streams.erase(&entry);
    auto [first, last] = m_pending.equal_range(&entry);
    for (auto it = first; it != last; ++it)
        delete it->second;
    m_pending.erase(first, last);
}
