#pragma once
// What the socket handlers see of the rest of the program, recorded for the tests: a
// small frame with a current socket, a receive view text, a send pane text and a list
// that owns the entries added to it. Plus plain POSIX peers on 127.0.0.1.
#include "platform/language.h"
#include "sockets/commsocket.h"
#include "sockets/sockethost.h"
#include "tests/receivestores.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class TestHost : public CSocketHost
{
public:
    // The texts the tests expect are the Japanese ones.
    TestHost()
    {
        InstallTranslations(QStringLiteral("ja"));
        SetInstance(this);
    }
    ~TestHost() override
    {
        SetInstance(nullptr);
        for (CCommSocket *s : entries)
            delete s;
    }

    CCommSocket *CurrentSocket() override { return current; }
    void SetCurrentSocket(CCommSocket *s) override
    {
        calls << QStringLiteral("SetCurrentSocket");
        current = s;
    }
    void ShowReceiveLength(int length) override { lengths.push_back(length); }
    int GetDispMode() override { return dispMode; }
    int GetViewChangeFlag() override { return viewChange; }
    void Refresh() override
    {
        calls << QStringLiteral("Refresh");
        view = current ? Store(current) : std::string();
    }
    void AppendToReceiveView(CCommSocket *s, int64_t from) override
    {
        calls << QStringLiteral("Append");
        if (const CModeText *text = s->RecvText(dispMode)) {
            const int64_t begin = text->OffsetOf(from);
            text->Read(begin, text->Size() - begin, view);
        }
    }
    void SaveSendText() override
    {
        calls << QStringLiteral("SaveSendText");
        if (current)
            current->m_strSendText = sendPane;
    }
    void LoadSendText() override
    {
        calls << QStringLiteral("LoadSendText");
        if (current)
            sendPane = current->m_strSendText;
    }
    void MarkCurrent(CCommSocket *s) override
    {
        calls << QStringLiteral("MarkCurrent");
        marked = s;
    }
    void AddSocket(CCommSocket *s) override
    {
        calls << QStringLiteral("AddSocket");
        entries.push_back(s);
        marked = s;
        LoadSendText();
        Refresh();
    }
    void RemoveSocket(CCommSocket *s) override
    {
        calls << QStringLiteral("RemoveSocket");
        auto it = std::find(entries.begin(), entries.end(), s);
        if (it == entries.end())
            return;
        entries.erase(it);
        removedRaw = RawOf(*s);
        if (marked == s) {
            marked = nullptr;
            current = nullptr;
            view.clear();
            sendPane.clear();
        }
        ++removed;
        delete s;
    }
    void RefreshSocket(CCommSocket *) override { ++rowRedraws; }
    bool IsPingWaiting() override { return pingWaiting; }
    int PingAccumulateFlag() override { return accumulate; }
    void PingReplyArrived(int ttl) override
    {
        ttls.push_back(ttl);
        pingWaiting = false;
    }

    std::string Store(CCommSocket *s) const { return StoreOf(*s, dispMode); }
    // Lists an entry opened by a test, as the Create command does.
    CCommSocket *List(CCommSocket *s)
    {
        if (s->GetKind() != TcpServer)
            current = s;
        AddSocket(s);
        return s;
    }
    bool Has(CCommSocket *s) const { return std::find(entries.begin(), entries.end(), s) != entries.end(); }
    CCommSocket *LastOfKind(int kind) const
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if ((*it)->GetKind() == kind)
                return *it;
        return nullptr;
    }
    int CountOfKind(int kind) const
    {
        return int(std::count_if(entries.begin(), entries.end(),
                                 [kind](CCommSocket *s) { return s->GetKind() == kind; }));
    }

    CCommSocket *current = nullptr;
    CCommSocket *marked = nullptr;
    std::vector<CCommSocket *> entries;
    int dispMode = 2;
    int viewChange = 1;
    bool pingWaiting = false;
    int accumulate = 0;
    std::vector<int> ttls;
    std::vector<int> lengths;
    std::string view;
    std::string removedRaw; // what the entry removed last had received
    std::string sendPane;
    QStringList calls;
    int removed = 0;
    int rowRedraws = 0;
};

namespace peer {

inline sockaddr_in Loopback(unsigned port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline int TcpConnect(unsigned port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline int TcpListen(unsigned *port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(fd, 5);
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
    *port = ntohs(a.sin_port);
    return fd;
}

inline int UdpBind(unsigned *port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
    *port = ntohs(a.sin_port);
    return fd;
}

inline bool UdpSend(int fd, unsigned port, const std::string &data)
{
    sockaddr_in a = Loopback(port);
    return ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a)
           == ssize_t(data.size());
}

// Writes everything, letting the event loop run while the receiver catches up.
inline bool SendAll(int fd, const std::string &data)
{
    size_t done = 0;
    for (int idle = 0; done < data.size() && idle < 5000;) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            idle = 0;
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        } else {
            ++idle;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    return done == data.size();
}

// Reads until size bytes came or nothing more arrives for waitMs, letting the loop run.
inline std::string ReceiveUpTo(int fd, size_t size, int waitMs = 3000)
{
    std::string got;
    char buffer[65536];
    for (int idle = 0; got.size() < size && idle < waitMs / 5;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5) <= 0) {
            ++idle;
            continue;
        }
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
        idle = 0;
    }
    return got;
}

inline std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

inline int OpenDescriptors()
{
    int count = 0;
    if (DIR *d = ::opendir("/proc/self/fd")) {
        while (::readdir(d))
            ++count;
        ::closedir(d);
    }
    return count;
}

} // namespace peer
