#pragma once
// The --pcap file: every connection of the run as a packet capture, fed from each entry's
// history before the runner drops it, and flushed after each feed so that the file is
// whole up to the last record whatever stops the run.
#include "history/capturefeed.h"

#include <QString>

#include <map>
#include <memory>

class CCommSocket;

class CCliCapture
{
public:
    CCliCapture() = default;
    ~CCliCapture();
    CCliCapture(const CCliCapture &) = delete;
    CCliCapture &operator=(const CCliCapture &) = delete;

    // Creates or empties the file; false with errno set.
    bool Open(const QString &path);
    bool IsOpen() const { return m_nFd >= 0; }
    // Writes what the entry's history holds beyond the last feed; false once writing failed.
    bool Feed(CCommSocket *entry);
    void Forget(CCommSocket *entry) { m_feeds.erase(entry); }
    // Writes out the rest and closes; false when some write failed.
    bool Close();
    // The errno of the first write or close that failed.
    int Error() const { return m_nError; }

private:
    int m_nFd = -1;
    int m_nError = 0;
    std::unique_ptr<CPcapngWriter> m_writer;
    std::map<CCommSocket *, std::unique_ptr<CCaptureFeed>> m_feeds;
};
