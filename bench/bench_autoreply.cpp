// links: sockets
// Automatic replies and repeated sends below the window, on 127.0.0.1 only:
//   rules   intake of a 128 MiB loopback stream by a TCP client entry with 100 enabled
//           rules that never match (90 literal or hex, 10 regular expressions), beside
//           the same intake with no rules, best of 3 each, in the same run
//   matches intake of 4 MiB where every two bytes are a match (a "contains" rule "aa"
//           over a's; "<0d><0a>" over short lines), each answered with one byte, beside
//           the same intake with no rules and with the same replies sent by a plain
//           loop (what sending them costs at the least), best of 3 each
//   file    loading a rules file of 100,000 rules, beside parsing its JSON alone, best
//           of 3 each
//   repeat  a UDP entry repeating a send every 1 ms for 10 s: sends made, worst and
//           mean lateness against the absolute schedule
// No argument runs them all.
#include "bench/loopbackpeer.h"
#include "sockets/autoreply.h"
#include "sockets/autoreplyfile.h"
#include "sockets/commsocket.h"
#include "sockets/repeatsend.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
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
double IntakeRate(CSocketTable &table, qint64 total, const std::string &block = {})
{
    TcpSender sender(total, block);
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

CAutoReplyRule Answering(const char *pattern)
{
    CAutoReplyRule r;
    r.pattern = pattern;
    r.reply = "<06>";
    return r;
}

void BenchMatches()
{
    constexpr qint64 kTotal = qint64(4) << 20;
    const std::string as(1 << 20, 'a');
    std::string lines;
    while (lines.size() < (1 << 20))
        lines += "OK\r\n";
    lines.resize(1 << 20);
    CSocketTable table(std::make_shared<CHistoryBudget>());
    CAutoReplyEngine engine;
    engine.Attach(&table);
    struct Case
    {
        const char *name;
        const char *pattern;
        const std::string &block;
        size_t period; // bytes per match
    };
    // The floor: the same reply bytes sent back through the entry's send path, one piece
    // per read, by a plain loop that knows where the matches are.
    size_t period = 0;
    std::string replies;
    QObject::connect(&table, &CSocketTable::Received, &table, [&](CCommSocket *entry, qint64, int count) {
        if (period == 0 || count <= 0)
            return;
        replies.assign(size_t(count) / period, '\x06');
        if (!replies.empty())
            entry->SendData(replies.data(), int(replies.size()));
    });
    for (const Case &c : {Case{"\"aa\" over a's", "aa", as, 2}, Case{"<0d><0a> over lines", "<0d><0a>", lines, 4}}) {
        double none = 0;
        double plain = 0;
        double matching = 0;
        for (int round = 0; round < 3; ++round) {
            engine.SetRules({});
            none = std::max(none, IntakeRate(table, kTotal, c.block));
            period = c.period;
            plain = std::max(plain, IntakeRate(table, kTotal, c.block));
            period = 0;
            engine.SetRules({Answering(c.pattern)});
            matching = std::max(matching, IntakeRate(table, kTotal, c.block));
        }
        std::printf("matches 4 MiB %-20s no rules %8.1f MiB/s, replies by a plain loop %8.1f MiB/s, "
                    "matching %8.1f MiB/s   ratio %.2f, to the plain loop %.2f\n",
                    c.name, none, plain, matching, matching / none, matching / plain);
    }
}

void BenchFile()
{
    constexpr int kRules = 100000;
    std::vector<CAutoReplyRule> rules;
    char text[64];
    for (int i = 0; i < kRules; ++i) {
        CAutoReplyRule r;
        r.match = i % 3 == 0 ? MatchKind::Hex : MatchKind::Contains;
        std::snprintf(text, sizeof text, i % 3 == 0 ? "02 %02x ?? 03" : "<STX>CMD%06d<ETX>", i % 3 == 0 ? i & 0xFF : i);
        r.pattern = text;
        r.reply = "<ACK>";
        rules.push_back(r);
    }
    const QByteArray bytes = FormatAutoReplyRules(rules);
    double parse = 1e9;
    double load = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        parse = std::min(parse, double(clock.nsecsElapsed()) / 1e9);
        std::vector<CAutoReplyRule> back;
        QString error;
        clock.restart();
        if (!ParseAutoReplyRules(bytes, QStringLiteral("bench"), back, &error) || back.size() != rules.size()) {
            std::printf("file    not loaded: %s\n", qPrintable(error));
            return;
        }
        load = std::min(load, double(clock.nsecsElapsed()) / 1e9);
    }
    std::printf("file    %d rules (%.1f MB): JSON alone %.3f s, loaded %.3f s   ratio %.2f\n", kRules,
                double(bytes.size()) / 1e6, parse, load, load / parse);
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
    if (which.empty() || which == "matches")
        BenchMatches();
    if (which.empty() || which == "file")
        BenchFile();
    if (which.empty() || which == "repeat")
        BenchRepeat();
    return 0;
}
