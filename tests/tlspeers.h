#pragma once
// Certificates made with the openssl command for the TLS tests, and openssl s_server /
// s_client peers on 127.0.0.1.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tlspeer {

inline bool Openssl(const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000))
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A CA, leaves signed by it (good, expired, for another name) and a self-signed leaf.
struct Certificates
{
    QTemporaryDir dir;
    bool ok = false;

    QString Path(const QString &name) const { return dir.filePath(name); }
    std::string File(const QString &name) const { return Path(name).toStdString(); }

    Certificates()
    {
        const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes")};
        ok = Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                     + QStringList{QStringLiteral("-keyout"), Path(QStringLiteral("ca.key")), QStringLiteral("-out"),
                                   Path(QStringLiteral("ca.crt")), QStringLiteral("-subj"), QStringLiteral("/CN=Lumox Test CA"),
                                   QStringLiteral("-days"), QStringLiteral("2")});
        ok = ok && Leaf(ec, QStringLiteral("good"), QStringLiteral("DNS:localhost,IP:127.0.0.1"), 2)
             && Leaf(ec, QStringLiteral("expired"), QStringLiteral("DNS:localhost,IP:127.0.0.1"), -1)
             && Leaf(ec, QStringLiteral("other"), QStringLiteral("DNS:other.example"), 2);
        ok = ok && Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                           + QStringList{QStringLiteral("-keyout"), Path(QStringLiteral("self.key")), QStringLiteral("-out"),
                                         Path(QStringLiteral("self.crt")), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                                         QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost"),
                                         QStringLiteral("-days"), QStringLiteral("2")});
        for (const QString &key : QDir(dir.path()).entryList({QStringLiteral("*.key")}))
            QFile::setPermissions(Path(key), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    bool Leaf(const QStringList &ec, const QString &name, const QString &names, int days)
    {
        QFile ext(Path(name + QStringLiteral(".ext")));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=" + names.toLatin1() + "\n");
        ext.close();
        return Openssl(QStringList{QStringLiteral("req")} + ec
                       + QStringList{QStringLiteral("-keyout"), Path(name + QStringLiteral(".key")), QStringLiteral("-out"),
                                     Path(name + QStringLiteral(".csr")), QStringLiteral("-subj"), QStringLiteral("/CN=") + name})
               && Openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), Path(name + QStringLiteral(".csr")),
                           QStringLiteral("-CA"), Path(QStringLiteral("ca.crt")), QStringLiteral("-CAkey"),
                           Path(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                           QString::number(days), QStringLiteral("-extfile"), ext.fileName(), QStringLiteral("-out"),
                           Path(name + QStringLiteral(".crt"))});
    }

    // The fingerprint as the openssl command prints it.
    std::string Fingerprint(const QString &name) const
    {
        QByteArray out;
        if (!Openssl({QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"), QStringLiteral("-sha256"),
                      QStringLiteral("-in"), Path(name + QStringLiteral(".crt"))},
                     &out))
            return std::string();
        return out.mid(out.indexOf('=') + 1).trimmed().toStdString();
    }
};

// A key protected by a passphrase, written from an unprotected one; options choose the
// cipher and the format.
inline bool EncryptKey(const QString &from, const QString &to, const QStringList &options)
{
    const bool written = Openssl(QStringList{QStringLiteral("pkey"), QStringLiteral("-in"), from} + options
                                 + QStringList{QStringLiteral("-passout"), QStringLiteral("pass:x"), QStringLiteral("-out"), to});
    return written && QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Takes this process (and what it starts) off its terminal and reads stdin from
// /dev/null: OpenSSL's own passphrase prompt reads the terminal, else stdin, so without
// either a missing callback fails at once instead of waiting for someone to type.
inline void LeaveTerminal()
{
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty >= 0) {
        // A session leader giving up its terminal would hang up its foreground group.
        if (::getsid(0) != ::getpid())
            ::ioctl(tty, TIOCNOTTY);
        ::close(tty);
    }
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
}

inline unsigned FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Whether something listens on the IPv4 or IPv6 TCP port (from /proc, without connecting).
inline bool Listening(unsigned port)
{
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X 00000000", port);
    char wanted6[48];
    std::snprintf(wanted6, sizeof wanted6, ":%04X 00000000000000000000000000000000", port);
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n'))
            if ((line.contains(wanted) || line.contains(wanted6)) && line.contains(" 0A "))
                return true;
    }
    return false;
}

// openssl s_server on 127.0.0.1:port, once it listens.
inline bool StartServer(QProcess &process, unsigned port, const QStringList &options)
{
    process.start(QStringLiteral("openssl"),
                  QStringList{QStringLiteral("s_server"), QStringLiteral("-accept"),
                              QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-naccept"), QStringLiteral("1")}
                      + options);
    if (!process.waitForStarted(10000))
        return false;
    for (int i = 0; i < 500 && process.state() == QProcess::Running; ++i) {
        if (Listening(port))
            return true;
        QTest::qWait(10);
    }
    return false;
}

inline void StartClient(QProcess &process, unsigned port, const QStringList &options)
{
    process.start(QStringLiteral("openssl"),
                  QStringList{QStringLiteral("s_client"), QStringLiteral("-connect"), QStringLiteral("127.0.0.1:%1").arg(port)}
                      + options);
    process.waitForStarted(10000);
}

// A Python ssl peer that sends five 'A's and its close_notify together and then waits
// for the answer with the TCP connection left open, as some TLS stacks end a stream.
// As a server (certFile and keyFile given) it prints its port first; as a client it
// connects to port and takes any certificate. It prints "unwrapped" once answered.
inline bool StartDataThenCloseNotify(QProcess &process, unsigned port, const QString &certFile = QString(),
                                     const QString &keyFile = QString())
{
    static const char script[] = R"(
import socket, ssl, sys, time
if len(sys.argv) > 2:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(sys.argv[1], sys.argv[2])
    listener = socket.socket()
    listener.bind(('127.0.0.1', 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    s = ctx.wrap_socket(listener.accept()[0], server_side=True)
else:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    s = ctx.wrap_socket(socket.create_connection(('127.0.0.1', int(sys.argv[1]))))
s.sendall(b'A' * 5)
s.unwrap()
print('unwrapped', flush=True)
time.sleep(60)
)";
    const QStringList role = certFile.isEmpty() ? QStringList{QString::number(port)} : QStringList{certFile, keyFile};
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromLatin1(script)} + role);
    return process.waitForStarted(10000);
}

// The port a StartDataThenCloseNotify server printed; 0 when it did not start.
inline unsigned PortPrinted(QProcess &process)
{
    QByteArray line;
    if (!QTest::qWaitFor([&] { line += process.readAllStandardOutput(); return line.contains('\n'); }, 10000))
        return 0;
    return line.trimmed().toUInt();
}

inline QByteArray RandomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    quint64 x = 0x9E3779B97F4A7C15ull;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        data[i] = char(x >> 24);
    }
    return data;
}

} // namespace tlspeer
