#pragma once
// The bytes of one send: every -s text through the escape encoder, every -f file as it
// is, in command-line order, then CR LF when asked.
#include "cli/clioptions.h"

#include <QString>
#include <string>

// False with a one-line reason (a text CP932 cannot hold, a file that cannot be read).
bool BuildSendPayload(const CliOptions &options, std::string &out, QString *error);
