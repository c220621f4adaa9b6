#include "views/listicons.h"

#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// a weighted toward b by t (0: a, 1: b).
QColor mix(const QColor &a, const QColor &b, float t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QPixmap drawMonitor(const QColor &screen, const QPalette &palette, int ratio)
{
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    // Bezel and foot in a strong tone of the list's text, the case between it and the face.
    const QColor bezel = mix(text, base, 0.2f);
    const QColor body = mix(text, base, 0.55f);
    QPixmap pixmap(16 * ratio, 16 * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(1, 1, 14, 11, bezel);
    p.fillRect(2, 2, 12, 9, body);
    p.fillRect(3, 3, 10, 7, screen);
    p.fillRect(3, 3, 10, 1, screen.lighter(140));
    p.fillRect(6, 12, 4, 2, body);
    p.fillRect(3, 14, 10, 1, bezel);
    return pixmap;
}

} // namespace

QIcon ListRowIcon(int image, const QPalette &palette)
{
    static const QColor screens[4] = {
        QColor(220, 0, 0), QColor(128, 128, 128), QColor(0, 220, 220), QColor(240, 220, 0)};
    if (image < 0 || image >= 4)
        return QIcon();
    // Sharp on ordinary and doubled screens alike.
    QIcon icon;
    for (int ratio : {1, 2})
        icon.addPixmap(drawMonitor(screens[image], palette, ratio));
    return icon;
}
