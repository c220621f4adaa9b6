// links: shell
// Many connections at once against the real main window (offscreen), best of 3 each:
// - 500 TLS clients starting together against a TLS Server entry: how many complete their
//   handshake and how long the slowest waits, beside socat OPENSSL-LISTEN serving the same
//   burst;
// - 2,000 accepted TCP connections that received a line each and whose peers then all
//   close at once: the longest the window's event loop is held, beside the same closes
//   on a socket table without a window.
#include "history/historybudget.h"
#include "platform/selfsignedcert.h"
#include "shell/lumotapp.h"
#include "shell/mainframe.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"
#include "tests/shell/loopwatch.h"
#include "views/infolistview.h"

#include "bench/loopbackpeer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/ssl.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kTlsClients = 500;
constexpr int kClosingConnections = 2000;
// In seconds. It limits the blocking socket calls of a client, and the wait for the whole burst is
// derived from it.
constexpr int kClientWaitS = 120;

// Runs the calling thread's event loop until the condition holds or the time is up. It does not
// report which happened, so callers look at the state afterwards. With a condition that is always
// false it is a pause during which events are still handled.
void RunUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// kTlsClients threads that connect and handshake together; each then holds its
// connection until the burst is destroyed.
struct TlsBurst {
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    std::vector<std::thread> threads;
    // One slot per client, -1 until that client has been served. Each thread writes only its own
    // slot and the vector is not resized, so no lock is needed.
    std::vector<double> secs = std::vector<double>(kTlsClients, -1);
    // Raised after the slot is written. Once it reaches kTlsClients the slots can be read from
    // another thread, which is why Served and Slowest belong after Done.
    std::atomic<int> finished{0};
    std::atomic<bool> release{false};
    std::atomic<bool> go{false};

    // All threads are made first, then let go together.
    explicit TlsBurst(uint16_t port)
    {
        // The servers use a self-signed certificate, which would not pass verification.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
        for (int i = 0; i < kTlsClients; ++i)
            threads.emplace_back([this, port, i] {
                while (!go)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                Client(port, i);
            });
        // Creating 500 threads takes time; holding them at this flag makes the connections start
        // nearly together and keeps thread creation out of the figures.
        go = true;
    }
    // The release must come before the joins, because the clients hold their connections until
    // they see it and a join would otherwise not return. The context goes last, when no thread
    // uses it any more.
    ~TlsBurst()
    {
        release = true;
        for (std::thread &t : threads)
            t.join();
        SSL_CTX_free(ctx);
    }
    void Client(uint16_t port, int i)
    {
        // Taken before the connect, so time spent waiting to be accepted counts as part of a
        // client's wait.
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Limits the blocking calls, so a server that stops answering makes this client fail
        // instead of keeping the burst from finishing.
        timeval wait{kClientWaitS, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        const sockaddr_in a = Loopback(port);
        SSL *ssl = nullptr;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) {
            ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            // A client counts as served after a completed handshake and one byte handed to
            // SSL_write; otherwise its slot stays at -1.
            if (SSL_connect(ssl) == 1 && SSL_write(ssl, "x", 1) == 1)
                secs[size_t(i)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // Counted for failed clients as well, so Done means that each has ended its attempt, not
        // that it succeeded.
        ++finished;
        // Keeping the connection open makes the server carry the whole burst at once instead of
        // freeing early clients while later ones wait.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        ::close(fd);
    }
    bool Done() const { return finished == kTlsClients; }
    int Served() const { return int(std::count_if(secs.begin(), secs.end(), [](double s) { return s >= 0; })); }
    // Unserved clients hold -1 and so do not affect the maximum as long as one was served. The
    // figure therefore says nothing about failures and has to be read beside Served.
    double Slowest() const { return *std::max_element(secs.begin(), secs.end()); }
};

struct BurstFigure {
    int served = 0;
    double slowest = 0;
    // Less means better, so std::min picks the best burst. The number served comes first: 500
    // served in 1.8 s beats 499 in 0.9 s, and time decides only between equal numbers.
    bool operator<(const BurstFigure &o) const { return served != o.served ? served > o.served : slowest < o.slowest; }
};

BurstFigure WindowTlsBurst(CMainFrame *frame, const std::string &cert, const std::string &key)
{
    SocketOptions options;
    options.tls.certFile = cert;
    options.tls.keyFile = key;
    CSocketTable *table = frame->SocketTable();
    // Port 0 leaves the choice to the system; the clients get the real number from GetLocalPort.
    CCommSocket *server = table->Open(TlsServer, 0, 0, std::string(), "***", options);
    if (!server)
        return {};
    BurstFigure figure;
    {
        // The figure is copied out inside this scope, because leaving it destroys the burst, which
        // releases the clients and closes their connections.
        TlsBurst burst(uint16_t(server->GetLocalPort()));
        // The loop has to run here for the window to do its work while the client threads block.
        // The limit is 130 s, ten more than a client's own timeout.
        RunUntil([&] { return burst.Done(); }, (kClientWaitS + 10) * 1000);
        figure = {burst.Served(), burst.Slowest()};
    }
    // Waits for the accepted entries to go, leaving just the server. This counts on the table
    // being empty beforehand, which DestroyAll restores for the next round.
    RunUntil([&] { return table->Count() == 1; }, 30000);
    table->DestroyAll();
    return figure;
}

BurstFigure SocatTlsBurst(const std::string &cert, const std::string &key)
{
    const uint16_t port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = Loopback(0);
        ::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
        const uint16_t p = PortOf(fd);
        ::close(fd);
        return p;
    }();
    QProcess socat;
    // fork gives each connection its own child process, and the backlog is well above the 500
    // clients so that the burst can queue.
    socat.start(QStringLiteral("socat"),
                {QStringLiteral("OPENSSL-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,backlog=4096,verify=0,cert=%2,key=%3")
                     .arg(port)
                     .arg(QString::fromStdString(cert), QString::fromStdString(key)),
                 QStringLiteral("SYSTEM:cat >/dev/null")});
    if (!socat.waitForStarted(5000))
        return {};
    // The clients try to connect once and do not retry, so socat needs a moment to be listening
    // first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    BurstFigure figure;
    {
        TlsBurst burst(port);
        // The server is a separate process, so this thread can just sleep and has no events to
        // run.
        while (!burst.Done())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        figure = {burst.Served(), burst.Slowest()};
    }
    socat.kill();
    socat.waitForFinished(5000);
    return figure;
}

// kClosingConnections connections accepted by a TCP Server entry of table, then their
// peers all closed at once: the longest hold of the loop until the last entry has gone.
double CloseBurstHoldMs(CSocketTable *table)
{
    CCommSocket *server = table->Open(TcpServer, 0, 0, std::string(), "***");
    if (!server)
        return -1;
    // Includes the server entry itself. On an empty table it is 1, and the accepted connections
    // are then expected at indexes 1 to 2,000, for a count of 2,001.
    const int before = table->Count();
    std::vector<int> peers(kClosingConnections, -1);
    std::atomic<bool> connected{false};
    // Connects from a second thread so that the main thread is free to run the loop that accepts.
    std::thread connector([&] {
        const sockaddr_in a = Loopback(uint16_t(server->GetLocalPort()));
        for (int &fd : peers) {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
        }
        connected = true;
    });
    RunUntil([&] { return connected && table->Count() == before + kClosingConnections; }, 120000);
    connector.join();
    if (table->Count() != before + kClosingConnections) {
        std::printf("  (only %d of %d accepted)\n", table->Count() - before, kClosingConnections);
        return -1;
    }
    // Each has received a little, as a device's connection has: what it got is kept
    // as a closed capture when it ends.
    for (int fd : peers)
        ::send(fd, "reading\n", 8, MSG_NOSIGNAL);
    // Looks at the entries after the first before ones, which are the accepted connections, and
    // holds once none of them has an empty history.
    const auto received = [&] {
        for (int i = before; i < table->Count(); ++i)
            if (table->At(i)->RecvHistory().Size() == 0)
                return false;
        return true;
    };
    RunUntil(received, 30000);
    // Lets work that follows from the received lines finish before measuring, so it is not taken
    // for the cost of the closes.
    RunUntil([] { return false; }, 200);
    // Created only now, so the holds from accepting and receiving stay out of the figure; the
    // short pause after it lets the watch run before the closes begin.
    LoopWatch watch;
    RunUntil([] { return false; }, 50);
    for (int fd : peers)
        ::close(fd);
    RunUntil([&] { return table->Count() == before; }, 60000);
    RunUntil([] { return false; }, 50);
    // Read before the server is destroyed, so that step is not part of the measured hold.
    const double hold = watch.MaxGapMs();
    table->Destroy(server);
    // With the server gone the table must be one entry smaller than before. If connections were
    // still left when the wait ran out, the count is too high and the round is reported as failed.
    return table->Count() == before - 1 ? hold : -1;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which is when the platform plugin is chosen.
    // A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The clients write to connections the far end may already have dropped.
    std::signal(SIGPIPE, SIG_IGN);
    // Both ends of the 2,000 connections live in this process, which takes more than 4,000
    // descriptors, so the soft limit is raised to the hard one.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    QApplication qt(argc, argv);
    QTemporaryDir dir;
    // Relative paths used from here on fall in the temporary folder, which is removed at the end.
    QDir::setCurrent(dir.path());
    std::string cert, key;
    QString error;
    if (!EnsureSelfSignedCertificate(dir.path().toStdString(), &cert, &key, &error)) {
        std::printf("no certificate: %s\n", qPrintable(error));
        return 1;
    }
    CLumotApp app;
    app.InitInstance({QStringLiteral("lumox")});
    CMainFrame *frame = app.MainFrame();
    frame->show();
    const bool only = argc > 1;
    const QString which = only ? QString::fromLocal8Bit(argv[1]) : QString();

    if (!only || which == QStringLiteral("tls")) {
        // Start values that lose to a burst in which a client was served.
        BurstFigure ours{0, 1e9}, socat{0, 1e9};
        // The two servers take turns within a round, so a change in the machine's load during the
        // run affects both alike.
        for (int i = 0; i < 3; ++i) {
            socat = std::min(socat, SocatTlsBurst(cert, key));
            ours = std::min(ours, WindowTlsBurst(frame, cert, key));
        }
        std::printf("tls burst: %d TLS clients at once on loopback, best of 3\n", kTlsClients);
        std::printf("  socat OPENSSL-LISTEN,fork          served %3d   slowest %7.3f s\n", socat.served, socat.slowest);
        std::printf("  TLS Server entry, window shown     served %3d   slowest %7.3f s   ratio %.2f (aim: all, < 2 s)\n",
                    ours.served, ours.slowest, ours.slowest / socat.slowest);
    }
    if (!only || which == QStringLiteral("close")) {
        double windowHold = 1e9, tableHold = 1e9;
        // Has its own history budget and no window attached, so the difference between the two
        // holds shows what the window adds.
        CSocketTable bare(std::make_shared<CHistoryBudget>());
        for (int i = 0; i < 3; ++i) {
            const double t = CloseBurstHoldMs(&bare);
            const double w = CloseBurstHoldMs(frame->SocketTable());
            // A failed round returns -1, which would otherwise win as the smallest hold.
            if (t >= 0)
                tableHold = std::min(tableHold, t);
            if (w >= 0)
                windowHold = std::min(windowHold, w);
        }
        std::printf("close burst: %d accepted connections closed by their peers at once, best of 3\n",
                    kClosingConnections);
        std::printf("  socket table without a window      longest loop hold %7.1f ms\n", tableHold);
        std::printf("  TCP Server entry, window shown     longest loop hold %7.1f ms   ratio %.2f (aim < 50 ms)\n",
                    windowHold, windowHold / tableHold);
    }
    return 0;
}
