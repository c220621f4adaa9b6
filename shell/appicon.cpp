/*
 * Paints the icon at several sizes with QPainter. Coordinates and pen widths are fractions of the
 * size, so the picture keeps its proportions.
 */
#include "shell/appicon.h"

#include <QPainter>
#include <QPixmap>

namespace {

void monitor(QPainter &p, const QRectF &r, const QColor &screen)
{
    p.setPen(QPen(QColor(40, 40, 40), r.width() / 16));
    p.setBrush(QColor(200, 200, 200));
    p.drawRoundedRect(r, r.width() / 10, r.width() / 10);
    // The bottom margin is a quarter of the height against a seventh at the top, so the screen
    // sits high in its case.
    const QRectF inner = r.adjusted(r.width() / 8, r.height() / 7, -r.width() / 8, -r.height() / 4);
    p.fillRect(inner, screen);
}

QPixmap draw(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(QPen(QColor(230, 120, 0), s / 14));
    // Drawn before the monitors, which cover its ends; at size 64 about x 28 to 36 stays visible.
    p.drawLine(QPointF(s * 0.30, s * 0.55), QPointF(s * 0.70, s * 0.55));
    monitor(p, QRectF(s * 0.02, s * 0.20, s * 0.42, s * 0.40), QColor(0, 200, 200));
    monitor(p, QRectF(s * 0.56, s * 0.40, s * 0.42, s * 0.40), QColor(230, 210, 0));
    return pixmap;
}

} // namespace

QIcon AppIcon()
{
    QIcon icon;
    // 64 serves 32 on a doubled screen.
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(draw(size));
    return icon;
}
