// links: history Qt6::Core
// The conversation text of a big history beside the stamped text of a history of as
// many records all received, in the same run (best of 3): the first look (which indexes
// the frames), a screen read in the middle and what painting asks of its lines, the
// shown offset of a byte there and back, and a find across the whole.
#include "history/recvfind.h"
#include "history/recvhistory.h"
#include "history/stampedtext.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int64_t kRecords = 3'000'000;

// Every third record sent when conversation, else all received; 1 to 64 bytes each.
void Fill(CRecvHistory &h, bool conversation)
{
    char bytes[64];
    int64_t t = int64_t(1766000000) * 1000000;
    for (int64_t i = 0; i < kRecords; ++i) {
        const size_t n = size_t(1 + (i * 7919) % 64);
        for (size_t k = 0; k < n; ++k)
            bytes[k] = char('A' + (i + int64_t(k)) % 26);
        t += 1 + i % 1000;
        if (conversation && i % 3 == 2) {
            h.AddSent(bytes, n, t, 0);
        } else {
            h.Append(bytes, n);
            h.AddRecord(t, 0);
        }
    }
}

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

struct Costs {
    double first = 1e9, screen = 1e9, ranges = 1e9, map = 1e9, find = 1e9;
};

Costs Measure(const CRecvHistory &h, bool conversation)
{
    Costs c;
    for (int run = 0; run < 3; ++run) {
        // A text of its own each run, so that the first look is measured every time.
        CStampedText text(h.Store(), conversation ? h.ConversationCount() : h.StoreRef().RecordCount(), HEX, 0,
                          conversation);
        QElapsedTimer t;
        t.start();
        const int64_t size = text.Size();
        c.first = std::min(c.first, Ms(t));
        std::string screen;
        t.start();
        text.Read(size / 2 + run * 1000, 8000, screen);
        c.screen = std::min(c.screen, Ms(t));
        // What painting asks of each of 50 lines: where headers and sent text lie.
        t.start();
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (int64_t line = 0; line < 50; ++line) {
            const int64_t at = size / 2 + run * 1000 + line * 160;
            text.HeaderRanges(at, at + 160, ranges);
            text.SentRanges(at, at + 160, ranges);
        }
        c.ranges = std::min(c.ranges, Ms(t));
        t.start();
        const int64_t raw = text.RawOffsetAt(size / 2 + run * 1000);
        volatile int64_t back = text.ShownOffsetOf(raw);
        (void)back;
        c.map = std::min(c.map, Ms(t));
        t.start();
        CRecvFind find(h.Store(), CBytePattern{std::string("absent!"), std::string(7, '\0'), false}, 0, true,
                       conversation);
        find.Run();
        c.find = std::min(c.find, Ms(t));
    }
    return c;
}

} // namespace

int main()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    budget->SetMemoryBudget(int64_t(4) << 30);
    CRecvHistory received(budget), conversation(budget);
    Fill(received, false);
    Fill(conversation, true);
    const Costs base = Measure(received, false);
    const Costs conv = Measure(conversation, true);
    std::printf("conversation: %lld records (a third sent), HEX, best of 3\n", static_cast<long long>(kRecords));
    std::printf("  %-30s %12s %12s %8s\n", "", "conversation", "stamped", "ratio");
    const struct {
        const char *name;
        double at, base;
    } rows[] = {
        {"first look (indexes frames)", conv.first, base.first},
        {"read a screen in the middle", conv.screen, base.screen},
        {"header and sent ranges, 50 lines", conv.ranges, base.ranges},
        {"shown offset and back", conv.map, base.map},
        {"find across the whole", conv.find, base.find},
    };
    for (const auto &r : rows)
        std::printf("  %-30s %9.3f ms %9.3f ms %8.2f\n", r.name, r.at, r.base, r.at / r.base);
    return 0;
}
