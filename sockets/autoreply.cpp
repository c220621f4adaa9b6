#include "sockets/autoreply.h"

#include "history/recvrecord.h"
#include "history/recvstore.h"
#include "sockets/commsocket.h"
#include "sockets/relaypair.h"
#include "sockets/sockettable.h"
#include "sockets/udprelay.h"

#include <QTimer>

#include <algorithm>
#include <cstring>

CAutoReplyEngine::CAutoReplyEngine(QObject *parent) : QObject(parent) {}

CAutoReplyEngine::~CAutoReplyEngine()
{
    for (auto &[entry, pending] : m_pending)
        delete pending.timer;
    DropFrames();
}

bool CAutoReplyEngine::SetRules(const std::vector<CAutoReplyRule> &rules, int *badIndex, QString *error)
{
    // Compiled once for the entries and the relays alike.
    std::shared_ptr<const CRelayRules> set = CRelayRules::Make(rules, badIndex, error);
    if (!set)
        return false;
    m_rules = rules;
    m_relayRules = std::move(set);
    m_compiled.clear();
    for (size_t i = 0; i < rules.size(); ++i)
        m_compiled.push_back(&m_relayRules->Compiled(i));
    m_hits.assign(rules.size(), 0);
    m_bLimitReported.assign(rules.size(), false);
    m_inBatch.assign(rules.size(), 0);
    std::fill(std::begin(m_leadPairs), std::end(m_leadPairs), 0);
    m_leadRules.clear();
    m_pairRules.clear();
    m_otherRules.clear();
    m_nRegexContext = 0;
    m_nLongestLiteral = 0;
    m_nLeadByte = -1;
    std::fill(std::begin(m_regexPairs), std::end(m_regexPairs), 0);
    m_regexPair.assign(rules.size(), -1);
    m_nRegexLeadByte = -1;
    bool anyRegexPair = false;
    m_bAnyEnabled = false;
    m_exactRules.clear();
    m_nLongestExact = 0;
    for (size_t i = 0; i < rules.size(); ++i) {
        if (!rules[i].enabled || !rules[i].ForEntries())
            continue;
        m_bAnyEnabled = true;
        const CCompiledRule &c = *m_compiled[i];
        if (c.Kind() == MatchKind::Exact) {
            m_exactRules.push_back(int(i));
            m_nLongestExact = std::max(m_nLongestExact, c.Length());
            continue;
        }
        uint16_t pair = 0;
        if (c.LeadPair(pair)) {
            m_leadPairs[pair >> 6] |= uint64_t(1) << (pair & 63);
            const int lead = pair & 0xFF;
            m_nLeadByte = m_leadRules.empty() || m_nLeadByte == lead ? lead : -2;
            m_leadRules.push_back(int(i));
            m_pairRules[pair].push_back(int(i));
        } else {
            m_otherRules.push_back(int(i));
            m_nRegexContext = std::max(m_nRegexContext, c.Context());
            if (c.RegexLeadPair(pair)) {
                m_regexPairs[pair >> 6] |= uint64_t(1) << (pair & 63);
                m_regexPair[i] = pair;
                const int lead = pair & 0xFF;
                m_nRegexLeadByte = !anyRegexPair || m_nRegexLeadByte == lead ? lead : -2;
                anyRegexPair = true;
            }
        }
        if (c.Kind() != MatchKind::Regex)
            m_nLongestLiteral = std::max(m_nLongestLiteral, c.Length());
    }
    if (m_nLeadByte < 0)
        m_nLeadByte = -1;
    if (m_nRegexLeadByte < 0)
        m_nRegexLeadByte = -1;
    for (size_t k = 0; k < std::size(m_anyPairs); ++k)
        m_anyPairs[k] = m_leadPairs[k] | m_regexPairs[k];
    if (m_leadRules.empty())
        m_nAnyLeadByte = m_nRegexLeadByte;
    else if (!anyRegexPair)
        m_nAnyLeadByte = m_nLeadByte;
    else
        m_nAnyLeadByte = m_nLeadByte == m_nRegexLeadByte ? m_nLeadByte : -1;
    // Old positions and held frames mean nothing to new rules.
    DropFrames();
    m_streams.clear();
    return true;
}

void CAutoReplyEngine::ServeRelay(CCommSocket &entry)
{
    if (entry.GetKind() == RelayPair)
        static_cast<CRelayPair &>(entry).SetReplyEngine(this);
    else if (entry.GetKind() == UdpRelay)
        static_cast<CUdpRelay &>(entry).SetReplyEngine(this);
}

void CAutoReplyEngine::CountRelayHit(const CRelayRules *rules, int index)
{
    if (rules != m_relayRules.get() || index < 0 || size_t(index) >= m_hits.size())
        return;
    ++m_hits[size_t(index)];
    emit RuleHit(index);
}

void CAutoReplyEngine::ReportRelayLimit(const CRelayRules *rules, int index)
{
    if (rules == m_relayRules.get() && index >= 0 && size_t(index) < m_rules.size())
        ReportLimit(index);
}

int64_t CAutoReplyEngine::Hits(int index) const
{
    return index >= 0 && size_t(index) < m_hits.size() ? m_hits[size_t(index)] : 0;
}

bool CAutoReplyEngine::AnyExactInScope(const CCommSocket &entry) const
{
    for (int i : m_exactRules)
        if (InScope(m_rules[size_t(i)], entry))
            return true;
    return false;
}

void CAutoReplyEngine::Attach(CSocketTable *table)
{
    connect(table, &CSocketTable::Received, this, [this](CCommSocket *entry, qint64 offset, int) {
        if (!m_bAnyEnabled)
            return;
        // The read's records (a batch of datagrams is several), as they went into the
        // history: the last ones, back to where the read began.
        const CRecvStore &store = entry->RecvHistory().StoreRef();
        int64_t first = store.RecordCount();
        int64_t raw = store.Size();
        RecvRecord record;
        while (first > 0 && raw > offset) {
            store.ReadRecords(first - 1, 1, &record);
            raw -= record.length;
            --first;
        }
        // The first of them is at hand from the walk back (a stream read has no other).
        const int64_t count = store.RecordCount();
        for (const int64_t lowest = first; first < count; ++first) {
            if (first != lowest)
                store.ReadRecords(first, 1, &record);
            // Read in place where the record lies in memory in one piece.
            int64_t avail = 0;
            const char *bytes = store.Direct(raw, avail);
            if (!bytes || avail < int64_t(record.length)) {
                m_readBuffer.resize(record.length);
                store.Read(raw, record.length, m_readBuffer.data());
                bytes = m_readBuffer.data();
            }
            raw += record.length;
            EntryReceived(*entry, bytes, int(record.length), record.timeUs);
        }
    });
    connect(table, &CSocketTable::Removed, this, [this](CCommSocket *entry) { EntryClosing(*entry); });
    connect(table, &CSocketTable::Added, this, [this](CCommSocket *entry) { ServeRelay(*entry); });
}

void CAutoReplyEngine::EntryReceived(CCommSocket &entry, const char *data, int n, int64_t timeUs)
{
    // A relay's rules act in its own rewriters: an answer here would go the wrong way.
    if (!m_bAnyEnabled || n <= 0 || IsRelayKind(entry.GetKind()))
        return;
    if (entry.m_nSocketType == SOCK_TYPE_STREAM)
        StreamRead(entry, data, size_t(n), timeUs < 0 ? RecvClockUs() : timeUs);
    else
        MatchRecord(entry, data, size_t(n));
}

void CAutoReplyEngine::MatchRecord(CCommSocket &entry, const char *data, size_t size)
{
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const CAutoReplyRule &rule = m_rules[i];
        if (!rule.enabled || !rule.ForEntries() || !InScope(rule, entry))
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

void CAutoReplyEngine::MatchWindow(CCommSocket &entry, const char *data, size_t size)
{
    if (m_leadRules.empty() && m_otherRules.empty())
        return;

    Stream &s = m_streams[&entry];
    s.resume.resize(m_rules.size(), 0);
    const uint64_t first = s.next;       // offset of data[0]
    const uint64_t end = first + size;
    const uint64_t windowStart = end > kStreamWindow ? end - kStreamWindow : 0;
    auto clamp = [&](uint64_t offset) { return std::max({offset, s.answered, windowStart, s.carryBase}); };

    // The rules searched one by one see one buffer: the read alone unless one of them
    // may still match from the bytes before it, or look back on them (a line's "^" at
    // the read's first byte).
    uint64_t need = end;
    for (int i : m_otherRules)
        need = std::min(need, clamp(s.resume[size_t(i)]));
    need = std::max(need - std::min(need, uint64_t(m_nRegexContext)), s.carryBase);
    std::string joined;
    const char *buffer = data;
    size_t bufferSize = size;
    uint64_t bufferBase = first;
    if (need < first) {
        joined.assign(s.carry, size_t(need - s.carryBase));
        joined.append(data, size);
        buffer = joined.data();
        bufferSize = joined.size();
        bufferBase = need;
    }

    // One pass over the read: every place where a paired rule or a regular expression's
    // first two bytes stand.
    m_pairHits.clear();
    for (size_t pos = 0; !m_otherRules.empty() && pos + 1 < size; ++pos) {
        if (m_nAnyLeadByte >= 0) {
            const void *hit = std::memchr(data + pos, m_nAnyLeadByte, size - 1 - pos);
            if (!hit)
                break;
            pos = size_t(static_cast<const char *>(hit) - data);
        }
        const uint16_t pair = uint16_t(uint8_t(data[pos]) | uint8_t(data[pos + 1]) << 8);
        if (m_anyPairs[pair >> 6] >> (pair & 63) & 1)
            m_pairHits.push_back(pos);
    }

    // Where each regular expression with fixed first bytes could first begin in the
    // buffer; npos: nowhere before its last byte.
    constexpr size_t npos = size_t(-1);
    std::vector<size_t> candidate;
    if (!m_otherRules.empty()) {
        candidate.assign(m_rules.size(), 0);
        size_t from = bufferSize;
        int waiting = 0;
        for (int i : m_otherRules) {
            if (m_regexPair[size_t(i)] < 0)
                continue;
            candidate[size_t(i)] = npos;
            ++waiting;
            from = std::min(from, size_t(clamp(s.resume[size_t(i)]) - bufferBase));
        }
        auto consider = [&](size_t pos) {
            const uint16_t pair = uint16_t(uint8_t(buffer[pos]) | uint8_t(buffer[pos + 1]) << 8);
            if (!(m_regexPairs[pair >> 6] >> (pair & 63) & 1))
                return;
            for (int i : m_otherRules) {
                if (m_regexPair[size_t(i)] == int(pair) && candidate[size_t(i)] == npos
                    && pos + bufferBase >= clamp(s.resume[size_t(i)])
                    && m_compiled[size_t(i)]->RegexPrefixAt(buffer, bufferSize, pos)) {
                    candidate[size_t(i)] = pos;
                    --waiting;
                }
            }
        };
        if (bufferBase == first) {
            for (size_t pos : m_pairHits)
                if (pos >= from && waiting > 0)
                    consider(pos);
        } else {
            // The kept bytes one by one (with the pair across the join), then the read's
            // places from the pass above.
            const size_t readAt = size_t(first - bufferBase);
            for (size_t pos = from; waiting > 0 && pos < readAt && pos + 1 < bufferSize; ++pos)
                consider(pos);
            for (size_t pos : m_pairHits)
                if (pos + readAt >= from && waiting > 0)
                    consider(pos + readAt);
        }
    }

    // The paired literal rules: the first start in [from, stop) of buf where one matches,
    // the earliest rule there.
    // The last pair's rules stay at hand: a read full of matches has few pairs.
    const std::vector<int> *pairRules = nullptr;
    uint16_t rulesPair = 0;
    auto leadAt = [&](const char *buf, size_t bufSize, size_t pos) -> int {
        const uint16_t pair = uint16_t(uint8_t(buf[pos]) | uint8_t(buf[pos + 1]) << 8);
        if (!(m_leadPairs[pair >> 6] >> (pair & 63) & 1))
            return -1;
        if (!pairRules || pair != rulesPair) {
            pairRules = &m_pairRules.find(pair)->second;
            rulesPair = pair;
        }
        // A two-byte pattern is its pair.
        for (int i : *pairRules) {
            const CCompiledRule &c = *m_compiled[size_t(i)];
            if (InScope(m_rules[size_t(i)], entry) && (c.Length() == 2 || c.MatchesAt(buf, bufSize, pos)))
                return i;
        }
        return -1;
    };
    // The read itself is scanned once over all rounds: from only grows, so a place before
    // it or one where no rule matched is never looked at again, and the place found last
    // stands until from passes it.
    size_t hitIndex = 0;
    int hitRule = -2; // leadAt at m_pairHits[hitIndex]; -2: not asked yet
    auto scanLead = [&](const char *buf, size_t bufSize, size_t from, size_t stop, size_t &at) -> int {
        if (buf == data) {
            for (; hitIndex < m_pairHits.size() && m_pairHits[hitIndex] < stop; ++hitIndex, hitRule = -2) {
                const size_t pos = m_pairHits[hitIndex];
                if (pos < from)
                    continue;
                if (hitRule == -2)
                    hitRule = leadAt(buf, bufSize, pos);
                if (hitRule >= 0) {
                    at = pos;
                    return hitRule;
                }
            }
            return -1;
        }
        for (size_t pos = from; pos < stop && pos + 1 < bufSize; ++pos) {
            if (const int i = leadAt(buf, bufSize, pos); i >= 0) {
                at = pos;
                return i;
            }
        }
        return -1;
    };

    // A rule searched on its own that found nothing in this buffer finds nothing later
    // in it either.
    m_exhausted.assign(m_rules.size(), false);
    ReplyBatch batch;
    // The buffer of the last read's replies, at its full size already.
    batch.bytes.swap(m_batchSpare);
    CCompiledRule::Match best; // one for all rounds: its groups keep their storage
    // A literal match has only $0, and needs even that only when its reply takes it.
    auto literalMatch = [&](int rule, const char *bytes) {
        const CCompiledRule &c = *m_compiled[size_t(rule)];
        best.end = c.Length();
        if (!c.ReplyUsesGroups()) {
            best.groups.clear();
            return;
        }
        best.groups.resize(1);
        best.groups[0].assign(bytes, c.Length());
    };
    // With the paired literal rules alone, the rest of the read is answered in one walk:
    // a match's bytes are passed over at once, no place is asked twice.
    auto answerLiterals = [&](size_t pos) {
        const int lead = m_nLeadByte;
        // A pair whose answer is known from the pair alone: its first rule in scope is two
        // bytes long and answers at once with fixed bytes. Its matches are counted here
        // and settled in one go before anything else answers; asked again after a batch
        // has gone, which forgets the rules that answered.
        int quickPair = -1;
        int quickRule = -1;
        const std::string *quickReply = nullptr;
        int64_t quickHits = 0;
        int64_t quickRoom = 0; // matches until the batch is full
        size_t quickEnd = 0;
        auto settle = [&] {
            if (quickHits == 0)
                return;
            m_hits[size_t(quickRule)] += quickHits;
            s.answered = first + quickEnd;
            if (!quickReply->empty()) {
                if (quickReply->size() == 1)
                    batch.bytes.append(size_t(quickHits), quickReply->front());
                else
                    for (int64_t k = 0; k < quickHits; ++k)
                        batch.bytes += *quickReply;
                batch.count += int(quickHits);
                batch.lastBytes = int(quickReply->size());
            }
            quickRoom -= quickHits;
            quickHits = 0;
        };
        while (pos + 1 < size) {
            if (lead >= 0 && uint8_t(data[pos]) != lead) {
                // Matches close together are next to each other: a few bytes looked at
                // here cost less than a call.
                const size_t near = std::min(pos + 8, size - 1);
                while (++pos < near && uint8_t(data[pos]) != lead) {
                }
                if (pos == near) {
                    const void *hit = std::memchr(data + pos, lead, size - 1 - pos);
                    if (!hit)
                        break;
                    pos = size_t(static_cast<const char *>(hit) - data);
                }
            }
            const int pair = uint8_t(data[pos]) | uint8_t(data[pos + 1]) << 8;
            if (pair == quickPair && m_pairRules.size() == 1) {
                // No other pair can match: every place of this one answers.
                size_t runEnd = pos;
                quickHits += PairRun(data, size, pos, quickRoom - quickHits, runEnd);
                quickEnd = runEnd;
                if (quickHits < quickRoom)
                    break;
                settle();
                SendBatch(entry, batch);
                quickPair = -1;
                pos = runEnd;
                continue;
            }
            if (pair == quickPair) {
                // A run of them, back to back.
                const char b0 = data[pos];
                const char b1 = data[pos + 1];
                const int64_t room = quickRoom - quickHits;
                int64_t run = 0;
                size_t at = pos;
                do {
                    at += 2;
                    ++run;
                } while (run < room && at + 1 < size && data[at] == b0 && data[at + 1] == b1);
                pos = at;
                quickEnd = at;
                quickHits += run;
                if (quickHits == quickRoom) {
                    settle();
                    SendBatch(entry, batch);
                    quickPair = -1;
                }
                continue;
            }
            settle();
            const int i = leadAt(data, size, pos);
            if (i < 0) {
                ++pos;
                continue;
            }
            literalMatch(i, data + pos);
            pos += best.end;
            s.answered = first + pos;
            Answer(entry, i, best, &batch);
            const CCompiledRule &c = *m_compiled[size_t(i)];
            if (c.Length() == 2 && !c.ReplyUsesGroups() && m_rules[size_t(i)].delayMs <= 0
                && m_inBatch[size_t(i)]) {
                const std::vector<int> &rules = m_pairRules.find(uint16_t(pair))->second;
                const auto firstInScope = std::find_if(rules.begin(), rules.end(), [&](int k) {
                    return InScope(m_rules[size_t(k)], entry);
                });
                if (*firstInScope == i) {
                    quickPair = pair;
                    quickRule = i;
                    quickReply = &c.FixedReply();
                    const size_t k = quickReply->size();
                    const size_t left = kBatchBytes - std::min(kBatchBytes, batch.bytes.size());
                    quickRoom = k == 0 ? INT64_MAX : int64_t((left + k - 1) / k);
                }
            }
        }
        settle();
    };
    for (;;) {
        int bestRule = -1;
        uint64_t bestStart = 0;
        if (!m_leadRules.empty()) {
            const uint64_t from = clamp(s.literalsFrom);
            size_t at = 0;
            if (from < first) {
                // Starts in the kept bytes: those and the read's first bytes, joined.
                std::string junction(s.carry, size_t(from - s.carryBase));
                const size_t carried = junction.size();
                junction.append(data, std::min(size, m_nLongestLiteral));
                bestRule = scanLead(junction.data(), junction.size(), 0, carried, at);
                if (bestRule >= 0) {
                    bestStart = from + at;
                    literalMatch(bestRule, junction.data() + at);
                }
            }
            if (bestRule < 0 && m_otherRules.empty()) {
                answerLiterals(size_t(std::max(from, first) - first));
                break;
            }
            if (bestRule < 0) {
                bestRule = scanLead(data, size, size_t(std::max(from, first) - first), size, at);
                if (bestRule >= 0) {
                    bestStart = first + at;
                    literalMatch(bestRule, data + at);
                }
            }
        }
        for (int i : m_otherRules) {
            if (m_exhausted[size_t(i)] || !InScope(m_rules[size_t(i)], entry))
                continue;
            const uint64_t from = clamp(s.resume[size_t(i)]);
            if (bestRule >= 0 && from > bestStart)
                continue;
            size_t local = size_t(from - bufferBase);
            if (candidate[size_t(i)] == npos) {
                // Its first two bytes are nowhere here: only a start at the last byte may
                // still come, when that byte is its first.
                const bool open = uint8_t(buffer[bufferSize - 1]) == (m_regexPair[size_t(i)] & 0xFF);
                s.resume[size_t(i)] = std::max(from, open ? end - 1 : end);
                m_exhausted[size_t(i)] = true;
                continue;
            }
            local = std::max(local, candidate[size_t(i)]);
            CCompiledRule::Match match;
            size_t resume = bufferSize;
            const auto outcome = m_compiled[size_t(i)]->Find(buffer, bufferSize, local, match, &resume, bufferBase != 0);
            s.resume[size_t(i)] = bufferBase + resume;
            if (outcome == CCompiledRule::Outcome::Limit)
                ReportLimit(i);
            if (outcome != CCompiledRule::Outcome::Found) {
                m_exhausted[size_t(i)] = true;
                continue;
            }
            // Kept for the next round when it loses now.
            const uint64_t start = bufferBase + match.start;
            s.resume[size_t(i)] = start;
            if (bestRule < 0 || start < bestStart || (start == bestStart && i < bestRule)) {
                bestRule = i;
                bestStart = start;
                best = std::move(match);
                best.end = best.end - best.start;
            }
        }
        if (bestRule < 0)
            break;
        // best.end holds the match's length here.
        s.answered = bestStart + best.end;
        Answer(entry, bestRule, best, &batch);
    }

    // No paired literal can start a match before this any more.
    const uint64_t tail = m_nLongestLiteral > 0 ? m_nLongestLiteral - 1 : 0;
    s.literalsFrom = std::max(s.answered, end - std::min(tail, end));
    uint64_t keep = m_leadRules.empty() ? end : clamp(s.literalsFrom);
    for (int i : m_otherRules)
        keep = std::min(keep, clamp(s.resume[size_t(i)]));
    keep = clamp(keep);
    if (!m_otherRules.empty())
        keep = std::max(keep - std::min(keep, uint64_t(m_nRegexContext)), s.carryBase);
    if (keep >= first) {
        s.carry.assign(data + (keep - first), size_t(end - keep));
    } else {
        std::string carry(s.carry, size_t(keep - s.carryBase));
        carry.append(data, size);
        s.carry = std::move(carry);
    }
    s.carryBase = keep;
    s.next = end;
    SendBatch(entry, batch);
    m_batchSpare.swap(batch.bytes);
}
