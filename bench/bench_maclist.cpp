// links: tools Qt6::Test
// The magic packet dialog with a big Mac.lst on the offscreen platform, best of 3:
//   open   construct, load and show the dialog until painted
//   sort   one header click
//   close  save the list through the close box and destroy the dialog
// beside the baseline of reading and writing the same file alone (ReadMacListFile and
// WriteMacListFile). Rows: 1,000,000 and 3,300,000 (about 100 MB), or the argument.
#include "tools/maclistfile.h"
#include "tools/magicpacketdlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

QByteArray MakeList(int rows)
{
    QByteArray data;
    data.reserve(qsizetype(rows) * 32);
    char line[64];
    for (int i = 0; i < rows; ++i) {
        const int n = std::snprintf(line, sizeof line, "%d,00-1A-%02X-%02X-%02X-%02X,pc %d\r\n", i % 2,
                                    (i >> 24) & 0xFF, (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF, i);
        data.append(line, n);
    }
    return data;
}

void Run(int rows, const QString &path)
{
    const QByteArray data = MakeList(rows);
    double open = 1e18, sort = 1e18, close = 1e18, base = 1e18;
    for (int round = 0; round < 3; ++round) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            std::abort();
        f.close();

        QElapsedTimer t;
        t.start();
        {
            std::vector<MacListRow> list;
            std::vector<std::string> bad;
            ReadMacListFile(path, list, bad);
            WriteMacListFile(path, list);
        }
        base = std::min(base, Ms(t));

        t.restart();
        auto *dlg = new CMagicPacketDlg;
        dlg->show();
        if (!QTest::qWaitForWindowExposed(dlg))
            std::abort();
        QApplication::processEvents();
        open = std::min(open, Ms(t));
        if (dlg->RowCount() != rows)
            std::abort();

        t.restart();
        dlg->OnColumnClick(0);
        QApplication::processEvents();
        sort = std::min(sort, Ms(t));

        t.restart();
        dlg->close();
        delete dlg;
        close = std::min(close, Ms(t));
    }
    std::printf("  %9d rows, %6.1f MB: open %7.0f ms  sort %7.0f ms  close %7.0f ms  "
                "open+close %7.0f ms = %4.2f x file alone (%5.0f ms)\n",
                rows, double(data.size()) / 1e6, open, sort, close, open + close, (open + close) / base, base);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Mac.lst"));
    CMagicPacketDlg::SetMacListPath(path);
    std::printf("magic packet dialog with a big Mac.lst, best of 3\n");
    if (argc > 1) {
        Run(std::atoi(argv[1]), path);
        return 0;
    }
    for (const int rows : {1000000, 3300000})
        Run(rows, path);
    return 0;
}
