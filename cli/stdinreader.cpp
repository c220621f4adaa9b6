#include "cli/stdinreader.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

CStdinReader::CStdinReader(int fd, size_t maxRead, QObject *parent) : QObject(parent), m_nFd(fd), m_nMaxRead(maxRead) {}

CStdinReader::~CStdinReader() = default;

void CStdinReader::Start()
{
    if (m_bStarted)
        return;
    m_bStarted = true;
    m_buffer.resize(m_nMaxRead);
    // A regular file or /dev/null is always readable: a notifier would fire at once
    // anyway, so it is read in turns of the loop the same way.
    m_pNotifier = std::make_unique<QSocketNotifier>(m_nFd, QSocketNotifier::Read);
    connect(m_pNotifier.get(), &QSocketNotifier::activated, this, &CStdinReader::ReadSome);
    m_pNotifier->setEnabled(!m_bPaused);
}

void CStdinReader::SetPaused(bool paused)
{
    m_bPaused = paused;
    if (m_pNotifier && !m_bEnded)
        m_pNotifier->setEnabled(!paused);
}

void CStdinReader::ReadSome()
{
    if (m_bEnded || m_bPaused)
        return;
    ssize_t n;
    do
        n = ::read(m_nFd, m_buffer.data(), m_buffer.size());
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN)
        return;
    if (n <= 0) {
        const int error = n < 0 ? errno : 0;
        m_bEnded = true;
        m_pNotifier->setEnabled(false);
        if (m_onEnd)
            m_onEnd(error);
        return;
    }
    if (m_onData)
        m_onData(m_buffer.data(), size_t(n));
}
