#pragma once
// The program's icon, drawn in code: two monitors joined by a cable.
#include <QIcon>

QIcon AppIcon();
