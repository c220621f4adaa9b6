// links: shell Qt6::Widgets
// Relays on 127.0.0.1, best of 3, each beside socat TCP-LISTEN:P,fork,reuseaddr
// TCP:127.0.0.1:Q in the same run:
//   throughput  1 GiB each way at once (LUMOX_BENCH_RELAY_GIB sets another size) through
//               socat, lumox-cli -q relay, and a relay row of the window (offscreen; its
//               history records both directions and spills to a temporary folder)
//   round trip  64-byte requests answered by an echo server, 20000 of them, straight and
//               through each relay: the p50 and p99, and what the relay adds to them
#include "history/historybudget.h"
#include "shell/lumotapp.h"
#include "shell/mainframe.h"
#include "sockets/sockettable.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

int64_t g_total = int64_t(1) << 30;

sockaddr_in loopback(unsigned port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int listenOn(unsigned *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(fd, 16);
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
    *port = ntohs(a.sin_port);
    return fd;
}

unsigned freePort()
{
    unsigned port = 0;
    ::close(listenOn(&port));
    return port;
}

int connectTo(unsigned port)
{
    for (int i = 0; i < 500; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(port);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            return fd;
        ::close(fd);
        QThread::msleep(10);
    }
    return -1;
}

// Sends g_total bytes while reading g_total; true when both went through.
bool bothWays(int fd)
{
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char((i * 7 + i / 251) & 0xFF);
        int64_t left = g_total;
        while (left > 0) {
            const ssize_t n =
                ::send(fd, block.data(), size_t(std::min<int64_t>(left, int64_t(block.size()))), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            left -= n;
        }
        sent = true;
    });
    std::string buffer(1 << 16, '\0');
    int64_t got = 0;
    while (got < g_total) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        got += n;
    }
    sender.join();
    return sent && got == g_total;
}

// What stands between the client and the server: started with the server's port, it
// gives the port clients connect to, and runs the loop while waitFor has not returned.
struct Relay {
    std::function<unsigned(unsigned serverPort)> start;
    std::function<void()> stop;
    std::function<void(const std::function<bool()> &done)> waitFor = [](const std::function<bool()> &done) {
        while (!done())
            QThread::msleep(1);
    };
};

double timeThroughput(Relay &relay)
{
    unsigned serverPort = 0;
    const int listener = listenOn(&serverPort);
    const unsigned port = relay.start(serverPort);
    std::atomic<bool> serverOk{false}, clientOk{false};
    // An in-process relay needs its loop until both ends are done, not only the client.
    std::atomic<int> finished{0};
    QElapsedTimer t;
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        serverOk = bothWays(fd);
        ::close(fd);
        ++finished;
    });
    std::thread client([&] {
        const int fd = connectTo(port);
        t.start();
        clientOk = fd >= 0 && bothWays(fd);
        ::close(fd);
        ++finished;
    });
    relay.waitFor([&] { return finished.load() == 2; });
    client.join();
    server.join();
    const double s = t.nsecsElapsed() / 1e9;
    ::close(listener);
    relay.stop();
    return serverOk && clientOk ? s : -1;
}

constexpr int kRoundTrips = 20000;

// Microseconds of each 64-byte request answered by an echo server; relay null: straight.
std::vector<double> roundTrips(Relay *relay)
{
    unsigned serverPort = 0;
    const int listener = listenOn(&serverPort);
    const unsigned port = relay ? relay->start(serverPort) : serverPort;
    std::thread echo([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char buffer[64];
        for (;;) {
            size_t got = 0;
            while (got < sizeof buffer) {
                const ssize_t n = ::recv(fd, buffer + got, sizeof buffer - got, 0);
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                got += size_t(n);
            }
            ::send(fd, buffer, sizeof buffer, MSG_NOSIGNAL);
        }
    });
    std::vector<double> us;
    std::atomic<bool> finished{false};
    std::thread client([&] {
        const int fd = connectTo(port);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char request[64] = {}, answer[64];
        QElapsedTimer t;
        for (int i = 0; i < kRoundTrips; ++i) {
            t.start();
            ::send(fd, request, sizeof request, MSG_NOSIGNAL);
            size_t got = 0;
            while (got < sizeof answer) {
                const ssize_t n = ::recv(fd, answer + got, sizeof answer - got, 0);
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            us.push_back(t.nsecsElapsed() / 1e3);
        }
        ::close(fd);
        finished = true;
    });
    if (relay)
        relay->waitFor([&] { return finished.load(); });
    client.join();
    echo.join();
    ::close(listener);
    if (relay)
        relay->stop();
    std::sort(us.begin(), us.end());
    return us;
}

double percentile(const std::vector<double> &sorted, double p)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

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

// A program that listens on the port it is given and relays to the server's.
Relay processRelay(const QString &program, std::function<QStringList(unsigned, unsigned)> args)
{
    auto process = std::make_shared<QProcess>();
    Relay r;
    r.start = [process, program, args](unsigned serverPort) {
        const unsigned port = freePort();
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setProgram(program);
        process->setArguments(args(port, serverPort));
        process->start();
        process->waitForStarted();
        return port;
    };
    r.stop = [process] {
        process->terminate();
        if (!process->waitForFinished(10000))
            process->kill();
        process->waitForFinished();
    };
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config(QDir::current().filePath(QStringLiteral("bench-relay-XXXXXX")));
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    if (const QByteArray gib = qgetenv("LUMOX_BENCH_RELAY_GIB"); !gib.isEmpty())
        g_total = int64_t(gib.toDouble() * double(1 << 30));
    const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../cli/lumox-cli"));

    Relay socat = processRelay(QStringLiteral("socat"), [](unsigned port, unsigned server) {
        return QStringList{QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,fork,reuseaddr").arg(port),
                           QStringLiteral("TCP:127.0.0.1:%1").arg(server)};
    });
    Relay lumox = processRelay(cli, [](unsigned port, unsigned server) {
        return QStringList{QStringLiteral("-q"), QStringLiteral("relay"), QString::number(port),
                           QStringLiteral("127.0.0.1"), QString::number(server)};
    });
    // The window's relay: its table, its budget and spill to disk, its event loop.
    CLumotApp window;
    if (!window.InitInstance({QStringLiteral("lumox")}))
        return 1;
    CMainFrame *frame = window.MainFrame();
    frame->HistoryBudget().SetDiskLimit(int64_t(16) << 30);
    Relay row;
    CCommSocket *listener = nullptr;
    row.start = [&](unsigned serverPort) {
        listener = frame->SocketTable()->Open(TcpRelay, 0, serverPort, "127.0.0.1", "localhost");
        return listener ? listener->GetLocalPort() : 0u;
    };
    row.stop = [&] {
        frame->SocketTable()->DestroyAll();
        listener = nullptr;
    };
    row.waitFor = [](const std::function<bool()> &done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };

    const double socatS = best([&] { return timeThroughput(socat); });
    const double lumoxS = best([&] { return timeThroughput(lumox); });
    const double rowS = best([&] { return timeThroughput(row); });
    std::printf("relays, %.2f GiB each way at once, best of 3 (GiB/s each way)\n", double(g_total) / double(1 << 30));
    std::printf("  socat fork                  %6.2f\n", gibPerSecond(socatS));
    std::printf("  lumox-cli -q relay          %6.2f  %.2f of socat (aim >= 0.8)\n", gibPerSecond(lumoxS),
                socatS > 0 && lumoxS > 0 ? socatS / lumoxS : 0);
    std::printf("  window relay row            %6.2f  %.2f of socat\n", gibPerSecond(rowS),
                socatS > 0 && rowS > 0 ? socatS / rowS : 0);

    std::printf("round trips of 64 bytes, %d, best p99 of 3 (microseconds)\n", kRoundTrips);
    auto latency = [&](Relay *relay, double *p50) {
        double bestP99 = -1;
        for (int i = 0; i < 3; ++i) {
            const std::vector<double> us = roundTrips(relay);
            const double p99 = percentile(us, 0.99);
            if (bestP99 < 0 || p99 < bestP99) {
                bestP99 = p99;
                *p50 = percentile(us, 0.5);
            }
        }
        return bestP99;
    };
    double p50Direct = 0, p50Socat = 0, p50Lumox = 0, p50Row = 0;
    const double direct = latency(nullptr, &p50Direct);
    const double viaSocat = latency(&socat, &p50Socat);
    const double viaLumox = latency(&lumox, &p50Lumox);
    const double viaRow = latency(&row, &p50Row);
    std::printf("  straight                    p50 %7.1f  p99 %7.1f\n", p50Direct, direct);
    auto line = [&](const char *name, double p50, double p99) {
        std::printf("  %-27s p50 %7.1f  p99 %7.1f  adds p99 %7.1f (aim < 500)\n", name, p50, p99, p99 - direct);
    };
    line("socat fork", p50Socat, viaSocat);
    line("lumox-cli -q relay", p50Lumox, viaLumox);
    line("window relay row", p50Row, viaRow);
    return 0;
}
