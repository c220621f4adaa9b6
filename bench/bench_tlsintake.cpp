// links: shell
// TLS intake: 256 MiB from a TLS sender on 127.0.0.1 into a TLS Client entry of the real
// main window (offscreen, HEX mode), beside `openssl s_client` writing the same stream to
// /dev/null in the same run; best of 3 each. The sender is one thread with blocking
// OpenSSL writes of 64 KiB, the same for both readers.
#include "platform/selfsignedcert.h"
#include "shell/lumotapp.h"
#include "shell/mainframe.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"
#include "views/cmdtarget.h"
#include "views/infolistview.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr qint64 kTotal = qint64(256) << 20;

// Accepts connections one at a time and sends kTotal bytes to each, then close_notify,
// or, for the entry (which is removed when the stream ends), waits for the peer to close.
struct TlsSender {
    SSL_CTX *ctx = nullptr;
    int listener = -1;
    uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> closeAfter{true};
    std::thread thread;

    TlsSender(const std::string &cert, const std::string &key)
    {
        ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(ctx, cert.c_str());
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM);
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener, 4);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        thread = std::thread([this] { Run(); });
    }
    ~TlsSender()
    {
        stop = true;
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        thread.join();
        SSL_CTX_free(ctx);
    }
    void Run()
    {
        std::string block(64 * 1024, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 7 + 3);
        while (!stop) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            SSL *ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                qint64 sent = 0;
                while (sent < kTotal) {
                    const int n = SSL_write(ssl, block.data(), int(std::min<qint64>(block.size(), kTotal - sent)));
                    if (n <= 0)
                        break;
                    sent += n;
                }
                char byte;
                if (!closeAfter)
                    SSL_read(ssl, &byte, 1);
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ::close(fd);
        }
    }
};

double OpensslClientRate(uint16_t port)
{
    QProcess client;
    client.setStandardOutputFile(QStringLiteral("/dev/null"));
    client.setStandardErrorFile(QStringLiteral("/dev/null"));
    client.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    client.start(QStringLiteral("openssl"), {QStringLiteral("s_client"), QStringLiteral("-quiet"), QStringLiteral("-connect"),
                                             QStringLiteral("127.0.0.1:%1").arg(port)});
    client.waitForFinished(600000);
    return double(kTotal) / (double(t.nsecsElapsed()) / 1e9) / 1e6;
}

double EntryRate(CMainFrame *frame, uint16_t port)
{
    frame->findChild<QComboBox *>(QStringLiteral("1007"))->setCurrentIndex(5); // "TLS Client"
    frame->findChild<QLineEdit *>(QStringLiteral("1004"))->setText(QString::number(port));
    frame->findChild<QLineEdit *>(QStringLiteral("1006"))->setText(QStringLiteral("127.0.0.1"));
    const int rows = frame->ListView()->RowCount();
    QElapsedTimer t;
    t.start();
    frame->OnCreateSocket();
    while (frame->IsResolving())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (frame->ListView()->RowCount() == rows)
        return 0;
    CCommSocket *entry = frame->ListView()->SocketAt(rows);
    QEventLoop loop;
    QTimer timer;
    qint64 bytes = 0;
    double secs = 0;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (frame->ListView()->RowCount() == rows) {
            loop.quit();
            return;
        }
        bytes = entry->RecvHistory().Size();
        secs = double(t.nsecsElapsed()) / 1e9;
        if (bytes >= kTotal)
            loop.quit();
    });
    timer.start(1);
    loop.exec();
    if (frame->ListView()->RowCount() > rows)
        frame->SocketTable()->Destroy(entry);
    if (bytes < kTotal)
        std::printf("  (entry got %lld of %lld bytes)\n", (long long)bytes, (long long)kTotal);
    return double(bytes) / secs / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    std::string cert, key;
    QString error;
    if (!EnsureSelfSignedCertificate(dir.path().toStdString(), &cert, &key, &error)) {
        std::printf("no certificate: %s\n", qPrintable(error));
        return 1;
    }
    CLumotApp app;
    app.InitInstance({QStringLiteral("lumox")});
    CMainFrame *frame = app.MainFrame();
    frame->show();
    frame->Dispatch(ID_DISP_HEX);
    frame->Options().tls.insecure = true;
    TlsSender sender(cert, key);
    double baseline = 0, ours = 0;
    for (int i = 0; i < 3; ++i) {
        sender.closeAfter = true;
        baseline = std::max(baseline, OpensslClientRate(sender.port));
        sender.closeAfter = false;
        ours = std::max(ours, EntryRate(frame, sender.port));
    }
    std::printf("tls: 256 MiB TLS stream on loopback, best of 3\n");
    std::printf("  openssl s_client > /dev/null         %8.0f MB/s\n", baseline);
    std::printf("  TLS Client entry, HEX, window shown  %8.0f MB/s   ratio %.3f (aim >= 0.7)\n", ours, ours / baseline);
    return 0;
}
