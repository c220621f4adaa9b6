#pragma once
// Tool-bar button images, drawn in code: 16 by 15 for the main bar, 25 by 15 for the
// socket bar.
#include <QIcon>

class QPalette;

// Drawn with the bar's palette: outlines in its text colour, sheets in its base colour,
// coloured marks lightened on a dark face.
QIcon ToolButtonIcon(int id, const QPalette &palette);
