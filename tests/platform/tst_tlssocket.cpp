// TLS streams of CAsyncSocket against openssl s_server and s_client on 127.0.0.1.
#include "platform/asyncsocket.h"
#include "platform/selfsignedcert.h"
#include "platform/tlscontext.h"
#include "tests/tlspeers.h"

#include <QCryptographicHash>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tlspeer;

namespace {

// A stream that records what its callbacks report, so that tests can wait for these fields while
// the event loop runs. It serves as the client and, through Listener, as the accepted side.
class Probe : public CAsyncSocket
{
public:
    std::string data;
    std::string toSend;
    // The part of toSend already taken by Send(); Pump() resumes from here, so no byte is sent
    // twice or left out.
    size_t sent = 0;
    // -1 means not reported yet, 0 success and other values an error. Tests that expect a failure
    // therefore wait for a value other than -1 before they look at it.
    int connectError = -1;
    int closeError = -1;
    bool closed = false;

    // Sends until toSend is used up or Send() takes no more; OnSend() then calls it again. A test
    // that fills toSend after the connection is up has to call it itself, since OnConnect() has
    // already run.
    void Pump()
    {
        while (sent < toSend.size()) {
            // Offering at most 1 MiB at a time also keeps the length within an int.
            const int n = Send(toSend.data() + sent, int(std::min<size_t>(toSend.size() - sent, 1 << 20)));
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

protected:
    void OnConnect(int error) override
    {
        connectError = error;
        if (error == 0)
            Pump();
    }
    void OnReceive(int) override
    {
        // One read for each notification, so a long stream depends on being notified again while
        // data is left: 64 MiB takes at least 1343 calls.
        char buffer[50000];
        const int n = Receive(buffer, sizeof buffer);
        if (n > 0)
            data.append(buffer, size_t(n));
    }
    void OnSend(int) override { Pump(); }
    void OnClose(int error) override
    {
        closeError = error;
        closed = true;
    }
};

class Listener : public CAsyncSocket
{
public:
    // Held by pointer so that a reference to one stream stays valid when the vector grows.
    std::vector<std::unique_ptr<Probe>> accepted;

protected:
    void OnAccept(int) override
    {
        auto probe = std::make_unique<Probe>();
        if (Accept(*probe))
            accepted.push_back(std::move(probe));
    }
};

bool ConnectClient(Probe &client, unsigned port, std::shared_ptr<CTlsContext> context, const std::string &name)
{
    if (!client.Socket(SOCK_TYPE_STREAM, 63, 0, AF_INET))
        return false;
    // Set before Connect(), so that connectError reports the end of the handshake and not just of
    // the TCP connection.
    client.SetTls(std::move(context), name);
    // EINPROGRESS is the normal answer of a non-blocking connect and no failure.
    return client.Connect("127.0.0.1", port) || CAsyncSocket::GetLastError() == EINPROGRESS;
}

// Returns the port, or 0 if a step failed, which callers check. Binding to port 0 lets the system
// pick a free one, read back with GetSockName(). The context set on the listener also serves the
// streams it accepts, since Listener gives them none.
unsigned Listen(Listener &listener, std::shared_ptr<CTlsContext> context)
{
    if (!listener.Socket(SOCK_TYPE_STREAM, 63, 0, AF_INET) || !listener.Bind(0, "127.0.0.1")
        || listener.Listen(5) != 0)
        return 0;
    listener.SetTls(std::move(context));
    std::string address;
    unsigned port = 0;
    listener.GetSockName(address, port);
    return port;
}

// Comparing hashes keeps a failure message short where the data is 64 MiB.
QByteArray Sha(const QByteArray &data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256); }
QByteArray Sha(const std::string &data) { return Sha(QByteArray::fromStdString(data)); }

} // namespace

class TestTlsSocket : public QObject
{
    Q_OBJECT

    Certificates certs;

    // Loads the certificate and key of that name from certs. On failure it logs the reason and
    // returns null.
    std::shared_ptr<CTlsContext> ServerContext(const QString &name)
    {
        QString error;
        auto context = CTlsContext::Server(certs.File(name + QStringLiteral(".crt")),
                                           certs.File(name + QStringLiteral(".key")), &error);
        if (!context)
            qWarning() << error;
        return context;
    }

private slots:
    // If this fails, Qt Test runs none of the test functions, which all but two need these
    // certificates.
    void initTestCase() { QVERIFY(certs.ok); }

    void clientReceivesAndSends_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("version");
        // The first value is the option for openssl, the second the name that TlsInfo() must
        // report.
        QTest::newRow("TLS 1.2") << QStringLiteral("-tls1_2") << QStringLiteral("TLSv1.2");
        QTest::newRow("TLS 1.3") << QStringLiteral("-tls1_3") << QStringLiteral("TLSv1.3");
    }
    // 64 MiB from s_server arrive whole; what the client sends reaches s_server's output;
    // s_server's close_notify ends the stream cleanly.
    void clientReceivesAndSends()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, version);
        const unsigned port = FreePort();
        QProcess server;
        // With -quiet, s_server treats its input as plain data. Without it, a letter such as Q at
        // the start of a block of random bytes would be taken as a command.
        QVERIFY(StartServer(server, port,
                            {QStringLiteral("-cert"), certs.Path(QStringLiteral("good.crt")), QStringLiteral("-key"),
                             certs.Path(QStringLiteral("good.key")), protocol, QStringLiteral("-quiet")}));
        QString error;
        Probe client;
        // Filled before connecting, so OnConnect() sends it as soon as the handshake is done.
        client.toSend = std::string("hello over TLS\n");
        QVERIFY(ConnectClient(client, port, CTlsContext::Client(certs.File(QStringLiteral("ca.crt")), true, &error),
                              "localhost"));
        QTRY_COMPARE_WITH_TIMEOUT(client.connectError, 0, 20000);
        const TlsConnectionInfo info = client.TlsInfo();
        QCOMPARE(QString::fromStdString(info.protocol), version);
        QVERIFY(!info.cipher.empty());
        QCOMPARE(QString::fromStdString(info.peerSubject), QStringLiteral("CN=good"));
        QCOMPARE(info.peerFingerprint, certs.Fingerprint(QStringLiteral("good")));

        QByteArray out;
        // The macro evaluates its expression again and again, and each read empties the pipe, so
        // the pieces are gathered in out; the text may arrive split.
        QTRY_VERIFY_WITH_TIMEOUT((out += server.readAllStandardOutput()).contains("hello over TLS"), 20000);
        const QByteArray payload = RandomBytes(64 << 20);
        server.write(payload);
        // Waiting for at least the full size and then comparing exactly also catches surplus
        // bytes.
        QTRY_VERIFY_WITH_TIMEOUT(client.data.size() >= size_t(payload.size()), 120000);
        QCOMPARE(client.data.size(), size_t(payload.size()));
        QCOMPARE(Sha(client.data), Sha(payload));
        // The end of its input makes s_server close the connection. The client must see this as an
        // orderly end: error 0 and no TLS failure.
        server.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(client.closed, 20000);
        QCOMPARE(client.closeError, 0);
        QVERIFY(client.TlsFailure().empty());
        server.waitForFinished(10000);
    }

    void serverReceivesAndSends_data() { clientReceivesAndSends_data(); }
    // s_client's 64 MiB arrive whole at an accepted stream, whose reply reaches s_client;
    // closing the stream sends close_notify, which s_client reports as a clean close.
    void serverReceivesAndSends()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, version);
        Listener listener;
        const unsigned port = Listen(listener, ServerContext(QStringLiteral("good")));
        QVERIFY(port);
        QProcess client;
        // -verify_return_error ends the handshake if our certificate does not verify against
        // ca.crt. -ign_eof keeps s_client from reading commands out of the random payload.
        StartClient(client, port, {protocol, QStringLiteral("-CAfile"), certs.Path(QStringLiteral("ca.crt")),
                                   QStringLiteral("-verify_return_error"), QStringLiteral("-ign_eof")});
        QTRY_COMPARE_WITH_TIMEOUT(listener.accepted.size(), size_t(1), 20000);
        Probe &accepted = *listener.accepted.front();
        QTRY_COMPARE_WITH_TIMEOUT(accepted.connectError, 0, 20000);
        QCOMPARE(QString::fromStdString(accepted.TlsInfo().protocol), version);
        // The server side asks for no client certificate, so there is no subject to report.
        QVERIFY(accepted.TlsInfo().peerSubject.empty());

        const QByteArray payload = RandomBytes(64 << 20);
        client.write(payload);
        QTRY_VERIFY_WITH_TIMEOUT(accepted.data.size() >= size_t(payload.size()), 120000);
        QCOMPARE(accepted.data.size(), size_t(payload.size()));
        QCOMPARE(Sha(accepted.data), Sha(payload));

        accepted.toSend = "reply from the accepted stream\n";
        // OnConnect() ran long ago with nothing to send, so the reply has to be started by hand.
        accepted.Pump();
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += client.readAllStandardOutput()).contains("reply from the accepted stream"), 20000);
        accepted.Close();
        QVERIFY(client.waitForFinished(20000));
        // Collects what s_client printed between the last read and its exit.
        out += client.readAllStandardOutput();
        QVERIFY2(out.contains("closed"), out.right(300).constData());
    }

    // Our client's close sends close_notify: s_server reports a clean end.
    void clientCloseSendsCloseNotify()
    {
        const unsigned port = FreePort();
        QProcess server;
        // Here -quiet is left out, because it would suppress the "DONE" that the test looks for.
        QVERIFY(StartServer(server, port,
                            {QStringLiteral("-cert"), certs.Path(QStringLiteral("good.crt")), QStringLiteral("-key"),
                             certs.Path(QStringLiteral("good.key"))}));
        QString error;
        Probe client;
        QVERIFY(ConnectClient(client, port, CTlsContext::Client(std::string(), false, &error), "localhost"));
        QTRY_COMPARE_WITH_TIMEOUT(client.connectError, 0, 20000);
        client.Close();
        QVERIFY(server.waitForFinished(20000));
        const QByteArray out = server.readAllStandardOutput();
        QVERIFY2(out.contains("DONE"), out.right(300).constData());
    }

    void verification_data()
    {
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QString>("reason"); // empty: the handshake succeeds
        QTest::newRow("trusted CA, name") << "good" << "ca.crt" << "localhost" << true << "";
        // The same certificate has to pass for the host name and for the address, so it must carry
        // both.
        QTest::newRow("trusted CA, address") << "good" << "ca.crt" << "127.0.0.1" << true << "";
        QTest::newRow("unknown issuer") << "good" << "" << "localhost" << true << "unable to get local issuer certificate";
        QTest::newRow("self-signed") << "self" << "" << "localhost" << true << "self-signed certificate";
        QTest::newRow("expired") << "expired" << "ca.crt" << "localhost" << true << "certificate has expired";
        QTest::newRow("name mismatch") << "other" << "ca.crt" << "localhost" << true << "hostname mismatch";
        QTest::newRow("address mismatch") << "other" << "ca.crt" << "127.0.0.1" << true << "IP address mismatch";
        QTest::newRow("not verified: self-signed") << "self" << "" << "localhost" << false << "";
        // With verification off, neither the date nor the name matters, and the handshake
        // succeeds.
        QTest::newRow("not verified: expired, other name") << "expired" << "" << "other.example" << false << "";
    }
    // Each refusal names OpenSSL's reason and the refused certificate's fingerprint.
    void verification()
    {
        QFETCH(QString, cert);
        QFETCH(QString, caFile);
        QFETCH(QString, name);
        QFETCH(bool, verify);
        QFETCH(QString, reason);
        Listener listener;
        const unsigned port = Listen(listener, ServerContext(cert));
        QVERIFY(port);
        QString error;
        Probe client;
        QVERIFY(ConnectClient(client, port,
                              CTlsContext::Client(caFile.isEmpty() ? std::string() : certs.File(caFile), verify, &error),
                              name.toStdString()));
        // Waits for either outcome, as the rows expect both success and refusal.
        QTRY_VERIFY_WITH_TIMEOUT(client.connectError != -1, 20000);
        if (reason.isEmpty()) {
            QCOMPARE(client.connectError, 0);
            QCOMPARE(client.TlsPeerFingerprint(), certs.Fingerprint(cert));
            return;
        }
        QVERIFY(client.connectError != 0);
        QCOMPARE(QString::fromStdString(client.TlsFailure()), reason);
        QCOMPARE(client.TlsPeerFingerprint(), certs.Fingerprint(cert));
        // The server side fails its handshake too, and says so.
        QTRY_COMPARE_WITH_TIMEOUT(listener.accepted.size(), size_t(1), 20000);
        // Tests for more than 0 because the initial -1 would also differ from 0 and end the wait
        // too early.
        QTRY_VERIFY_WITH_TIMEOUT(listener.accepted.front()->connectError > 0, 20000);
    }

    // A server that only speaks TLS 1.1: refused for the protocol.
    void oldProtocolRefused()
    {
        const unsigned port = FreePort();
        QProcess server;
        // The lowered security level lets s_server itself offer TLS 1.1; at higher levels OpenSSL
        // rules it out, and the refusal would not be our client's doing.
        QVERIFY(StartServer(server, port,
                            {QStringLiteral("-cert"), certs.Path(QStringLiteral("good.crt")), QStringLiteral("-key"),
                             certs.Path(QStringLiteral("good.key")), QStringLiteral("-tls1_1"), QStringLiteral("-cipher"),
                             QStringLiteral("DEFAULT@SECLEVEL=0"), QStringLiteral("-quiet")}));
        QString error;
        Probe client;
        QVERIFY(ConnectClient(client, port, CTlsContext::Client(std::string(), false, &error), "localhost"));
        QTRY_VERIFY_WITH_TIMEOUT(client.connectError != -1, 20000);
        QVERIFY(client.connectError != 0);
        QVERIFY2(QString::fromStdString(client.TlsFailure()).contains(QStringLiteral("protocol")),
                 client.TlsFailure().c_str());
    }

    void peerVanishesMidHandshake_data()
    {
        QTest::addColumn<int>("bytes"); // what the plain peer sends before it closes
        QTest::newRow("silent, then gone") << 0;
        QTest::newRow("half a hello") << 40;
        // -1 is no length but a mark for sending an HTTP request instead of TLS.
        QTest::newRow("plaintext") << -1;
    }
    // An accepted stream whose peer leaves or speaks plaintext fails its handshake with a
    // reason; the listener then still takes a proper client.
    void peerVanishesMidHandshake()
    {
        QFETCH(int, bytes);
        Listener listener;
        const unsigned port = Listen(listener, ServerContext(QStringLiteral("good")));
        QVERIFY(port);
        const int peer = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // This blocking connect returns although the listener has not run yet, because the kernel
        // completes connections in the backlog by itself.
        QCOMPARE(::connect(peer, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        if (bytes > 0) {
            // The start of a real ClientHello: record header, handshake type, length.
            QByteArray hello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
            // The 11 bytes of header are filled up to 40 with 29 more. The record header announces
            // 512, so the server is left waiting in the middle of the record.
            hello += QByteArray(bytes - hello.size(), 'x');
            QCOMPARE(::send(peer, hello.constData(), size_t(hello.size()), 0), ssize_t(hello.size()));
        } else if (bytes < 0) {
            const char request[] = "GET / HTTP/1.0\r\n\r\n";
            ::send(peer, request, sizeof request - 1, 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(listener.accepted.size(), size_t(1), 20000);
        // Gives the server side time to start its handshake on what has arrived before the peer
        // goes away.
        QTest::qWait(50);
        ::close(peer);
        Probe &first = *listener.accepted.front();
        QTRY_VERIFY_WITH_TIMEOUT(first.connectError != -1, 20000);
        QVERIFY(first.connectError != 0);
        QVERIFY(!first.TlsFailure().empty());

        QString error;
        Probe client;
        QVERIFY(ConnectClient(client, port, CTlsContext::Client(std::string(), false, &error), "localhost"));
        QTRY_COMPARE_WITH_TIMEOUT(client.connectError, 0, 20000);
    }

    // Our client against a peer that takes the hello and closes.
    void serverVanishesMidHandshake()
    {
        // Non-blocking, because the client runs in this same thread: a blocking accept would stop
        // the event loop that the client needs to connect.
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port is still 0, so the system picks one, and getsockname() writes it back into
        // address for the client.
        QCOMPARE(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(server, 1), 0);
        ::getsockname(server, reinterpret_cast<sockaddr *>(&address), &length);
        QString error;
        Probe client;
        QVERIFY(ConnectClient(client, ntohs(address.sin_port), CTlsContext::Client(std::string(), false, &error),
                              "localhost"));
        int accepted = -1;
        // Up to 2000 rounds of 10 ms make 20 s at least. It is qWait() that lets the client's
        // events run in between.
        for (int i = 0; i < 2000 && accepted < 0; ++i) {
            QTest::qWait(10);
            accepted = ::accept4(server, nullptr, nullptr, SOCK_NONBLOCK);
        }
        QVERIFY(accepted >= 0);
        char hello[64];
        ssize_t got = -1;
        // Goes on until part of the hello has been read, so the close falls inside the handshake
        // and not before it. Bytes left unread can turn the close into a reset, so the test asks
        // only for some error and a reason.
        for (int i = 0; i < 2000 && got <= 0; ++i) {
            QTest::qWait(10);
            got = ::recv(accepted, hello, sizeof hello, 0);
        }
        QVERIFY(got > 0);
        ::close(accepted);
        ::close(server);
        QTRY_VERIFY_WITH_TIMEOUT(client.connectError != -1, 20000);
        QVERIFY(client.connectError != 0);
        QVERIFY(!client.TlsFailure().empty());
    }

    // Made once with the right modes and names, then reused as it is.
    void selfSignedMadeOnce()
    {
        QTemporaryDir folder;
        std::string cert, key;
        QString error;
        QVERIFY2(EnsureSelfSignedCertificate(folder.path().toStdString(), &cert, &key, &error), qPrintable(error));
        struct stat st {};
        QCOMPARE(::stat(key.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(::stat(cert.c_str(), &st), 0);
        // Leaves the bits 0033, so group and others may read the certificate but not write or
        // execute it: 0644 passes, 0664 does not.
        QCOMPARE(st.st_mode & 0077 & ~mode_t(0044), mode_t(0));
        const std::string fingerprint = CertificateFileFingerprint(cert);
        // 32 bytes of SHA-256 as two hex digits each, with 31 separators: 64 + 31 = 95.
        QCOMPARE(fingerprint.size(), size_t(95));

        QByteArray text;
        QVERIFY(Openssl({QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-text"), QStringLiteral("-in"),
                         QString::fromStdString(cert)},
                        &text));
        QVERIFY(text.contains("prime256v1"));
        QVERIFY(text.contains("DNS:localhost"));
        // One byte less is passed to gethostname(), so a name that is cut short still ends in a
        // NUL.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        QVERIFY(text.contains(QByteArray("DNS:") + host));
        QByteArray end;
        // -checkend succeeds if the certificate is still valid after that many seconds. Success at
        // 364 days and failure at 366 put the end about a year ahead, with a day's room on either
        // side.
        QVERIFY(Openssl({QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-checkend"),
                         QString::number(364 * 24 * 3600), QStringLiteral("-in"), QString::fromStdString(cert)}));
        QVERIFY(!Openssl({QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-checkend"),
                          QString::number(366 * 24 * 3600), QStringLiteral("-in"), QString::fromStdString(cert)}));

        std::string cert2, key2;
        QVERIFY(EnsureSelfSignedCertificate(folder.path().toStdString(), &cert2, &key2, &error));
        QCOMPARE(cert2, cert);
        // A certificate made anew would have another fingerprint, so an equal one shows that the
        // file was kept.
        QCOMPARE(CertificateFileFingerprint(cert2), fingerprint);
        QVERIFY(CTlsContext::Server(cert, key, &error));
    }

    // A key file that other users can read is refused, in words; one the group can read
    // (as under /etc/ssl/private) is taken.
    void keyReadableByOthersRefused()
    {
        QTemporaryDir folder;
        std::string cert, key;
        QString error;
        QVERIFY(EnsureSelfSignedCertificate(folder.path().toStdString(), &cert, &key, &error));
        ::chmod(key.c_str(), 0640);
        // Mode 0640 lets the group read the key and is accepted; 0644 below adds only the read bit
        // for others, and that alone makes the difference.
        QVERIFY(CTlsContext::Server(cert, key, &error));
        ::chmod(key.c_str(), 0644);
        QVERIFY(!CTlsContext::Server(cert, key, &error));
        // The message has to name the key file and the command that puts its mode right.
        QVERIFY2(error.contains(QString::fromStdString(key)), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("chmod 600")), qPrintable(error));
    }
};

// The sockets and QProcess need an event loop but no display.
QTEST_GUILESS_MAIN(TestTlsSocket)
#include "tst_tlssocket.moc"
