#pragma once
// Message boxes without a window: each text goes to stderr as one line, and the box's
// default answer comes back at once.
#include <QString>

void InstallConsoleMessages();
// Writes "lumox-cli: TEXT" with the text's line breaks and runs of spaces made single spaces.
void WriteConsoleLine(const QString &text);
// How many box texts went to stderr since the start.
int ConsoleMessageCount();
