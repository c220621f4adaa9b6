// links: sockets
// Echo of a 64 MiB loopback stream by a TCP Accept entry with echo on, the peer reading
// everything back, beside the plain intake of the same stream by a TCP Accept entry with
// echo off, in the same run (best of 3 each). The sockets layer alone, as the window and
// the command-line runner both use it. Only 127.0.0.1 is used.
//
// The echo row is run twice: with the sent bytes kept as records of the history (the
// default) and without, so that the cost of recording what goes out shows as a ratio.
//
// Each echoed read is followed by the entry's 5 ms pause before its next read, so the
// echo runs at most one read of up to 50000 bytes per 5 ms.
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 kTotal = qint64(64) << 20;

int ConnectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// MB/s of one run: the peer writes kTotal bytes; with echo it also reads them all back,
// else the run ends when the entry holds them all. sentRecords: records the entry's
// history kept of what it sent.
double Run(bool echo, bool recordSent = true, int64_t *sentRecords = nullptr)
{
    CSocketTable table(std::make_shared<CHistoryBudget>());
    table.SetRecordSent(recordSent);
    CCommSocket *server = table.Open(TcpServer, 0, 0, std::string(), "***");
    if (!server)
        return 0;
    CCommSocket *entry = nullptr;
    QObject::connect(&table, &CSocketTable::Added, [&](CCommSocket *added) {
        if (added->GetKind() == TcpAccept) {
            entry = added;
            added->m_bEcho = echo ? 1 : 0;
        }
    });
    qint64 taken = 0;
    QObject::connect(&table, &CSocketTable::Received, [&](CCommSocket *, qint64, int count) {
        if (count > 0)
            taken += count;
    });
    const int fd = ConnectTo(uint16_t(server->GetLocalPort()));
    if (fd < 0)
        return 0;
    while (!entry)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    std::atomic<qint64> back{0};
    QElapsedTimer clock;
    clock.start();
    std::thread writer([fd] {
        const std::string block(1 << 20, 'e');
        for (qint64 sent = 0; sent < kTotal;) {
            const ssize_t n = ::send(fd, block.data(), size_t(std::min<qint64>(qint64(block.size()), kTotal - sent)),
                                     MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    });
    std::thread reader;
    if (echo) {
        reader = std::thread([fd, &back] {
            std::string buffer(1 << 20, '\0');
            while (back < kTotal) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    return;
                back += n;
            }
        });
    }
    while (echo ? back < kTotal : taken < kTotal) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (clock.elapsed() > 600000)
            break;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (sentRecords) {
        const CRecvHistory &h = entry->RecvHistory();
        *sentRecords = h.ConversationCount() - h.StoreRef().RecordCount();
        if (h.SentSize() != (recordSent ? qint64(back) : 0))
            std::printf("  (sent stream holds %lld bytes of %lld echoed)\n", (long long)h.SentSize(), (long long)back.load());
    }
    writer.join();
    if (reader.joinable()) {
        ::shutdown(fd, SHUT_RDWR);
        reader.join();
    }
    ::close(fd);
    const qint64 done = echo ? qint64(back) : taken;
    return done < kTotal ? 0 : double(kTotal) / seconds / 1e6;
}

double BestOf3(bool echo, bool recordSent = true, int64_t *sentRecords = nullptr)
{
    double best = 0;
    for (int i = 0; i < 3; ++i)
        best = std::max(best, Run(echo, recordSent, sentRecords));
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double plain = BestOf3(false);
    const double unrecorded = BestOf3(true, false);
    int64_t sentRecords = 0;
    const double echoed = BestOf3(true, true, &sentRecords);
    std::printf("echo: 64 MiB loopback stream into a TCP Accept entry, best of 3\n");
    std::printf("  plain intake, echo off             %8.1f MB/s\n", plain);
    std::printf("  echo on, sent data not recorded    %8.1f MB/s   ratio %.4f\n", unrecorded,
                plain > 0 ? unrecorded / plain : 0.0);
    std::printf("  echo on, peer reading it back      %8.1f MB/s   ratio %.4f\n", echoed,
                plain > 0 ? echoed / plain : 0.0);
    std::printf("  echoed intake with its sent records %7.1f MB/s   ratio %.4f to unrecorded; %lld sent records\n",
                echoed, unrecorded > 0 ? echoed / unrecorded : 0.0, (long long)sentRecords);
    std::printf("  (echo bound: one read of at most 50000 bytes per 5 ms pause = %.1f MB/s)\n", 50000.0 / 0.005 / 1e6);
    return 0;
}
