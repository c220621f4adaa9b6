// A stream send the peer takes slowly: the status says how much has gone while bytes
// wait, "sent" only once they have all gone, and the Communication menu can cancel the
// rest.
#include "tests/shell/shellfixture.h"

#include "shell/statuspanes.h"

#include <QRegularExpression>

#include <poll.h>

using namespace Qt::StringLiterals;

namespace {

// 8,000,000 bytes in lines the send pane lays out quickly.
std::string Lines(char c)
{
    // 78 characters plus CR LF make 80 bytes, and 100,000 such lines give the 8,000,000 that the
    // status texts and the arrival limit in the tests spell out.
    std::string line(78, c);
    line += "\r\n";
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += line;
    return text;
}

struct SlowPeer {
    ShellFixture f;
    Peer listener{SOCK_STREAM};
    int conn = -1;
    CCommSocket *client = nullptr;

    bool start()
    {
        // An accepted socket takes its buffer size from the listener, so this has to be set before
        // the connection is made. With a small buffer the kernel cannot swallow the whole text at
        // once, and bytes stay waiting in the client.
        const int small = 64 * 1024;
        ::setsockopt(listener.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        if (!f.start() || !listener.listen() || !f.create(TcpClient, u"0"_s, QString::number(listener.port())))
            return false;
        // Waits at most two seconds for the connection, so that accept() does not block the run
        // when none comes.
        pollfd p{listener.fd(), POLLIN, 0};
        if (::poll(&p, 1, 2000) != 1)
            return false;
        conn = ::accept(listener.fd(), nullptr, nullptr);
        client = f.frame->CurrentSocket();
        return conn >= 0 && client;
    }
    ~SlowPeer()
    {
        if (conn >= 0)
            ::close(conn);
    }
    QString status() const { return f.frame->StatusPanes()->PaneText(0); }
    // Window and peer share this thread, so each pass runs the event loop to let the client send
    // more, then reads without blocking. Any data resets the idle count; 200 empty passes in a row
    // end the loop.
    size_t drain()
    {
        size_t got = 0;
        char buf[64 * 1024];
        for (int idle = 0; idle < 200;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const ssize_t n = ::recv(conn, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                got += size_t(n);
                idle = 0;
            } else {
                ++idle;
                QTest::qWait(2);
            }
        }
        return got;
    }
    bool cancelEnabled() const
    {
        CCmdUI ui(ID_SEND_CANCEL);
        f.frame->Router().Update(ui);
        return ui.m_bEnabled;
    }
};

} // namespace

class TestSendProgress : public QObject
{
    Q_OBJECT
private slots:
    void sentOnlyOnceGone();
    void cancelDropsTheRest();
};

void TestSendProgress::sentOnlyOnceGone()
{
    SlowPeer s;
    QVERIFY(s.start());
    const std::string text = Lines('q');
    s.f.tx()->SetSendText(text);
    s.f.tx()->SetCrLfAddFlag(0);
    s.f.tx()->SendAll();
    // The peer has read nothing yet and no events have run since SendAll(), so part of the text
    // must still be waiting.
    QVERIFY(s.client->PendingSendBytes() > 0);
    QVERIFY2(s.status().contains(QRegularExpression(u"^送信中  \\d+ / 8000000 Byte$"_s)), qPrintable(s.status()));
    QVERIFY(s.cancelEnabled());
    QCOMPARE(s.drain(), text.size());
    QCOMPARE(s.client->PendingSendBytes(), size_t(0));
    QCOMPARE(s.status(), u"   8000000 Byte  送信しました "_s);
    QVERIFY(!s.cancelEnabled());
    QVERIFY(s.f.messages.texts.isEmpty());
}

void TestSendProgress::cancelDropsTheRest()
{
    SlowPeer s;
    QVERIFY(s.start());
    s.f.tx()->SetSendText(Lines('c'));
    s.f.tx()->SetCrLfAddFlag(0);
    s.f.tx()->SendAll();
    // Taken before the cancel, which brings the count to 0; the status must name this number.
    const size_t waiting = s.client->PendingSendBytes();
    QVERIFY(waiting > 0);
    s.f.frame->Dispatch(ID_SEND_CANCEL);
    QCOMPARE(s.client->PendingSendBytes(), size_t(0));
    QCOMPARE(s.status(), u"送信中止  未送信= %1 Byte"_s.arg(waiting));
    QVERIFY(!s.cancelEnabled());
    // What the kernel had already taken still arrives; the rest never does.
    const size_t got = s.drain();
    // With 7,000,000 bytes waiting at the cancel, for example, at most 1,000,000 may arrive.
    QVERIFY(got > 0 && got <= 8'000'000 - waiting);
    QVERIFY(s.f.messages.texts.isEmpty());
}

QTEST_MAIN(TestSendProgress)
#include "tst_sendprogress.moc"
