#pragma once
// Waits for a pattern in one connection's byte stream, however the stream is cut into
// reads: escape text found anywhere, a regular expression over the bytes, or hex with
// "??". Each read is searched once from where a match could still begin; a partial match
// is carried over, never more than the last kWindow bytes, so no byte is looked at more
// than a bounded number of times.
#include "sockets/autoreplyrule.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CExpectSearch
{
public:
    enum class Kind { Text, Regex, Hex };
    static constexpr size_t kWindow = 64 * 1024;

    ~CExpectSearch();
    // Text: escape text (CP932 with "<STX>", "<ff>"); Regex: PCRE2 over bytes; Hex: hex
    // bytes with "??" for any byte. Null with the reason when the pattern is refused.
    static std::unique_ptr<CExpectSearch> Make(Kind kind, const std::string &pattern, QString *error);

    // Appends the next bytes of the stream; true once the pattern has been found. Bytes
    // fed after a match are kept for the search Reset starts.
    bool Feed(const char *data, size_t size);
    bool Feed(const std::string &bytes) { return Feed(bytes.data(), bytes.size()); }
    bool Found() const { return m_bFound; }
    // Stream offsets of the match: its first byte and just past its last.
    uint64_t MatchStart() const { return m_nMatchStart; }
    uint64_t MatchEnd() const { return m_nMatchEnd; }
    const std::string &Matched() const { return m_groups[0]; }
    // $0..$9 of a regular expression (the match alone for the others); missing ones empty.
    const std::vector<std::string> &Groups() const { return m_groups; }
    // Searches again from just after the match, in the bytes already fed too; true when
    // they hold the next match.
    bool Reset();
    // Bytes fed so far.
    uint64_t StreamSize() const { return m_nBase + m_buffer.size(); }
    // Whether a regular expression gave up on a stretch of the stream (PCRE2's match or
    // depth limit): that stretch was skipped, not searched.
    bool HitLimit() const { return m_bLimit; }

private:
    CExpectSearch() = default;
    void Search();

    std::unique_ptr<CCompiledRule> m_rule;
    std::string m_buffer; // the stream from m_nBase on
    uint64_t m_nBase = 0;
    uint64_t m_nResume = 0; // no match can start before this
    uint64_t m_nFloor = 0;  // just past the last match: the next one starts here or later
    bool m_bFound = false;
    bool m_bLimit = false;
    uint64_t m_nMatchStart = 0;
    uint64_t m_nMatchEnd = 0;
    std::vector<std::string> m_groups = std::vector<std::string>(10);
};
