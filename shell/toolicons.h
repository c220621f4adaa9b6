#pragma once
// Tool-bar button images, drawn in code: 16 by 15 for the main bar, 25 by 15 for the
// socket bar.
#include <QIcon>

QIcon ToolButtonIcon(int id);
