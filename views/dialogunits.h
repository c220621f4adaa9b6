#pragma once
// Dialog templates are given in dialog units of the dialog font; these turn them into
// pixels from that font's average character width and height.
#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// "IPAPGothic" 9 pt, or another Japanese gothic face when it is missing.
QFont DialogFont();
// Fixed-pitch Japanese face for text panes (half-width one cell, double-byte two).
QFont FixedPaneFont();

QRect DluRect(int x, int y, int w, int h, const QFont &font = DialogFont());
QSize DluSize(int w, int h, const QFont &font = DialogFont());
// Places w in its parent at the template's position and size.
void PlaceDlu(QWidget *w, int x, int y, int cx, int cy);
