#pragma once
// Standard input as it arrives, for --stdin: raw bytes from a pipe or a file, a line at a
// time from a terminal (the terminal's own line editing hands over whole lines). Paused
// while the sockets have enough waiting to be sent.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

class CStdinReader : public QObject
{
    Q_OBJECT
public:
    // maxRead: the most one read hands over (a datagram's room for udp).
    explicit CStdinReader(int fd = 0, size_t maxRead = 256 * 1024, QObject *parent = nullptr);
    ~CStdinReader() override;

    std::function<void(const char *data, size_t size)> m_onData;
    // The end of the input, or a read error (errno value, else 0).
    std::function<void(int error)> m_onEnd;

    void Start();
    void SetPaused(bool paused);
    bool IsStarted() const { return m_bStarted; }
    bool AtEnd() const { return m_bEnded; }

private:
    void ReadSome();

    int m_nFd;
    size_t m_nMaxRead;
    std::string m_buffer;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    bool m_bStarted = false;
    bool m_bPaused = false;
    bool m_bEnded = false;
};
