#pragma once
// Looks for a byte pattern in a store's bytes, spilled segments included, across segment
// edges, from a position forwards or backwards, wrapping once. The search runs in steps
// of a bounded number of bytes, so a window can search gigabytes between its events.
#include "codecs/bytepattern.h"

#include <cstdint>
#include <memory>
#include <string>

class CRecvStore;

class CRecvFind
{
public:
    // Forwards: the first match starting at or after from, else (wrapping) the first
    // from the start. Backwards: the last match starting before from, else (wrapping) the
    // last from the end. The bytes are those the store holds now.
    // In a conversation the bytes searched are the store's conversation bytes, both
    // directions in order, and every offset is one of them.
    CRecvFind(std::shared_ptr<const CRecvStore> store, CBytePattern pattern, int64_t from, bool forward,
              bool conversation = false);

    // Searches about budget more bytes; true once the search has ended.
    bool Step(int64_t budget);
    // Runs to the end in one go.
    void Run();
    bool Done() const { return m_pass >= 2; }
    // Where the match starts, or -1 when there is none (or the search is not done).
    int64_t Match() const { return m_match; }
    int64_t MatchLength() const { return int64_t(m_pattern.Size()); }
    // The match was found after wrapping around the end (or the start, backwards).
    bool Wrapped() const { return m_match >= 0 && m_matchPass == 1; }
    bool Forward() const { return m_forward; }
    double Progress() const;

private:
    // Starts still to search in this pass: [m_lo, m_hi).
    void BeginPass();
    // Searches the next chunk of at most limit starts; returns how many it covered.
    int64_t SearchChunk(int64_t limit);
    const char *Bytes(int64_t at, int64_t count);
    int64_t FirstIn(const char *p, int64_t starts) const;
    int64_t LastIn(const char *p, int64_t starts) const;

    std::shared_ptr<const CRecvStore> m_store;
    CBytePattern m_pattern;
    int64_t m_size;
    int64_t m_from;
    bool m_forward;
    bool m_conversation;
    int m_pass = 0;
    int64_t m_lo = 0;
    int64_t m_hi = 0;
    int64_t m_match = -1;
    int m_matchPass = 0;
    int64_t m_searched = 0;
    int64_t m_total = 0;
    bool m_plain = true;  // no wildcard and no case folding: memmem does it all
    int m_anchor = -1;     // the first position that must match one byte, -1 for none
    bool m_anchorFold = false;
    std::string m_scratch;
};
