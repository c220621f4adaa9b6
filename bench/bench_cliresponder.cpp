// links: Qt6::Core
// lumox-cli as a responder and as a sender of its standard input, each beside a
// baseline of the same run (only 127.0.0.1 is used):
//   request/reply  20,000 requests of "q?" one after the other, each answered "!" by
//                  "lumox-cli -r RULES -m raw tcp-server PORT > /dev/null", beside a
//                  minimal Python asyncio responder; median and p99, best p99 of 3
//   --stdin        256 MiB piped into "lumox-cli --stdin -q tcp-client", beside
//                  "socat -u STDIO TCP:..." on the same pipe, best of 3
// An argument "reply" or "stdin" runs that part alone.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRequests = 20000;
// 256 MiB, a whole number of the 1 MiB blocks the input file is written in; the receiver accepts a
// run only if it got exactly this many bytes.
constexpr int64_t kStdinBytes = int64_t(256) << 20;

sockaddr_in loopback(unsigned port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The kernel picks the port because 0 is bound, and the socket is closed again so that the
// responder or listener can bind the number itself.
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

// Retries for about five seconds while the responder starts. The caller owns the returned
// descriptor and closes it; -1 means that no try succeeded.
int connectTo(unsigned port)
{
    for (int i = 0; i < 500; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(port);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            // Turns off Nagle's algorithm, so that a two-byte request is not held back until
            // earlier data is acknowledged, which would be counted as the responder's latency.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        ::close(fd);
        QThread::msleep(10);
    }
    return -1;
}

// Negative values mean that nothing was measured; bestLatency and the report test for this.
struct Latency {
    double medianUs = -1;
    double p99Us = -1;
};

// The responder started with the port it is to listen on; then the requests, one at a
// time, each timed from its send to its answer.
Latency timeResponder(const QString &program, const std::function<QStringList(unsigned)> &args)
{
    const unsigned port = freePort();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args(port));
    if (!p.waitForStarted())
        return {};
    const int fd = connectTo(port);
    Latency l;
    if (fd >= 0) {
        std::vector<double> us;
        us.reserve(kRequests);
        char reply;
        // A few to warm up, not counted.
        for (int i = 0; i < kRequests + 200; ++i) {
            QElapsedTimer t;
            t.start();
            // Strictly one request in flight: the next is not sent until the answer has come. This
            // relies on one answer byte for each request, since a second byte would be taken as
            // the answer to the following request.
            if (::send(fd, "q?", 2, MSG_NOSIGNAL) != 2 || ::recv(fd, &reply, 1, 0) != 1)
                break;
            // Rounds 0 to 199 are the warm-up; rounds 200 to 20,199 give the 20,000 samples.
            if (i >= 200)
                us.push_back(double(t.nsecsElapsed()) / 1000);
        }
        ::close(fd);
        // A connection that broke early leaves too few samples, and the run then counts as failed
        // instead of giving figures from a part of it.
        if (us.size() == size_t(kRequests)) {
            std::sort(us.begin(), us.end());
            l.medianUs = us[us.size() / 2];
            // With 20,000 sorted samples this is index 19,800, so 199 samples lie above it.
            l.p99Us = us[us.size() * 99 / 100];
        }
    }
    // The responder is stopped from here, and waited for so that it does not run on beside the
    // next one.
    p.terminate();
    p.waitForFinished(10000);
    return l;
}

// Chooses by p99 alone and keeps that run's pair together, so the median printed belongs to the
// same run and need not be the lowest of the three.
Latency bestLatency(const std::function<Latency()> &run)
{
    Latency b;
    for (int i = 0; i < 3; ++i) {
        const Latency l = run();
        if (l.p99Us > 0 && (b.p99Us < 0 || l.p99Us < b.p99Us))
            b = l;
    }
    return b;
}

// Seconds from the sender's connection until its last byte and its FIN have come.
double timeStdinSender(const QString &input, const QString &command)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const unsigned port = freePort();
    sockaddr_in a = loopback(port);
    ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(listener, 5);
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    // The port is put into the command first. The two-argument arg then fills both places in a
    // single pass, so a percent sign followed by a digit in the input path is not expanded again.
    p.start(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("cat '%1' | %2").arg(input, command.arg(port))});
    // Blocks until the sender connects, so starting the shell and the program is left out of the
    // time.
    const int fd = ::accept(listener, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    std::string buffer(1 << 20, '\0');
    int64_t got = 0;
    // Reads on past the expected size until the sender closes, so the time includes the close and
    // surplus bytes are noticed.
    for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
        got += n;
    const double s = t.nsecsElapsed() / 1e9;
    ::close(fd);
    ::close(listener);
    p.waitForFinished(60000);
    // Lost or extra bytes make the run a failure, however fast it was.
    return got == kStdinBytes ? s : -1;
}

// Failed runs return -1 and are passed over; -1 comes back if none of the three succeeded.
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../cli/lumox-cli"));
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench-responder-XXXXXX")));
    const QString rules = dir.filePath(QStringLiteral("rules.json"));
    {
        // The inner scope closes the file, and so flushes it, before a responder is started that
        // reads it.
        QFile f(rules);
        f.open(QIODevice::WriteOnly);
        f.write(R"({"version": 1, "rules": [{"match": "contains", "pattern": "?", "reply": "!"}]})");
    }
    const QString python = dir.filePath(QStringLiteral("responder.py"));
    {
        QFile f(python);
        f.open(QIODevice::WriteOnly);
        // The baseline answers with as many marks as the data read holds question marks, so its
        // replies stay right even if requests are joined or split in transit.
        f.write("import asyncio, sys\n"
                "async def serve(reader, writer):\n"
                "    while data := await reader.read(65536):\n"
                "        writer.write(b'!' * data.count(b'?'))\n"
                "async def main():\n"
                "    server = await asyncio.start_server(serve, '127.0.0.1', int(sys.argv[1]))\n"
                "    async with server:\n"
                "        await server.serve_forever()\n"
                "asyncio.run(main())\n");
    }
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Only the exact word "stdin" skips this part and only "reply" skips the other, so an unknown
    // argument runs both.
    if (part != QStringLiteral("stdin")) {
        const Latency py = bestLatency([&] {
            return timeResponder(QStringLiteral("python3"), [&](unsigned port) {
                return QStringList{python, QString::number(port)};
            });
        });
        const Latency lx = bestLatency([&] {
            return timeResponder(cli, [&](unsigned port) {
                return QStringList{QStringLiteral("-r"),         rules,
                                   QStringLiteral("-m"),         QStringLiteral("raw"),
                                   QStringLiteral("tcp-server"), QString::number(port)};
            });
        });
        std::printf("request/reply over one connection, %d requests, best p99 of 3 (microseconds)\n", kRequests);
        std::printf("  baseline python asyncio  median %7.1f  p99 %7.1f\n", py.medianUs, py.p99Us);
        std::printf("  lumox-cli -r             median %7.1f  p99 %7.1f  p99 %.2f of baseline (aim <= 1.5)\n",
                    lx.medianUs, lx.p99Us, py.p99Us > 0 ? lx.p99Us / py.p99Us : 0);
        // When the output goes to a pipe or file it is buffered, so this shows the first result
        // before the long second part begins.
        std::fflush(stdout);
    }
    if (part == QStringLiteral("reply"))
        return 0;

    const QString input = dir.filePath(QStringLiteral("input.bin"));
    {
        QFile f(input);
        f.open(QIODevice::WriteOnly);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char((i * 7 + i / 251) & 0xFF);
        // 256 blocks of 1 MiB add up to exactly kStdinBytes.
        for (int64_t done = 0; done < kStdinBytes; done += int64_t(block.size()))
            f.write(block.data(), qint64(block.size()));
    }
    const double socat =
        best([&] { return timeStdinSender(input, QStringLiteral("socat -u STDIO TCP:127.0.0.1:%1")); });
    const double lumox = best([&] {
        return timeStdinSender(
            input, QStringLiteral("'%1' --stdin -q tcp-client 127.0.0.1 %2").arg(cli, QStringLiteral("%1")));
    });
    // The input is 0.25 GiB, so 0.1 s gives 2.5 GiB/s; a failed run shows as 0.
    auto gibs = [](double s) { return s > 0 ? double(kStdinBytes) / double(1 << 30) / s : 0; };
    std::printf("--stdin, %lld MiB through a pipe to one connection, best of 3 (GiB/s)\n",
                (long long)(kStdinBytes >> 20));
    std::printf("  baseline socat -u STDIO TCP  %6.2f\n", gibs(socat));
    std::printf("  lumox-cli --stdin            %6.2f  %.2f of baseline (aim >= 0.8)\n", gibs(lumox),
                socat > 0 && lumox > 0 ? socat / lumox : 0);
    return 0;
}
