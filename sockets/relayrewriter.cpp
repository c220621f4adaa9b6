#include "sockets/relayrewriter.h"

#include "history/recvrecord.h"

#include <algorithm>
#include <climits>

std::shared_ptr<const CRelayRules> CRelayRules::Make(const std::vector<CAutoReplyRule> &rules, int *badIndex,
                                                     QString *error)
{
    auto set = std::make_shared<CRelayRules>();
    for (size_t i = 0; i < rules.size(); ++i) {
        QString why;
        auto c = CCompiledRule::Compile(rules[i], &why);
        if (!c) {
            if (badIndex)
                *badIndex = int(i);
            if (error)
                *error = why;
            return nullptr;
        }
        set->m_compiled.push_back(std::move(c));
    }
    set->m_rules = rules;
    return set;
}

bool CRelayRules::Applies(size_t index, RelaySide side, int kind, int localPort, int relayKind) const
{
    const CAutoReplyRule &r = m_rules[index];
    if (!r.enabled)
        return false;
    if ((r.direction == RuleDirection::FromClient && side != RelayClient)
        || (r.direction == RuleDirection::FromServer && side != RelayServer))
        return false;
    switch (r.scope) {
    case ReplyScope::All:
        return true;
    case ReplyScope::Kind:
        return kind == r.scopeValue || (relayKind >= 0 && relayKind == r.scopeValue);
    case ReplyScope::LocalPort:
        return localPort == r.scopeValue;
    }
    return false;
}

CRelayRewriter::CRelayRewriter(std::shared_ptr<const CRelayRules> rules, RelaySide side, int kind, int localPort,
                               bool datagrams, int relayKind)
    : m_rules(std::move(rules)), m_bDatagrams(datagrams)
{
    for (size_t i = 0; m_rules && i < m_rules->Rules().size(); ++i) {
        if (!m_rules->Applies(i, side, kind, localPort, relayKind))
            continue;
        const CCompiledRule &c = m_rules->Compiled(i);
        if (c.Kind() == MatchKind::Exact) {
            m_exact.push_back(int(i));
            m_nLongestExact = std::max(m_nLongestExact, c.Length());
        } else {
            m_window.push_back(int(i));
            m_nContext = std::max(m_nContext, c.Context());
        }
    }
    m_resume.assign(m_window.size(), 0);
}

void CRelayRewriter::SetFrameGapUs(int64_t gapUs) { m_nFrameGapUs = std::max<int64_t>(gapUs, 0); }

int64_t CRelayRewriter::HoldLimitUs() const
{
    return m_nFrameGapUs > 0 ? std::min(m_nFrameGapUs, kMaxHoldUs) : kMaxHoldUs;
}

void CRelayRewriter::Feed(const char *data, size_t size, std::vector<Piece> &out, int64_t timeUs)
{
    if (!Active()) {
        if (size > 0 || m_bDatagrams)
            out.push_back({std::string(data, size), size, -1, RuleAction::Reply, 0, false, m_bDatagrams});
        m_end += size;
        m_emitted = m_end;
        return;
    }
    if (timeUs < 0)
        timeUs = RecvClockUs();
    if (m_bDatagrams) {
        // Each datagram on its own: "^" at its first byte, nothing carried over.
        m_buf.assign(data, size);
        m_base = m_emitted = 0;
        m_end = size;
        std::fill(m_resume.begin(), m_resume.end(), 0);
        const size_t first = out.size();
        bool whole = false;
        for (int i : m_exact) {
            if (m_rules->Compiled(size_t(i)).EqualsRecord(data, size)) {
                CCompiledRule::Match match;
                match.end = size;
                match.groups.assign(10, std::string());
                match.groups[0].assign(data, size);
                EmitRule(out, i, 0, size, match);
                whole = true;
                break;
            }
        }
        if (!whole)
            Scan(out, true);
        if (out.size() == first)
            out.push_back({});
        out.back().recordEnd = true;
        m_buf.clear();
        return;
    }
    if (size == 0)
        return;
    if (m_bFrameOpen && timeUs - m_nFrameLastUs >= m_nFrameGapUs)
        EndFrame(out);
    Release(out, timeUs);
    if (!m_exact.empty() && !m_bFrameOpen) {
        m_bFrameOpen = true;
        m_bFramePassed = false;
        m_frameStart = m_end;
    }
    m_nFrameLastUs = timeUs;
    m_buf.append(data, size);
    m_end += size;
    if (FrameHeld() && m_end - m_frameStart > m_nLongestExact)
        m_bFramePassed = true; // no exact rule can take it now: the others see it
    Scan(out, false);
    if (m_bFrameOpen && m_nFrameGapUs == 0)
        EndFrame(out);
    // A match is never longer than this: what waits longer for one goes as it stands.
    if (Held() > kMaxHeld && !FrameHeld())
        Scan(out, true);
    NoteHeld(timeUs);
    Trim();
}

int CRelayRewriter::HoldMs(int64_t nowUs) const
{
    if (Held() == 0)
        return -1;
    if (nowUs < 0)
        nowUs = RecvClockUs();
    int64_t due = m_nHeldSinceUs + HoldLimitUs();
    if (FrameHeld())
        due = std::min(due, m_nFrameLastUs + m_nFrameGapUs);
    return int(std::max<int64_t>(0, (due - nowUs + 999) / 1000));
}

void CRelayRewriter::Release(std::vector<Piece> &out, int64_t nowUs)
{
    if (Held() == 0 || m_bDatagrams)
        return;
    if (nowUs < 0)
        nowUs = RecvClockUs();
    const bool expired = nowUs - m_nHeldSinceUs >= HoldLimitUs();
    if (FrameHeld() && (expired || nowUs - m_nFrameLastUs >= m_nFrameGapUs))
        EndFrame(out);
    if (expired)
        Scan(out, true);
    NoteHeld(nowUs);
    Trim();
}

void CRelayRewriter::Finish(std::vector<Piece> &out)
{
    if (m_bDatagrams || !Active())
        return;
    if (m_bFrameOpen)
        EndFrame(out);
    Scan(out, true);
    m_nHeldSinceUs = -1;
    Trim();
}

void CRelayRewriter::EndFrame(std::vector<Piece> &out)
{
    if (!m_bFramePassed && m_end > m_frameStart) {
        const char *frame = m_buf.data() + (m_frameStart - m_base);
        const size_t n = size_t(m_end - m_frameStart);
        for (int i : m_exact) {
            if (!m_rules->Compiled(size_t(i)).EqualsRecord(frame, n))
                continue;
            // The frame is the exact rule's whole: what waited before it goes as it stands.
            Scan(out, true);
            CCompiledRule::Match match;
            match.start = size_t(m_frameStart - m_base);
            match.end = match.start + n;
            match.groups.assign(10, std::string());
            match.groups[0].assign(frame, n);
            m_bFrameOpen = false;
            EmitRule(out, i, m_frameStart, m_end, match);
            return;
        }
    }
    m_bFrameOpen = false;
    Scan(out, false);
}

void CRelayRewriter::Scan(std::vector<Piece> &out, bool final)
{
    const uint64_t stop = FrameHeld() ? m_frameStart : m_end;
    if (m_emitted >= stop)
        return;
    const char *buf = m_buf.data();
    const size_t size = size_t(stop - m_base);
    const bool midStream = m_base > 0;
    // Each rule's earliest match from where it may start; searched again only once a
    // match before it has gone past its start.
    struct Found {
        bool valid = false;
        bool found = false;
        uint64_t start = 0;
        uint64_t end = 0;
        CCompiledRule::Match match;
    };
    std::vector<Found> found(m_window.size());
    for (;;) {
        int best = -1;
        uint64_t bestStart = 0;
        uint64_t wait = stop; // the earliest start a match may still have once more comes
        int waitFirst = INT_MAX;
        for (size_t k = 0; k < m_window.size(); ++k) {
            Found &f = found[k];
            if (!f.valid || (f.found && f.start < m_emitted)) {
                f.valid = true;
                f.found = false;
                const uint64_t from = std::max(m_resume[k], m_emitted);
                m_resume[k] = from;
                if (from < stop) {
                    size_t resume = size;
                    const CCompiledRule &c = m_rules->Compiled(size_t(m_window[k]));
                    const auto outcome = c.Find(buf, size, size_t(from - m_base), f.match, &resume, midStream, !final);
                    if (outcome == CCompiledRule::Outcome::Limit
                        && std::find(m_limitRules.begin(), m_limitRules.end(), m_window[k]) == m_limitRules.end())
                        m_limitRules.push_back(m_window[k]);
                    if (outcome == CCompiledRule::Outcome::Found) {
                        f.found = true;
                        f.start = m_base + f.match.start;
                        f.end = m_base + f.match.end;
                        m_resume[k] = f.start;
                    } else {
                        m_resume[k] = std::max(from, m_base + resume);
                    }
                }
            }
            if (f.found) {
                if (best < 0 || f.start < bestStart) {
                    best = int(k);
                    bestStart = f.start;
                }
            } else if (m_resume[k] < wait) {
                wait = m_resume[k];
                waitFirst = int(k);
            }
        }
        // A match goes once no earlier one, nor one of an earlier rule at its start, can
        // still come.
        if (best >= 0 && (final || bestStart < wait || (bestStart == wait && waitFirst > best))) {
            const Found &f = found[size_t(best)];
            EmitPlain(out, f.start);
            EmitRule(out, m_window[size_t(best)], f.start, f.end, f.match);
            continue;
        }
        EmitPlain(out, final ? stop : wait);
        return;
    }
}

void CRelayRewriter::EmitPlain(std::vector<Piece> &out, uint64_t upTo)
{
    if (upTo <= m_emitted)
        return;
    const char *from = m_buf.data() + (m_emitted - m_base);
    const size_t n = size_t(upTo - m_emitted);
    Piece *last = out.empty() ? nullptr : &out.back();
    if (last && last->rule < 0 && !last->back && !last->recordEnd && last->delayMs == 0) {
        last->bytes.append(from, n);
        last->source += n;
    } else {
        out.push_back({std::string(from, n), n});
    }
    m_emitted = upTo;
}

void CRelayRewriter::EmitRule(std::vector<Piece> &out, int index, uint64_t start, uint64_t end,
                              const CCompiledRule::Match &match)
{
    const CAutoReplyRule &rule = m_rules->Rules()[size_t(index)];
    const CCompiledRule &c = m_rules->Compiled(size_t(index));
    Piece piece;
    piece.source = size_t(end - start);
    piece.rule = index;
    piece.action = rule.action;
    switch (rule.action) {
    case RuleAction::Reply:
        piece.bytes = c.ComposeReply(match);
        piece.back = true;
        piece.delayMs = rule.delayMs;
        break;
    case RuleAction::Replace:
        piece.bytes = c.ComposeReply(match);
        piece.delayMs = rule.delayMs;
        break;
    case RuleAction::Drop:
        break;
    case RuleAction::Delay:
        piece.bytes.assign(m_buf, size_t(start - m_base), piece.source);
        piece.delayMs = rule.delayMs;
        break;
    }
    out.push_back(std::move(piece));
    m_emitted = end;
}

void CRelayRewriter::Trim()
{
    // Only the context the rules look back on stays of what has gone.
    const uint64_t keep = std::max(m_base, m_emitted - std::min<uint64_t>(m_emitted, m_nContext));
    m_buf.erase(0, size_t(keep - m_base));
    m_base = keep;
}

void CRelayRewriter::NoteHeld(int64_t timeUs)
{
    if (Held() == 0)
        m_nHeldSinceUs = -1;
    else if (m_nHeldSinceUs < 0)
        m_nHeldSinceUs = timeUs;
}
