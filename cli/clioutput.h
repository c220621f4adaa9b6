#pragma once
// What lumox-cli writes to stdout of each record: an optional time-stamp line, then the
// record's text in the chosen mode, exactly as the receive pane's text of those bytes.
#include "cli/cp932utf8.h"

class CStdoutWriter;

#include <cstdint>
#include <map>
#include <string>

// "[HH:MM:SS.uuuuuu +S.uuuuuu] N bytes from PEER": the local time of timeUs
// (microseconds since the epoch), seconds since the previous record; a sent record's is
// "... N bytes to PEER sent".
std::string FormatStampLine(int64_t timeUs, int64_t sinceUs, int64_t count, const std::string &peer,
                            bool sent = false);
// 2027-01-04T03:12:45.123456+00:00: the local time of timeUs with its offset from UTC.
std::string FormatIsoTime(int64_t timeUs);
// "ADDRESS:PORT", an IPv6 address in brackets.
std::string PeerText(const std::string &address, unsigned port);

class CCliOutput
{
public:
    CCliOutput(int mode, bool cp932, bool timestamps, int fd = 1);

    // entry tells the records of one connection apart: a Shift-JIS pair may be split
    // between two of its reads. timeUs: when the record came (or went), as the history
    // keeps it; local: the entry's ADDRESS:PORT, for the JSON lines. False when stdout
    // refused the write (errno tells why).
    bool WriteRecord(const void *entry, int64_t timeUs, const std::string &peer, const char *data, size_t size,
                     bool sent = false, const std::string &local = std::string());
    // The entry has gone: a lead byte it left waiting is shown alone.
    bool EndEntry(const void *entry);
    bool Finish();
    // TXT read as UTF-8 rather than Shift-JIS.
    void SetUtf8Text(bool on) { m_bUtf8Text = on; }
    // Hands the text to writer's thread instead of writing it here.
    void SetWriter(CStdoutWriter *writer) { m_pWriter = writer; }

private:
    bool Flush();
    void AppendJson(int64_t timeUs, const std::string &peer, const char *data, size_t size, bool sent,
                    const std::string &local);
    bool WriteAll(const char *data, size_t size);

    int m_nMode;
    bool m_bCp932;
    bool m_bTimestamps;
    int m_nFd;
    CStdoutWriter *m_pWriter = nullptr;
    // Received and sent bytes are two streams of an entry: a lead byte of one never
    // pairs with the other's next byte.
    std::map<std::pair<const void *, bool>, CCp932Utf8Stream> m_streams;
    bool m_bUtf8Text = false;
    std::map<std::pair<const void *, bool>, CUtf8TextStream> m_utf8Streams;
    std::string m_out;
    std::string m_store, m_chunk;
    int64_t m_nPreviousUs = -1;
    int64_t m_nFirstUs = -1; // of the JSON lines' seconds
};
