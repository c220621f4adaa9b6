#pragma once
// Moves the calling process into a network namespace of its own, with loopback up and a
// broadcast route on it, so that broadcast traffic never reaches the host's network.
// Needs root; returns false with the reason otherwise. Call them before opening sockets.
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Loopback only, without the broadcast route: no route but those its addresses bring, as
// on an isolated bench network.
inline bool EnterBareNetwork(QString *why)
{
    if (unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("cannot make a network namespace (need root): %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (std::system("ip link set lo up") != 0) {
        *why = QStringLiteral("cannot set up loopback in the new namespace (is iproute2 installed?)");
        return false;
    }
    return true;
}

inline bool EnterPrivateNetwork(QString *why)
{
    if (!EnterBareNetwork(why))
        return false;
    if (std::system("ip route add 255.255.255.255/32 dev lo 2>/dev/null || true") != 0) {
        *why = QStringLiteral("cannot add the broadcast route in the new namespace");
        return false;
    }
    return true;
}

// A second network namespace held by a child process that does nothing else: no name under
// /run/netns, nothing to mount, and it goes when the child is killed. Commands run in it
// through nsenter by the child's pid.
class CPeerNetwork
{
public:
    CPeerNetwork() = default;
    CPeerNetwork(const CPeerNetwork &) = delete;
    CPeerNetwork &operator=(const CPeerNetwork &) = delete;
    ~CPeerNetwork() { Stop(); }

    bool Start(QString *why)
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            *why = QStringLiteral("cannot make a pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const char made = ::unshare(CLONE_NEWNET) == 0 ? 1 : 0;
            (void)!::write(ready[1], &made, 1);
            ::close(ready[1]);
            if (!made)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char made = 0;
        const bool told = m_pid > 0 && ::read(ready[0], &made, 1) == 1;
        ::close(ready[0]);
        if (!told || !made) {
            Stop();
            *why = QStringLiteral("cannot make the peer's network namespace (need root)");
            return false;
        }
        if (std::system("command -v nsenter >/dev/null") != 0) {
            Stop();
            *why = QStringLiteral("nsenter is not installed");
            return false;
        }
        return true;
    }

    void Stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // What ip link takes after "netns" to put a device there.
    QString Handle() const { return QString::number(m_pid); }
    // The program and its arguments, to run in the peer's namespace.
    QStringList Wrap(const QString &program, const QStringList &arguments) const
    {
        return QStringList{QStringLiteral("nsenter"), QStringLiteral("-t"), Handle(), QStringLiteral("-n"), program}
               + arguments;
    }
    // A shell command line (no single quotes in it) for std::system.
    QString Wrap(const QString &command) const
    {
        return QStringLiteral("nsenter -t %1 -n sh -c '%2'").arg(Handle(), command);
    }

private:
    pid_t m_pid = -1;
};
