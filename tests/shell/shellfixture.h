#pragma once
// The program as it starts, in a temporary working directory, with its message boxes
// recorded; plus small POSIX peers on 127.0.0.1 and ways to press the window's buttons.
#include "../msgcapture.h"
#include "platform/language.h"
#include "shell/lumotapp.h"
#include "shell/mainframe.h"
#include "shell/parambar.h"
#include "sockets/commsocket.h"
#include "views/infolistview.h"
#include "views/rxview.h"
#include "views/txview.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// A POSIX socket on 127.0.0.1 that the test drives itself.
class Peer
{
public:
    explicit Peer(int type) : m_fd(::socket(AF_INET, type, 0))
    {
        sockaddr_in a = loopback(0);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    ~Peer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    static sockaddr_in loopback(uint16_t port)
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    int fd() const { return m_fd; }
    uint16_t port() const
    {
        sockaddr_in a {};
        socklen_t n = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n);
        return ntohs(a.sin_port);
    }
    bool listen() { return ::listen(m_fd, 5) == 0; }
    bool connectTo(uint16_t port)
    {
        sockaddr_in a = loopback(port);
        return ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    void sendTo(uint16_t port, const std::string &bytes)
    {
        sockaddr_in a = loopback(port);
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    // What has arrived, without waiting.
    std::string take()
    {
        char buf[2048];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }

private:
    int m_fd;
};

class ShellFixture
{
public:
    // The working folder is the configuration folder too ($XDG_CONFIG_HOME/lumox), so the
    // files are where the tests look whichever rule picks them, and nothing reaches the
    // user's own configuration.
    // The texts the tests expect are the Japanese ones.
    ShellFixture() : m_previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
    {
        InstallTranslations(QStringLiteral("ja"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.path()));
        QDir(m_root.path()).mkdir(QStringLiteral("lumox"));
        QDir::setCurrent(m_root.filePath(QStringLiteral("lumox")));
    }
    ~ShellFixture()
    {
        QDir::setCurrent(QDir::tempPath());
        if (m_previousConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
    }

    // Starts the program with the given arguments after the program name.
    bool start(const QStringList &args = {})
    {
        app = std::make_unique<CLumotApp>();
        const bool ok = app->InitInstance(QStringList{QStringLiteral("lumox")} + args);
        frame = app->MainFrame();
        return ok;
    }
    void stop()
    {
        app.reset();
        frame = nullptr;
    }
    QString path(const QString &name) const { return m_root.filePath(QStringLiteral("lumox/") + name); }

    CInfoListView *list() const { return frame->ListView(); }
    CTxView *tx() const { return frame->TxView(); }
    CRxView *rx() const { return frame->RxView(); }
    QLineEdit *field(const char *id) const
    {
        return frame->findChild<QLineEdit *>(QString::fromLatin1(id));
    }
    QComboBox *kindBox() const { return frame->findChild<QComboBox *>(QStringLiteral("1007")); }

    // Fills the bar and presses "Create"; true when a row was added.
    bool create(int kind, const QString &localPort, const QString &hostPort = QStringLiteral("0"),
                const QString &host = QStringLiteral("127.0.0.1"))
    {
        kindBox()->setCurrentIndex(kind);
        field("1008")->setText(localPort);
        field("1004")->setText(hostPort);
        field("1006")->setText(host);
        const int rows = list()->RowCount();
        return pressCreate() && list()->RowCount() == rows + 1;
    }
    // Presses "Create" and waits for its host lookup to end; false when it never does.
    bool pressCreate() const
    {
        QTest::mouseClick(frame->findChild<QPushButton *>(QStringLiteral("1005")), Qt::LeftButton);
        return QTest::qWaitFor([this] { return !frame->IsResolving(); }, 20000);
    }
    CCommSocket *last() const { return list()->SocketAt(list()->RowCount() - 1); }

    // Presses the tool-bar button of a command.
    void pressButton(int id) const
    {
        QAction *action = frame->Action(id);
        for (QToolBar *bar : {frame->MainToolBar(), frame->SocketToolBar()}) {
            if (QWidget *button = bar->widgetForAction(action)) {
                frame->UpdateToolBars();
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        QFAIL("no such button");
    }
    void clickRow(int row) const
    {
        const QRect r = list()->visualRect(list()->model()->index(row, 1));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    }

    MessageCapture messages;
    std::unique_ptr<CLumotApp> app;
    CMainFrame *frame = nullptr;

private:
    QTemporaryDir m_root;
    QByteArray m_previousConfigHome;
};
