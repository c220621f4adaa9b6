#pragma once
// The folder of the settings file ("Lumox.ini") and the MAC list ("Mac.lst").
#include <QString>

// option: the --config folder, empty when not given. Without it, the working folder when
// it already holds a Lumox.ini (a copy carried over, or a portable set-up), else the
// user's configuration folder (~/.config/lumox, following XDG_CONFIG_HOME). Absolute.
QString ConfigFolder(const QString &option);
