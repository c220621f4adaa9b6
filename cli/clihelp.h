#pragma once
// lumox-cli's usage and help, in the interface language as a whole, as the window's.
#include <QString>

// The three command forms, one a line, and where to find the options.
QString CliUsage();
QString CliHelpText();
