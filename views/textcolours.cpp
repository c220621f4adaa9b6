#include "views/textcolours.h"

#include <algorithm>
#include <cmath>

namespace {

double Luminance(const QColor &c)
{
    auto lin = [](double s) { return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

QColor Mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// What body text asks for.
constexpr double kReadable = 4.5;

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor SentTextColour(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const QColor link = palette.color(QPalette::Link);
    // The text colour itself is the last step: a palette whose text reads badly stays
    // as readable as its text.
    for (int step = 0; step < 10; ++step) {
        const QColor c = Mix(link, text, step / 10.0);
        if (ContrastRatio(c, base) >= kReadable)
            return c;
    }
    return text;
}
