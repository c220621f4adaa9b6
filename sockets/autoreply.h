#pragma once
// Automatic replies: what each entry receives is held against the rules in order, and
// the first rule that matches sends its reply through the entry's own send path (so a
// stream's send queue keeps it whole), at once or after its delay. Over a stream the
// rules see the connection's last 64 KiB, so a pattern split across reads matches, and
// each match answers once.
#include "sockets/autoreplyrule.h"
#include "sockets/entryobservers.h"

#include <QObject>

#include <bitset>
#include <map>
#include <memory>
#include <vector>

class CCommSocket;
class QTimer;

class CAutoReplyEngine : public QObject, public CEntryObserver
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

    void EntryReceived(CCommSocket &entry, const char *data, int n) override;
    void EntryClosing(CCommSocket &entry) override;

signals:
    void RuleHit(int index);
    // A reply handed to the entry's send path: its size and the send's result.
    void Replied(CCommSocket *entry, int bytes, int result);
    // A rule gave up on its match limit (told once per rule per SetRules).
    void Problem(const QString &text);

private:
    struct Stream
    {
        std::string window;
        uint64_t base = 0;          // stream offset of window[0]
        uint64_t answered = 0;      // matches start at or after this offset
        uint64_t literalsFrom = 0;  // first start the literal rules have not ruled out
        std::vector<uint64_t> resume; // per rule, regex rules only
    };
    bool InScope(const CAutoReplyRule &rule, const CCommSocket &entry) const;
    void MatchRecord(CCommSocket &entry, const char *data, size_t size);
    void MatchStream(CCommSocket &entry, const char *data, size_t size);
    void Answer(CCommSocket &entry, int index, const CCompiledRule::Match &match);
    void SendReply(CCommSocket *entry, const std::string &bytes);
    void ReportLimit(int index);

    std::vector<CAutoReplyRule> m_rules;
    std::vector<std::unique_ptr<CCompiledRule>> m_compiled;
    std::vector<int64_t> m_hits;
    std::vector<bool> m_bLimitReported;
    // Literal rules that share the first filter: their leading byte pairs.
    std::bitset<65536> m_leadPairs;
    std::vector<int> m_leadRules;  // in rule order
    std::vector<int> m_otherRules; // searched one by one, in rule order
    size_t m_nLongestLiteral = 0;
    bool m_bAnyEnabled = false;
    std::map<CCommSocket *, Stream> m_streams;
    std::multimap<CCommSocket *, QTimer *> m_pending;
};
