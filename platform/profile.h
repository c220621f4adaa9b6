#pragma once
// Windows-style private profile (".ini") file: "[section]" lines and "key=value" lines.
// Sections and keys match without regard to ASCII case; values are CP932 bytes, returned
// as stored (surrounding blanks trimmed). Every call reads the file afresh; a rewrite keeps
// all other sections, keys and comment lines and writes CR LF line breaks.
#include <QString>
#include <string>

// The file every call below works on. Until set: the working directory + "/Lumox.ini".
void SetProfilePath(const QString &path);
QString ProfilePath();

// True when something other than a regular file (a FIFO, a device) has the file's name:
// every read then gives the defaults and every write fails, without touching it.
bool IsProfileRefused();

// The value of key in section, or def (nullptr counts as "") when the file, the section
// or the key is missing. When a key occurs more than once, the first one counts.
std::string GetProfileString(const char *section, const char *key, const char *def);

// The value read as a decimal number: optional blanks, an optional sign, then digits up to
// the first non-digit. A missing key or an empty value gives def; a value without any
// leading digits gives 0.
int GetProfileInt(const char *section, const char *key, int def);

// Sets key in section (adding the section at the end, or the key after the section's last
// entry, when missing). False when the file cannot be written; nothing is reported.
bool WriteProfileString(const char *section, const char *key, const std::string &value);
bool WriteProfileInt(const char *section, const char *key, int value);
