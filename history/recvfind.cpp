/*
 * Looks for a byte pattern, with wildcards and optional case folding, in a store's received bytes
 * or in its mixed conversation stream. The possible starts are split into two passes, from m_from
 * in the search direction and then the wrapped rest. BeginPass sets the range [m_lo, m_hi),
 * SearchChunk eats into it from one end, and Step repeats that within a budget, so a caller can
 * pause between calls. Setting m_pass to 2 ends the search, with or without a match. The size is
 * taken at construction, so bytes arriving later are not searched.
 */
#include "history/recvfind.h"

#include "history/recvstore.h"
#include "history/segmentmemory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kSeg = int64_t(kSegmentSize);

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

CRecvFind::CRecvFind(std::shared_ptr<const CRecvStore> store, CBytePattern pattern, int64_t from, bool forward,
                     bool conversation)
    : m_store(std::move(store)),
      m_pattern(std::move(pattern)),
      m_size(m_store ? (conversation ? m_store->ConversationBytes() : m_store->Size()) : 0),
      m_from(std::clamp<int64_t>(from, 0, m_size)),
      m_forward(forward),
      m_conversation(conversation)
{
    const int64_t len = int64_t(m_pattern.Size());
    for (size_t i = 0; i < m_pattern.Size(); ++i) {
        // The anchor is the first byte that is not a wildcard, the one to scan for. m_plain
        // survives only when there is no wildcard and no letter to fold, so that memmem can do the
        // whole match.
        if (m_pattern.any[i]) {
            m_plain = false;
        } else if (m_anchor < 0) {
            m_anchor = int(i);
            m_anchorFold = m_pattern.caseless && IsLetter(m_pattern.bytes[i]);
        }
        if (m_pattern.caseless && IsLetter(m_pattern.bytes[i]))
            m_plain = false;
    }
    // A pattern longer than a segment would need more than one edge per chunk; no typed
    // pattern comes near that.
    if (len == 0 || len > m_size || len >= kSeg) {
        m_pass = 2;
        return;
    }
    m_total = m_size - len + 1;
    BeginPass();
}

void CRecvFind::BeginPass()
{
    // With size 100, length 4 and m_from 40 the last start is 96. Forward takes [40, 97) and then
    // [0, 40), backward [0, 40) and then [40, 97), so no start is tried twice.
    const int64_t lastStart = m_size - int64_t(m_pattern.Size()); // inclusive
    if (m_forward) {
        m_lo = m_pass == 0 ? m_from : 0;
        m_hi = m_pass == 0 ? lastStart + 1 : std::min(m_from, lastStart + 1);
    } else {
        m_lo = m_pass == 0 ? 0 : m_from;
        m_hi = m_pass == 0 ? std::min(m_from, lastStart + 1) : lastStart + 1;
    }
    if (m_lo > m_hi)
        m_lo = m_hi;
}

double CRecvFind::Progress() const
{
    return m_total > 0 ? std::min(1.0, double(m_searched) / double(m_total)) : 1.0;
}

// The result may point into m_scratch, so it lasts only until the next call. The mixed stream is
// copied every time because its bytes lie in two stores.
const char *CRecvFind::Bytes(int64_t at, int64_t count)
{
    if (m_conversation) {
        m_scratch.resize(size_t(count));
        m_store->ReadConversationBytes(at, count, m_scratch.data());
        return m_scratch.data();
    }
    int64_t avail = 0;
    if (const char *p = m_store->Direct(at, avail); p && avail >= count)
        return p;
    m_scratch.resize(size_t(count));
    m_store->Read(at, count, m_scratch.data());
    return m_scratch.data();
}

int64_t CRecvFind::FirstIn(const char *p, int64_t starts) const
{
    const int64_t len = int64_t(m_pattern.Size());
    if (m_plain) {
        // The searched length ends where the match of the last allowed start ends, so a hit is one
        // of the starts.
        const void *hit = memmem(p, size_t(starts + len - 1), m_pattern.bytes.data(), size_t(len));
        return hit ? static_cast<const char *>(hit) - p : -1;
    }
    if (m_anchor < 0)
        return starts > 0 ? 0 : -1;
    const char a = m_pattern.bytes[size_t(m_anchor)];
    const char *q = p + m_anchor;
    const char *end = q + starts;
    while (q < end) {
        if (m_anchorFold) {
            // Flipping 0x20 changes the case of an ASCII letter, and m_anchorFold is set only when
            // the anchor is one.
            const char other = char(a ^ 0x20);
            while (q < end && *q != a && *q != other)
                ++q;
        } else {
            q = static_cast<const char *>(std::memchr(q, a, size_t(end - q)));
            if (!q)
                return -1;
        }
        if (q >= end)
            return -1;
        if (m_pattern.Matches(q - m_anchor))
            return q - m_anchor - p;
        ++q;
    }
    return -1;
}

int64_t CRecvFind::LastIn(const char *p, int64_t starts) const
{
    if (m_anchor < 0)
        return starts > 0 ? starts - 1 : -1;
    const char a = m_pattern.bytes[size_t(m_anchor)];
    const char *begin = p + m_anchor;
    const char *q = begin + starts; // one past the last candidate
    while (q > begin) {
        if (m_anchorFold) {
            const char other = char(a ^ 0x20);
            --q;
            while (q > begin && *q != a && *q != other)
                --q;
            // The inner loop stops at begin without testing it, so the byte is checked here.
            if (*q != a && *q != other)
                return -1;
        } else {
            q = static_cast<const char *>(memrchr(begin, a, size_t(q - begin)));
            if (!q)
                return -1;
        }
        if (m_pattern.Matches(q - m_anchor))
            return q - m_anchor - p;
    }
    return -1;
}

int64_t CRecvFind::SearchChunk(int64_t limit)
{
    const int64_t len = int64_t(m_pattern.Size());
    // Chunks never hold a segment edge inside a match, except the short ones that hold
    // just the starts whose match crosses the edge; those are read into the scratch.
    auto chunkOf = [&](int64_t s, int64_t &cs, int64_t &ce) {
        // With segments of 1000 bytes and length 4, starts 0 to 996 fit inside the first segment
        // and form one chunk; 997 to 999 cross into the next and form another.
        const int64_t segStart = s / kSeg * kSeg;
        const int64_t innerEnd = segStart + kSeg - len + 1;
        if (s < innerEnd) {
            cs = segStart;
            ce = innerEnd;
        } else {
            cs = innerEnd;
            ce = segStart + kSeg;
        }
    };
    int64_t cs, ce;
    if (m_forward) {
        chunkOf(m_lo, cs, ce);
        const int64_t a = m_lo, b = std::min({m_hi, ce, m_lo + limit});
        // m_hi is at most the last start + 1, so the len - 1 bytes read beyond b stay within
        // m_size.
        const int64_t hit = FirstIn(Bytes(a, b - a + len - 1), b - a);
        if (hit >= 0) {
            m_match = a + hit;
            m_matchPass = m_pass;
        }
        m_lo = b;
        return b - a;
    }
    chunkOf(m_hi - 1, cs, ce);
    const int64_t a = std::max({m_lo, cs, m_hi - limit}), b = m_hi;
    const int64_t hit = LastIn(Bytes(a, b - a + len - 1), b - a);
    if (hit >= 0) {
        m_match = a + hit;
        m_matchPass = m_pass;
    }
    m_hi = a;
    return b - a;
}

bool CRecvFind::Step(int64_t budget)
{
    while (!Done() && budget > 0) {
        if (m_lo >= m_hi) {
            if (++m_pass < 2)
                BeginPass();
            continue;
        }
        // The range is not empty and budget is positive here, so at least one start is used up and
        // the loop moves on.
        const int64_t n = SearchChunk(budget);
        m_searched += n;
        budget -= n;
        if (m_match >= 0)
            m_pass = 2;
    }
    return Done();
}

void CRecvFind::Run()
{
    while (!Step(int64_t(1) << 40)) {
    }
}
