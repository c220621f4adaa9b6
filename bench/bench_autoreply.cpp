// links: sockets
// Automatic replies and repeated sends below the window, on 127.0.0.1 only:
//   rules   intake of a 128 MiB loopback stream by a TCP client entry with 100 enabled
//           rules that never match (90 literal or hex, 10 regular expressions), beside
//           the same intake with no rules, best of 3 each, in the same run
//   repeat  a UDP entry repeating a send every 1 ms for 10 s: sends made, worst and
//           mean lateness against the absolute schedule
// No argument runs both.
#include "bench/loopbackpeer.h"
#include "sockets/autoreply.h"
#include "sockets/commsocket.h"
#include "sockets/repeatsend.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace {

// MiB/s of a TCP client entry taking in total bytes.
double IntakeRate(CSocketTable &table, qint64 total)
{
    TcpSender sender(total);
    auto opened = std::make_unique<CCommSocket>(table.Budget());
    if (!opened->OpenTcpClient(sender.port, "127.0.0.1"))
        return -1;
    CCommSocket &entry = *table.Add(std::move(opened));
    QElapsedTimer clock;
    clock.start();
    while (entry.RecvHistory().Size() < total && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double rate = double(entry.RecvHistory().Size()) / (1 << 20) / seconds;
    table.Destroy(&entry);
    return rate;
}

std::vector<CAutoReplyRule> NeverMatching()
{
    std::vector<CAutoReplyRule> rules;
    char text[64];
    for (int i = 0; i < 100; ++i) {
        CAutoReplyRule r;
        r.reply = "<ACK>";
        if (i % 10 == 9) {
            r.match = MatchKind::Regex;
            std::snprintf(text, sizeof text, "<STX>CMD%02d,([0-9]+)<ETX>", i);
        } else if (i % 10 == 8) {
            r.match = MatchKind::Hex;
            std::snprintf(text, sizeof text, "02 %02x ?? ?? 03 0d 0a", i);
        } else {
            r.match = MatchKind::Contains;
            std::snprintf(text, sizeof text, "<STX>COMMAND-%02d<ETX>", i);
        }
        r.pattern = text;
        rules.push_back(r);
    }
    return rules;
}

void BenchRules()
{
    constexpr qint64 kTotal = qint64(128) << 20;
    CSocketTable table(std::make_shared<CHistoryBudget>());
    CAutoReplyEngine engine;
    engine.Attach(&table);
    double none = 0;
    double hundred = 0;
    for (int round = 0; round < 3; ++round) {
        engine.SetRules({});
        none = std::max(none, IntakeRate(table, kTotal));
        if (!engine.SetRules(NeverMatching())) {
            std::printf("rules refused\n");
            return;
        }
        hundred = std::max(hundred, IntakeRate(table, kTotal));
    }
    std::printf("rules   intake, no rules:              %8.1f MiB/s\n", none);
    std::printf("rules   intake, 100 never-matching:    %8.1f MiB/s   ratio %.2f\n", hundred, hundred / none);
}

void BenchRepeat()
{
    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(0);
    ::bind(receiver, reinterpret_cast<sockaddr *>(&a), sizeof a);
    int big = 8 << 20;
    ::setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    CSocketTable table(std::make_shared<CHistoryBudget>());
    auto opened = std::make_unique<CCommSocket>(table.Budget());
    if (!opened->OpenUdpSocket(0, PortOf(receiver), "127.0.0.1")) {
        std::printf("repeat  no UDP entry\n");
        return;
    }
    CCommSocket &entry = *table.Add(std::move(opened));
    CRepeatSender repeat;
    QEventLoop loop;
    QObject::connect(&repeat, &CRepeatSender::Finished, &loop, &QEventLoop::quit);
    // The receiver is drained from the loop too, as a window would be busy.
    int received = 0;
    QTimer drain;
    QObject::connect(&drain, &QTimer::timeout, [&] {
        char b[64];
        while (::recv(receiver, b, sizeof b, MSG_DONTWAIT) > 0)
            ++received;
    });
    drain.start(50);
    QElapsedTimer clock;
    clock.start();
    repeat.Start(&entry, "<repeat>", 10000, 1);
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    char b[64];
    while (::recv(receiver, b, sizeof b, MSG_DONTWAIT) > 0)
        ++received;
    std::printf("repeat  1 ms for 10 s: %lld sends made in %.3f s (schedule 9.999 s), %d received, "
                "worst lateness %.3f ms, mean %.3f ms\n",
                static_cast<long long>(repeat.Sent()), seconds, received, double(repeat.WorstLatenessUs()) / 1000,
                double(repeat.TotalLatenessUs()) / 1000 / double(std::max<int64_t>(repeat.Sent(), 1)));
    ::close(receiver);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string which = argc > 1 ? argv[1] : "";
    if (which.empty() || which == "rules")
        BenchRules();
    if (which.empty() || which == "repeat")
        BenchRepeat();
    return 0;
}
