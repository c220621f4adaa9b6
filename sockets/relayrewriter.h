#pragma once
// What a relay does to the bytes one side sends before they go on: the rules that apply
// to that side, in order, turn each match into a reply back to the sender, a
// replacement, a drop or a delay; everything else goes on unchanged. A stream is matched
// as a whole, so a match split across reads is acted on as if it had come in one: the
// bytes a match may still need are held back, for at most HoldLimitUs, then go on as
// they stand. Matches do not overlap; the one that starts first wins, the earlier rule on
// a tie. Exact rules compare a frame (the reads within the frame gap; every read without
// one) or a datagram, before the other rules see it.
#include "sockets/autoreplyrule.h"
#include "sockets/relaydisturb.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The rules compiled once, shared by the rewriters of every pair of a relay.
class CRelayRules
{
public:
    // Null, with the first refused rule's index and reason, when one does not compile.
    static std::shared_ptr<const CRelayRules> Make(const std::vector<CAutoReplyRule> &rules, int *badIndex = nullptr,
                                                   QString *error = nullptr);
    const std::vector<CAutoReplyRule> &Rules() const { return m_rules; }
    const CCompiledRule &Compiled(size_t index) const { return *m_compiled[index]; }
    // Whether rule index reads this side of a relay entry of that kind and local port; a
    // rule scoped to the kind of the relay it was accepted by (relayKind) applies too.
    bool Applies(size_t index, RelaySide side, int kind, int localPort, int relayKind = -1) const;

private:
    std::vector<CAutoReplyRule> m_rules;
    std::vector<std::unique_ptr<CCompiledRule>> m_compiled;
};

class CRelayRewriter
{
public:
    struct Piece {
        std::string bytes;                     // what goes out
        size_t source = 0;                     // the arrived bytes it stands for: all pieces add up to what was fed
        int rule = -1;                         // the rule that made it; -1: bytes passed unchanged
        RuleAction action = RuleAction::Reply; // the rule's, when rule >= 0
        int delayMs = 0;                       // goes out this long after it was made (later pieces wait behind it)
        bool back = false;                     // to the sender (a reply), not on
        bool recordEnd = false;                // datagrams: the last piece of one datagram
    };
    static constexpr int64_t kMaxHoldUs = 50000;
    // Bytes held for a match beyond this go on: a match is at most this long.
    static constexpr size_t kMaxHeld = 64 * 1024;

    // datagrams: each Feed is one datagram, matched on its own and never held.
    CRelayRewriter(std::shared_ptr<const CRelayRules> rules, RelaySide side, int kind, int localPort,
                   bool datagrams = false, int relayKind = -1);

    // Whether any rule reads this side: without one every Feed passes as one piece.
    bool Active() const { return !m_window.empty() || !m_exact.empty(); }
    // Reads less than gapUs apart make one frame for the exact rules; 0: each read.
    void SetFrameGapUs(int64_t gapUs);
    int64_t HoldLimitUs() const;

    // The pieces for size bytes read at timeUs (RecvClockUs; -1: now), appended to out.
    void Feed(const char *data, size_t size, std::vector<Piece> &out, int64_t timeUs = -1);
    // Milliseconds from nowUs until Release is due; -1 while nothing is held.
    int HoldMs(int64_t nowUs = -1) const;
    // What is due at nowUs: a frame whose gap has passed is compared, and bytes held
    // their longest go on as they stand.
    void Release(std::vector<Piece> &out, int64_t nowUs = -1);
    // The side has ended: everything held is settled and goes.
    void Finish(std::vector<Piece> &out);
    size_t Held() const { return size_t(m_end - m_emitted); }
    // The rules whose search gave up on its match limit since the last call (that data
    // went on unchanged), each once.
    std::vector<int> TakeLimitRules() { return std::exchange(m_limitRules, {}); }

private:
    // Settles matches up to the frame held for the exact rules (or the end); final: no
    // more bytes will come for them, so nothing waits.
    void Scan(std::vector<Piece> &out, bool final);
    void EndFrame(std::vector<Piece> &out);
    bool FrameHeld() const { return m_bFrameOpen && !m_bFramePassed; }
    void EmitPlain(std::vector<Piece> &out, uint64_t upTo);
    void EmitRule(std::vector<Piece> &out, int index, uint64_t start, uint64_t end, const CCompiledRule::Match &match);
    void Trim();
    void NoteHeld(int64_t timeUs);

    std::shared_ptr<const CRelayRules> m_rules;
    std::vector<int> m_window; // rules that search the stream, in order
    std::vector<int> m_exact;  // rules that compare a frame or a datagram, in order
    size_t m_nLongestExact = 0;
    size_t m_nContext = 0; // bytes before a start the window rules look back on
    bool m_bDatagrams = false;
    int64_t m_nFrameGapUs = 0;

    // m_buf holds the bytes from offset m_base on: a little context already gone, then
    // those held. Offsets count the side's bytes from its first.
    std::string m_buf;
    uint64_t m_base = 0;
    uint64_t m_emitted = 0; // the first byte not yet out; matches start here or later
    uint64_t m_end = 0;
    std::vector<uint64_t> m_resume; // per window rule: where its search starts again
    int64_t m_nHeldSinceUs = -1;
    std::vector<int> m_limitRules;

    bool m_bFrameOpen = false;
    bool m_bFramePassed = false; // longer than every exact pattern: no longer held
    uint64_t m_frameStart = 0;
    int64_t m_nFrameLastUs = 0;
};
