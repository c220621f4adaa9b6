/*
 * Stands in for the main window in socket tests. The handlers TestHost connects to a CSocketTable
 * turn each signal into changes of plain fields, and note the steps by name in calls, so a test
 * can check both the result and the order. The table owns the entries, while the pointers kept
 * here only refer to them. The peer functions work on raw descriptors that the caller must close;
 * those that wait for traffic also run the Qt event loop, because the sockets under test live in
 * the same thread.
 */
#pragma once
// The socket table with a small listener that reacts to its signals as the window does,
// recording what it did for the tests: a current socket, a receive view text, a send pane
// text and the list of entries. Plus plain POSIX peers on 127.0.0.1.
#include "platform/language.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"
#include "tests/receivestores.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// What a table told of its problems: the window's box texts and the console's lines.
class ProblemCapture
{
public:
    explicit ProblemCapture(CSocketTable &table)
    {
        // m_context is the receiver, so the connection ends with this object and the lambda cannot
        // run on a destroyed capture. Both lists grow together: texts[i] and lines[i] come from
        // the same problem.
        QObject::connect(&table, &CSocketTable::Problem, &m_context, [this](const QString &text, const QString &line) {
            texts << text;
            lines << line;
        });
    }
    void clear()
    {
        texts.clear();
        lines.clear();
    }

    QStringList texts;
    QStringList lines;

private:
    QObject m_context;
};

class TestHost
{
public:
    // The texts the tests expect are the Japanese ones.
    TestHost()
    {
        InstallTranslations(QStringLiteral("ja"));
        QObject::connect(&table, &CSocketTable::Added, [this](CCommSocket *s) {
            // The pane is saved before the current socket changes, or its text would go to the new
            // entry. For a TCP client the recorded order is SaveSendText, SetCurrentSocket,
            // AddSocket, LoadSendText, Refresh.
            SaveSendText();
            // A new server is marked in the list but does not become current, so marked and
            // current can differ.
            if (s->GetKind() != TcpServer)
                SetCurrentSocket(s);
            calls << QStringLiteral("AddSocket");
            entries.push_back(s);
            marked = s;
            LoadSendText();
            Refresh();
        });
        QObject::connect(&table, &CSocketTable::Removed, [this](CCommSocket *s) {
            calls << QStringLiteral("RemoveSocket");
            std::erase(entries, s);
            // Copied while the entry can still be read, as a test cannot reach it after the
            // removal.
            removedRaw = RawOf(*s);
            if (marked == s) {
                marked = nullptr;
                current = nullptr;
                view.clear();
                sendPane.clear();
            }
            ++removed;
        });
        QObject::connect(&table, &CSocketTable::Changed, [this](CCommSocket *) { ++rowRedraws; });
        QObject::connect(&table, &CSocketTable::Receiving, [this](CCommSocket *s) {
            // Refresh copies the whole store and Received then adds the part starting at from, so
            // this signal has to come before the new bytes are stored, or they would show twice.
            // With viewChange at 0 the view stays on its entry.
            if (s != current && viewChange) {
                SaveSendText();
                SetCurrentSocket(s);
                LoadSendText();
                Refresh();
                calls << QStringLiteral("MarkCurrent");
                marked = s;
            }
            // While a ping is awaited and nothing is to accumulate, the older data is dropped so
            // that the view starts empty for the reply.
            if (pingWaiting && accumulate == 0) {
                s->ClearRecvData();
                Refresh();
            }
        });
        QObject::connect(&table, &CSocketTable::Received, [this](CCommSocket *s, qint64 from, int count) {
            if (s == current) {
                calls << QStringLiteral("Append");
                // The position from counts received data, and OffsetOf turns it into an offset in
                // the text of this display mode. The read runs to the end of the text, so count is
                // not needed here. Without a text the view is left alone, though Append is already
                // recorded.
                if (const CModeText *text = s->RecvText(DisplayMode(dispMode))) {
                    const int64_t begin = text->OffsetOf(from);
                    text->Read(begin, text->Size() - begin, view);
                }
            }
            // Counted for entries that are not shown as well.
            ++rowRedraws;
            lengths.push_back(count);
        });
        QObject::connect(&table, &CSocketTable::PingReply, [this](CCommSocket *, int ttl) {
            // Only the first reply is taken; later ones are ignored until a test sets pingWaiting
            // again.
            if (!pingWaiting)
                return;
            ttls.push_back(ttl);
            pingWaiting = false;
        });
    }

    void SetCurrentSocket(CCommSocket *s)
    {
        calls << QStringLiteral("SetCurrentSocket");
        current = s;
    }
    void Refresh()
    {
        calls << QStringLiteral("Refresh");
        // With no current socket the view is emptied, whereas SaveSendText and LoadSendText then
        // leave the pane as it is.
        view = current ? Store(current) : std::string();
    }
    void SaveSendText()
    {
        calls << QStringLiteral("SaveSendText");
        if (current)
            current->SendText() = CSendText(sendPane);
    }
    void LoadSendText()
    {
        calls << QStringLiteral("LoadSendText");
        if (current)
            sendPane = current->SendText().Text();
    }

    std::string Store(CCommSocket *s) const { return StoreOf(*s, dispMode); }
    // Hands an entry opened by a test to the table, as the Create command does.
    CCommSocket *List(CCommSocket *s) { return table.Add(std::unique_ptr<CCommSocket>(s)); }
    bool Has(CCommSocket *s) const { return table.Contains(s); }
    CCommSocket *LastOfKind(int kind) const
    {
        // Entries are kept in the order they were added, so searching from the back finds the
        // newest; null means there is none of that kind.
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

    CSocketTable table{std::make_shared<CHistoryBudget>()};
    // Declared after table because its constructor connects to it.
    ProblemCapture problems{table};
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

// The kernel completes the connection from the listener's backlog, so this blocking call returns
// even if the listener, in this same thread, has not accepted yet. Gives -1 on failure.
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

// Port 0 lets the system pick a free port, which getsockname then reads back. The socket is
// already listening on return, so a client may connect at once.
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

// True means that the kernel took the whole datagram, not that it arrived.
inline bool UdpSend(int fd, unsigned port, const std::string &data)
{
    sockaddr_in a = Loopback(port);
    return ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a)
           == ssize_t(data.size());
}

// Writes everything, letting the event loop run while the receiver catches up; gives up
// after 5 s without progress.
inline bool SendAll(int fd, const std::string &data)
{
    size_t done = 0;
    QElapsedTimer stalled;
    stalled.start();
    while (done < data.size() && stalled.elapsed() < 5000) {
        // A blocking send would hang once the buffers fill, since the receiver can only drain them
        // when this thread runs its event loop. A full buffer therefore comes back as EAGAIN and
        // leads to the waiting branch.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            // Restarted at each success, so the 5 s limit a stall and not the whole transfer.
            stalled.restart();
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1);
        }
    }
    return done == data.size();
}

// Reads until size bytes came or nothing more arrives for waitMs, letting the loop run.
inline std::string ReceiveUpTo(int fd, size_t size, int waitMs = 3000)
{
    std::string got;
    char buffer[65536];
    // Each empty poll lasts about 5 ms, so the default 3000 allows 600 of them in a row, and
    // arriving data starts the count again. The result can be longer than size, because a read
    // takes all that is waiting, up to the buffer.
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
    // The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is
    // (1792 + 1) & 0xFF = 1. Lost or shifted blocks therefore show up in a comparison.
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

// The count includes the . and .. entries and the descriptor opendir itself uses, so ten open
// descriptors give 13. Only the difference between two calls is meaningful.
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
