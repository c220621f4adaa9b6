#pragma once
// printf formatting in the C locale, whatever locale the process runs under: the program's
// texts and logs print numbers the same everywhere ("Ave= 0.5ms", never "0,5").
#include <string>

// The format is always a literal of ours; the arguments are only data.
std::string FormatC(const char *format, ...) __attribute__((format(printf, 1, 2)));
