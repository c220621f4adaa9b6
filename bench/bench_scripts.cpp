// links: scripting
// Scripts answering on one TCP connection on 127.0.0.1, a client thread asking and
// waiting for each answer in turn:
//   answers  10,000 requests ("REQ nnnnn" CR LF, answered "ACK" CR LF) answered by a
//            script (expect, then send) beside the same answers by an automatic-reply
//            rule, best of 3 each: exchanges a second, and the script's to the rule's
//   latency  the time from a request's send to its answer's arrival, mean and 99th
//            percentile, of the script's expect beside a script answering each read
//            (e:read, no search) and the rule, best of 3: what expect adds, and what a
//            script adds to the engine's own answer
#include "bench/loopbackpeer.h"
#include "history/historybudget.h"
#include "scripting/script.h"
#include "sockets/autoreply.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <netinet/tcp.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

constexpr int kRequests = 10000;

struct Exchanges {
    double seconds = 0;
    std::vector<int64_t> latenciesNs;
};

// Asks count times on one connection, each time waiting for the answer's CR LF.
Exchanges Ask(uint16_t port, int count, std::atomic<bool> &done)
{
    Exchanges out;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        done = true;
        return out;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char request[32];
    char buf[256];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const int n = std::snprintf(request, sizeof request, "REQ %05d\r\n", i);
        const auto sent = std::chrono::steady_clock::now();
        if (::send(fd, request, size_t(n), 0) != n)
            break;
        std::string answer;
        while (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "\r\n") != 0) {
            const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
            if (r <= 0)
                break;
            answer.append(buf, size_t(r));
        }
        out.latenciesNs.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - sent).count());
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);
    done = true;
    return out;
}

Exchanges Run(uint16_t port)
{
    std::atomic<bool> done{false};
    Exchanges result;
    std::thread client([&] { result = Ask(port, kRequests, done); });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    client.join();
    // The closed connection goes before the next round.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result;
}

const char *const kAnswering = R"(
local server = assert(lumox.listen("TCP Server", 0))
lumox.log(server.local_port)
while true do
  local c = server:accept()
  while ANSWER do c:send("ACK<CR><LF>") end
end
)";

struct Figures {
    double rate = 0;
    double meanUs = 0;
    double p99Us = 0;
};

Figures Measure(const Exchanges &x)
{
    Figures f;
    if (x.latenciesNs.size() != size_t(kRequests) || x.seconds <= 0)
        return f;
    std::vector<int64_t> sorted = x.latenciesNs;
    std::sort(sorted.begin(), sorted.end());
    f.rate = double(kRequests) / x.seconds;
    f.meanUs = double(std::accumulate(sorted.begin(), sorted.end(), int64_t(0))) / double(sorted.size()) / 1000.0;
    f.p99Us = double(sorted[sorted.size() * 99 / 100]) / 1000.0;
    return f;
}

Figures Best(const Figures &a, const Figures &b)
{
    if (a.rate == 0)
        return b;
    if (b.rate == 0)
        return a;
    return {std::max(a.rate, b.rate), std::min(a.meanUs, b.meanUs), std::min(a.p99Us, b.p99Us)};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    CSocketTable table(std::make_shared<CHistoryBudget>());

    // The rule: the engine answers every CR LF.
    CAutoReplyEngine engine;
    engine.Attach(&table);
    CAutoReplyRule rule;
    rule.pattern = "<CR><LF>";
    rule.reply = "ACK<CR><LF>";
    CCommSocket *server = table.Open(TcpServer, 0, 0, std::string(), "***");
    if (!server) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    const uint16_t rulePort = uint16_t(server->GetLocalPort());

    QTemporaryDir dir;
    CSocketTable scriptTable(std::make_shared<CHistoryBudget>());
    std::vector<std::unique_ptr<CScript>> scripts;
    // A script answering on a port of its own; 0 when it did not start.
    auto startScript = [&](const char *name, const QByteArray &answer) -> uint16_t {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(kAnswering).replace("ANSWER", answer)) < 0)
            return 0;
        file.close();
        scripts.push_back(std::make_unique<CScript>(scriptTable, path, QStringList()));
        CScript *script = scripts.back().get();
        QObject::connect(&scriptTable, &CSocketTable::Received, script, &CScript::EntryReceived);
        uint16_t port = 0;
        QObject::connect(script, &CScript::Log, script, [&port](const QString &line) { port = uint16_t(line.toUInt()); });
        script->Start();
        while (port == 0 && script->GetState() == CScript::State::Running)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        script->disconnect(script);
        if (port == 0)
            std::fprintf(stderr, "the script did not start: %s\n", qPrintable(script->Error()));
        return port;
    };
    const uint16_t scriptPort = startScript("expect.lua", "c:expect(\"<CR><LF>\")");
    const uint16_t readPort = startScript("read.lua", "c:read()");
    if (scriptPort == 0 || readPort == 0)
        return 1;

    Figures byRule, byScript, byRead;
    for (int round = 0; round < 3; ++round) {
        engine.SetRules({rule});
        byRule = Best(byRule, Measure(Run(rulePort)));
        byScript = Best(byScript, Measure(Run(scriptPort)));
        if (which.isEmpty() || which == QStringLiteral("latency"))
            byRead = Best(byRead, Measure(Run(readPort)));
    }
    if (which.isEmpty() || which == QStringLiteral("answers"))
        std::printf("answers %d requests on one connection: rule %8.0f /s, script %8.0f /s   ratio %.2f\n", kRequests,
                    byRule.rate, byScript.rate, byRule.rate > 0 ? byScript.rate / byRule.rate : 0.0);
    if (which.isEmpty() || which == QStringLiteral("latency"))
        std::printf("latency per reply: rule mean %6.1f us p99 %6.1f us, script read mean %6.1f us p99 %6.1f us, "
                    "script expect mean %6.1f us p99 %6.1f us   expect adds %5.1f us (mean) %5.1f us (p99) to read, "
                    "%5.1f us (mean) %5.1f us (p99) to the rule\n",
                    byRule.meanUs, byRule.p99Us, byRead.meanUs, byRead.p99Us, byScript.meanUs, byScript.p99Us,
                    byScript.meanUs - byRead.meanUs, byScript.p99Us - byRead.p99Us, byScript.meanUs - byRule.meanUs,
                    byScript.p99Us - byRule.p99Us);
    for (auto &script : scripts)
        script->Stop();
    return 0;
}
