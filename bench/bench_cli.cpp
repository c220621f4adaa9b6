// links: Qt6::Core
// lumox-cli tcp-server taking a 1 GiB loopback stream (LUMOX_BENCH_CLI_GIB sets another
// size), best of 3, each beside baselines of the same run:
//   recv     a plain recv loop in this process (64 KiB reads), nothing kept
//   socat    socat -u TCP-LISTEN:PORT /dev/null
//   recv+file the recv loop writing every read to a file in the same folder as -o
// and lumox-cli with "-m raw -o FILE > /dev/null", "-m hex > /dev/null" and "-q".
// Only 127.0.0.1 is used.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

// Bytes in one stream, read by the sender and by the receiving thread. It may be replaced at
// start-up from the environment, but it stays fixed once the first run begins, so it needs no
// lock.
int64_t g_total = int64_t(1) << 30;

sockaddr_in loopback(unsigned port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Binding to port 0 makes the kernel pick an unused port, and getsockname reads back which one.
// The socket is closed before returning, so the caller gets a number to bind, not a reservation.
unsigned freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Connects (waiting for the listener), starts the clock, sends g_total bytes, closes.
bool sendStream(unsigned port, QElapsedTimer &clock)
{
    int fd = -1;
    // 500 tries with 10 ms between them give a freshly started process about five seconds to begin
    // listening.
    for (int i = 0; i < 500; ++i) {
        // A new socket for each try, because the state of a socket after a failed connect is
        // unspecified.
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(port);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            break;
        ::close(fd);
        // Keeps the closed descriptor from being taken for a connection if this was the last try.
        fd = -1;
        QThread::msleep(10);
    }
    if (fd < 0)
        return false;
    // Starts after the connection is made, so the time a process takes to start up and listen is
    // not counted.
    clock.start();
    std::string block(1 << 20, '\0');
    // The i / 251 term shifts the sequence so that it does not simply repeat every 256 bytes: at i
    // = 251 the value is (1757 + 1) & 0xFF = 222, where i * 7 alone would give 221.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char((i * 7 + i / 251) & 0xFF);
    int64_t left = g_total;
    while (left > 0) {
        // The last piece is cut to what is left, so exactly g_total bytes go out. MSG_NOSIGNAL
        // turns a closed peer into an error return instead of a SIGPIPE that would end the
        // benchmark.
        const ssize_t n = ::send(fd, block.data(), size_t(std::min<int64_t>(left, int64_t(block.size()))), MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        // send may take less than it was offered, so the count goes down by what was really taken.
        left -= n;
    }
    ::close(fd);
    return true;
}

// Seconds from the connection until the receiver has everything (and, for a process,
// has ended).
double timeRecvLoop(const QString &file)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const unsigned port = freePort();
    sockaddr_in a = loopback(port);
    ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(listener, 5);
    QElapsedTimer t;
    // The socket is already listening when this thread starts, so the sender's connection can
    // queue even before accept is reached.
    std::thread receiver([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        // With an empty name out stays -1 and the loop below discards what it reads, which is the
        // plain baseline.
        const int out = file.isEmpty() ? -1 : ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string buffer(65536, '\0');
        int64_t got = 0;
        // Ends on the byte count, not on the peer's close; an early close or a failed or short
        // write leaves the loop too.
        while (got < g_total) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            if (out >= 0 && ::write(out, buffer.data(), size_t(n)) != n)
                break;
            got += n;
        }
        if (out >= 0)
            ::close(out);
        ::close(fd);
    });
    sendStream(port, t);
    // The clock started by sendStream is read after the join, so the time includes the last read
    // and, with a file, the last write and the close.
    receiver.join();
    const double s = t.nsecsElapsed() / 1e9;
    ::close(listener);
    return s;
}

// The arguments come from a function because the port is chosen here, anew for each run. The
// result is -1 if the program does not start, the stream breaks off, or the program fails or takes
// longer than ten minutes to end.
double timeProcess(const QString &program, const std::function<QStringList(unsigned)> &args)
{
    const unsigned port = freePort();
    QProcess p;
    // Without this QProcess would collect the output through a pipe into this process, and that
    // work would be part of the measurement.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProgram(program);
    p.setArguments(args(port));
    p.start();
    if (!p.waitForStarted())
        return -1;
    QElapsedTimer t;
    if (!sendStream(port, t))
        return -1;
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e9;
}

// Shortest successful time of three. Failed runs are negative and skipped: 2.0, -1 and 1.5 give
// 1.5, and three failures give -1, which the report shows as 0.
double best(const std::function<double()> &run)
{
    double b = -1;
    for (int i = 0; i < 3; ++i) {
        const double s = run();
        if (s > 0 && (b < 0 || s < b))
            b = s;
    }
    return b;
}

double gibPerSecond(double seconds) { return seconds > 0 ? double(g_total) / double(1 << 30) / seconds : 0; }

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Fractions are accepted: 0.25 gives 268,435,456 bytes. This has to come before the byte count
    // is turned into text for -b.
    if (const QByteArray gib = qgetenv("LUMOX_BENCH_CLI_GIB"); !gib.isEmpty())
        g_total = int64_t(gib.toDouble() * double(1 << 30));
    // Found relative to this executable, not to the current folder, so the benchmark can be
    // started from anywhere.
    const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../cli/lumox-cli"));
    // Created in the current folder, so the file runs measure the file system the benchmark is
    // started on. The folder and its contents go when dir is destroyed.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench-cli-XXXXXX")));
    const QString file = dir.filePath(QStringLiteral("save.bin"));
    const QString bytes = QString::number(g_total);

    const double recv = best([] { return timeRecvLoop(QString()); });
    // A new file each time: rewriting a truncated one makes ext4 flush it at close.
    const double recvFile = best([&] {
        QFile::remove(file);
        return timeRecvLoop(file);
    });
    const double socat = best([] {
        return timeProcess(QStringLiteral("socat"), [](unsigned port) {
            return QStringList{QStringLiteral("-u"), QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                               QStringLiteral("/dev/null")};
        });
    });
    // The options come first, then the byte count, the command and the port. The file is removed
    // before each run for the reason given above; for runs without -o there is simply nothing to
    // remove.
    auto cliRun = [&](QStringList options) {
        return best([&] {
            QFile::remove(file);
            return timeProcess(cli, [&](unsigned port) {
                return options + QStringList{QStringLiteral("-b"), bytes, QStringLiteral("tcp-server"), QString::number(port)};
            });
        });
    };
    const double raw = cliRun({QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("-o"), file});
    const double hex = cliRun({QStringLiteral("-m"), QStringLiteral("hex")});
    const double quiet = cliRun({QStringLiteral("-q")});

    std::printf("lumox-cli tcp-server, %.2f GiB loopback stream, best of 3 (GiB/s)\n", double(g_total) / double(1 << 30));
    std::printf("  baseline recv loop          %6.2f\n", gibPerSecond(recv));
    std::printf("  baseline socat -> /dev/null %6.2f\n", gibPerSecond(socat));
    std::printf("  baseline recv loop -> file  %6.2f\n", gibPerSecond(recvFile));
    // The runs being compared move the same number of bytes, so dividing the baseline's seconds by
    // ours gives the ratio of the speeds: 0.4 s against 0.5 s is 0.80.
    auto line = [&](const char *name, double s, double aim) {
        std::printf("  %-27s %6.2f  %.2f of recv loop, %.2f of socat (aim >= %.1f)\n", name, gibPerSecond(s),
                    recv > 0 && s > 0 ? recv / s : 0, socat > 0 && s > 0 ? socat / s : 0, aim);
    };
    line("-m raw -o FILE", raw, 0.8);
    // A run that saves to disk is also set against the loop that does the same, since the plain
    // loop has no disk cost.
    std::printf("  %-27s %6s  %.2f of recv loop -> file\n", "", "", recvFile > 0 && raw > 0 ? recvFile / raw : 0);
    line("-m hex > /dev/null", hex, 0.3);
    line("-q", quiet, 0.8);
    return 0;
}
