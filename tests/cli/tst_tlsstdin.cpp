// --stdin and --verbose over TLS, against openssl s_server.
#include "tests/cli/cli_peer.h"
#include "tests/tlspeers.h"

#include <QProcess>
#include <QTest>

class TestCliTlsStdin : public QObject
{
    Q_OBJECT

private slots:
    void stdinThenCloseNotify();
};

// What stdin holds goes over TLS; at its end close_notify and FIN follow, the server
// closes in turn and the run ends with status 0, having told the TLS version and cipher.
void TestCliTlsStdin::stdinThenCloseNotify()
{
    static tlspeer::Certificates certs;
    QVERIFY(certs.ok);
    const unsigned port = tlspeer::FreePort();
    QProcess server;
    QVERIFY(
        tlspeer::StartServer(server, port,
                             {QStringLiteral("-quiet"), QStringLiteral("-cert"), certs.Path(QStringLiteral("good.crt")),
                              QStringLiteral("-key"), certs.Path(QStringLiteral("good.key"))}));
    CliProcess cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("-v"), QStringLiteral("--cafile"),
                    certs.Path(QStringLiteral("ca.crt")), QStringLiteral("--stdin"), QStringLiteral("tls-client"),
                    QStringLiteral("127.0.0.1"), QString::number(port)});
    // Less than a pipe holds: nobody reads the server's output meanwhile.
    const QByteArray input = tlspeer::RandomBytes(10000).toHex();
    cli.Process().write(input);
    cli.Process().closeWriteChannel();
    const CliRun r = cli.Finish();
    QByteArray got;
    QVERIFY(QTest::qWaitFor(
        [&] {
            got += server.readAllStandardOutput();
            return got.size() >= input.size();
        },
        10000));
    server.kill();
    server.waitForFinished();
    QCOMPARE(r.status, 0);
    QVERIFY(got == input);
    const QString err = QString::fromUtf8(r.err);
    QVERIFY2(err.contains(QStringLiteral("lumox-cli: TLS: TLSv1.")), r.err.constData());
    QVERIFY2(
        err.contains(QStringLiteral("lumox-cli: End of the standard input: sending to 127.0.0.1:%1 closed").arg(port)),
        r.err.constData());
    QVERIFY2(err.contains(QStringLiteral("lumox-cli: 127.0.0.1:%1 closed the connection").arg(port)),
             r.err.constData());
}

QTEST_GUILESS_MAIN(TestCliTlsStdin)
#include "tst_tlsstdin.moc"
