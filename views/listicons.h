#pragma once
// The socket list's four row images, drawn in code: a small monitor whose screen is red,
// grey, cyan or yellow.
#include <QIcon>

// A fresh icon each call; the list keeps its own four.
QIcon ListRowIcon(int image);
