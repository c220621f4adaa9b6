// links: history
// Writing a 1 GiB TCP conversation as a pcapng capture (to a descriptor and through a
// QFile), beside writing the same record bytes raw to a file. LUMOX_BENCH_PCAPNG_GIB sets
// another size; the files go to the temporary folder and are removed after each run.
#include "history/pcapngwriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRuns = 3;
constexpr int kSizes[2] = {1460, 65536};

struct Setup {
    std::string bytes; // one record's worth, sliced for both sizes
    int64_t records = 0;
    int64_t total = 0;
};

enum class Way { Raw, PcapngFd, PcapngQFile };

bool RunOnce(const Setup &s, Way way, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = way == Way::PcapngQFile ? -1 : ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QFile file(path);
    if (way == Way::PcapngQFile ? !file.open(QIODevice::WriteOnly) : fd < 0)
        return false;
    bool ok = true;
    if (way == Way::Raw) {
        for (int64_t i = 0; ok && i < s.records; ++i) {
            const auto n = size_t(kSizes[i % 2]);
            ok = ::write(fd, s.bytes.data(), n) == ssize_t(n);
        }
    } else {
        CPcapngWriter w = way == Way::PcapngFd ? CPcapngWriter(fd) : CPcapngWriter(&file);
        CCaptureConversation c;
        c.local = CCaptureAddress::V4(0x7F000001);
        c.peer = CCaptureAddress::V4(0x7F000002);
        c.localPort = 40000;
        c.peerPort = 5000;
        const int conv = w.AddConversation(c);
        int64_t t = int64_t(1766000000) * 1000000;
        ok = w.Begin(conv, t);
        for (int64_t i = 0; ok && i < s.records; ++i) {
            const CCaptureSide from = i % 2 ? CCaptureSide::Peer : CCaptureSide::Local;
            ok = w.Write(conv, CCaptureRecord{t += 37, from, QByteArrayView(s.bytes.data(), kSizes[i % 2])});
        }
        ok = ok && w.End(conv, t + 1, CCaptureEnd::Fin, CCaptureSide::Local) && w.Flush();
    }
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    file.close();
    QFile::remove(path);
    return ok;
}

// Best of kRuns, in MB/s of record bytes.
double Measure(const Setup &s, Way way, const QString &path)
{
    double best = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!RunOnce(s, way, path)) {
            std::fprintf(stderr, "writing %s failed\n", qPrintable(path));
            std::exit(1);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, double(s.total) / 1e6 / seconds);
    }
    return best;
}

} // namespace

int main()
{
    double gib = 1;
    if (const char *env = std::getenv("LUMOX_BENCH_PCAPNG_GIB"))
        gib = std::max(0.01, std::atof(env));
    Setup s;
    s.bytes.resize(size_t(kSizes[1]));
    std::mt19937 rng(99);
    for (char &c : s.bytes)
        c = char(rng());
    const auto target = int64_t(gib * double(int64_t(1) << 30));
    for (; s.total < target; ++s.records)
        s.total += kSizes[s.records % 2];

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.out"));
    const double raw = Measure(s, Way::Raw, path);
    const double fd = Measure(s, Way::PcapngFd, path);
    const double qfile = Measure(s, Way::PcapngQFile, path);
    std::printf("%.2f GiB in %lld records of 1460 and 65536 bytes, directions taking turns; best of %d\n",
                double(s.total) / double(int64_t(1) << 30), static_cast<long long>(s.records), kRuns);
    std::printf("  %-28s %10s %8s\n", "write", "MB/s", "x raw");
    std::printf("  %-28s %10.0f %8.3f\n", "raw bytes to a descriptor", raw, 1.0);
    std::printf("  %-28s %10.0f %8.3f\n", "pcapng to a descriptor", fd, fd / raw);
    std::printf("  %-28s %10.0f %8.3f\n", "pcapng through a QFile", qfile, qfile / raw);
    return 0;
}
