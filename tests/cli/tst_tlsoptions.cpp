// lumox-cli's TLS choices: client certificates both ways, SNI, protocol versions and ALPN,
// against openssl s_server, s_client and a Python ssl server that says what it saw.
#include "tests/cli/cli_peer.h"
#include "tests/tlspeers.h"

#include <QProcess>
#include <QTest>

namespace {

// Accepts one connection, prints "sni=NAME version=TLSv1.x alpn=NAME" once the
// handshake is done, sends "ok" and waits for the client to close. It shows the leaf's
// certificate; its protocols, when given, are h2 and x-lumox.
bool StartReportingServer(QProcess &process, const tlspeer::Certificates &certs, const QString &leaf, bool alpn)
{
    // Arguments are the certificate, the key and "1" or "0" for ALPN. The port is printed first,
    // since the system picks it at bind, and the report follows after the handshake. Each print is
    // flushed because stdout is a pipe here and would otherwise be held in a buffer. A client that
    // sends no SNI gives the callback None, which is printed as an empty name.
    static const char script[] = R"(
import socket, ssl, sys
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
names = []
ctx.sni_callback = lambda s, name, c: names.append(name)
if sys.argv[3] == '1':
    ctx.set_alpn_protocols(['h2', 'x-lumox'])
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
s = ctx.wrap_socket(listener.accept()[0], server_side=True)
print('sni=%s version=%s alpn=%s' % (names[0] or '' if names else '', s.version(), s.selected_alpn_protocol()), flush=True)
s.sendall(b'ok')
s.recv(1)
)";
    process.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"), QString::fromLatin1(script), certs.Path(leaf + QStringLiteral(".crt")),
                   certs.Path(leaf + QStringLiteral(".key")), alpn ? QStringLiteral("1") : QStringLiteral("0")});
    // True means only that python3 has started. The port may not be bound yet, so callers read it
    // with PortPrinted() before they connect.
    return process.waitForStarted(10000);
}

// Puts the options of a row in front of a fixed tls-client command line. -c 1 lets the run end
// with the one reply the servers here send, and -w 10 bounds it if none comes.
QStringList Client(const QStringList &options, unsigned port)
{
    return options + QStringList{QStringLiteral("-m"),         QStringLiteral("raw"),       QStringLiteral("-c"),
                                 QStringLiteral("1"),          QStringLiteral("-w"),        QStringLiteral("10"),
                                 QStringLiteral("tls-client"), QStringLiteral("127.0.0.1"), QString::number(port)};
}

} // namespace

// Four data-driven tests: clientSees and clientCertificate run the program as the client,
// verifyClient and serverVersionsAndAlpn as the server. Each row starts fresh processes on its own
// port; only the certificates are shared. Qt Test pairs a test with its rows by the _data suffix,
// so the two names have to change together.
class TestCliTlsOptions : public QObject
{
    Q_OBJECT

private slots:
    void clientSees_data();
    void clientSees();
    void clientCertificate_data();
    void clientCertificate();
    void verifyClient_data();
    void verifyClient();
    void serverVersionsAndAlpn_data();
    void serverVersionsAndAlpn();

private:
    // Made once with the test object and used by every row. Each test checks ok before it takes a
    // path from it.
    tlspeer::Certificates m_certs;
};

// What the server learns of the client's hello, and the name checked in its certificate.
void TestCliTlsOptions::clientSees_data()
{
    // seen is the whole report line of the Python server, compared for equality, so a change to
    // the format in its script has to be made in these rows too.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("serverAlpn");
    QTest::addColumn<QByteArray>("seen");
    const QString insecure = QStringLiteral("--insecure");
    QTest::newRow("sni") << QStringList{insecure, QStringLiteral("--sni"), QStringLiteral("device.test")} << false
                         << QByteArray("sni=device.test version=TLSv1.3 alpn=None");
    // The name asked for is the one checked: this certificate is for other.example
    // alone, and the address connected to is refused without --sni.
    QTest::newRow("sni checked") << QStringList{QStringLiteral("--cafile"), QStringLiteral("ca.crt"),
                                                QStringLiteral("--sni"), QStringLiteral("other.example")}
                                 << false << QByteArray("sni=other.example version=TLSv1.3 alpn=None");
    // sni= is empty because the host is an IP address and no --sni is given. The server sets no
    // upper bound of its own, so TLSv1.2 comes from the client's limit.
    QTest::newRow("tls-max 1.2") << QStringList{insecure, QStringLiteral("--tls-max"), QStringLiteral("1.2")} << false
                                 << QByteArray("sni= version=TLSv1.2 alpn=None");
    QTest::newRow("tls-min 1.3") << QStringList{insecure, QStringLiteral("--tls-min"), QStringLiteral("1.3")} << false
                                 << QByteArray("sni= version=TLSv1.3 alpn=None");
    // The server knows h2 and x-lumox and the client offers x-lumox and http/1.1, which leaves
    // x-lumox as the only one in common.
    QTest::newRow("alpn agreed") << QStringList{insecure, QStringLiteral("--alpn"), QStringLiteral("x-lumox,http/1.1")}
                                 << true << QByteArray("sni= version=TLSv1.3 alpn=x-lumox");
    // With false the server sets no protocols at all; the handshake still completes, and Python
    // prints the missing choice as None.
    QTest::newRow("alpn none in common") << QStringList{insecure, QStringLiteral("--alpn"), QStringLiteral("spdy/3")}
                                         << false << QByteArray("sni= version=TLSv1.3 alpn=None");
}

void TestCliTlsOptions::clientSees()
{
    QFETCH(QStringList, options);
    QFETCH(bool, serverAlpn);
    QFETCH(QByteArray, seen);
    QVERIFY(m_certs.ok);
    for (QString &o : options)
        if (o.endsWith(QStringLiteral(".crt")))
            o = m_certs.Path(o);
    QProcess server;
    // Tied to the row's name: only "sni checked" needs the certificate made out to other.example.
    // If that row is renamed without this line, the server shows the good one instead.
    const QString leaf = QString::fromLatin1(QTest::currentDataTag()) == QStringLiteral("sni checked")
        ? QStringLiteral("other")
        : QStringLiteral("good");
    QVERIFY(StartReportingServer(server, m_certs, leaf, serverAlpn));
    // Taking the port line off the output here also leaves the report as the only thing to read at
    // the end.
    const unsigned port = tlspeer::PortPrinted(server);
    QVERIFY(port != 0);
    const CliRun r = RunCli(Client(options, port));
    // The script ends once the client has closed, so after this wait its output is complete.
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("ok"));
    QCOMPARE(server.readAllStandardOutput().trimmed(), seen);
}

// openssl s_server -Verify 1 insists on a client certificate its CA vouches for. Under
// TLS 1.2 a refusal ends the handshake; under TLS 1.3 it comes after the client's side
// of it is done, as an alert: a failure of the connection all the same.
void TestCliTlsOptions::clientCertificate_data()
{
    // An empty leaf leaves out --cert and --key, and an empty refusal selects the path where ping
    // and pong are exchanged.
    QTest::addColumn<QString>("leaf"); // empty: none
    QTest::addColumn<QString>("tlsMax");
    QTest::addColumn<QByteArray>("refusal"); // the start of stderr; empty: accepted
    // Stops before the port number, which is chosen only when the row runs; the test compares it
    // as a prefix.
    const QByteArray handshake("lumox-cli: TLS Handshake Error: 127.0.0.1:");
    QTest::newRow("signed by the CA") << QStringLiteral("good") << QStringLiteral("1.3") << QByteArray();
    QTest::newRow("signed by the CA, TLS 1.2") << QStringLiteral("good") << QStringLiteral("1.2") << QByteArray();
    QTest::newRow("self-signed") << QStringLiteral("self") << QStringLiteral("1.2") << handshake;
    QTest::newRow("none") << QString() << QStringLiteral("1.2") << handshake;
    QTest::newRow("self-signed, TLS 1.3") << QStringLiteral("self") << QStringLiteral("1.3")
                                          << QByteArray("lumox-cli: TLS Client Error: 127.0.0.1:");
    QTest::newRow("none, TLS 1.3") << QString() << QStringLiteral("1.3")
                                   << QByteArray("lumox-cli: TLS Client Error: 127.0.0.1:");
}

void TestCliTlsOptions::clientCertificate()
{
    QFETCH(QString, leaf);
    QFETCH(QString, tlsMax);
    QFETCH(QByteArray, refusal);
    QVERIFY(m_certs.ok);
    const unsigned port = tlspeer::FreePort();
    QProcess server;
    // -Verify makes a client certificate mandatory. -verify_return_error is needed as well:
    // without it s_server carries on after a failed check, and the self-signed rows would be
    // accepted.
    QVERIFY(tlspeer::StartServer(server, port,
                                 {QStringLiteral("-quiet"), QStringLiteral("-Verify"), QStringLiteral("1"),
                                  QStringLiteral("-verify_return_error"), QStringLiteral("-CAfile"),
                                  m_certs.Path(QStringLiteral("ca.crt")), QStringLiteral("-cert"),
                                  m_certs.Path(QStringLiteral("good.crt")), QStringLiteral("-key"),
                                  m_certs.Path(QStringLiteral("good.key"))}));
    // This --cafile is for the client's check of the server and is passed in every row, so a
    // failure can only come from the client's own certificate.
    QStringList options{QStringLiteral("--cafile"),  m_certs.Path(QStringLiteral("ca.crt")),
                        QStringLiteral("-s"),        QStringLiteral("ping<LF>"),
                        QStringLiteral("--lang"),    QStringLiteral("en"),
                        QStringLiteral("--tls-max"), tlsMax};
    if (!leaf.isEmpty())
        options += {QStringLiteral("--cert"), m_certs.Path(leaf + QStringLiteral(".crt")), QStringLiteral("--key"),
                    m_certs.Path(leaf + QStringLiteral(".key"))};
    CliProcess cli(Client(options, port));
    if (!refusal.isEmpty()) {
        const CliRun r = cli.Finish();
        // Status 1, as for any failed connection, whether the refusal came during the handshake or
        // after it.
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.startsWith(refusal), r.err.constData());
        // One line, the alert's reason in it.
        QCOMPARE(r.err.count('\n'), 1);
        // The reason is compared only under TLS 1.3, where it depends on the row: no certificate
        // gives "certificate required", an alert that TLS 1.2 does not have, and the self-signed
        // one gives "unknown ca".
        if (tlsMax == QStringLiteral("1.3"))
            QVERIFY2(r.err.contains(leaf.isEmpty() ? "(tlsv13 alert certificate required)" : "(tlsv1 alert unknown ca)"),
                     r.err.constData());
        server.kill();
        server.waitForFinished();
        return;
    }
    // Seeing the ping in the server's output means that it accepted the certificate; only then is
    // the reply written.
    QVERIFY(QTest::qWaitFor([&] { return server.readAllStandardOutput().contains("ping"); }, 10000));
    server.write("pong\n");
    QVERIFY(server.waitForBytesWritten(5000));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("pong\n"));
    server.kill();
    server.waitForFinished();
}

// tls-server --verify-client: openssl s_client gets in with a certificate the CA signed,
// and is refused with none or another, the reason on the server's stderr.
void TestCliTlsOptions::verifyClient_data()
{
    // As above, an empty leaf means that s_client shows no certificate. reason only has to appear
    // somewhere in stderr.
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QByteArray>("reason"); // empty: accepted
    QTest::newRow("signed by the CA") << QStringLiteral("good") << QByteArray();
    QTest::newRow("self-signed") << QStringLiteral("self") << QByteArray("certificate");
    QTest::newRow("none") << QString() << QByteArray("peer did not return a certificate");
}

void TestCliTlsOptions::verifyClient()
{
    QFETCH(QString, leaf);
    QFETCH(QByteArray, reason);
    QVERIFY(m_certs.ok);
    const unsigned port = tlspeer::FreePort();
    // The two ways to end give the two outcomes: -c 1 ends the run after an accepted client's
    // data, with status 0, and -w 3 ends it when nobody gets in, with status 3.
    CliProcess cli({QStringLiteral("--cert"), m_certs.Path(QStringLiteral("good.crt")), QStringLiteral("--key"),
                    m_certs.Path(QStringLiteral("good.key")), QStringLiteral("--verify-client"),
                    QStringLiteral("--cafile"), m_certs.Path(QStringLiteral("ca.crt")), QStringLiteral("-m"),
                    QStringLiteral("raw"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-w"),
                    QStringLiteral("3"), QStringLiteral("tls-server"), QString::number(port)});
    // The program is the server here, and s_client does not retry, so it must not start before the
    // port is open.
    QVERIFY(QTest::qWaitFor([&] { return tlspeer::Listening(port); }, 10000));
    QProcess client;
    QStringList options{QStringLiteral("-quiet"), QStringLiteral("-CAfile"), m_certs.Path(QStringLiteral("ca.crt"))};
    if (!leaf.isEmpty())
        options += {QStringLiteral("-cert"), m_certs.Path(leaf + QStringLiteral(".crt")), QStringLiteral("-key"),
                    m_certs.Path(leaf + QStringLiteral(".key"))};
    tlspeer::StartClient(client, port, options);
    // Written without waiting for the handshake: the bytes stay in the pipe until s_client reads
    // them. The wait below covers only the pipe, so it succeeds for a refused client too.
    client.write("hello");
    QVERIFY(client.waitForBytesWritten(5000));
    // The client is killed only after the program has ended, so that an accepted one stays
    // connected until its data has been printed.
    const CliRun r = cli.Finish();
    client.kill();
    client.waitForFinished();
    if (reason.isEmpty()) {
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QByteArray("hello"));
        return;
    }
    // The client never became an entry: the time-out ends the run.
    QCOMPARE(r.status, 3);
    // The refused client was given "hello" as well, and none of it may reach stdout.
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains("TLS Handshake Error") && r.err.contains(reason), r.err.constData());
}

// A server's version bounds and protocols, as openssl s_client reports them.
void TestCliTlsOptions::serverVersionsAndAlpn_data()
{
    // server holds extra options for lumox-cli, client those for s_client, and reported is text to
    // find in what s_client prints.
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QStringList>("client");
    QTest::addColumn<QByteArray>("reported"); // empty: refused
    const QString alpn = QStringLiteral("--alpn");
    // The two lists have the same protocols in opposite order. The client prefers http/1.1, so h2
    // in the report shows that the server's order decides.
    QTest::newRow("alpn: the server's first the client offers")
        << QStringList{alpn, QStringLiteral("h2,http/1.1")}
        << QStringList{QStringLiteral("-alpn"), QStringLiteral("http/1.1,h2")} << QByteArray("ALPN protocol: h2");
    // Having no protocol in common does not fail the handshake; the connection goes on without
    // one.
    QTest::newRow("alpn: none in common")
        << QStringList{alpn, QStringLiteral("h2")} << QStringList{QStringLiteral("-alpn"), QStringLiteral("http/1.1")}
        << QByteArray("No ALPN negotiated");
    // The two spaces before the colon are s_client's own layout and are part of the match.
    QTest::newRow("tls-max 1.2") << QStringList{QStringLiteral("--tls-max"), QStringLiteral("1.2")} << QStringList()
                                 << QByteArray("Protocol  : TLSv1.2");
    // -tls1_2 holds s_client to that one version, so the two sides have none in common.
    QTest::newRow("tls-min 1.3 refuses 1.2") << QStringList{QStringLiteral("--tls-min"), QStringLiteral("1.3")}
                                             << QStringList{QStringLiteral("-tls1_2")} << QByteArray();
}

void TestCliTlsOptions::serverVersionsAndAlpn()
{
    QFETCH(QStringList, server);
    QFETCH(QStringList, client);
    QFETCH(QByteArray, reported);
    QVERIFY(m_certs.ok);
    const unsigned port = tlspeer::FreePort();
    // The row's options come after the command and its port, so these rows also rely on options
    // being accepted there.
    CliProcess cli(QStringList{QStringLiteral("--cert"), m_certs.Path(QStringLiteral("good.crt")),
                               QStringLiteral("--key"), m_certs.Path(QStringLiteral("good.key")), QStringLiteral("-q"),
                               QStringLiteral("-w"), QStringLiteral("3"), QStringLiteral("tls-server"),
                               QString::number(port)}
                   + server);
    QVERIFY(QTest::qWaitFor([&] { return tlspeer::Listening(port); }, 10000));
    QProcess peer;
    tlspeer::StartClient(peer, port, client);
    QByteArray out;
    // A refused client reports the alert it received, so that word stands in for the missing
    // report.
    const QByteArray wanted = reported.isEmpty() ? QByteArray("alert") : reported;
    const bool seen = QTest::qWaitFor(
        [&] {
            // Both streams are joined and kept across polls, since the session report and the
            // errors go to different ones. For an accepted client the verify result is awaited
            // too: it is printed after the protocol and ALPN lines.
            out += peer.readAllStandardOutput() + peer.readAllStandardError();
            return out.contains(wanted) && (reported.isEmpty() || out.contains("Verify return code"));
        },
        10000);
    peer.kill();
    peer.waitForFinished();
    const CliRun r = cli.Finish();
    // Checked only after both processes are done, so a miss leaves neither of them running, and
    // the message shows all that s_client printed.
    QVERIFY2(seen, out.constData());
    // No row sends any data, so -w ends the run with status 3 for accepted and refused clients
    // alike.
    QCOMPARE(r.status, 3);
    if (reported.isEmpty())
        QVERIFY2(r.err.contains("TLS Handshake Error"), r.err.constData());
}

QTEST_GUILESS_MAIN(TestCliTlsOptions)
#include "tst_tlsoptions.moc"
