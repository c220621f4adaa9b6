// lumox-cli's tls-client and tls-server against openssl s_server and s_client.
#include "tests/cli/cli_peer.h"
#include "tests/tlspeers.h"

#include <QProcess>
#include <QTest>

// Runs lumox-cli as a child process with an openssl peer on the other end of a loopback
// connection, then checks its exit status, its stdout byte for byte and the text on stderr. In the
// client tests the peer is started first and the program connects to it; in the server tests the
// program gets the port, and a peer is started only once that port is listening. Each test keeps
// its own static set of certificates and stops the peer process it started.
class TestCliTls : public QObject
{
    Q_OBJECT

private slots:
    void tlsClient_data();
    void tlsClient();
    void tlsClientEndsOnDataAndCloseNotify();
    void tlsServer();
    void tlsServerProtectedKey();
};

// Against openssl s_server: the certificate checked by the CA given, or taken as it is
// with --insecure, or refused with the window's message and status 1.
void TestCliTls::tlsClient_data()
{
    // leaf picks the certificate and key pair the server shows, options go in front of the
    // program's other arguments, and trusted chooses which half of tlsClient() runs.
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("by --cafile") << QStringLiteral("good") << QStringList{QStringLiteral("--cafile"), QStringLiteral("ca.crt")} << true;
    QTest::newRow("--insecure") << QStringLiteral("self") << QStringList{QStringLiteral("--insecure")} << true;
    QTest::newRow("untrusted") << QStringLiteral("self") << QStringList() << false;
    QTest::newRow("another name") << QStringLiteral("other") << QStringList{QStringLiteral("--cafile"), QStringLiteral("ca.crt")}
                                  << false;
}

void TestCliTls::tlsClient()
{
    QFETCH(QString, leaf);
    QFETCH(QStringList, options);
    QFETCH(bool, trusted);
    // Static because the function runs once per row: the four rows share one set of files.
    static tlspeer::Certificates certs;
    QVERIFY(certs.ok);
    // The rows hold bare file names, so ca.crt is turned into its full path here; options such as
    // --cafile don't end in .crt and stay as they are.
    for (QString &o : options)
        if (o.endsWith(QStringLiteral(".crt")))
            o = certs.Path(o);
    const unsigned port = tlspeer::FreePort();
    QProcess server;
    QVERIFY(tlspeer::StartServer(server, port, {QStringLiteral("-quiet"), QStringLiteral("-cert"), certs.Path(leaf + QStringLiteral(".crt")),
                                                QStringLiteral("-key"), certs.Path(leaf + QStringLiteral(".key"))}));
    // --lang en fixes the language of the messages, which the refused rows compare as text.
    CliProcess cli(options + QStringList{QStringLiteral("-s"), QStringLiteral("ping<LF>"), QStringLiteral("-c"), QStringLiteral("1"),
                                         QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("tls-client"),
                                         QStringLiteral("127.0.0.1"), QString::number(port)});
    // A refused handshake ends the program by itself, but s_server goes on listening and has to be
    // killed.
    if (!trusted) {
        const CliRun r = cli.Finish();
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.startsWith("lumox-cli: TLS Handshake Error: 127.0.0.1:" + QByteArray::number(port) + " ("), r.err.constData());
        QCOMPARE(r.err.count('\n'), 1);
        server.kill();
        server.waitForFinished();
        return;
    }
    // The reply is held back until the server has shown the ping, so both directions are proved in
    // turn.
    QVERIFY(QTest::qWaitFor([&] { return server.readAllStandardOutput().contains("ping"); }, 10000));
    server.write("pong\n");
    QVERIFY(server.waitForBytesWritten(5000));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("pong\n"));
    server.kill();
    server.waitForFinished();
}

// A server whose data and close_notify come together, TCP left open: the data is printed
// and the run ends there, without waiting for -w.
void TestCliTls::tlsClientEndsOnDataAndCloseNotify()
{
    static tlspeer::Certificates certs;
    QVERIFY(certs.ok);
    QProcess server;
    QVERIFY(tlspeer::StartDataThenCloseNotify(server, 0, certs.Path(QStringLiteral("good.crt")),
                                              certs.Path(QStringLiteral("good.key"))));
    const unsigned port = tlspeer::PortPrinted(server);
    QVERIFY(port != 0);
    // Neither -c nor -w is passed and the peer leaves TCP open, so a status of 0 has to come from
    // the close_notify.
    const CliRun r = RunCli({QStringLiteral("--cafile"), certs.Path(QStringLiteral("ca.crt")), QStringLiteral("-m"),
                             QStringLiteral("raw"), QStringLiteral("tls-client"), QStringLiteral("127.0.0.1"), QString::number(port)},
                            10000);
    // Stopped before the checks, because a failing QCOMPARE returns from the test at once.
    server.kill();
    server.waitForFinished();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("AAAAA"));
    QVERIFY2(r.err.isEmpty(), r.err.constData());
}

// openssl s_client connects; the greeting goes once the handshake is done, and what the
// client sends comes out as it was sent.
void TestCliTls::tlsServer()
{
    static tlspeer::Certificates certs;
    QVERIFY(certs.ok);
    const unsigned port = tlspeer::FreePort();
    // -b 4 matches the four bytes the client sends below, so the run ends while the client is
    // still connected.
    CliProcess cli({QStringLiteral("--cert"), certs.Path(QStringLiteral("good.crt")), QStringLiteral("--key"),
                    certs.Path(QStringLiteral("good.key")), QStringLiteral("-s"), QStringLiteral("hi<CR><LF>"), QStringLiteral("-m"),
                    QStringLiteral("raw"), QStringLiteral("-b"), QStringLiteral("4"), QStringLiteral("tls-server"), QString::number(port)});
    QVERIFY(QTest::qWaitFor([&] { return tlspeer::Listening(port); }, 10000));
    QProcess client;
    tlspeer::StartClient(client, port, {QStringLiteral("-quiet"), QStringLiteral("-CAfile"), certs.Path(QStringLiteral("ca.crt"))});
    QByteArray got;
    // Output is gathered across polls, since the greeting may arrive in pieces.
    QVERIFY(QTest::qWaitFor([&] { got += client.readAllStandardOutput(); return got.contains("hi\r\n"); }, 10000));
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the a and
    // b would become part of \x02.
    client.write(QByteArray("\x02" "ab\x03", 4));
    QVERIFY(client.waitForBytesWritten(5000));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("\x02" "ab\x03", 4));
    client.kill();
    client.waitForFinished();
}

// A key protected by a passphrase: one line on stderr, its sentences kept apart, status 1,
// and no prompt, with no terminal and stdin at its end.
void TestCliTls::tlsServerProtectedKey()
{
    static tlspeer::Certificates certs;
    QVERIFY(certs.ok);
    // OpenSSL's own passphrase prompt reads the controlling terminal rather than stdin, so closing
    // stdin alone would not rule a prompt out. This has to come before the program starts, as a
    // child inherits its session.
    tlspeer::LeaveTerminal();
    const QString key = certs.Path(QStringLiteral("protected.key"));
    // The encrypted key is made from good.key, so it still belongs to good.crt and the passphrase
    // is the only obstacle.
    QVERIFY(tlspeer::EncryptKey(certs.Path(QStringLiteral("good.key")), key, {QStringLiteral("-aes256")}));
    CliProcess cli({QStringLiteral("--cert"), certs.Path(QStringLiteral("good.crt")), QStringLiteral("--key"), key,
                    QStringLiteral("tls-server"), QString::number(tlspeer::FreePort())});
    cli.Process().closeWriteChannel();
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    // The expected text runs past the path into the next sentence, which checks the full stop and
    // space between the two.
    QVERIFY2(r.err.startsWith("lumox-cli: TLS Server Socket Open Error: The key file is protected by a passphrase: " + key.toLocal8Bit()
                              + ". A key protected"),
             r.err.constData());
    QVERIFY2(r.err.contains("openssl pkey -in KEY -out NEW"), r.err.constData());
    QCOMPARE(r.err.count('\n'), 1);
}

QTEST_GUILESS_MAIN(TestCliTls)
#include "tst_tls.moc"
