#pragma once
// What the send view needs of a main frame, kept by the test, and a loopback peer that
// the test owns and reads the sent bytes from.
#include "platform/language.h"
#include "sockets/commsocket.h"
#include "tests/hexcompare.h"
#include "tests/msgcapture.h"
#include "views/framelink.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class TestFrame : public CFrameLink
{
public:
    // The texts the tests expect are the Japanese ones.
    TestFrame() : m_previous(CFrameLink::Instance())
    {
        InstallTranslations(QStringLiteral("ja"));
        CFrameLink::SetInstance(this);
    }
    ~TestFrame() override { CFrameLink::SetInstance(m_previous); }

    CCommSocket *CurrentSocket() const override { return socket; }
    void SetCurrentSocket(CCommSocket *s) override { socket = s; }
    void SetStatusMessage(const QString &text) override { status << text; }
    void ShowReceiveLength(int) override {}
    int IsSendDlgShown() const override { return sendDlgShown; }
    void SetSendDlgShown(int shown) override { sendDlgShown = shown; }
    QWidget *Window() override { return window; }

    CCommSocket *socket = nullptr;
    QStringList status;
    int sendDlgShown = 0;
    QWidget *window = nullptr;

private:
    CFrameLink *m_previous;
};

// A plain POSIX socket on 127.0.0.1: UDP (one datagram per send) or a TCP listener that
// accepts one connection.
class LoopbackPeer
{
public:
    explicit LoopbackPeer(int type = SOCK_DGRAM) : m_fd(::socket(AF_INET, type, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        if (type == SOCK_STREAM)
            ::listen(m_fd, 1);
    }
    ~LoopbackPeer()
    {
        if (m_conn >= 0)
            ::close(m_conn);
        ::close(m_fd);
    }
    unsigned port() const { return m_port; }

    // Takes the connection a client made to the listener.
    bool acceptOne()
    {
        m_conn = ::accept(m_fd, nullptr, nullptr);
        return m_conn >= 0;
    }

    // One datagram, or what a stream holds; empty when nothing came within waitMs.
    QByteArray take(int waitMs = 2000)
    {
        const int fd = m_conn >= 0 ? m_conn : m_fd;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return {};
        QByteArray buf(70000, '\0');
        const ssize_t n = ::recv(fd, buf.data(), size_t(buf.size()), 0);
        buf.resize(n > 0 ? qsizetype(n) : 0);
        return buf;
    }
    // Reads a stream until count bytes have come (or nothing more comes).
    QByteArray takeStream(qsizetype count)
    {
        QByteArray all;
        while (all.size() < count) {
            const QByteArray part = take();
            if (part.isEmpty())
                break;
            all += part;
        }
        return all;
    }
    bool quiet() { return take(100).isEmpty(); }

private:
    int m_fd;
    int m_conn = -1;
    unsigned m_port = 0;
};

// Each send-side test starts from a frame whose current socket is a UDP entry aimed at a fresh peer.
inline bool OpenSendFixture(std::unique_ptr<TestFrame> &frame, std::unique_ptr<MessageCapture> &boxes,
                            std::unique_ptr<LoopbackPeer> &peer, std::unique_ptr<CCommSocket> &socket)
{
    frame = std::make_unique<TestFrame>();
    boxes = std::make_unique<MessageCapture>();
    peer = std::make_unique<LoopbackPeer>();
    socket = std::make_unique<CCommSocket>();
    if (!socket->OpenUdpSocket(0, peer->port(), "127.0.0.1"))
        return false;
    frame->socket = socket.get();
    return true;
}
