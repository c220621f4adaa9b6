/*
 * Draws the tool-bar images with QPainter in logical coordinates, once for each pixel ratio.
 * ToolButtonIcon reduces the palette to a few inks, picks the main or the socket drawing function
 * by id, and collects the pixmaps in one icon. Marks that lie on the bar or on a sheet go through
 * accent, which shifts their lightness until they contrast with the bar's face. The colours are
 * fixed in the pixmaps, so a changed palette needs a new icon.
 */
#include "shell/toolicons.h"

#include "views/cmdtarget.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// What an image is drawn with, from the palette of the bar that shows it.
struct Inks {
    QColor face;   // the bar behind the image
    QColor ink;    // outlines on the bar
    QColor paper;  // sheets and window faces
    QColor text;   // lines and letters on paper
    QColor shade;  // a softer line on the bar
};

Inks inksOf(const QPalette &palette)
{
    const QColor face = palette.color(QPalette::Window);
    const QColor ink = palette.color(QPalette::WindowText);
    // The shade is 60% ink and 40% face: black ink on a white face gives a grey of 0.4 in each
    // channel.
    return Inks{face, ink, palette.color(QPalette::Base), palette.color(QPalette::Text),
                QColor::fromRgbF(float(ink.redF() * 0.6 + face.redF() * 0.4),
                                 float(ink.greenF() * 0.6 + face.greenF() * 0.4),
                                 float(ink.blueF() * 0.6 + face.blueF() * 0.4))};
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright the eye finds it. Black gives 0 and white gives 1.
double luminance(const QColor &c)
{
    auto lin = [](float v) { return v <= 0.03928f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The result
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for black and white, and the added 0.05
    // keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A coloured mark kept readable on the bar: its lightness moves away from the face's,
// keeping its hue, until it stands out as text would.
QColor accent(const Inks &inks, const QColor &color)
{
    float h = 0, s = 0, l = 0, a = 0;
    color.getHslF(&h, &s, &l, &a);
    // Up on a dark face, down on a light one, so each step leads away from the face.
    const float step = inks.face.lightnessF() < 0.5f ? 0.02f : -0.02f;
    QColor out = color;
    // Stops at a contrast of 4.5, or when the clamped lightness reaches 0 or 1, so it takes at
    // most about fifty steps. On a white face kNavy already has a contrast of about 16 and comes
    // back unchanged; on a black one it starts at about 1.3 and is lightened.
    while (contrast(out, inks.face) < 4.5 && l > 0.0f && l < 1.0f) {
        l = std::clamp(l + step, 0.0f, 1.0f);
        out = QColor::fromHslF(h, s, l, a);
    }
    return out;
}

// An empty image of w by 15 on a screen of the given pixel ratio.
QPixmap blank(int w, int ratio)
{
    // The size is in device pixels: 16 wide at ratio 2 gives 32 by 30. With the ratio set before a
    // painter opens, the drawing code uses the same 16 by 15 coordinates for both. A new pixmap
    // has undefined contents, so it must be filled.
    QPixmap pixmap(w * ratio, 15 * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

const QColor kNavy(0, 0, 128);
const QColor kSilver(192, 192, 192);

// A sheet with a folded top-right corner.
void page(QPainter &p, const Inks &inks, int x, int y, int w, int h)
{
    // The outline leaves out a corner of 4 by 4, and the two lines at the end draw the fold there.
    // The painter keeps this pen and brush, so a caller that draws on must set its own again.
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + w - 4, y);
    path.lineTo(x + w, y + 4);
    path.lineTo(x + w, y + h);
    path.lineTo(x, y + h);
    path.closeSubpath();
    p.setPen(inks.text);
    p.setBrush(inks.paper);
    p.drawPath(path);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

void word(QPainter &p, const QRect &box, const QString &text, const QColor &color, int size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the letters inside the small image whatever the font resolution of
    // the screen.
    font.setPixelSize(size);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
}

// An id without a case gives a fully transparent image.
QPixmap mainImage(int id, const Inks &inks, int ratio)
{
    QPixmap pixmap = blank(16, ratio);
    QPainter p(&pixmap);
    switch (id) {
    case ID_FILE_NEW:
        page(p, inks, 3, 1, 9, 12);
        break;
    case ID_FILE_OPEN:
        p.setPen(inks.ink);
        p.setBrush(QColor(255, 255, 128));
        p.drawRect(1, 4, 11, 8);
        p.setBrush(QColor(192, 160, 0));
        // Later shapes cover earlier ones, so this slanted flap hides the lower part of the back.
        p.drawPolygon(QPolygon({QPoint(1, 12), QPoint(4, 7), QPoint(15, 7), QPoint(12, 12)}));
        break;
    case ID_FILE_SAVE:
        p.setPen(inks.ink);
        p.setBrush(kNavy);
        p.drawRect(1, 1, 13, 12);
        p.fillRect(4, 2, 8, 5, Qt::white);
        p.fillRect(5, 9, 6, 4, kSilver);
        break;
    case ID_EDIT_CUT:
        p.setPen(QPen(inks.ink, 1));
        p.drawLine(5, 1, 9, 9);
        p.drawLine(10, 1, 6, 9);
        p.setPen(QPen(accent(inks, kNavy), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(2, 9, 4, 4);
        p.drawEllipse(9, 9, 4, 4);
        break;
    case ID_EDIT_COPY:
        page(p, inks, 1, 1, 8, 9);
        page(p, inks, 6, 4, 8, 10);
        break;
    case ID_EDIT_PASTE:
        p.setPen(inks.ink);
        p.setBrush(QColor(160, 112, 48));
        p.drawRect(1, 2, 10, 12);
        p.setBrush(kSilver);
        p.drawRect(4, 1, 4, 2);
        page(p, inks, 6, 5, 8, 9);
        break;
    case ID_FILE_PRINT:
        page(p, inks, 4, 1, 8, 6);
        p.setPen(inks.ink);
        p.setBrush(kSilver);
        p.drawRect(1, 7, 14, 5);
        p.fillRect(11, 9, 2, 1, QColor(0, 160, 0));
        p.setBrush(inks.paper);
        p.drawRect(4, 11, 8, 3);
        break;
    case ID_FILE_PRINT_PREVIEW:
        page(p, inks, 1, 1, 9, 12);
        p.setPen(QPen(accent(inks, kNavy), 1.5));
        // On a dark face the pale lens is mostly transparent and lets the sheet show through; on a
        // light one it is opaque.
        p.setBrush(QColor(200, 230, 255, inks.face.lightnessF() < 0.5f ? 96 : 255));
        p.drawEllipse(6, 5, 6, 6);
        p.drawLine(11, 10, 14, 13);
        break;
    case ID_APP_ABOUT:
        p.setPen(inks.ink);
        p.setBrush(QColor(255, 255, 192));
        p.drawEllipse(1, 0, 13, 13);
        // Plain kNavy without accent, because the letter stands on the fixed pale disc and not on
        // the bar.
        word(p, QRect(1, 0, 14, 14), QStringLiteral("?"), kNavy, 11);
        break;
    default:
        break;
    }
    return pixmap;
}

QPixmap socketImage(int id, const Inks &inks, int ratio)
{
    QPixmap pixmap = blank(25, ratio);
    QPainter p(&pixmap);
    const QRect all(0, 0, 25, 15);
    switch (id) {
    case ID_DISP_HEX:
        word(p, all, QStringLiteral("HEX"), accent(inks, QColor(160, 0, 0)), 9);
        break;
    case ID_DISP_CHR:
        word(p, all, QStringLiteral("CHR"), accent(inks, QColor(0, 112, 0)), 9);
        break;
    case ID_DISP_TXT:
        word(p, all, QStringLiteral("TXT"), accent(inks, kNavy), 9);
        break;
    case ID_CLEAR_MAIN:
    case ID_CLEAR_SUB:
        // Both clear buttons share the sheet; the letter and its colour tell them apart.
        page(p, inks, 6, 1, 12, 13);
        word(p, QRect(6, 3, 12, 11), id == ID_CLEAR_MAIN ? QStringLiteral("M") : QStringLiteral("S"),
             accent(inks, id == ID_CLEAR_MAIN ? QColor(160, 0, 0) : kNavy), 9);
        break;
    case ID_HEX_CODE_DISPLAY:
        page(p, inks, 2, 1, 12, 13);
        word(p, QRect(2, 3, 12, 11), QStringLiteral("0x"), inks.text, 7);
        p.setPen(QPen(accent(inks, kNavy), 1.5));
        p.setBrush(QColor(200, 230, 255, inks.face.lightnessF() < 0.5f ? 96 : 160));
        p.drawEllipse(13, 3, 7, 7);
        p.drawLine(19, 9, 23, 13);
        break;
    case ID_SEND_DLG:
        p.setPen(inks.ink);
        p.setBrush(inks.paper);
        p.drawRect(3, 1, 13, 12);
        p.fillRect(4, 2, 12, 2, accent(inks, kNavy));
        p.fillRect(6, 6, 7, 2, inks.shade);
        p.fillRect(6, 9, 7, 2, inks.shade);
        p.setPen(Qt::NoPen);
        p.setBrush(accent(inks, QColor(0, 160, 0)));
        p.drawPolygon(QPolygon({QPoint(17, 4), QPoint(23, 8), QPoint(17, 12)}));
        break;
    case ID_VIEW_CHANGE_LOCK:
        p.setPen(QPen(inks.shade, 2));
        p.setBrush(Qt::NoBrush);
        // QPainter counts angles in sixteenths of a degree, so 180 * 16 is half a turn, here the
        // upper half. The box drawn below covers the lower ends of the two side lines.
        p.drawArc(8, 1, 9, 10, 0, 180 * 16);
        p.drawLine(9, 6, 9, 8);
        p.drawLine(16, 6, 16, 8);
        p.setPen(inks.ink);
        p.setBrush(QColor(224, 176, 0));
        p.drawRect(6, 7, 13, 7);
        p.fillRect(12, 9, 2, 3, Qt::black);
        break;
    case ID_ADAPTER_INFO:
        p.setPen(inks.ink);
        p.setBrush(QColor(0, 128, 64));
        p.drawRect(2, 2, 18, 9);
        // Gives x = 5, 8, 11, 14 and 17: five contacts 2 wide with gaps of 1.
        for (int x = 5; x < 19; x += 3)
            p.fillRect(x, 11, 2, 3, QColor(200, 160, 0));
        p.fillRect(5, 4, 5, 4, Qt::black);
        p.fillRect(12, 4, 6, 2, kSilver);
        break;
    default:
        break;
    }
    return pixmap;
}

} // namespace

QIcon ToolButtonIcon(int id, const QPalette &palette)
{
    const Inks inks = inksOf(palette);
    bool main = false;
    // This list must match the cases of mainImage. An id drawn there but not listed here would go
    // to socketImage and come out as an empty image 25 wide.
    switch (id) {
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
    case ID_FILE_SAVE:
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_APP_ABOUT:
        main = true;
        break;
    default:
        break;
    }
    // Drawn for ordinary and doubled screens alike, so a scaled desktop gets sharp images.
    QIcon icon;
    for (int ratio : {1, 2})
        icon.addPixmap(main ? mainImage(id, inks, ratio) : socketImage(id, inks, ratio));
    return icon;
}
