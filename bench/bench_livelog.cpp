// links: shell
// The captures a user writes, each beside a baseline in the same process (best of 3):
//   export  a 1 GiB TCP conversation saved through the window's save as pcapng, vs the
//           raw save of the same history (LUMOX_BENCH_EXPORT_GIB sets another size)
//   live    intake of a 512 MiB loopback stream into the real window while a pcapng log
//           of every entry runs, vs the same intake without a log (LUMOX_BENCH_LIVE_FILE
//           names the log's file)
// No argument runs both. Only 127.0.0.1 is used; files go to a temporary folder.
#include "bench/loopbackpeer.h"
#include "history/historybudget.h"
#include "history/recvhistory.h"
#include "shell/logcommand.h"
#include "shell/lumotapp.h"
#include "shell/mainframe.h"
#include "shell/savereceived.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"
#include "views/infolistview.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <ctime>

namespace {

constexpr int kRuns = 3;

double Seconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A connection's history as a TCP client keeps it: its beginning, a short request now
// and then, and reads of 1460 and 65536 bytes, until received bytes reach total.
std::unique_ptr<CRecvHistory> Conversation(int64_t total)
{
    auto budget = std::make_shared<CHistoryBudget>();
    budget->SetMemoryBudget(total + (int64_t(256) << 20)); // the export alone is measured, not spill reads
    auto history = std::make_unique<CRecvHistory>(budget);
    std::string block(65536, '\0');
    std::mt19937 rng(7);
    for (char &c : block)
        c = char(rng());
    int64_t t = int64_t(1766000000) * 1000000;
    history->AddConnection(t, ConnectionMark::Begin, "127.0.0.1:40000", "127.0.0.1:5000");
    const uint32_t noPeer = 0;
    for (int64_t i = 0; history->Size() < total; ++i) {
        if (i % 16 == 0)
            history->AddSent("GET /next\r\n", 11, t += 20, noPeer);
        const size_t n = size_t(std::min<int64_t>(i % 2 ? 65536 : 1460, total - history->Size()));
        history->Append(block.data(), n);
        history->AddRecord(t += 37, noPeer);
    }
    history->AddConnection(t + 1, ConnectionMark::ClosedByPeer, "127.0.0.1:40000", "127.0.0.1:5000");
    return history;
}

double SaveRate(const CRecvHistory &history, ReceivedSaveJob::Kind kind, const QString &path)
{
    ReceivedSaveJob job;
    job.store = history.Store();
    job.size = history.Size();
    job.records = job.store->RecordCount();
    job.kind = kind;
    job.captureKind = CCaptureKind::Tcp;
    job.local = "127.0.0.1:40000";
    job.peer = "127.0.0.1:5000";
    job.conversation = job.store->ConversationCount();
    double best = 0;
    for (int run = 0; run < kRuns; ++run) {
        QString error;
        bool cancelled = false;
        QElapsedTimer t;
        t.start();
        // As the window's save runs it, with a progress report after every step.
        if (!WriteReceivedFile(path, job, [](double) { return true; }, &error, &cancelled)) {
            std::fprintf(stderr, "the save failed: %s\n", qPrintable(error));
            std::exit(1);
        }
        best = std::max(best, double(history.Size()) / Seconds(t) / 1e6);
        QFile::remove(path);
    }
    return best;
}

void Export(const QString &folder)
{
    double gib = 1;
    if (const char *env = std::getenv("LUMOX_BENCH_EXPORT_GIB"))
        gib = std::max(0.01, std::atof(env));
    const std::unique_ptr<CRecvHistory> history = Conversation(int64_t(gib * double(int64_t(1) << 30)));
    const QString path = folder + QStringLiteral("/export.out");
    const double raw = SaveRate(*history, ReceivedSaveJob::Plain, path);
    const double capture = SaveRate(*history, ReceivedSaveJob::Capture, path);
    std::printf("export: %.2f GiB received in %lld records (and %lld sent), best of %d, MB/s of received bytes\n",
                double(history->Size()) / double(int64_t(1) << 30),
                static_cast<long long>(history->StoreRef().RecordCount()),
                static_cast<long long>(history->ConversationCount() - history->StoreRef().RecordCount() - 2), kRuns);
    std::printf("  raw save        %8.0f MB/s\n", raw);
    std::printf("  pcapng save     %8.0f MB/s   ratio %.3f (aim >= 0.5)\n", capture, capture / raw);
}

struct Window {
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
    CCommSocket *Create(uint16_t hostPort)
    {
        frame->findChild<QComboBox *>(QStringLiteral("1007"))->setCurrentIndex(TcpClient);
        frame->findChild<QLineEdit *>(QStringLiteral("1008"))->setText(QStringLiteral("0"));
        frame->findChild<QLineEdit *>(QStringLiteral("1004"))->setText(QString::number(hostPort));
        frame->findChild<QLineEdit *>(QStringLiteral("1006"))->setText(QStringLiteral("127.0.0.1"));
        const int rows = frame->ListView()->RowCount();
        frame->OnCreateSocket();
        while (frame->IsResolving())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return frame->ListView()->RowCount() > rows ? frame->ListView()->SocketAt(rows) : nullptr;
    }
};

struct Intake {
    double mbps = 0;
    double fileSeconds = 0; // after the last read, until the log's file held everything
    double uiCpuMs = 0;     // the window's thread, until the last read
    int64_t fileBytes = 0;
};

// Streams total bytes into a new TCP Client entry; with a log, one of every entry runs.
Intake StreamIn(Window &w, int64_t total, bool log)
{
    Intake r;
    CLogCommand *command = w.frame->LogCommand();
    // LUMOX_BENCH_LIVE_FILE: the log's file elsewhere (another disk, /dev/null).
    const QString path = qEnvironmentVariableIsEmpty("LUMOX_BENCH_LIVE_FILE") ? w.dir.filePath(QStringLiteral("live.pcapng"))
                                                                             : qEnvironmentVariable("LUMOX_BENCH_LIVE_FILE");
    if (log) {
        CLiveLog::Options options;
        options.all = true;
        options.format = CLiveLog::Capture;
        options.path = path;
        if (!command->StartLog(options)) {
            std::fprintf(stderr, "the log did not start\n");
            std::exit(1);
        }
    }
    TcpSender sender(total);
    CCommSocket *entry = w.Create(sender.port);
    if (!entry)
        std::exit(1);
    QElapsedTimer t;
    t.start();
    const double cpu0 = ThreadCpuMs();
    QEventLoop loop;
    double elapsed = 0;
    QObject::connect(w.frame->SocketTable(), &CSocketTable::Received, &loop, [&](CCommSocket *e) {
        if (e == entry && elapsed == 0 && entry->RecvHistory().Size() >= total) {
            elapsed = Seconds(t);
            r.uiCpuMs = ThreadCpuMs() - cpu0;
            loop.quit();
        }
    });
    loop.exec();
    r.mbps = double(entry->RecvHistory().Size()) / elapsed / 1e6;
    if (log) {
        command->Log()->Drain();
        r.fileSeconds = Seconds(t) - elapsed;
        command->StopLog();
        while (command->Log())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        r.fileBytes = QFileInfo(path).size();
        if (QFileInfo(path).isFile())
            QFile::remove(path);
    }
    w.frame->SocketTable()->Destroy(entry);
    return r;
}

void Live(Window &w)
{
    const int64_t total = int64_t(512) << 20;
    Intake plain, logged;
    for (int run = 0; run < kRuns; ++run) {
        const Intake a = StreamIn(w, total, false);
        if (a.mbps > plain.mbps)
            plain = a;
        const Intake b = StreamIn(w, total, true);
        if (b.mbps > logged.mbps)
            logged = b;
    }
    std::printf("live: 512 MiB loopback stream into a TCP Client entry, window shown, best of %d\n", kRuns);
    std::printf("  no log              %8.0f MB/s   window thread %6.0f ms CPU\n", plain.mbps, plain.uiCpuMs);
    std::printf("  pcapng log running  %8.0f MB/s   window thread %6.0f ms CPU   ratio %.3f (aim >= 0.8); file %.0f MB, whole %.2f s after the last read\n",
                logged.mbps, logged.uiCpuMs, logged.mbps / plain.mbps, double(logged.fileBytes) / 1e6, logged.fileSeconds);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "export") {
        QTemporaryDir dir;
        Export(dir.path());
    }
    if (only.empty() || only == "live") {
        Window w;
        Live(w);
    }
    return 0;
}
