// links: shell
// The receive path with the real main window on the offscreen platform, each figure
// beside a baseline run in the same process (best of 3 where it is a rate):
//   tcp    intake of a 256 MiB loopback stream in HEX mode vs a plain recv loop
//   udp    a flood of 50,000 datagrams/s of 100 bytes for 4 s vs a plain recv loop
//   udpflood  the same unpaced, at the highest rate one local sender reaches
//   hold   the longest event-loop hold (a 10 ms timer) during a 1 GiB stream, and RSS
//   spill  a 10 GiB stream (LUMOX_BENCH_SPILL_GIB) spilled past the budget: RSS, then
//          Refresh, paint, scroll and mode switch vs the same on a 1 MiB history
//   hex    the hex code display of a 256 MiB selection opening, vs a 1 KiB one
// No argument runs them all. Only 127.0.0.1 is used.
#include "shell/lumotapp.h"
#include "shell/mainframe.h"
#include "shell/parambar.h"
#include "bench/loopbackpeer.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"
#include "views/cmdtarget.h"
#include "views/hexdisplaydlg.h"
#include "views/infolistview.h"
#include "views/rxview.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr int kChunk = 50000;

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// The kernel gives VmRSS in kB, so a line with 204800 comes back as 200. Returns -1 when the line
// is not found.
double RssMb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return double(std::stol(line.substr(6))) / 1024.0;
    return -1;
}

double PlainTcpRate(qint64 total)
{
    TcpSender sender(total);
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(sender.port);
    ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    std::string buffer(kChunk + 1, '\0');
    QElapsedTimer t;
    t.start();
    qint64 got = 0;
    while (got < total) {
        // A TCP read may return fewer than 50000 bytes, so progress is counted in bytes and not in
        // reads. Zero or a negative result ends the loop early, and the rate then covers only what
        // arrived.
        const ssize_t n = ::recv(s, buffer.data(), kChunk, 0);
        if (n <= 0)
            break;
        got += n;
    }
    const double secs = Ms(t) / 1000.0;
    ::close(s);
    return double(got) / secs / 1e6;
}

struct Window {
    // Declared before app so that it is destroyed after it: the folder is still there while the
    // application shuts down.
    QTemporaryDir dir;
    CLumotApp app;
    CMainFrame *frame = nullptr;

    Window()
    {
        QDir::setCurrent(dir.path());
        app.InitInstance({QStringLiteral("lumox")});
        frame = app.MainFrame();
        frame->show();
    }
    CCommSocket *Create(int kind, uint16_t hostPort)
    {
        frame->findChild<QComboBox *>(QStringLiteral("1007"))->setCurrentIndex(kind);
        frame->findChild<QLineEdit *>(QStringLiteral("1008"))->setText(QStringLiteral("0"));
        frame->findChild<QLineEdit *>(QStringLiteral("1004"))->setText(QString::number(hostPort));
        frame->findChild<QLineEdit *>(QStringLiteral("1006"))->setText(QStringLiteral("127.0.0.1"));
        const int rows = frame->ListView()->RowCount();
        frame->OnCreateSocket();
        while (frame->IsResolving())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return frame->ListView()->RowCount() > rows ? frame->ListView()->SocketAt(rows) : nullptr;
    }
    void Remove(CCommSocket *entry) { frame->SocketTable()->Destroy(entry); }
};

struct StreamRun {
    double mbps = 0;
    double holdMs = 0;
    // Growth since just before the entry was created, unlike rssEndMb, which is the whole process.
    // Stays -1 when the stream ends below the memory budget.
    double rssAtBudgetMb = -1;
    double rssEndMb = 0;
    qint64 bytes = 0;
    long faults = 0; // page faults taken by the UI thread
};

long ThreadFaults()
{
    // RUSAGE_THREAD counts only the calling thread, which keeps the page faults of the sending
    // thread out of the figure.
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}

// Streams total bytes into a TCP client entry that is current in HEX mode.
StreamRun StreamIntoWindow(Window &w, qint64 total, bool keepEntry = false, CCommSocket **kept = nullptr)
{
    StreamRun r;
    TcpSender sender(total);
    w.frame->Dispatch(ID_DISP_HEX);
    const double rss0 = RssMb();
    CCommSocket *entry = w.Create(TcpClient, sender.port);
    if (!entry)
        return r;
    QElapsedTimer t, tick;
    const long faults0 = ThreadFaults();
    t.start();
    tick.start();
    QEventLoop loop;
    QTimer timer;
    qint64 lastTick = 0;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        const qint64 now = tick.nsecsElapsed();
        r.holdMs = std::max(r.holdMs, double(now - lastTick) / 1e6 - 10.0);
        lastTick = now;
        const qint64 size = entry->RecvHistory().Size();
        if (r.rssAtBudgetMb < 0 && size >= w.frame->HistoryBudget().MemoryBudget())
            r.rssAtBudgetMb = RssMb() - rss0;
    });
    // The clock stops at the read that completes the stream, not at the next tick.
    double elapsedMs = 0;
    QObject::connect(w.frame->SocketTable(), &CSocketTable::Received, &loop, [&](CCommSocket *e) {
        if (e == entry && elapsedMs == 0 && entry->RecvHistory().Size() >= total) {
            elapsedMs = Ms(t);
            loop.quit();
        }
    });
    timer.start(10);
    loop.exec();
    r.bytes = entry->RecvHistory().Size();
    r.faults = ThreadFaults() - faults0;
    r.mbps = double(r.bytes) / (elapsedMs / 1000.0) / 1e6;
    r.rssEndMb = RssMb();
    if (keepEntry && kept)
        *kept = entry;
    else
        w.Remove(entry);
    return r;
}

void Tcp(Window &w)
{
    const qint64 total = qint64(256) << 20;
    double plain = 0, ours = 0;
    long faults = 0;
    for (int i = 0; i < 3; ++i) {
        plain = std::max(plain, PlainTcpRate(total));
        const StreamRun r = StreamIntoWindow(w, total);
        if (r.mbps > ours) {
            ours = r.mbps;
            faults = r.faults;
        }
    }
    std::printf("tcp: 256 MiB loopback stream, best of 3\n");
    std::printf("  plain recv loop, 50000-byte reads   %8.0f MB/s\n", plain);
    std::printf("  TCP Client entry, HEX, window shown %8.0f MB/s   ratio %.3f (aim >= 0.8); %ld page faults on the UI thread\n",
                ours, ours / plain, faults);
}

// Sends 100-byte datagrams to port at 50,000 a second for seconds; returns how many.
// rate 0: as fast as the sender goes.
qint64 Flood(uint16_t port, double seconds, int rate = 50000)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(port);
    char d[100];
    std::memset(d, 'u', sizeof d);
    const qint64 count = rate > 0 ? qint64(rate * seconds) : INT64_MAX;
    const qint64 stepNs = rate > 0 ? 1000000000 / rate : 0;
    QElapsedTimer t;
    t.start();
    qint64 i = 0;
    for (; i < count; ++i) {
        if (rate > 0) {
            while (t.nsecsElapsed() < i * stepNs) {
            }
        } else if (t.nsecsElapsed() > qint64(seconds * 1e9)) {
            break;
        }
        ::sendto(s, d, sizeof d, 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    ::close(s);
    return i;
}

void Udp(Window &w, int rate)
{
    const double seconds = 4;
    // Baseline: a plain socket read in a loop on its own thread.
    const int plainFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(0);
    ::bind(plainFd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    timeval tv{0, 300000};
    ::setsockopt(plainFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    qint64 plainGot = 0;
    std::thread reader([&] {
        char buf[65536];
        while (::recv(plainFd, buf, sizeof buf, 0) > 0)
            ++plainGot;
    });
    const qint64 plainSent = Flood(PortOf(plainFd), seconds, rate);
    reader.join();
    ::close(plainFd);

    CCommSocket *entry = w.Create(UdpSocket, 9);
    qint64 sent = 0;
    std::thread sender([&] { sent = Flood(uint16_t(entry->m_nLocalPort), seconds, rate); });
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000) + 500, &loop, &QEventLoop::quit);
    loop.exec();
    sender.join();
    const qint64 got = entry->m_nRecvCount;
    if (rate > 0)
        std::printf("udp: %d datagrams/s of 100 bytes for %.0f s\n", rate, seconds);
    else
        std::printf("udpflood: datagrams of 100 bytes as fast as one sender goes, %.0f s (%.0f /s to the entry)\n", seconds,
                    double(sent) / seconds);
    std::printf("  plain recv loop    %lld of %lld taken in (%.2f %%)\n", plainGot, plainSent, 100.0 * plainGot / plainSent);
    std::printf("  UDP Socket entry   %lld of %lld taken in (%.2f %%)   ratio %.3f (aim >= 0.99); %lld records\n", got,
                sent, 100.0 * got / sent, double(got) / double(sent) / (double(plainGot) / plainSent),
                static_cast<long long>(entry->RecvHistory().StoreRef().RecordCount()));
    w.Remove(entry);
}

void Hold(Window &w)
{
    const StreamRun r = StreamIntoWindow(w, qint64(1) << 30);
    std::printf("hold: 1 GiB stream in HEX mode, window shown: %.0f MB/s\n", r.mbps);
    std::printf("  longest event-loop hold (10 ms timer) %.1f ms (aim < 50 ms)\n", r.holdMs);
    std::printf("  RSS growth at the 256 MiB budget: %.0f MB = %.3f bytes per received byte (aim <= 1.5)\n",
                r.rssAtBudgetMb, r.rssAtBudgetMb * 1048576.0 / double(w.frame->HistoryBudget().MemoryBudget()));
}

// Renders the viewport directly into an image, so the paint happens at once and needs no event
// loop. The image is allocated before the clock starts.
double PaintMs(CRxView *view)
{
    QImage img(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer t;
    t.start();
    view->viewport()->render(&img);
    return Ms(t);
}

struct ViewCosts {
    double refresh, paint, scroll, modeSwitch, select;
};

ViewCosts MeasureView(Window &w)
{
    CRxView *rx = w.frame->RxView();
    ViewCosts c{1e9, 1e9, 1e9, 1e9, 1e9};
    for (int i = 0; i < 3; ++i) {
        w.frame->Dispatch(ID_DISP_HEX);
        QElapsedTimer t;
        t.start();
        rx->Refresh();
        c.refresh = std::min(c.refresh, Ms(t));
        c.paint = std::min(c.paint, PaintMs(rx));
        t.start();
        QScrollBar *sb = rx->verticalScrollBar();
        sb->setValue(sb->maximum() / 2 + i * 1000);
        PaintMs(rx);
        c.scroll = std::min(c.scroll, Ms(t));
        t.start();
        w.frame->Dispatch(ID_DISP_CHR);
        PaintMs(rx);
        c.modeSwitch = std::min(c.modeSwitch, Ms(t));
        t.start();
        const qint64 at = rx->TopOffset();
        rx->SetSel(at + 10, at + 2000);
        rx->SelectedText();
        PaintMs(rx);
        c.select = std::min(c.select, Ms(t));
    }
    w.frame->Dispatch(ID_DISP_HEX);
    return c;
}

void Spill(Window &w)
{
    const double gib = qEnvironmentVariableIsSet("LUMOX_BENCH_SPILL_GIB")
                           ? qEnvironmentVariable("LUMOX_BENCH_SPILL_GIB").toDouble()
                           : 10.0;
    // Baseline: the same operations on a 1 MiB history.
    CCommSocket *small = nullptr;
    StreamIntoWindow(w, qint64(1) << 20, true, &small);
    const ViewCosts base = MeasureView(w);
    const auto stampsOn = [&w] {
        // The first look at a history with stamps on indexes its records.
        CRxView *rx = w.frame->RxView();
        QElapsedTimer t;
        t.start();
        w.frame->Dispatch(ID_TIME_STAMP);
        PaintMs(rx);
        const double hex = Ms(t);
        t.start();
        w.frame->Dispatch(ID_DISP_CHR);
        PaintMs(rx);
        const double chr = Ms(t);
        w.frame->Dispatch(ID_DISP_HEX);
        return std::pair{hex, chr};
    };
    const auto baseFirst = stampsOn();
    const ViewCosts baseStamped = MeasureView(w);
    w.frame->Dispatch(ID_TIME_STAMP);
    w.Remove(small);

    CCommSocket *big = nullptr;
    const StreamRun r = StreamIntoWindow(w, qint64(gib * double(qint64(1) << 30)), true, &big);
    const ViewCosts c = MeasureView(w);
    const auto first = stampsOn();
    const ViewCosts cs = MeasureView(w);
    w.frame->Dispatch(ID_TIME_STAMP);
    std::printf("spill: %.1f GiB stream (%.0f MB/s), %.1f GiB spilled to the cache folder\n", gib, r.mbps,
                double(big->RecvHistory().StoreRef().SpilledBytes()) / double(qint64(1) << 30));
    std::printf("  RSS after the stream %.0f MB (aim < 1000 MB); longest hold %.1f ms\n", r.rssEndMb, r.holdMs);
    std::printf("  %-28s %9s %12s %8s  (aim < 16 ms)\n", "", "at 10 GiB", "at 1 MiB", "ratio");
    const struct { const char *name; double at, base; } rows[] = {
        {"Refresh", c.refresh, base.refresh},
        {"paint one screen", c.paint, base.paint},
        {"scroll to the middle + paint", c.scroll, base.scroll},
        {"mode switch HEX->CHR + paint", c.modeSwitch, base.modeSwitch},
        {"select 2000 bytes + paint", c.select, base.select},
        {"stamps on, first (HEX)", first.first, baseFirst.first},
        {"stamps on, first CHR", first.second, baseFirst.second},
        {"stamps: Refresh", cs.refresh, baseStamped.refresh},
        {"stamps: paint one screen", cs.paint, baseStamped.paint},
        {"stamps: scroll middle+paint", cs.scroll, baseStamped.scroll},
        {"stamps: HEX->CHR + paint", cs.modeSwitch, baseStamped.modeSwitch},
        {"stamps: select 2000 + paint", cs.select, baseStamped.select},
    };
    std::printf("  records: %lld\n", static_cast<long long>(big->RecvHistory().StoreRef().RecordCount()));
    for (const auto &row : rows)
        std::printf("  %-28s %7.2f ms %9.2f ms %8.2f\n", row.name, row.at, row.base, row.at / row.base);
    w.Remove(big);
}

// Time from the command to the dialog being shown.
double HexOpenMs(Window &w, qint64 bytes)
{
    CCommSocket *entry = nullptr;
    StreamIntoWindow(w, bytes, true, &entry);
    w.frame->Dispatch(ID_DISP_TXT);
    CRxView *rx = w.frame->RxView();
    rx->SetSel(0, bytes);
    double opened = -1;
    QElapsedTimer t;
    // OnHexCodeDisplay does not return while its modal dialog is open, so this callback is queued
    // first and runs inside the dialog's own event loop. It paints the dialog, takes the time and
    // rejects it, which lets the call return. If no such dialog is active, opened stays -1.
    QTimer::singleShot(0, qApp, [&] {
        if (auto *dlg = qobject_cast<CHexDisplayDlg *>(QApplication::activeModalWidget())) {
            QImage img(dlg->size(), QImage::Format_ARGB32_Premultiplied);
            dlg->render(&img);
            opened = Ms(t);
            dlg->reject();
        }
    });
    t.start();
    rx->OnHexCodeDisplay();
    w.Remove(entry);
    return opened;
}

void Hex(Window &w)
{
    double base = 1e9, big = 1e9;
    for (int i = 0; i < 3; ++i) {
        base = std::min(base, HexOpenMs(w, 1024));
        big = std::min(big, HexOpenMs(w, qint64(256) << 20));
    }
    std::printf("hex: hex code display opened and painted, best of 3\n");
    std::printf("  1 KiB selection %8.2f ms\n  256 MiB selection %6.2f ms   ratio %.2f (aim < 100 ms)\n", base, big,
                big / base);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    Window w;
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "tcp")
        Tcp(w);
    if (only.empty() || only == "udp")
        Udp(w, 50000);
    if (only.empty() || only == "udpflood")
        Udp(w, 0);
    if (only.empty() || only == "hold")
        Hold(w);
    if (only.empty() || only == "hex")
        Hex(w);
    if (only.empty() || only == "spill")
        Spill(w);
    return 0;
}
