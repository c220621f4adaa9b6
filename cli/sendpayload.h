#pragma once
// The bytes of one send: every -s text through the escape encoder, every -f file as it
// is, in command-line order, then CR LF when asked.
#include "cli/clioptions.h"

#include <QString>
#include <QStringList>
#include <string>

// False with a one-line reason (a text CP932 cannot hold, a file that cannot be read).
bool BuildSendPayload(const CliOptions &options, std::string &out, QString *error);

// One line for each distinct "<...>" of the -s texts (and an --expect text) that looks
// like an escape but is none ("<stx>", "<0d0a>", "<STX" left open): it goes as text.
QStringList UnknownEscapeWarnings(const CliOptions &options);
