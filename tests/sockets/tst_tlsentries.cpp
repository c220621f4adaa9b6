// TLS Server, TLS Accept and TLS Client entries against openssl s_client / s_server.
#include "platform/selfsignedcert.h"
#include "sockets/closedcapture.h"
#include "tests/sockets/testhost.h"
#include "tests/sockets/tlsentries_barepeer.h"
#include "tests/tlspeers.h"

#include <QCryptographicHash>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace tlspeer;

class TestTlsEntries : public QObject
{
    Q_OBJECT

    Certificates certs;

    TlsSettings ServerSettings() const
    {
        TlsSettings tls;
        tls.certFile = certs.File(QStringLiteral("good.crt"));
        tls.keyFile = certs.File(QStringLiteral("good.key"));
        return tls;
    }

    // A TLS Server listed in host and an s_client started with options against it; the
    // TLS Accept entry once it is listed, else nullptr.
    CCommSocket *AcceptClient(TestHost &host, QProcess &client, const QStringList &options,
                              CCommSocket **server = nullptr) const
    {
        auto *listener = new CCommSocket;
        if (!listener->OpenTlsServer(0, ServerSettings())) {
            delete listener;
            return nullptr;
        }
        host.List(listener);
        if (server)
            *server = listener;
        StartClient(client, listener->GetLocalPort(), options);
        if (!QTest::qWaitFor([&] { return host.CountOfKind(TlsAccept) == 1; }, 20000))
            return nullptr;
        return host.LastOfKind(TlsAccept);
    }

    // s_server with the good certificate (and options) and a TLS Client entry listed in
    // host that verifies it by the test CA; nullptr when either cannot start.
    CCommSocket *ConnectClient(TestHost &host, QProcess &server, const QStringList &options) const
    {
        const unsigned port = FreePort();
        if (!StartServer(server, port,
                         QStringList{QStringLiteral("-cert"), certs.Path(QStringLiteral("good.crt")), QStringLiteral("-key"),
                                     certs.Path(QStringLiteral("good.key"))}
                             + options + QStringList{QStringLiteral("-quiet")}))
            return nullptr;
        TlsSettings tls;
        tls.caFile = certs.File(QStringLiteral("ca.crt"));
        auto *entry = new CCommSocket;
        if (!entry->OpenTlsClient(port, "127.0.0.1", "localhost", tls)) {
            delete entry;
            return nullptr;
        }
        host.List(entry);
        return entry;
    }

private slots:
    void initTestCase() { QVERIFY(certs.ok); }

    void kindsKeepTheirValues()
    {
        QCOMPARE(QString::fromLatin1(CCommSocket::KindName(TcpServer)), QStringLiteral("TCP Server"));
        QCOMPARE(QString::fromLatin1(CCommSocket::KindName(PingSocket)), QStringLiteral("Ping Socket"));
        QCOMPARE(int(TlsServer), 6);
        QCOMPARE(QString::fromLatin1(CCommSocket::KindName(TlsServer)), QStringLiteral("TLS Server"));
        QCOMPARE(QString::fromLatin1(CCommSocket::KindName(TlsClient)), QStringLiteral("TLS Client"));
        QCOMPARE(QString::fromLatin1(CCommSocket::KindName(TlsAccept)), QStringLiteral("TLS Accept"));
    }

    // A client that speaks plaintext, then one that fails its handshake, give one message
    // each and no entry; the server still lists the next proper client, whose bytes reach
    // the history as plaintext and whose echo goes back encrypted.
    void serverKeepsListening()
    {
        TestHost host;
        ProblemCapture &boxes = host.problems;
        auto *server = new CCommSocket;
        QVERIFY(server->OpenTlsServer(0, ServerSettings()));
        host.List(server);
        const unsigned port = server->GetLocalPort();

        const int plain = peer::TcpConnect(port);
        const char request[] = "GET / HTTP/1.0\r\n\r\n";
        ::send(plain, request, sizeof request - 1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 20000);
        ::close(plain);
        QVERIFY2(boxes.texts[0].startsWith(QStringLiteral("TLS Handshake Error")), qPrintable(boxes.texts[0]));
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("http request")), qPrintable(boxes.texts[0]));
        QCOMPARE(host.CountOfKind(TlsAccept), 0);

        QProcess refusing;
        StartClient(refusing, port, {QStringLiteral("-verify_return_error"), QStringLiteral("-quiet")});
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, 20000);
        QCOMPARE(host.CountOfKind(TlsAccept), 0);
        refusing.waitForFinished(10000);

        QProcess client;
        StartClient(client, port, {QStringLiteral("-CAfile"), certs.Path(QStringLiteral("ca.crt")), QStringLiteral("-quiet")});
        QTRY_COMPARE_WITH_TIMEOUT(host.CountOfKind(TlsAccept), 1, 20000);
        CCommSocket *entry = host.LastOfKind(TlsAccept);
        QCOMPARE(host.current, entry);
        QCOMPARE(entry->GetLocalPort(), port);
        QCOMPARE(QString::fromStdString(entry->GetHostIp()), QStringLiteral("127.0.0.1"));
        entry->m_bEcho = 1;
        client.write("line one\r\n<STX>");
        QTRY_COMPARE_WITH_TIMEOUT(RawOf(*entry), std::string("line one\r\n<STX>"), 20000);
        QByteArray echoed;
        QTRY_VERIFY_WITH_TIMEOUT((echoed += client.readAllStandardOutput()) == "line one\r\n<STX>", 20000);
        QCOMPARE(boxes.texts.size(), 2);
        client.kill();
        QTRY_COMPARE_WITH_TIMEOUT(host.CountOfKind(TlsAccept), 0, 20000);
        QVERIFY(host.Has(server));
        client.waitForFinished(10000);
    }

    // With echo on, reads wait out the echo pause while OpenSSL already holds the next
    // records: every byte still arrives, and goes back, in order.
    void echoOfALongStream()
    {
        TestHost host;
        QProcess client;
        CCommSocket *entry = AcceptClient(host, client, {QStringLiteral("-quiet")});
        QVERIFY(entry);
        entry->m_bEcho = 1;
        const QByteArray payload = RandomBytes(2 << 20);
        client.write(payload);
        QByteArray echoed;
        QTRY_VERIFY_WITH_TIMEOUT((echoed += client.readAllStandardOutput()).size() >= payload.size(), 60000);
        QVERIFY(echoed == payload);
        QCOMPARE(RawOf(*entry), payload.toStdString());
        client.kill();
        client.waitForFinished(5000);
    }

    // A TLS connection's capture outlives it as a plain TCP connection's does.
    void peerCloseLeavesACapture()
    {
        TestHost host;
        host.table.SetKeepClosedCaptures(true);
        QProcess client;
        CCommSocket *entry = AcceptClient(host, client, {QStringLiteral("-quiet")});
        QVERIFY(entry);
        const QByteArray payload = RandomBytes(100000);
        client.write(payload);
        QTRY_COMPARE_WITH_TIMEOUT(entry->RecvHistory().Size(), int64_t(payload.size()), 20000);
        client.kill();
        client.waitForFinished(5000);
        QTRY_COMPARE_WITH_TIMEOUT(host.CountOfKind(TlsAccept), 0, 20000);
        QCOMPARE(host.table.CaptureCount(), 1);
        const std::shared_ptr<const CClosedCapture> capture = host.table.CaptureAt(0);
        QCOMPARE(int(capture->Kind()), int(TlsAccept));
        std::string raw;
        capture->History().Read(0, capture->History().Size(), raw);
        QVERIFY(raw == payload.toStdString());
    }

    // The verified client lists at once; a send larger than TLS takes waits in the queue
    // and arrives whole and in order.
    void clientQueuesWhatTlsCannotTake()
    {
        TestHost host;
        ProblemCapture &boxes = host.problems;
        QProcess server;
        CCommSocket *entry = ConnectClient(host, server, {});
        QVERIFY(entry);
        QVERIFY(!entry->IsUnverified());
        const QByteArray payload = RandomBytes(16 << 20);
        QCOMPARE(entry->SendData(payload.constData(), int(payload.size())), int(payload.size()));
        QVERIFY(entry->PendingSendBytes() > 0);
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += server.readAllStandardOutput()).size() >= payload.size(), 60000);
        QCOMPARE(out.size(), payload.size());
        QVERIFY(out == payload);
        QCOMPARE(entry->PendingSendBytes(), size_t(0));
        QCOMPARE(QString::fromStdString(entry->TlsInfo().peerSubject), QStringLiteral("CN=good"));
        QVERIFY(boxes.texts.isEmpty());
        server.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(!host.Has(entry), 20000);
        QVERIFY(boxes.texts.isEmpty());
    }

    void clientHistoryHoldsALongStream_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("version");
        QTest::newRow("TLS 1.2") << QStringLiteral("-tls1_2") << QStringLiteral("TLSv1.2");
        QTest::newRow("TLS 1.3") << QStringLiteral("-tls1_3") << QStringLiteral("TLSv1.3");
    }
    // 64 MiB from s_server reach the entry's history whole and in order: records read
    // ahead, partial reads and the history's own chunks lose nothing.
    void clientHistoryHoldsALongStream()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, version);
        TestHost host;
        ProblemCapture &boxes = host.problems;
        QProcess server;
        CCommSocket *entry = ConnectClient(host, server, {protocol});
        QVERIFY(entry);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(entry->TlsInfo().protocol), version, 20000);
        const QByteArray payload = RandomBytes(64 << 20);
        server.write(payload);
        QTRY_VERIFY_WITH_TIMEOUT(entry->RecvHistory().Size() >= int64_t(payload.size()), 120000);
        QCOMPARE(entry->RecvHistory().Size(), int64_t(payload.size()));
        QCOMPARE(QCryptographicHash::hash(QByteArray::fromStdString(RawOf(*entry)), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(payload, QCryptographicHash::Sha256));
        QVERIFY(boxes.texts.isEmpty());
        server.kill();
        server.waitForFinished(5000);
    }

    void closeNotifyBothWays_data()
    {
        QTest::addColumn<bool>("accepted"); // the entry is a TLS Accept, else a TLS Client
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("peerFirst"); // else the entry is closed first
        QTest::newRow("peer first, TLS Accept, TLS 1.2") << true << int(TLS1_2_VERSION) << true;
        QTest::newRow("peer first, TLS Accept, TLS 1.3") << true << int(TLS1_3_VERSION) << true;
        QTest::newRow("peer first, TLS Client, TLS 1.2") << false << int(TLS1_2_VERSION) << true;
        QTest::newRow("peer first, TLS Client, TLS 1.3") << false << int(TLS1_3_VERSION) << true;
        QTest::newRow("entry first, TLS Accept, TLS 1.2") << true << int(TLS1_2_VERSION) << false;
        QTest::newRow("entry first, TLS Client, TLS 1.3") << false << int(TLS1_3_VERSION) << false;
    }
    // The peer's close_notify is answered with ours before the connection goes, and an
    // entry closed here sends one: either way the peer sees a clean end, and the entry
    // goes quietly with what it received.
    void closeNotifyBothWays()
    {
        QFETCH(bool, accepted);
        QFETCH(int, version);
        QFETCH(bool, peerFirst);
        TestHost host;
        ProblemCapture &boxes = host.problems;
        BareClosingPeer peer(peerFirst);
        CCommSocket *entry = nullptr;
        if (accepted) {
            auto *server = new CCommSocket;
            QVERIFY(server->OpenTlsServer(0, ServerSettings()));
            host.List(server);
            peer.StartClient(server->GetLocalPort(), version);
            QTRY_COMPARE_WITH_TIMEOUT(host.CountOfKind(TlsAccept), 1, 20000);
            entry = host.LastOfKind(TlsAccept);
        } else {
            QVERIFY(peer.StartServer(certs.File(QStringLiteral("good.crt")), certs.File(QStringLiteral("good.key")), version));
            TlsSettings tls;
            tls.caFile = certs.File(QStringLiteral("ca.crt"));
            entry = new CCommSocket;
            QVERIFY(entry->OpenTlsClient(peer.Port(), "127.0.0.1", "localhost", tls));
            host.List(entry);
        }
        QTRY_COMPARE_WITH_TIMEOUT(RawOf(*entry), std::string("before close\n"), 20000);
        QCOMPARE(QString::fromStdString(entry->TlsInfo().protocol),
                 version == TLS1_3_VERSION ? QStringLiteral("TLSv1.3") : QStringLiteral("TLSv1.2"));
        if (peerFirst)
            peer.Close();
        else
            host.table.Destroy(entry);
        QTRY_VERIFY_WITH_TIMEOUT(peer.Done(), 2 * BareClosingPeer::kWaitMs);
        QCOMPARE(QString::fromStdString(peer.Outcome()), QStringLiteral("clean"));
        QTRY_VERIFY_WITH_TIMEOUT(!host.Has(entry), 20000);
        QCOMPARE(host.removedRaw, std::string("before close\n"));
        QVERIFY(boxes.texts.isEmpty());
    }

    void peerEndsStream_data()
    {
        QTest::addColumn<bool>("accepted"); // the entry is a TLS Accept, else a TLS Client
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("ending");
        QTest::addColumn<QString>("problem"); // empty: the entry goes quietly
        const int broken = int(BareClosingPeer::Ending::BrokenRecord);
        const int bare = int(BareClosingPeer::Ending::BareClose);
        QTest::newRow("broken record, TLS Accept, TLS 1.3")
            << true << int(TLS1_3_VERSION) << broken << QStringLiteral("TLS Accept エラー: 127.0.0.1:");
        QTest::newRow("broken record, TLS Client, TLS 1.2")
            << false << int(TLS1_2_VERSION) << broken << QStringLiteral("TLS Client エラー: 127.0.0.1:");
        QTest::newRow("broken record, TLS Client, TLS 1.3")
            << false << int(TLS1_3_VERSION) << broken << QStringLiteral("TLS Client エラー: 127.0.0.1:");
        QTest::newRow("bare close, TLS Accept, TLS 1.2") << true << int(TLS1_2_VERSION) << bare << QString();
        QTest::newRow("bare close, TLS Client, TLS 1.3") << false << int(TLS1_3_VERSION) << bare << QString();
    }
    // A record that fails in TLS after the handshake ends the entry as a reset, told once
    // with the reason; a peer that just closes TCP still ends it quietly, as before.
    void peerEndsStream()
    {
        QFETCH(bool, accepted);
        QFETCH(int, version);
        QFETCH(int, ending);
        QFETCH(QString, problem);
        TestHost host;
        ProblemCapture &boxes = host.problems;
        BareClosingPeer peer(true, BareClosingPeer::Ending(ending));
        CCommSocket *entry = nullptr;
        if (accepted) {
            auto *server = new CCommSocket;
            QVERIFY(server->OpenTlsServer(0, ServerSettings()));
            host.List(server);
            peer.StartClient(server->GetLocalPort(), version);
            QTRY_COMPARE_WITH_TIMEOUT(host.CountOfKind(TlsAccept), 1, 20000);
            entry = host.LastOfKind(TlsAccept);
        } else {
            QVERIFY(peer.StartServer(certs.File(QStringLiteral("good.crt")), certs.File(QStringLiteral("good.key")), version));
            TlsSettings tls;
            tls.caFile = certs.File(QStringLiteral("ca.crt"));
            entry = new CCommSocket;
            QVERIFY(entry->OpenTlsClient(peer.Port(), "127.0.0.1", "localhost", tls));
            host.List(entry);
        }
        ConnectionMark mark = ConnectionMark::ClosedHere;
        QObject::connect(&host.table, &CSocketTable::Removed, [&mark](CCommSocket *s) { mark = s->EndMark(); });
        QTRY_COMPARE_WITH_TIMEOUT(RawOf(*entry), std::string("before close\n"), 20000);
        peer.Close();
        QTRY_VERIFY_WITH_TIMEOUT(!host.Has(entry), 20000);
        QCOMPARE(host.removedRaw, std::string("before close\n"));
        if (problem.isEmpty()) {
            QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(u'|')));
            return;
        }
        QCOMPARE(int(mark), int(ConnectionMark::Reset));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains(QStringLiteral("bad record mac")), qPrintable(boxes.texts.first()));
        QVERIFY2(boxes.lines.first().startsWith(problem), qPrintable(boxes.lines.first()));
        QTRY_VERIFY_WITH_TIMEOUT(peer.Done(), 2 * BareClosingPeer::kWaitMs);
        QCOMPARE(QString::fromStdString(peer.Outcome()), QStringLiteral("record sent"));
    }

    // Under TLS 1.3 a server checks the client's certificate after the client's side of
    // the handshake is done: its refusal is told as the entry's failure, with the alert.
    void refusedAfterHandshake()
    {
        TestHost host;
        ProblemCapture &boxes = host.problems;
        QProcess server;
        CCommSocket *entry = ConnectClient(host, server,
                                           {QStringLiteral("-Verify"), QStringLiteral("1"), QStringLiteral("-verify_return_error"),
                                            QStringLiteral("-CAfile"), certs.Path(QStringLiteral("ca.crt"))});
        QVERIFY(entry);
        QTRY_VERIFY_WITH_TIMEOUT(!host.Has(entry), 20000);
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("TLS Client Error !!")), qPrintable(boxes.texts.first()));
        QVERIFY2(boxes.texts.first().contains(QStringLiteral("理由= tlsv13 alert certificate required")),
                 qPrintable(boxes.texts.first()));
        server.kill();
        server.waitForFinished(5000);
    }

    // Clients that all start at once: every one completes its handshake and is listed,
    // none left to retry its SYN or to time out behind the others.
    void burstOfClientsAllServed()
    {
        constexpr int clients = 500;
        // Both ends of every connection live in this process.
        rlimit files {};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < rlim_t(2 * clients + 100))
            QSKIP("too few descriptors allowed for both ends of every client");
        TestHost host;
        ProblemCapture &boxes = host.problems;
        auto *server = new CCommSocket;
        QVERIFY(server->OpenTlsServer(0, ServerSettings()));
        host.List(server);
        TlsClientBurst burst(server->GetLocalPort(), clients);
        QTRY_VERIFY_WITH_TIMEOUT(burst.Done(), 2 * TlsClientBurst::kGiveUpS * 1000);
        QCOMPARE(burst.Served(), clients);
        QTRY_COMPARE_WITH_TIMEOUT(host.CountOfKind(TlsAccept), clients, 10000);
        QVERIFY(boxes.texts.isEmpty());
    }

    void peerKilledAfterData_data()
    {
        QTest::addColumn<bool>("accepted"); // s_client against a TLS Accept, else s_server against a TLS Client
        QTest::newRow("TLS Accept") << true;
        QTest::newRow("TLS Client") << false;
    }
    // A peer that ends without close_notify once everything sent has arrived: the entry
    // goes without telling of unsent bytes (its own close_notify is no byte of the user's).
    void peerKilledAfterData()
    {
        QFETCH(bool, accepted);
        TestHost host;
        ProblemCapture &boxes = host.problems;
        QProcess peer;
        CCommSocket *entry = accepted
            ? AcceptClient(host, peer, {QStringLiteral("-CAfile"), certs.Path(QStringLiteral("ca.crt")), QStringLiteral("-quiet")})
            : ConnectClient(host, peer, {});
        QVERIFY(entry);
        if (!accepted)
            QTRY_VERIFY_WITH_TIMEOUT(!entry->TlsInfo().protocol.empty(), 20000);
        const char data[] = "sent before the end\n";
        QCOMPARE(entry->SendData(data, int(sizeof data - 1)), int(sizeof data - 1));
        QByteArray heard;
        QTRY_VERIFY_WITH_TIMEOUT((heard += peer.readAllStandardOutput()).contains(data), 20000);
        peer.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!host.Has(entry), 20000);
        peer.waitForFinished(5000);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(u'|')));
    }

    void dataAndCloseNotifyTogether_data()
    {
        QTest::addColumn<bool>("accepted"); // the entry is a TLS Accept, else a TLS Client
        QTest::newRow("TLS Accept") << true;
        QTest::newRow("TLS Client") << false;
    }
    // A peer whose data and close_notify arrive together, the TCP connection left open:
    // the entry takes the data, answers the close and goes.
    void dataAndCloseNotifyTogether()
    {
        QFETCH(bool, accepted);
        TestHost host;
        ProblemCapture &boxes = host.problems;
        QProcess peer;
        if (accepted) {
            auto *server = new CCommSocket;
            QVERIFY(server->OpenTlsServer(0, ServerSettings()));
            host.List(server);
            QVERIFY(StartDataThenCloseNotify(peer, server->GetLocalPort()));
        } else {
            QVERIFY(StartDataThenCloseNotify(peer, 0, certs.Path(QStringLiteral("good.crt")),
                                             certs.Path(QStringLiteral("good.key"))));
            const unsigned port = PortPrinted(peer);
            QVERIFY(port != 0);
            TlsSettings tls;
            tls.caFile = certs.File(QStringLiteral("ca.crt"));
            auto *entry = new CCommSocket;
            QVERIFY(entry->OpenTlsClient(port, "127.0.0.1", "localhost", tls));
            host.List(entry);
        }
        // The accepted entry may come and go between two looks.
        QTRY_COMPARE_WITH_TIMEOUT(host.removedRaw, std::string("AAAAA"), 10000);
        QCOMPARE(host.CountOfKind(accepted ? TlsAccept : TlsClient), 0);
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += peer.readAllStandardOutput()).contains("unwrapped"), 10000);
        QVERIFY(boxes.texts.isEmpty());
        peer.kill();
        peer.waitForFinished(5000);
    }

    // s_client's "R" restarts the handshake of a TLS 1.2 connection: the server refuses,
    // s_client gives up on the connection, and the entry goes with what it had, at most
    // one message said.
    void renegotiationRefused()
    {
        TestHost host;
        ProblemCapture &boxes = host.problems;
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        CCommSocket *server = nullptr;
        CCommSocket *entry = AcceptClient(host, client, {QStringLiteral("-tls1_2")}, &server);
        QVERIFY(entry);
        client.write("before\n");
        QTRY_COMPARE_WITH_TIMEOUT(RawOf(*entry), std::string("before\n"), 20000);
        client.write("R\n");
        // The server answers from this thread's loop: no blocking wait here.
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 20000);
        const QByteArray out = client.readAll();
        QVERIFY2(out.contains("RENEGOTIATING") && out.contains("no renegotiation"), out.right(500).constData());
        QTRY_COMPARE_WITH_TIMEOUT(host.CountOfKind(TlsAccept), 0, 20000);
        QCOMPARE(host.removedRaw, std::string("before\n"));
        QVERIFY(host.Has(server));
        QVERIFY2(boxes.texts.size() <= 1, qPrintable(boxes.texts.join(u'|')));
    }

    // A refused server: one message with OpenSSL's reason and the server's fingerprint,
    // and the entry is gone. Not verifying lets the same server in.
    void clientRefusesUnknownServer()
    {
        TestHost host;
        ProblemCapture &boxes = host.problems;
        auto *server = new CCommSocket;
        TlsSettings serverTls;
        serverTls.certFile = certs.File(QStringLiteral("self.crt"));
        serverTls.keyFile = certs.File(QStringLiteral("self.key"));
        QVERIFY(server->OpenTlsServer(0, serverTls));
        host.List(server);

        auto *refused = new CCommSocket;
        QVERIFY(refused->OpenTlsClient(server->GetLocalPort(), "127.0.0.1", "localhost", TlsSettings()));
        host.List(refused);
        QTRY_VERIFY_WITH_TIMEOUT(!host.Has(refused), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), 20000);
        const QString &text = boxes.texts.front();
        QVERIFY2(text.contains(QStringLiteral("self-signed certificate")), qPrintable(text));
        QVERIFY2(text.contains(QString::fromStdString(certs.Fingerprint(QStringLiteral("self")))), qPrintable(text));
        // The server's side of it is a message of its own; nothing is listed.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 2, 20000);
        QCOMPARE(host.CountOfKind(TlsAccept), 0);

        TlsSettings insecure;
        insecure.insecure = true;
        auto *taken = new CCommSocket;
        QVERIFY(taken->OpenTlsClient(server->GetLocalPort(), "127.0.0.1", "localhost", insecure));
        QVERIFY(taken->IsUnverified());
        host.List(taken);
        QTRY_COMPARE_WITH_TIMEOUT(host.CountOfKind(TlsAccept), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!taken->IsHandshaking(), 20000);
        QVERIFY(host.Has(taken));
        QCOMPARE(boxes.texts.size(), 2);
    }

    // Without files the server makes its certificate once in the folder and reuses it;
    // a key file others can read is refused with a message and no entry.
    void selfSignedServer()
    {
        TestHost host;
        ProblemCapture &boxes = host.problems;
        QTemporaryDir folder;
        TlsSettings tls;
        tls.selfSignedFolder = folder.path().toStdString();
        CCommSocket first;
        QVERIFY(first.OpenTlsServer(0, tls));
        const std::string cert = folder.filePath(QString::fromLatin1(kSelfSignedCertName)).toStdString();
        const std::string key = folder.filePath(QString::fromLatin1(kSelfSignedKeyName)).toStdString();
        const std::string fingerprint = CertificateFileFingerprint(cert);
        QVERIFY(!fingerprint.empty());
        struct stat st {};
        QCOMPARE(::stat(key.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        CCommSocket second;
        QVERIFY(second.OpenTlsServer(0, tls));
        QCOMPARE(CertificateFileFingerprint(cert), fingerprint);
        QVERIFY(boxes.texts.isEmpty());

        ::chmod(key.c_str(), 0604);
        SocketOptions options;
        options.tls = tls;
        QVERIFY(!host.table.Open(TlsServer, 0, 0, std::string(), "***", options));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("TLS Server Socket Open")), qPrintable(boxes.texts[0]));
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("他のユーザー")), qPrintable(boxes.texts[0]));
    }

    void encryptedKeyRefused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("PKCS #8") << QStringList{QStringLiteral("-aes256")};
        QTest::newRow("traditional PEM") << QStringList{QStringLiteral("-traditional"), QStringLiteral("-aes256")};
    }
    // A key protected by a passphrase gives one message that says so and how to remove
    // it, and no entry; nothing waits for a passphrase to be typed.
    void encryptedKeyRefused()
    {
        QFETCH(QStringList, options);
        LeaveTerminal();
        QTemporaryDir folder;
        const QString key = folder.filePath(QStringLiteral("protected.key"));
        QVERIFY(EncryptKey(certs.Path(QStringLiteral("good.key")), key, options));
        QFile file(key);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("ENCRYPTED"));

        TestHost host;
        ProblemCapture &boxes = host.problems;
        SocketOptions socketOptions;
        socketOptions.tls = ServerSettings();
        socketOptions.tls.keyFile = key.toStdString();
        QVERIFY(!host.table.Open(TlsServer, 0, 0, std::string(), "***", socketOptions));
        QCOMPARE(host.table.Count(), 0);
        QCOMPARE(boxes.texts.size(), 1);
        const QString &text = boxes.texts[0];
        QVERIFY2(text.contains(QStringLiteral("TLS Server Socket Open")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("鍵ファイルはパスフレーズで保護されています: ") + key), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("openssl pkey -in KEY -out NEW")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("鍵ファイルを読めません")), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestTlsEntries)
#include "tst_tlsentries.moc"
