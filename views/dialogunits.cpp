/*
 * Picks the Japanese fonts for dialogs and text panes and converts dialog units to pixels. Each
 * font is looked up once, on first use, so the application object must exist by then. PlaceDlu
 * goes through DluRect, which scales by the size baseUnits measures.
 */
#include "views/dialogunits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>

namespace {

QFont firstAvailable(const QStringList &families, int pointSize)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &f : families) {
        if (installed.contains(f, Qt::CaseInsensitive)) {
            QFont font(f, pointSize);
            return font;
        }
    }
    // With none installed the first name is kept, and Qt substitutes a face guided by the style
    // hint.
    QFont font(families.value(0), pointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Average character width as the platform measures it for dialog units.
QSizeF baseUnits(const QFont &font)
{
    const QFontMetricsF fm(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Average letter width plus half a pixel: 364 pixels for 52 letters give (14 + 1) / 2 = 7.5.
    const qreal w = (fm.horizontalAdvance(sample) / 26.0 + 1.0) / 2.0;
    return QSizeF(w, fm.height());
}

} // namespace

QFont DialogFont()
{
    static const QFont font = firstAvailable(
        {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
         QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic")},
        9);
    return font;
}

QFont FixedPaneFont()
{
    static const QFont font = [] {
        QFont f = firstAvailable(
            {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"),
             QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic")},
            10);
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
        return f;
    }();
    return font;
}

QRect DluRect(int x, int y, int w, int h, const QFont &font)
{
    const QSizeF u = baseUnits(font);
    // Four horizontal units make one average width: at 7.5 pixels, 50 units are 93.75, rounded to
    // 94.
    auto px = [&](int v) { return qRound(v * u.width() / 4.0); };
    auto py = [&](int v) { return qRound(v * u.height() / 8.0); };
    return QRect(px(x), py(y), px(w), py(h));
}

QSize DluSize(int w, int h, const QFont &font)
{
    return DluRect(0, 0, w, h, font).size();
}

void PlaceDlu(QWidget *w, int x, int y, int cx, int cy)
{
    w->setGeometry(DluRect(x, y, cx, cy));
}
