// links: views
// Receive pane with a long history: the cost of pointing it at a store, painting,
// resizing and appending, each beside a plain copy of the same bytes; and the rate at
// which a loopback TCP stream is taken in by a current entry in HEX mode, beside a
// plain recv loop. Run with QT_QPA_PLATFORM=offscreen.
#include "codecs/renderings.h"
#include "sockets/commsocket.h"
#include "sockets/sockethost.h"
#include "views/framelink.h"
#include "views/rxview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QScrollBar>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int kChunk = 50000;
constexpr qint64 kHistory = 256LL * 1024 * 1024;
constexpr qint64 kStream = 128LL * 1024 * 1024;

// Plays both the frame and the socket host for the entry and the pane, without a main window.
// Refresh, the mode queries and appends go on to view, which must be set before any of them is
// called; most other calls are ignored or answered with a constant.
class BenchHost : public CFrameLink, public CSocketHost
{
public:
    CCommSocket *CurrentSocket() const override { return current; }
    CCommSocket *CurrentSocket() override { return current; }
    void SetCurrentSocket(CCommSocket *s) override { current = s; }
    void SetStatusMessage(const QString &) override {}
    void ShowReceiveLength(int) override {}
    int IsSendDlgShown() const override { return 0; }
    void SetSendDlgShown(int) override {}
    QWidget *Window() override { return nullptr; }
    int GetDispMode() override { return view->GetDispMode(); }
    int GetViewChangeFlag() override { return view->GetViewChangeFlag(); }
    void Refresh() override { view->Refresh(); }
    void AppendToReceiveView(const std::string &chunk) override
    {
        // With showInView off the entry still fills its stores but the pane gets no appends, so
        // the two intake rates differ by the cost of the pane.
        if (showInView)
            view->AppendReceived(chunk);
    }
    void SaveSendText() override {}
    void LoadSendText() override {}
    void MarkCurrent(CCommSocket *) override {}
    void AddSocket(CCommSocket *) override {}
    // Only records the request, so that the intake loop can stop. The entry is a local of
    // EntryIntakeRate and must not be deleted here.
    void RemoveSocket(CCommSocket *) override { closed = true; }
    void RefreshSocket(CCommSocket *) override {}
    bool IsPingWaiting() override { return false; }
    int PingAccumulateFlag() override { return 1; }
    void PingReplyArrived(int) override {}

    CCommSocket *current = nullptr;
    CRxView *view = nullptr;
    bool closed = false;
    bool showInView = true;
};

// Text-like received data: lines with CR LF, katakana, a double-byte character, a NUL.
std::string MakeChunk(unsigned seed)
{
    std::string c(kChunk, ' ');
    unsigned x = seed * 2654435761u + 1;
    for (int i = 0; i < kChunk; ++i) {
        x = x * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the draw uses the
        // bits from 16 up.
        const unsigned r = (x >> 16) % 100;
        // Every draw starts as a letter, 27 giving 'B' and 50 giving 'Y', and draws below 15 are
        // then replaced. Out of 100 that leaves 2 CR, 2 LF, 2 bytes of 0xB1, 1 NUL, 8 spaces and
        // 85 letters.
        char b = char('A' + r % 26);
        if (r < 2) b = '\r';
        else if (r < 4) b = '\n';
        else if (r < 6) b = char(0xB1);
        else if (r == 6) b = '\0';
        else if (r < 15) b = ' ';
        c[size_t(i)] = b;
    }
    return c;
}

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

long RssMb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    }
    return -1;
}

// A ratio of 1 means the step cost as much as copying the whole store; a value near 0 means the
// cost does not follow the length of the history.
void Row(const char *what, double ms, double baseMs)
{
    std::printf("  %-34s %10.3f ms   baseline copy %9.3f ms   ratio %8.5f\n", what, ms, baseMs, ms / baseMs);
}

double Paint(CRxView &view)
{
    QImage img(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer t;
    t.start();
    view.viewport()->render(&img);
    return Ms(t);
}

// A peer that accepts one connection on 127.0.0.1 and sends total bytes as fast as it can.
struct Sender {
    int listener = -1;
    uint16_t port = 0;
    std::thread thread;

    // The socket is bound to a free port and listening before the thread starts, so Connect can be
    // called right after construction.
    explicit Sender(qint64 total)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        thread = std::thread([this, total] {
            const int s = ::accept(listener, nullptr, nullptr);
            const std::string block = MakeChunk(7) + MakeChunk(8);
            qint64 sent = 0;
            while (sent < total) {
                // The block is 100,000 bytes, so with full sends 128 MiB takes 1342 blocks and a
                // last one of 17,728 bytes. After a short send the next one starts at the
                // beginning of the block again; only the number of bytes matters to the receivers.
                const size_t n = size_t(std::min<qint64>(qint64(block.size()), total - sent));
                const ssize_t k = ::send(s, block.data(), n, MSG_NOSIGNAL);
                if (k <= 0)
                    break;
                sent += k;
            }
            ::close(s);
        });
    }
    ~Sender()
    {
        // Waits until the thread has left accept and its send loop; the listener may be closed
        // only after that.
        thread.join();
        ::close(listener);
    }
};

int Connect(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    return s;
}

double PlainRecvRate()
{
    Sender sender(kStream);
    const int s = Connect(sender.port);
    std::string buffer(kChunk + 1, '\0');
    QElapsedTimer t;
    t.start();
    qint64 got = 0;
    while (got < kStream) {
        const ssize_t n = ::recv(s, buffer.data(), kChunk, 0);
        if (n <= 0)
            break;
        got += n;
    }
    const double secs = Ms(t) / 1000.0;
    ::close(s);
    return double(got) / secs / 1e6;
}

// Streams kStream bytes into a fresh current entry and returns MB/s, or -1 if the connection could
// not be opened. The clock includes opening the connection, unlike in PlainRecvRate, where it
// starts after Connect.
double EntryIntakeRate(BenchHost &host, CRxView &view, bool showInView)
{
    host.showInView = showInView;
    Sender sender(kStream);
    CCommSocket entry;
    host.closed = false;
    host.current = &entry;
    view.SetDispMode(HEX);
    view.Refresh();
    QElapsedTimer t;
    t.start();
    if (!entry.OpenTcpClient(sender.port, "127.0.0.1"))
        return -1;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Checked every 5 ms, so the end can be seen a little late. The closed test stops the wait
        // when the entry is removed before everything arrived; the rate then uses the bytes really
        // stored.
        if (qint64(entry.m_strRecvRaw.size()) >= kStream || host.closed)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    const double secs = Ms(t) / 1000.0;
    const qint64 got = qint64(entry.m_strRecvRaw.size());
    std::printf("  intake: %lld bytes in %.2f s, %d notifications, HEX store %lld bytes\n", got, secs,
                entry.m_nRecvCount, qint64(entry.m_strRecvHex.size()));
    // The entry is a local, so the host and the pane have to let go of it and its stores before
    // this function returns.
    host.current = nullptr;
    view.SetEmptyText();
    return double(got) / secs / 1e6;
}

void HistoryFigures(BenchHost &host, CRxView &view)
{
    std::printf("history: %lld MiB received in %d-byte chunks\n", kHistory >> 20, kChunk);
    {
        auto *entry = new CCommSocket;
        std::string hex, chr, txt;
        QElapsedTimer t;
        t.start();
        // Goes on until the target is reached, so the history is rounded up to whole chunks: 5369
        // of them, 268,450,000 bytes. The chunk number is the seed, which makes the chunks differ.
        for (qint64 done = 0, i = 0; done < kHistory; done += kChunk, ++i) {
            const std::string c = MakeChunk(unsigned(i));
            entry->m_strRecvRaw += c;
            // Each rendering appends to its store and leaves the new piece in the last argument,
            // which is overwritten by the next call and not needed here.
            RenderHex(c.data(), kChunk, entry->m_strRecvHex, hex);
            RenderChr(c.data(), kChunk, entry->m_strRecvChr, chr);
            RenderTxt(c.data(), kChunk, entry->m_strRecvTxt, txt);
        }
        std::printf("  rendered into the stores in %.0f ms (HEX %lld, CHR %lld, TXT %lld bytes)\n", Ms(t),
                    qint64(entry->m_strRecvHex.size()), qint64(entry->m_strRecvChr.size()),
                    qint64(entry->m_strRecvTxt.size()));
        host.current = entry;

        const struct { int mode; const char *name; } modes[] = {{HEX, "HEX"}, {CHR, "CHR"}, {TXT, "TXT"}};
        for (const auto &m : modes) {
            const std::string *store = m.mode == HEX   ? &entry->m_strRecvHex
                                       : m.mode == CHR ? &entry->m_strRecvChr
                                                       : &entry->m_strRecvTxt;
            // The baseline is a copy of the store for this mode, so each mode is measured against
            // the length it actually shows.
            QElapsedTimer c;
            c.start();
            std::string copy = *store;
            const double base = Ms(c);
            copy = std::string();
            std::printf("%s (%lld bytes shown)\n", m.name, qint64(store->size()));

            const long rssBefore = RssMb();
            view.SetDispMode(m.mode);
            QElapsedTimer r;
            r.start();
            view.Refresh();
            Row("Refresh", Ms(r), base);
            // Left out of the figures on purpose of the rows below: the first layout would
            // otherwise be charged to the scroll to the end.
            Paint(view); // the top, first layout
            view.SetSel(view.TextLength(), view.TextLength());
            r.start();
            view.ScrollCaret();
            Row("scroll to the end", Ms(r), base);
            Row("paint one screen at the end", Paint(view), base);
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
            Row("paint one screen at the middle", Paint(view), base);
            r.start();
            // The width switches between 800 and 763, so each of the three modes gets a real
            // change: 800 to 763, back to 800, then 763. Resizing to the current size would do no
            // work.
            view.resize(view.width() == 800 ? 763 : 800, 600);
            Row("resize the pane", Ms(r), base);
            Row("paint after the resize", Paint(view), base);
            const std::string c2 = MakeChunk(99);
            std::string chunks[3];
            // The raw bytes and all three renderings grow together, whichever mode is shown, so
            // the stores still describe the same data when the next mode is measured.
            entry->m_strRecvRaw += c2;
            RenderHex(c2.data(), kChunk, entry->m_strRecvHex, chunks[0]);
            RenderChr(c2.data(), kChunk, entry->m_strRecvChr, chunks[1]);
            RenderTxt(c2.data(), kChunk, entry->m_strRecvTxt, chunks[2]);
            r.start();
            // The array is filled in the order HEX, CHR, TXT and indexed by the mode, so those
            // constants must be 0, 1 and 2.
            view.AppendReceived(chunks[m.mode]);
            Row("append 50000 bytes", Ms(r), base);
            Row("paint after the append", Paint(view), base);
            const long rssAfter = RssMb();
            std::printf("  memory: RSS %ld MB before Refresh, %ld MB after it and the paints "
                        "(the store is %lld MB)\n",
                        rssBefore, rssAfter, qint64(store->size()) >> 20);
        }
        // The pane shows this entry's stores, so it is detached and emptied before the entry is
        // deleted.
        host.current = nullptr;
        view.SetEmptyText();
        delete entry;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before the view so that it outlives it, and registered as both instances before the
    // view is constructed, so any lookup from there on finds it.
    BenchHost host;
    CFrameLink::SetInstance(&host);
    CSocketHost::SetInstance(&host);
    CRxView view;
    host.view = &view;
    view.resize(800, 600);
    view.show();

    // "intake" alone skips the history figures.
    if (!(argc > 1 && std::strcmp(argv[1], "intake") == 0))
        HistoryFigures(host, view);

    std::printf("loopback intake of %lld MiB\n", kStream >> 20);
    const double plain = PlainRecvRate();
    // The run without appends and the full one share the same host and pane; each leaves the pane
    // empty for the next.
    const double storesOnly = EntryIntakeRate(host, view, false);
    const double entryRate = EntryIntakeRate(host, view, true);
    std::printf("  plain recv loop into a buffer            %9.1f MB/s\n", plain);
    std::printf("  current entry, HEX, view shown           %9.1f MB/s   ratio %.3f\n", entryRate, entryRate / plain);
    std::printf("  the same, stores only (nothing appended) %9.1f MB/s   ratio %.3f\n", storesOnly,
                storesOnly / plain);
    return 0;
}
