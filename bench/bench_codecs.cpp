// links: codecs
// Throughput of the receive renderings and the send encoder against a plain copy of the
// same bytes, fed in 50000-byte chunks as the receive path does.
#include "codecs/escapeencoder.h"
#include "codecs/renderings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// Must stay a multiple of 8: main fills the random input with 8-byte copies, and the last one has
// to end exactly at the string's end.
constexpr size_t kInputSize = size_t(64) << 20;
constexpr int kChunk = 50000;
constexpr size_t kStoreLimit = size_t(256) << 20; // the store is emptied past this size
constexpr int kRuns = 3;

using Render = void (*)(const char *, int, std::string &, std::string &);

// Fills the chunk first and then appends it to the store, the same two writes a rendering makes,
// so the ratios show only the cost of the conversion.
void CopyChunk(const char *data, int count, std::string &store, std::string &chunk)
{
    chunk.resize(size_t(count));
    std::memcpy(chunk.data(), data, size_t(count));
    store += chunk;
}

void EncodeChunk(const char *data, int count, std::string &store, std::string &chunk)
{
    // EncodeEscapeText appends to its output, so without this clear each call would add all
    // earlier chunks to the store again.
    chunk.clear();
    EncodeEscapeText(data, chunk, count);
    store += chunk;
}

// Writing the sizes to a volatile is an observable effect, so the timed work cannot be dropped as
// unused.
volatile size_t g_sink;

// Best of kRuns, in MB/s of input.
double Measure(Render render, const std::string &input)
{
    double best = 0;
    std::string store, chunk;
    // The limit is checked only after an append, so the store can pass it by one rendering. The
    // extra 400,000 bytes hold up to 8 output bytes per input byte without a reallocation inside
    // the timed loop.
    store.reserve(kStoreLimit + size_t(kChunk) * 8);
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t pos = 0; pos < input.size(); pos += kChunk) {
            // 64 MiB is 1342 full chunks plus a last one of 8,864 bytes.
            const int n = int(std::min(input.size() - pos, size_t(kChunk)));
            render(input.data() + pos, n, store, chunk);
            if (store.size() > kStoreLimit)
                store.clear();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_sink = store.size() + chunk.size();
        best = std::max(best, double(input.size()) / 1e6 / seconds);
        store.clear();
    }
    return best;
}

std::string RenderAll(Render render, const std::string &input)
{
    std::string store, chunk;
    for (size_t pos = 0; pos < input.size(); pos += kChunk)
        render(input.data() + pos, int(std::min(input.size() - pos, size_t(kChunk))), store, chunk);
    return store;
}

void Report(const char *title, const std::string &input)
{
    // The encoder is fed the CHR rendering of the input: a token or a "x " pair per byte.
    const std::string chrText = RenderAll(RenderChr, input);

    const double copy = Measure(CopyChunk, input);
    // CHR text is longer than the input it came from, so the encoder gets its own baseline, a copy
    // of that same text.
    const double copyChr = Measure(CopyChunk, chrText);
    struct Row {
        const char *name;
        double mbps;
        double base;
    } rows[] = {
        {"copy (memcpy)", copy, copy},
        {"RenderHex", Measure(RenderHex, input), copy},
        {"RenderChr", Measure(RenderChr, input), copy},
        {"RenderTxt", Measure(RenderTxt, input), copy},
        {"copy of CHR text", copyChr, copyChr},
        {"EncodeEscapeText(CHR)", Measure(EncodeChunk, chrText), copyChr},
    };
    std::printf("%s: 64 MiB, CHR text %.1f MiB\n", title, double(chrText.size()) / (1 << 20));
    std::printf("  %-24s %10s %8s\n", "operation", "MB/s in", "x copy");
    for (const Row &r : rows)
        std::printf("  %-24s %10.0f %8.3f\n", r.name, r.mbps, r.mbps / r.base);
}

} // namespace

int main()
{
    // Fills the name keys before any timing starts; LookupCodeName would otherwise do it during
    // the first measured lookup.
    InitControlCodeTable();
    std::mt19937_64 rng(12345);
    std::string random(kInputSize, '\0');
    for (size_t i = 0; i < kInputSize; i += 8) {
        const uint64_t v = rng();
        std::memcpy(random.data() + i, &v, 8);
    }
    std::string ascii(kInputSize, '\0');
    // Maps each byte to 0x20..0x7E: 200 % 95 is 10, giving 0x2A. The unsigned cast keeps the
    // remainder from going negative.
    for (size_t i = 0; i < kInputSize; ++i)
        ascii[i] = char(0x20 + static_cast<unsigned char>(random[i]) % 95);
    std::printf("chunks of %d bytes, best of %d runs; each rendering also appends to its store\n",
                kChunk, kRuns);
    Report("random bytes", random);
    Report("printable ASCII", ascii);
    return 0;
}
