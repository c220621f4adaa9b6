// Painting of CRecvTextView: the lines on screen as the layout gives them.
#include "views/recvtextview.h"

#include "views/textcolours.h"

#include <QPainter>

void CRecvTextView::paintEvent(QPaintEvent *)
{
    SyncSize();
    const CTextLayout &layout = Layout();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().base());
    p.setFont(font());
    qint64 selStart, selEnd;
    GetSel(selStart, selEnd);
    const qint64 size = TextLength();
    const int rows = Rows() + 1;
    int y = kTopMargin;
    qint64 start = m_top;
    for (int i = 0; i < rows && start >= 0; ++i) {
        const CTextLayout::Line l = layout.LineAt(start);
        const qint64 following = layout.FollowingStart(l);
        PaintLine(p, l, y, selStart, selEnd);
        const bool caretHere = (m_caret >= l.start && m_caret < l.next) || (m_caret == size && following < 0);
        if (caretHere && hasFocus()) {
            const qreal x = kMargin + layout.ColumnOf(l.start, m_caret) * m_cellWidth;
            p.fillRect(QRectF(x, y, 1, m_lineHeight), palette().text());
        }
        y += m_lineHeight;
        start = following;
    }
}

// Runs of characters are drawn at their cell positions; control bytes and bytes that
// are no character become dim dots, one per byte, so nothing after them shifts.
void CRecvTextView::PaintLine(QPainter &p, const CTextLayout::Line &l, int y, qint64 selStart, qint64 selEnd) const
{
    const CTextLayout::LineCells cells = m_layout.Cells(l, selStart, selEnd);
    const QColor dim = palette().color(QPalette::PlaceholderText);
    auto drawAll = [&](const QColor &ink, const QColor &sentInk) {
        QColor faint = ink;
        faint.setAlphaF(0.55f);
        for (const CTextLayout::Run &r : cells.runs) {
            if (r.text.isEmpty())
                continue;
            p.setPen(r.header ? faint : r.sent ? sentInk : ink);
            p.drawText(QPointF(kMargin + r.col * m_cellWidth, y + m_ascent), r.text);
        }
    };
    auto drawDots = [&](const QColor &ink) {
        for (int d : cells.dots) {
            const QPointF c(kMargin + (d + 0.5) * m_cellWidth, y + m_lineHeight / 2.0);
            p.fillRect(QRectF(c.x() - 1, c.y() - 1, 2, 2), ink);
        }
    };
    QRectF hl;
    if (cells.selFrom >= 0) {
        const qreal left = kMargin + cells.selFrom * m_cellWidth;
        const qreal right = std::min<qreal>(kMargin + cells.selTo * m_cellWidth, viewport()->width() - kMargin);
        hl = QRectF(left, y, std::max<qreal>(0, right - left), m_lineHeight);
        p.fillRect(hl, palette().highlight());
    }
    drawAll(palette().color(QPalette::Text), SentTextColour(palette()));
    drawDots(dim);
    if (!hl.isEmpty()) {
        p.save();
        p.setClipRect(hl);
        p.fillRect(hl, palette().highlight());
        const QColor selected = palette().color(QPalette::HighlightedText);
        drawAll(selected, selected);
        drawDots(palette().color(QPalette::HighlightedText));
        p.restore();
    }
}
