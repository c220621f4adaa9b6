#pragma once
// Colours the receive pane draws text in beside the palette's own.
#include <QColor>
#include <QPalette>

// WCAG contrast ratio of two colours, 1 to 21.
double ContrastRatio(const QColor &a, const QColor &b);

// What the entry sent, told apart from the received text: the palette's link colour,
// drawn toward the text colour as far as it takes to read well on the base.
QColor SentTextColour(const QPalette &palette);
