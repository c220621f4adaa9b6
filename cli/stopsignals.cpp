/*
 * The handler can interrupt any code, so it only writes a byte to a pipe; the notifier then has
 * ReadPipe emit Caught from the event loop. The pipe is global because a handler receives no
 * object, and it stays open for a later instance.
 */
#include "cli/stopsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int number)
{
    // The interrupted code may be about to read errno, which the write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t w = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

CStopSignals::CStopSignals(QObject *parent) : QObject(parent)
{
    // Without a pipe no handler is installed, and the signals keep their effect.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_pNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CStopSignals::ReadPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

CStopSignals::~CStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void CStopSignals::ReadPipe()
{
    unsigned char byte = 0;
    int last = 0;
    // Empties the pipe, so signals that pile up give one Caught with the last number.
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last != 0)
        emit Caught(last);
}
