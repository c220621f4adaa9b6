#pragma once
// The socket list's four row images, drawn in code: a small monitor whose screen is red,
// grey, cyan or yellow.
#include <QIcon>

class QPalette;

// A fresh icon each call, its case drawn from the list's palette so that it stands out
// from a light or a dark face; the list keeps its own four.
QIcon ListRowIcon(int image, const QPalette &palette);
