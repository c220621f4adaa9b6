#include "views/listicons.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap drawMonitor(const QColor &screen)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Bezel, screen, neck and foot.
    p.fillRect(1, 1, 14, 11, QColor(64, 64, 64));
    p.fillRect(2, 2, 12, 9, QColor(192, 192, 192));
    p.fillRect(3, 3, 10, 7, screen);
    p.fillRect(3, 3, 10, 1, screen.lighter(140));
    p.fillRect(6, 12, 4, 2, QColor(96, 96, 96));
    p.fillRect(3, 14, 10, 1, QColor(64, 64, 64));
    return pixmap;
}

} // namespace

QIcon ListRowIcon(int image)
{
    static const QColor screens[4] = {
        QColor(220, 0, 0), QColor(128, 128, 128), QColor(0, 220, 220), QColor(240, 220, 0)};
    if (image < 0 || image >= 4)
        return QIcon();
    return QIcon(drawMonitor(screens[image]));
}
