// The receive pane prints pages laid out at the page's width, whatever the pane's width.
#include "rxview_testframe.h"

#include "views/appprinter.h"
#include "views/rxview.h"

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pages of a PDF file as the printer wrote it.
int PdfPages(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return int(QString::fromLatin1(f.readAll()).count(page));
}

// HEX text of n bytes: "xx " items.
std::string HexItems(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        char item[4];
        std::snprintf(item, sizeof item, "%02x ", i & 0xFF);
        s += item;
    }
    return s;
}

} // namespace

class TestAppPrinter : public QObject
{
    Q_OBJECT
private slots:
    void pagesAtPageWidth();
    void hexPrintIgnoresPaneWidth();
};

// Every line of a page but the text's last holds the same number of HEX items: lines are
// broken once, at the page's width.
void TestAppPrinter::pagesAtPageWidth()
{
    CStringText text;
    text.Assign(HexItems(1000));
    CTextLayout layout;
    layout.SetSource(&text);
    layout.SetColumns(40);
    const auto pages = PageLines(layout, 10, text.Size());
    QCOMPARE(int(pages.size()), 8); // 13 items a line: 77 lines
    for (size_t p = 0; p < pages.size(); ++p) {
        QCOMPARE(int(pages[p].size()), p + 1 < pages.size() ? 10 : 7);
        for (size_t i = 0; i < pages[p].size(); ++i) {
            const CTextLayout::Line &l = pages[p][i];
            if (p + 1 < pages.size() || i + 1 < pages[p].size())
                QCOMPARE(l.ShownEnd() - l.start, 39);
        }
    }
    QCOMPARE(pages.front().front().start, 0);
    QCOMPARE(pages.back().back().ShownEnd(), text.Size());
    // A limit cuts the text inside a line.
    const auto cut = PageLines(layout, 10, 50);
    QCOMPARE(int(cut.size()), 1);
    QCOMPARE(int(cut[0].size()), 2);
    QCOMPARE(cut[0][1].ShownEnd(), 50);
}

void TestAppPrinter::hexPrintIgnoresPaneWidth()
{
    RxTestFrame frame;
    CCommSocket socket;
    frame.socket = &socket;
    std::string bytes(20000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    ReceiveInto(socket, bytes, HEX);
    CRxView view;
    view.SetDispMode(HEX);
    view.Refresh();
    view.show();
    QTemporaryDir dir;
    QPrinter &printer = AppPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    std::vector<int> pages;
    for (int width : {260, 900}) {
        view.resize(width, 300);
        const QString path = dir.filePath(QStringLiteral("%1.pdf").arg(width));
        printer.setOutputFileName(path);
        QVERIFY(view.OnCommand(ID_FILE_PRINT_DIRECT));
        pages.push_back(PdfPages(path));
    }
    QVERIFY(pages[0] > 1);
    QCOMPARE(pages[1], pages[0]);
}

QTEST_MAIN(TestAppPrinter)
#include "tst_appprinter.moc"
