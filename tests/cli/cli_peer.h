#pragma once
// The built lumox-cli as a child process, and plain POSIX peers on loopback for it.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

struct CliRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

class CliProcess
{
public:
    // stdoutFile: where stdout goes instead of a pipe the test reads (a FIFO, say).
    explicit CliProcess(const QStringList &arguments, const QString &stdoutFile = QString())
    {
        // English unless a test asks with --lang: the machine's locale never decides.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(LUMOX_CLI_PATH));
        m_process.setArguments(arguments);
        if (!stdoutFile.isEmpty())
            m_process.setStandardOutputFile(stdoutFile);
        m_process.start();
        m_process.waitForStarted();
    }
    ~CliProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess &Process() { return m_process; }
    void Terminate() { m_process.terminate(); }
    CliRun Finish(int timeoutMs = 15000)
    {
        CliRun r;
        // A process that ended during an earlier wait is finished already.
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
            return r;
        r.status = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
        r.out = m_process.readAllStandardOutput();
        r.err = m_process.readAllStandardError();
        return r;
    }

private:
    QProcess m_process;
};

inline CliRun RunCli(const QStringList &arguments, int timeoutMs = 15000)
{
    CliProcess p(arguments);
    return p.Finish(timeoutMs);
}

// A std::string's bytes as a QByteArray, to compare with what the program wrote.
inline QByteArray Bytes(const std::string &s) { return QByteArray(s.data(), qsizetype(s.size())); }

namespace peer {

inline sockaddr_in6 Address6(unsigned port)
{
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(uint16_t(port));
    a.sin6_addr = in6addr_loopback;
    return a;
}

inline sockaddr_in Address4(unsigned port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline unsigned BoundPort(int fd)
{
    sockaddr_storage a{};
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
    return ntohs(reinterpret_cast<sockaddr_in *>(&a)->sin_port);
}

// A port nothing listens on now (of the given type), for the program to take.
inline unsigned FreePort(int type = SOCK_STREAM)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a = Address4(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    const unsigned port = BoundPort(fd);
    ::close(fd);
    return port;
}

// Connects to the program's server, waiting until it listens.
inline int TcpConnect(unsigned port, bool ipv6 = false, int waitMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < waitMs) {
        const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 a6 = Address6(port);
        sockaddr_in a4 = Address4(port);
        const int r = ipv6 ? ::connect(fd, reinterpret_cast<sockaddr *>(&a6), sizeof a6)
                           : ::connect(fd, reinterpret_cast<sockaddr *>(&a4), sizeof a4);
        if (r == 0)
            return fd;
        ::close(fd);
        QTest::qWait(20);
    }
    return -1;
}

inline int TcpListen(unsigned *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Address4(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(fd, 5);
    *port = BoundPort(fd);
    return fd;
}

inline int Accept(int listener, int waitMs = 5000)
{
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, waitMs) != 1)
        return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

inline int UdpBind(unsigned *port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Address4(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    *port = BoundPort(fd);
    return fd;
}

inline bool UdpSend(int fd, unsigned port, const std::string &data)
{
    sockaddr_in a = Address4(port);
    return ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a)
           == ssize_t(data.size());
}

inline bool SendAll(int fd, const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads until size bytes came, the peer closed, or nothing arrived for waitMs.
inline std::string ReceiveUpTo(int fd, size_t size, int waitMs = 5000)
{
    std::string got;
    char buffer[65536];
    while (got.size() < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) != 1)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
    }
    return got;
}

// Bytes that never repeat within a short stretch, so that a lost or doubled piece shows.
inline std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

} // namespace peer
