// links: history Qt6::Core
// Find of a pattern absent from a 1 GiB history, in memory and spilled, beside memmem
// over the same bytes in the same run (best of 3).
#include "history/recvfind.h"
#include "history/recvhistory.h"
#include "history/segmentmemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

constexpr int64_t kSize = int64_t(1) << 30;

void Fill(CRecvHistory &h)
{
    std::mt19937 rng(1);
    std::string piece(1 << 20, '\0');
    for (char &c : piece)
        c = char(rng() % 250); // never the pattern's 0xFE 0xFD
    for (int64_t at = 0; at < kSize; at += int64_t(piece.size()))
        h.Append(piece.data(), piece.size());
}

template<class F>
double BestGiBps(F &&run)
{
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::max(best, double(kSize) / double(1 << 30) / (double(t.nsecsElapsed()) / 1e9));
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const auto budget = std::make_shared<CHistoryBudget>();
    budget->SetSpillFolder(dir.path());
    const std::string needle = "\xfe\xfd\xfe";
    const CBytePattern pattern{needle, std::string(needle.size(), '\0'), false};
    CBytePattern wild = pattern;
    wild.any[1] = '\1';

    for (bool spilled : {false, true}) {
        budget->SetMemoryBudget(spilled ? int64_t(64) << 20 : int64_t(2) << 30);
        CRecvHistory h(budget);
        Fill(h);
        budget->WaitForSpills();
        const CRecvStore &store = h.StoreRef();
        // memmem over the same bytes: straight over the segments in memory, over each
        // segment read back where it is spilled.
        std::string buf(kSegmentSize, '\0');
        size_t sink = 0;
        const double base = BestGiBps([&] {
            for (int64_t at = 0; at < kSize; at += int64_t(kSegmentSize)) {
                int64_t avail = 0;
                const char *p = store.Direct(at, avail);
                if (!p) {
                    store.Read(at, int64_t(kSegmentSize), buf.data());
                    p = buf.data();
                    avail = int64_t(kSegmentSize);
                }
                sink += memmem(p, size_t(avail), needle.data(), needle.size()) != nullptr;
            }
        });
        int64_t found = 0;
        const double plain = BestGiBps([&] {
            CRecvFind f(h.Store(), pattern, 0, true);
            f.Run();
            found += f.Match();
        });
        const double wildcard = BestGiBps([&] {
            CRecvFind f(h.Store(), wild, int64_t(kSize), false);
            f.Run();
            found += f.Match();
        });
        std::printf("%s (%.0f MiB spilled): memmem %.2f GiB/s; find %.2f GiB/s (%.2f of memmem); "
                    "backwards with a wildcard %.2f GiB/s (%.2f)%s\n",
                    spilled ? "spilled" : "in memory", double(store.SpilledBytes()) / 1048576.0, base,
                    plain, plain / base, wildcard, wildcard / base,
                    sink || found != -6 ? " (unexpected match)" : "");
    }
    return 0;
}
