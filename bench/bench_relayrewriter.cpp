// links: sockets
// A relay side's rewriting, in memory (no sockets): 256 MiB fed in 64 KiB reads, best of 3,
// beside copying the same reads into pieces without rules (what any pass costs at the least):
//   none     no rule reads the side
//   rules    11 replace and drop rules that never match (10 literal or hex, 1 regular expression)
//   matches  every two bytes a match (a "contains" rule "aa" over a's, replaced by one byte)
//   held     a regular expression whose match is always still open: 64 KiB held and searched
//            again on every read
#include "sockets/relayrewriter.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kRead = 64 * 1024;
constexpr size_t kTotal = size_t(256) << 20;

CAutoReplyRule Rule(MatchKind match, const char *pattern, RuleAction action, const char *reply = "")
{
    CAutoReplyRule r;
    r.match = match;
    r.pattern = pattern;
    r.action = action;
    r.reply = reply;
    return r;
}

// MiB/s through the rewriter (or, without rules, a plain copy into pieces).
double Rate(const std::vector<CAutoReplyRule> *rules, const std::string &block)
{
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        std::shared_ptr<const CRelayRules> set = CRelayRules::Make(rules ? *rules : std::vector<CAutoReplyRule>());
        CRelayRewriter rewriter(set, RelayClient, 0, 0);
        std::vector<CRelayRewriter::Piece> out;
        size_t forwarded = 0;
        QElapsedTimer clock;
        clock.start();
        for (size_t fed = 0; fed < kTotal; fed += block.size()) {
            out.clear();
            if (rules) {
                rewriter.Feed(block.data(), block.size(), out, 1);
            } else {
                out.push_back({});
                out.back().bytes.assign(block.data(), block.size());
            }
            for (const CRelayRewriter::Piece &p : out)
                forwarded += p.bytes.size();
        }
        out.clear();
        rewriter.Finish(out);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        best = std::max(best, double(kTotal) / (1 << 20) / seconds);
        if (forwarded == 0 && block[0] != 'a')
            std::printf("(nothing forwarded)\n");
    }
    return best;
}

} // namespace

int main()
{
    std::string text(kRead, 'x');
    for (size_t i = 0; i < text.size(); i += 61)
        text[i] = '\n';
    const double copy = Rate(nullptr, text);
    std::printf("copy into pieces   %8.0f MiB/s\n", copy);

    const std::vector<CAutoReplyRule> none;
    std::printf("none               %8.0f MiB/s  %.2f of the copy\n", Rate(&none, text), Rate(&none, text) / copy);

    std::vector<CAutoReplyRule> rules;
    char pattern[64];
    for (int i = 0; i < 10; ++i) {
        std::snprintf(pattern, sizeof pattern, i % 2 ? "<STX>COMMAND-%02d<ETX>" : "02 %02x ?? 03", i);
        rules.push_back(Rule(i % 2 ? MatchKind::Contains : MatchKind::Hex, pattern,
                             i % 3 ? RuleAction::Replace : RuleAction::Drop, "R"));
    }
    rules.push_back(Rule(MatchKind::Regex, "<STX>ID=([0-9]+)<ETX>", RuleAction::Replace, "$1"));
    const double r = Rate(&rules, text);
    std::printf("rules (11)         %8.0f MiB/s  %.2f of the copy\n", r, r / copy);

    const std::vector<CAutoReplyRule> dense{Rule(MatchKind::Contains, "aa", RuleAction::Replace, "b")};
    const double m = Rate(&dense, std::string(kRead, 'a'));
    std::printf("matches (every 2)  %8.0f MiB/s  %.2f of the copy\n", m, m / copy);

    const std::vector<CAutoReplyRule> open{Rule(MatchKind::Regex, "x[^<03>]*<03>", RuleAction::Drop)};
    const double h = Rate(&open, text);
    std::printf("held (64 KiB)      %8.0f MiB/s  %.2f of the copy\n", h, h / copy);
    return 0;
}
