#pragma once
// What lumox-cli writes to stdout of each record: an optional time-stamp line, then the
// record's text in the chosen mode, exactly as the receive pane's text of those bytes.
#include "cli/cp932utf8.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

// "[HH:MM:SS.uuuuuu +S.uuuuuu] N bytes from PEER": local time of wall, seconds since
// the previous record.
std::string FormatStampLine(const timespec &wall, int64_t sinceUs, int64_t count, const std::string &peer);
// "ADDRESS:PORT", an IPv6 address in brackets.
std::string PeerText(const std::string &address, unsigned port);

class CCliOutput
{
public:
    CCliOutput(int mode, bool cp932, bool timestamps, int fd = 1);

    // entry tells the records of one connection apart: a Shift-JIS pair may be split
    // between two of its reads. False when stdout refused the write (errno tells why).
    bool WriteRecord(const void *entry, const std::string &peer, const char *data, size_t size);
    // The entry has gone: a lead byte it left waiting is shown alone.
    bool EndEntry(const void *entry);
    bool Finish();

private:
    bool Flush();
    bool WriteAll(const char *data, size_t size);

    int m_nMode;
    bool m_bCp932;
    bool m_bTimestamps;
    int m_nFd;
    std::map<const void *, CCp932Utf8Stream> m_streams;
    std::string m_out;
    std::string m_store, m_chunk;
    int64_t m_nPreviousNs = -1;
};
