#include "views/appprinter.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

QPrinter *g_printer = nullptr;

void dropPrinter()
{
    delete g_printer;
    g_printer = nullptr;
}

} // namespace

QPrinter &AppPrinter()
{
    if (!g_printer) {
        g_printer = new QPrinter;
        qAddPostRoutine(dropPrinter);
    }
    return *g_printer;
}

std::vector<std::vector<CTextLayout::Line>> PageLines(const CTextLayout &layout, int rowsPerPage, qint64 maxBytes)
{
    rowsPerPage = std::max(1, rowsPerPage);
    std::vector<std::vector<CTextLayout::Line>> pages;
    const qint64 limit = std::min(maxBytes, layout.Size());
    for (qint64 l = 0; l >= 0 && l < limit;) {
        CTextLayout::Line line = layout.LineAt(l);
        if (line.ShownEnd() > limit) {
            line.contentEnd = line.next = limit;
            line.hard = false;
        }
        if (pages.empty() || int(pages.back().size()) >= rowsPerPage)
            pages.emplace_back();
        pages.back().push_back(line);
        l = layout.FollowingStart(line);
    }
    return pages;
}

void PrintText(QPrinter &printer, const CTextSource &text, TextEncoding encoding, const QFont &font,
               qint64 maxBytes, const QString &trailer)
{
    QPainter p;
    if (!p.begin(&printer))
        return;
    p.setFont(font);
    const QFontMetricsF fm(font, &printer);
    const qreal cell = std::max<qreal>(1.0, fm.horizontalAdvance(QLatin1Char('0')));
    const qreal lineHeight = std::max<qreal>(1.0, std::ceil(fm.height()));
    const QRectF body(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    const qreal margin = std::floor(2 / 2.54 * printer.logicalDpiY());
    const QRectF area = body.adjusted(margin, margin, -margin, -margin);
    const int rows = std::max(1, int(area.height() / lineHeight));

    CTextLayout layout;
    layout.SetSource(&text);
    layout.SetEncoding(encoding);
    layout.SetColumns(int(area.width() / cell));
    std::vector<std::vector<CTextLayout::Line>> pages = PageLines(layout, rows, maxBytes);
    QStringList extra = trailer.split(QLatin1Char('\n'));
    while (!extra.isEmpty() && extra.back().isEmpty())
        extra.removeLast();
    const int lastRows = pages.empty() ? rows : int(pages.back().size());
    const int extraPages = extra.isEmpty() ? 0 : (std::max(0, lastRows + int(extra.size()) - rows) + rows - 1) / rows;
    const int pageCount = std::max<int>(1, int(pages.size()) + extraPages);

    int extraDone = 0;
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0)
            printer.newPage();
        qreal y = area.top();
        int row = 0;
        if (page < int(pages.size())) {
            for (const CTextLayout::Line &line : pages[size_t(page)]) {
                const CTextLayout::LineCells cells = layout.Cells(line, -1, -1);
                for (const CTextLayout::Run &r : cells.runs)
                    p.drawText(QPointF(area.left() + r.col * cell, y + fm.ascent()), r.text);
                for (int d : cells.dots)
                    p.fillRect(QRectF(area.left() + (d + 0.5) * cell - 1, y + lineHeight / 2 - 1, 2, 2), Qt::gray);
                y += lineHeight;
                ++row;
            }
        }
        if (page >= int(pages.size()) - 1) {
            for (; row < rows && extraDone < extra.size(); ++row, ++extraDone) {
                p.drawText(QPointF(area.left(), y + fm.ascent()), extra.at(extraDone));
                y += lineHeight;
            }
        }
        const QString number = QString::number(page + 1);
        p.drawText(QPointF(area.right() - fm.horizontalAdvance(number), area.bottom() + fm.ascent() + 5 * printer.logicalDpiY() / 72.0),
                   number);
    }
}
