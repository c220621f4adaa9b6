#pragma once
// One automatic-reply rule as the user writes it, and its compiled form: the pattern's
// bytes or regular expression, and the reply cut into bytes and $0..$9 insertions.
#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

enum class MatchKind : int {
    Exact = 0,    // the whole record equals the pattern
    Contains = 1, // the pattern's bytes occur in the data
    Regex = 2,    // a regular expression over the bytes
    Hex = 3,      // hex bytes, "??" for any byte
};

enum class ReplyScope : int {
    All = 0,
    Kind = 1,      // entries of one SocketKind
    LocalPort = 2, // entries on one local port
};

// Which of a relay's two sides a rule reads; ordinary entries take "any" rules only.
enum class RuleDirection : int {
    Any = 0,
    FromClient = 1,
    FromServer = 2,
};

// What a matching rule does with the match. Ordinary entries only answer; the others
// change what a relay forwards.
enum class RuleAction : int {
    Reply = 0,   // answer the sender; a relay forwards nothing of the match
    Replace = 1, // a relay forwards the reply text instead of the match
    Drop = 2,    // a relay forwards nothing of the match
    Delay = 3,   // a relay forwards the match after the rule's delay
};

struct CAutoReplyRule
{
    bool enabled = true;
    std::string name;    // CP932
    MatchKind match = MatchKind::Contains;
    std::string pattern; // escape text (CP932); hex digits for Hex
    std::string reply;   // escape text with $0..$9
    int delayMs = 0;     // 0..kMaxDelayMs
    ReplyScope scope = ReplyScope::All;
    int scopeValue = 0;  // the kind or the port
    RuleDirection direction = RuleDirection::Any;
    RuleAction action = RuleAction::Reply;

    // Whether the rule answers ordinary entries; the others are for relays alone.
    bool ForEntries() const { return direction == RuleDirection::Any && action == RuleAction::Reply; }

    static constexpr int kMaxDelayMs = 60000;
    bool operator==(const CAutoReplyRule &) const = default;
};

class CCompiledRule
{
public:
    ~CCompiledRule();
    // Null with the reason (PCRE2's own message for a regular expression).
    static std::unique_ptr<CCompiledRule> Compile(const CAutoReplyRule &rule, QString *error);

    struct Match
    {
        size_t start = 0;
        size_t end = 0;
        std::vector<std::string> groups; // $0..$9; missing ones empty
    };
    enum class Outcome { Found, None, Limit };

    MatchKind Kind() const { return m_kind; }
    // The bytes an Exact rule compares with, and a Contains or Hex rule looks for.
    size_t Length() const { return m_bytes.size(); }
    // The earliest match that starts at or after from. resume: the first offset a later
    // search over more data must start from (a partial match, or the tail the pattern
    // may still need). Never an empty match. midStream: data does not begin where the
    // connection did, so "^" does not match at its start. partialWaits: a match that more
    // bytes could still make or lengthen is not taken; resume is then the earliest start
    // such a match may have (size when there is none), for a caller that holds bytes back.
    Outcome Find(const char *data, size_t size, size_t from, Match &match, size_t *resume,
                 bool midStream = false, bool partialWaits = false) const;
    bool EqualsRecord(const char *data, size_t size) const;
    // Fixed leading two bytes, for the shared first filter; false when a wildcard or a
    // short pattern leaves none.
    bool LeadPair(uint16_t &pair) const;
    // A regular expression's fixed first two bytes, when it starts with plain ones: no
    // match can begin where they are not.
    bool RegexLeadPair(uint16_t &pair) const;
    // Whether the regular expression's plain first bytes stand at pos (as far as the
    // data goes: a prefix cut by its end may still complete).
    bool RegexPrefixAt(const char *data, size_t size, size_t pos) const;
    bool MatchesAt(const char *data, size_t size, size_t pos) const
    {
        const size_t n = m_bytes.size();
        if (pos + n > size)
            return false;
        if (!m_bWildcard)
            return std::memcmp(data + pos, m_bytes.data(), n) == 0;
        for (size_t i = 0; i < n; ++i)
            if (!m_mask[i] && data[pos + i] != m_bytes[i])
                return false;
        return true;
    }
    // Bytes before a start a regular expression may look back on (a line's "^", "\b", a
    // look-behind); 0 for the others.
    size_t Context() const;
    std::string ComposeReply(const Match &match) const;
    // The same, appended to out.
    void AppendReply(const Match &match, std::string &out) const;
    // Whether the reply takes anything from the match: without $n, the match's groups
    // need not be filled in.
    bool ReplyUsesGroups() const { return m_bReplyUsesGroups; }
    // The reply's bytes when it takes nothing from the match.
    const std::string &FixedReply() const { return m_fixedReply; }

private:
    CCompiledRule() = default;

    MatchKind m_kind = MatchKind::Contains;
    std::string m_bytes;      // Exact, Contains, Hex (with m_mask)
    std::vector<bool> m_mask; // Hex: true where any byte does
    bool m_bWildcard = false;
    std::string m_regexPrefix; // the plain bytes a regular expression starts with
    struct Regex;
    std::unique_ptr<Regex> m_regex;
    struct Piece
    {
        std::string bytes;
        int group = -1;
    };
    std::vector<Piece> m_reply;
    bool m_bReplyUsesGroups = false;
    std::string m_fixedReply;
};

// The matches of the two bytes at data[pos] from pos on, none overlapping the one before,
// up to room of them: how many, and where the last one ends. Looks at the data up to its
// end unless room runs out first.
int64_t PairRun(const char *data, size_t size, size_t pos, int64_t room, size_t &end);
