#pragma once
// The magic packet sender's MAC list file: one "check,MAC,comment" line per row, CR LF.
// Pure file code: the dialog shows the messages.
#include <QString>
#include <string>
#include <vector>

// One row's data. The check state belongs to the list row, not to the item.
struct MacListItem {
    std::string m_strMac;     // upper case, e.g. "00-1A-2B-3C-4D-5E"
    std::string m_strComment; // CP932 bytes, may hold commas
};

struct MacListRow {
    MacListItem item;
    bool checked = false;
};

// Upper-cases ASCII letters, leaving both bytes of CP932 double-byte characters alone.
std::string UpperCaseMbcs(const std::string &text);

// At least 17 characters with hex digits at 0,1 3,4 6,7 9,10 12,13 15,16; the rest unread.
bool IsValidMacText(const std::string &mac);

// Splits one line (without its line break). The upper-cased MAC text always goes to mac;
// false when it fails IsValidMacText (row is then left as it was).
bool ParseMacListLine(const std::string &line, MacListRow &row, std::string &mac);

// "1,MAC,comment" or "0,...", check and MAC upper-cased, without the line break.
std::string FormatMacListLine(const MacListRow &row);

enum class MacListRead { Loaded, Missing, Unreadable };

// Reads the file's lines (LF or CR LF, last line with or without a break) into rows, in
// file order. Each line that fails the MAC test is dropped and its upper-cased MAC text
// appended to badMacs. Nothing is read from a missing file, nor from one that exists but
// cannot be read (which must then not be written over).
MacListRead ReadMacListFile(const QString &path, std::vector<MacListRow> &rows,
                            std::vector<std::string> &badMacs);

// Writes every row with CR LF. False when the file cannot be written; the old content
// then stays as it was.
bool WriteMacListFile(const QString &path, const std::vector<MacListRow> &rows);

// The message box text for a line whose MAC text failed the test.
QString BadMacMessage(const std::string &mac);

// The message box text when the file cannot be read or written.
QString MacListFileErrorMessage();
