#pragma once
// What a window would show in a box goes to stderr as one line.
#include <QString>

// Writes "lumox-cli: TEXT" with the text's line breaks and runs of spaces made single spaces.
void WriteConsoleLine(const QString &text);
