#pragma once
// Automatic replies: what each entry receives is held against the rules in order, and
// the first rule that matches sends its reply through the entry's own send path (so a
// stream's send queue keeps it whole), at once or after its delay. Over a stream the
// rules see the connection's last 64 KiB, so a pattern split across reads matches, and
// each match answers once. A whole-record rule compares a datagram, or a stream's frame:
// the reads that follow each other within the frame gap, as the receive pane joins them
// with time stamps on. Such a frame is known only once the gap has passed after its
// last read; until then, or until it has grown longer than every whole-record pattern,
// the other rules see its bytes no sooner, so that the first rule still wins.
#include "sockets/autoreplyrule.h"
#include "sockets/commsocket.h"
#include "sockets/relayrewriter.h"

#include <QObject>

#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

class CSocketTable;
class QTimer;

class CAutoReplyEngine : public QObject
{
    Q_OBJECT
public:
    static constexpr size_t kStreamWindow = 64 * 1024;

    explicit CAutoReplyEngine(QObject *parent = nullptr);
    ~CAutoReplyEngine() override;

    // False, with the first refused rule's index and reason, and the old rules kept.
    bool SetRules(const std::vector<CAutoReplyRule> &rules, int *badIndex = nullptr, QString *error = nullptr);
    const std::vector<CAutoReplyRule> &Rules() const { return m_rules; }
    // Matches answered by each rule since the rules were set.
    int64_t Hits(int index) const;
    // The same rules for the relays' rewriters: a new set at every SetRules, so a relay
    // that holds an older one knows to take the new.
    const std::shared_ptr<const CRelayRules> &RelayRules() const { return m_relayRules; }
    // A relay's connection takes its rules from here from now on (Attach does this for
    // every one its table adds).
    void ServeRelay(CCommSocket &entry);
    // A relay acted on rule index of that set (ignored once the rules have changed).
    void CountRelayHit(const CRelayRules *rules, int index);
    // A relay's search by rule index gave up on its match limit: told as the entries' is.
    void ReportRelayLimit(const CRelayRules *rules, int index);

    // Stream reads less than gapUs after the one before make one frame; 0: every read
    // is a frame. Frames still open are ended at a change.
    void SetFrameGapUs(int64_t gapUs);
    int64_t FrameGapUs() const { return m_nFrameGapUs; }

    // Follows the table's reads (after the echo), a record at a time, and removals.
    void Attach(CSocketTable *table);
    // One record of n bytes the entry has just received (n may be 0 or negative), read
    // at timeUs (RecvClockUs; -1: now).
    void EntryReceived(CCommSocket &entry, const char *data, int n, int64_t timeUs = -1);
    void EntryClosing(CCommSocket &entry);
    // Bytes of the delayed replies not yet due, for one entry or (null) all; a stop or a
    // close drops them, and the caller counts them as unsent.
    uint64_t PendingReplyBytes(const CCommSocket *entry = nullptr) const;

signals:
    // Rule index has answered (Hits tells how often); told once for the replies sent
    // together, before they go.
    void RuleHit(int index);
    // Replies handed to the entry's send path in one piece: how many, their bytes, the
    // last one's size, and the send's result (SOCKET_ERROR: none of them went).
    void Replied(CCommSocket *entry, int count, qint64 bytes, int lastBytes, int result);
    // A rule gave up on its match limit (told once per rule per SetRules).
    void Problem(const QString &text);

private:
    // Offsets count the connection's bytes from its first. Only the bytes a match may
    // still start in are kept between reads, never more than the window.
    struct Stream
    {
        std::string carry;
        uint64_t carryBase = 0;       // offset of carry[0]
        uint64_t next = 0;            // offset of the next read's first byte
        uint64_t answered = 0;        // matches start at or after this offset
        uint64_t literalsFrom = 0;    // first start the paired literal rules have not ruled out
        std::vector<uint64_t> resume; // per rule searched on its own
    };
    // A stream's frame held for the whole-record rules while it may still grow.
    struct Frame
    {
        std::string bytes;
        int64_t lastUs = 0;  // its last read
        bool open = false;
        bool passed = false; // longer than every whole-record pattern: handed on as it came
        QTimer *timer = nullptr;
    };
    bool InScope(const CAutoReplyRule &rule, const CCommSocket &entry) const;
    bool AnyExactInScope(const CCommSocket &entry) const;
    void MatchRecord(CCommSocket &entry, const char *data, size_t size);
    void StreamRead(CCommSocket &entry, const char *data, size_t size, int64_t timeUs);
    // The whole-record rules against one frame; true when one answered.
    bool MatchFrame(CCommSocket &entry, const char *data, size_t size);
    // The rules that look into the connection's window.
    void MatchWindow(CCommSocket &entry, const char *data, size_t size);
    void FrameDue(CCommSocket *entry);
    void EndFrame(CCommSocket &entry);
    void DropFrames();
    // The immediate replies to one stream read, sent in one piece (the stream carries the
    // same bytes in the same order), at the read's end or once they reach kBatchBytes.
    struct ReplyBatch
    {
        std::string bytes;
        int count = 0;       // replies in bytes (an empty one is none)
        int lastBytes = 0;
        std::vector<int> rules; // that answered, each once
    };
    static constexpr size_t kBatchBytes = 64 * 1024;
    // batch: the read's immediate replies join it; null: sent at once.
    void Answer(CCommSocket &entry, int index, const CCompiledRule::Match &match, ReplyBatch *batch = nullptr);
    void SendReply(CCommSocket *entry, const std::string &bytes);
    void SendBatch(CCommSocket &entry, ReplyBatch &batch);
    void ReportLimit(int index);

    std::vector<CAutoReplyRule> m_rules;
    std::shared_ptr<const CRelayRules> m_relayRules;
    std::vector<const CCompiledRule *> m_compiled; // owned by m_relayRules
    std::vector<int64_t> m_hits;
    std::vector<bool> m_bLimitReported;
    // Literal rules that share the first filter: their leading byte pairs.
    uint64_t m_leadPairs[65536 / 64] = {};
    std::vector<int> m_leadRules;  // in rule order
    std::unordered_map<uint16_t, std::vector<int>> m_pairRules; // the same by their pair
    int m_nLeadByte = -1;          // the first byte every paired rule starts with, or -1
    // The same for the regular expressions that start with two plain bytes: one scan
    // tells which of them can match at all in a read.
    uint64_t m_regexPairs[65536 / 64] = {};
    std::vector<int> m_regexPair;  // per rule: its pair, or -1
    int m_nRegexLeadByte = -1;
    // Both sets, for the one pass over each read that finds where any of them may start.
    uint64_t m_anyPairs[65536 / 64] = {};
    int m_nAnyLeadByte = -1;
    std::vector<size_t> m_pairHits;
    std::vector<bool> m_exhausted; // per rule, within one read
    std::vector<char> m_inBatch;   // per rule: in the batch's rules
    std::vector<int> m_otherRules; // searched one by one, in rule order
    size_t m_nRegexContext = 0;    // the most bytes before a start they look back on
    size_t m_nLongestLiteral = 0;
    bool m_bAnyEnabled = false;
    std::vector<int> m_exactRules; // enabled, in rule order
    size_t m_nLongestExact = 0;
    int64_t m_nFrameGapUs = 0;
    std::map<CCommSocket *, Stream> m_streams;
    std::map<CCommSocket *, Frame> m_frames;
    struct PendingReply
    {
        QTimer *timer = nullptr;
        size_t bytes = 0;
    };
    std::multimap<const CCommSocket *, PendingReply> m_pending;
    std::string m_readBuffer;
    std::string m_batchSpare;
};

// Asked for every place a rule matches: kept where the compiler sees it.
inline bool CAutoReplyEngine::InScope(const CAutoReplyRule &rule, const CCommSocket &entry) const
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
