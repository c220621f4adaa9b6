// lumox-cli relay between real peers on 127.0.0.1: Python peers for the bulk and the
// thousand connections, the test's own sockets where the output or a disturbance is
// looked at closely.
#include "tests/cli/cli_peer.h"
#include "tests/relaypeers.h"
#include "tests/tsharkreader.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>

namespace {

// Reads until size bytes or the end came, or nothing for waitMs.
std::string ReadUpTo(int fd, size_t size, int waitMs = 5000, int *end = nullptr)
{
    std::string got;
    char buffer[65536];
    // The size is checked between reads, not within one: recv takes whatever has arrived, up to
    // 65536 bytes. Asked for 5 with 8 waiting, the function returns all 8, so a caller's
    // comparison also notices surplus bytes.
    while (got.size() < size) {
        pollfd p{fd, POLLIN, 0};
        // waitMs starts anew with each poll, so a slow trickle can keep the whole call going much
        // longer than waitMs. A timeout leaves *end as the caller set it, which is why a caller
        // presets it to a value such as -1 that cannot be mistaken for an orderly end.
        if (::poll(&p, 1, waitMs) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            // 0 stands for the other side's orderly close and a positive value for the error, such
            // as ECONNRESET. errno has to be taken here, before another call can change it.
            if (end)
                *end = n == 0 ? 0 : errno;
            break;
        }
        got.append(buffer, size_t(n));
    }
    return got;
}

// The port the relay listens on, from its first line on stderr.
unsigned ListeningPort(QProcess &process)
{
    // waitForReadyRead and canReadLine look at the current read channel, so the caller must have
    // set it to StandardError first. The wait is limited to 100 rounds of 100 ms, about ten
    // seconds.
    for (int i = 0; i < 100 && !process.canReadLine(); ++i)
        process.waitForReadyRead(100);
    // One line is read and no more. If the relay printed something else first, such as an error
    // about its options, the pattern does not match and the result is 0, which callers take as
    // failure.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(listening on (\d+))")).match(QString::fromUtf8(process.readLine()));
    return m.hasMatch() ? m.captured(1).toUInt() : 0;
}

// lumox-cli relay 0 127.0.0.1 PORT with options, and its two ends connected.
struct Wired {
    // The order of these members matters, since they are initialised as declared: TcpListen writes
    // the chosen port into serverPort, and the constructor then puts that port into the arguments
    // of cli. Moving cli up would start the relay with a port not yet known.
    unsigned serverPort = 0;
    int listening = peer::TcpListen(&serverPort);
    CliProcess cli;
    int client = -1;
    int server = -1;

    explicit Wired(const QStringList &options)
        : cli(options
              + QStringList{QStringLiteral("relay"), QStringLiteral("0"), QStringLiteral("127.0.0.1"),
                            QString::number(serverPort)})
    {
        cli.Process().setReadChannel(QProcess::StandardError);
        const unsigned port = ListeningPort(cli.Process());
        // Leaving early keeps client and server at -1, so Ok() reports the failure.
        if (port == 0)
            return;
        client = peer::TcpConnect(port);
        // The client is connected first, and the relay's own connection is then awaited on the
        // listening socket. Polling for up to five seconds before accept4 lets a relay that does
        // not connect fail the test instead of blocking it.
        pollfd p{listening, POLLIN, 0};
        if (::poll(&p, 1, 5000) > 0)
            server = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // The body of a destructor runs before its members are destroyed, so the sockets are closed
    // while cli still exists. An end that was not connected is -1, and close merely returns an
    // error for it.
    ~Wired()
    {
        ::close(client);
        ::close(server);
        ::close(listening);
    }
    // QVERIFY only returns from the function it stands in, so the constructor cannot end a test by
    // itself. Each test that builds a Wired checks this before it uses the sockets.
    bool Ok() const { return client >= 0 && server >= 0; }
};

// A plain repeating block would hide lost or moved chunks, so the sequence shifts by one every 251
// bytes. Byte 0 is 0, while byte 256 is (1792 + 1) & 0xFF = 1. The whole comes round again after
// 256 * 251 = 64256 bytes.
std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

// What the capture test's client and server send.
std::string CaptureRequest() { return "hello" + Pattern(100000); }
// The leading word gives the rules of one capture row something to match, and the pattern after it
// shows whether the rest was left alone. The answer is 5 + 3000 = 3005 bytes, the request 100005.
std::string CaptureAnswer() { return "world" + Pattern(3000); }

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row of the
// _data slot of the same name. The class has no fields, so each test starts its own processes and
// sockets, and nothing carries over from one to the next.
class TestCliRelay : public QObject
{
    Q_OBJECT

private slots:
    void refusedCommandLines_data();
    void refusedCommandLines();
    void bothWaysIntact_data();
    void bothWaysIntact();
    void showsBothDirections();
    void disturbances_data();
    void disturbances();
    void thousandConnections();
    void captureHoldsBothConnections_data();
    void captureHoldsBothConnections();
    void udpRelay();
    void udpDisturbances();
};

void TestCliRelay::refusedCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // This is a complete relay command line as the other tests use it, so a row that puts an
    // option before it is refused because of that option.
    const QStringList relay{QStringLiteral("relay"), QStringLiteral("0"), QStringLiteral("127.0.0.1"),
                            QStringLiteral("9")};
    QTest::newRow("no host") << QStringList{QStringLiteral("relay"), QStringLiteral("0")}
                             << QStringLiteral("LOCAL_PORT HOST PORT");
    QTest::newRow("bad delay") << QStringList{QStringLiteral("--delay"), QStringLiteral("soon")} + relay
                               << QStringLiteral("--delay");
    // The part after the colon names a side, client or server elsewhere in these tests; middle is
    // neither.
    QTest::newRow("bad side") << QStringList{QStringLiteral("--split"), QStringLiteral("10:middle")} + relay
                              << QStringLiteral("--split");
    QTest::newRow("udp and tls") << QStringList{QStringLiteral("--udp"), QStringLiteral("--tls-out")} + relay
                                 << QStringLiteral("--udp");
    // Where an option lacks its partner, the expected text is the missing option, not the one
    // given: --cut-after here and --cert in the next row.
    QTest::newRow("reset without cut") << QStringList{QStringLiteral("--cut-reset")} + relay
                                       << QStringLiteral("--cut-after");
    QTest::newRow("tls in without a certificate")
        << QStringList{QStringLiteral("--tls-in")} + relay << QStringLiteral("--cert");
    QTest::newRow("echo") << QStringList{QStringLiteral("-e")} + relay << QStringLiteral("relay");
    QTest::newRow("delay elsewhere") << QStringList{QStringLiteral("--delay"), QStringLiteral("5"),
                                                    QStringLiteral("tcp-server"), QStringLiteral("0")}
                                     << QStringLiteral("relay");
    // Splitting is refused for datagrams, whereas --delay, --throttle and --cut-after do go with
    // --udp, as udpDisturbances shows.
    QTest::newRow("split datagrams") << QStringList{QStringLiteral("--udp"), QStringLiteral("--split"),
                                                    QStringLiteral("10")} + relay
                                     << QStringLiteral("--split");
    QTest::newRow("insecure without tls out")
        << QStringList{QStringLiteral("--insecure")} + relay << QStringLiteral("--insecure");
}

void TestCliRelay::refusedCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // The language is fixed because the expected fragments are looked for in the message text,
    // which must not depend on the locale of the machine.
    const CliRun r = RunCli(QStringList{QStringLiteral("--lang"), QStringLiteral("en")} + arguments);
    QCOMPARE(r.status, 2);
    QVERIFY2(QString::fromUtf8(r.err).contains(error), r.err.constData());
}

void TestCliRelay::bothWaysIntact_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tcp") << QStringLiteral("tcp");
    QTest::newRow("tls in, plain out") << QStringLiteral("tls-in");
    QTest::newRow("plain in, tls out") << QStringLiteral("tls-out");
}

// 64 MiB each way through lumox-cli -q relay, SHA-256 equal; the relay ends with its
// peers' ends.
void TestCliRelay::bothWaysIntact()
{
    QFETCH(QString, kind);
    // The cast comes before the shift so that the size is 64-bit throughout: 64 << 20 is 67108864
    // bytes.
    const qint64 size = qint64(64) << 20;
    QTemporaryDir dir;
    // A self-signed pair for whichever side speaks TLS.
    const QString cert = dir.filePath(QStringLiteral("c.crt")), key = dir.filePath(QStringLiteral("c.key"));
    QProcess openssl;
    // -nodes writes the key without a passphrase, as there is nobody to type one. The pair is made
    // for the tcp row too, where it goes unused.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-days"), QStringLiteral("2")});
    QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    const bool tls = kind != QStringLiteral("tcp");
    const QString mode = tls ? QStringLiteral("exact") : QStringLiteral("eof");
    QProcess server, client;
    quint16 serverPort = 0;
    // The server has to run first, because the port it reports is an argument of the relay. It
    // gets the certificate and key only when the relay's outgoing side speaks TLS.
    QVERIFY(relaypeer::Start(server, QStringLiteral("server"), size, 0, mode,
                             kind == QStringLiteral("tls-out") ? cert + u':' + key : QString(), &serverPort));
    QStringList options{QStringLiteral("-q")};
    if (kind == QStringLiteral("tls-in"))
        options << QStringLiteral("--tls-in") << QStringLiteral("--cert") << cert << QStringLiteral("--key") << key;
    // The server's certificate is self-signed, so no authority vouches for it; --insecure lets the
    // relay connect all the same.
    if (kind == QStringLiteral("tls-out"))
        options << QStringLiteral("--tls-out") << QStringLiteral("--insecure");
    CliProcess cli(options
                   + QStringList{QStringLiteral("relay"), QStringLiteral("0"), QStringLiteral("127.0.0.1"),
                                 QString::number(serverPort)});
    cli.Process().setReadChannel(QProcess::StandardError);
    const unsigned port = ListeningPort(cli.Process());
    QVERIFY(port != 0);
    QVERIFY(relaypeer::Start(client, QStringLiteral("client"), size, quint16(port), mode,
                             kind == QStringLiteral("tls-in") ? QStringLiteral("tls") : QString()));
    // The long limit covers the transfer itself. Once the client is done the server has little
    // left to do, hence its shorter one.
    QVERIFY(client.waitForFinished(240000) && server.waitForFinished(30000));
    const QList<QByteArray> c = relaypeer::Lines(client), s = relaypeer::Lines(server);
    QVERIFY2(!relaypeer::Field(c, "sent").isEmpty(), client.readAllStandardError().constData());
    // The fields are compared crosswise: what one peer received against what the other sent, once
    // for each direction.
    QCOMPARE(relaypeer::Field(s, "recv"), relaypeer::Field(c, "sent"));
    QCOMPARE(relaypeer::Field(c, "recv"), relaypeer::Field(s, "sent"));
    // Equal fields alone would also hold if both peers had moved too little, so the field must end
    // with the full byte count, 67108864.
    QVERIFY(relaypeer::Field(c, "recv").endsWith(QByteArray::number(size)));
    cli.Terminate();
    QCOMPARE(cli.Finish().status, 0);
}

// Both directions are written, each record naming the side it came from.
void TestCliRelay::showsBothDirections()
{
    // With -c 2 the test does not terminate the relay: it calls Finish directly and expects status
    // 0 and two records.
    Wired w({QStringLiteral("-m"), QStringLiteral("json"), QStringLiteral("-c"), QStringLiteral("2")});
    QVERIFY(w.Ok());
    QVERIFY(::send(w.client, "hello", 5, 0) == 5);
    // Waiting for hello at the server before world is sent fixes the order of the records, which
    // the checks by line index below rely on.
    QCOMPARE(ReadUpTo(w.server, 5), std::string("hello"));
    QVERIFY(::send(w.server, "world", 5, 0) == 5);
    QCOMPARE(ReadUpTo(w.client, 5), std::string("world"));
    const CliRun r = w.cli.Finish();
    QCOMPARE(r.status, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // The JSON holds the payload in hex: 68656c6c6f is hello, and 776f726c64 in the next check is
    // world.
    QVERIFY2(lines.at(0).contains("68656c6c6f"), lines.at(0).constData());
    QVERIFY(lines.at(1).contains("776f726c64"));
    QVERIFY(lines.at(1).contains(QByteArray("127.0.0.1:") + QByteArray::number(w.serverPort)));
    // The closing quote makes the port match whole. With server port 4567 and client port 45678,
    // the client's address would otherwise contain the server's as a prefix and fail the check
    // wrongly.
    QVERIFY(!lines.at(0).contains(QByteArray("127.0.0.1:") + QByteArray::number(w.serverPort) + '"'));
}

void TestCliRelay::disturbances_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("fromClient");
    QTest::addColumn<int>("minimumMs"); // the disturbance's own wait, at least
    QTest::addColumn<int>("passed");    // bytes that arrive; the rest is cut
    QTest::addColumn<int>("end");       // what the sender then sees: 0 an end, else the error
    // An end of -1 means that what the sender sees afterwards is not checked, since the connection
    // stays open.
    QTest::newRow("delay") << QStringList{QStringLiteral("--delay"), QStringLiteral("300")} << true << 300 << 3000
                           << -1;
    QTest::newRow("delay, server side only")
        << QStringList{QStringLiteral("--delay"), QStringLiteral("300:server")} << true << 0 << 3000 << -1;
    // 3000 bytes at 10000 a second take 300 ms, of which the row demands 200.
    QTest::newRow("throttle") << QStringList{QStringLiteral("--throttle"), QStringLiteral("10000:server")} << false
                              << 200 << 3000 << -1;
    // 3000 is no multiple of 7: 428 pieces make 2996 bytes and 4 remain, so a short last piece has
    // to arrive as well.
    QTest::newRow("split") << QStringList{QStringLiteral("--split"), QStringLiteral("7")} << true << 0 << 3000 << -1;
    QTest::newRow("cut after") << QStringList{QStringLiteral("--cut-after"), QStringLiteral("1000:client")} << true << 0
                               << 1000 << 0;
    // No side is named here and the server is the sender, so the cut has to work for that
    // direction too. --cut-reset turns the end the sender sees into ECONNRESET.
    QTest::newRow("cut after, reset") << QStringList{QStringLiteral("--cut-after"), QStringLiteral("1000"),
                                                     QStringLiteral("--cut-reset")}
                                      << false << 0 << 1000 << ECONNRESET;
}

void TestCliRelay::disturbances()
{
    QFETCH(QStringList, options);
    QFETCH(bool, fromClient);
    QFETCH(int, minimumMs);
    QFETCH(int, passed);
    QFETCH(int, end);
    Wired w(QStringList{QStringLiteral("-q")} + options);
    QVERIFY(w.Ok());
    const int from = fromClient ? w.client : w.server;
    const int to = fromClient ? w.server : w.client;
    const std::string data = Pattern(3000);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(::send(from, data.data(), data.size(), 0) == ssize_t(data.size()));
    // In the cut rows fewer bytes come than are asked for. ReadUpTo then returns on the end, the
    // error or the timeout, with the 1000 bytes it has.
    const std::string got = ReadUpTo(to, data.size(), 3000);
    // The timer was started before the send, so it covers the whole way through the relay. Only a
    // lower bound is checked, as a busy machine can make things slower but not faster.
    QVERIFY(timer.elapsed() >= minimumMs);
    QVERIFY(got == data.substr(0, size_t(passed)));
    if (end >= 0) {
        char byte;
        errno = 0;
        const ssize_t r = ::recv(from, &byte, 1, 0);
        // The three outcomes become one number: 0 for an end, errno for an error, and -1 if a byte
        // came, which matches no end a row expects here.
        QCOMPARE(r <= 0 ? (r == 0 ? 0 : errno) : -1, end);
    }
    w.cli.Terminate();
    QCOMPARE(w.cli.Finish().status, 0);
}

// A thousand clients at once, each with its own connection to an echoing server, through
// a relay started with a soft limit of 256 descriptors: it raises its own.
void TestCliRelay::thousandConnections()
{
    // One script plays both roles, chosen by its first argument. The client opens all 1000
    // connections before it sends anything, so they exist at the same time. Each then sends its
    // own number 256 times: connection 7 sends 0007 over and over, 1024 bytes, so an answer
    // delivered to the wrong connection does not compare equal.
    static const char *script = R"PY(
import selectors, socket, sys
role, port = sys.argv[1], int(sys.argv[2])
sel = selectors.DefaultSelector()
if role == 'server':
    ls = socket.socket(); ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ls.bind(('127.0.0.1', 0)); ls.listen(4096); ls.setblocking(False)
    print('port', ls.getsockname()[1], flush=True)
    sel.register(ls, selectors.EVENT_READ)
    while True:
        for key, _ in sel.select():
            s = key.fileobj
            if s is ls:
                c, _ = ls.accept(); c.setblocking(False); sel.register(c, selectors.EVENT_READ)
            else:
                try:
                    d = s.recv(65536)
                except OSError:
                    d = b''
                if d:
                    s.sendall(d)
                else:
                    sel.unregister(s); s.close()
else:
    n = 1000; socks = []
    for i in range(n):
        s = socket.create_connection(('127.0.0.1', port)); socks.append(s)
    for i, s in enumerate(socks):
        s.sendall(b'%04d' % i * 256)
    ok = 0
    for i, s in enumerate(socks):
        s.settimeout(30); want = b'%04d' % i * 256; got = b''
        while len(got) < len(want):
            d = s.recv(65536)
            if not d: break
            got += d
        ok += got == want
    print('echoed', ok, flush=True)
)PY";
    QProcess server;
    // The server binds to a port the system picks and prints it; the 0 is passed because the
    // script reads a port argument in either role.
    server.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral("server"), QStringLiteral("0")});
    QVERIFY(server.waitForStarted());
    for (int i = 0; i < 60 && !server.canReadLine(); ++i)
        server.waitForReadyRead(1000);
    // mid(5) cuts off the word port and its space: "port 40123" leaves "40123". If no line came
    // the result is empty, which the next check catches.
    const QByteArray serverPort = server.readLine().trimmed().mid(5);
    QVERIFY(!serverPort.isEmpty());
    QProcess cli;
    cli.setReadChannel(QProcess::StandardError);
    // sh -c takes the first argument after its command as $0, here the path of the relay, and the
    // rest as $@. exec replaces the shell, so terminate and exitCode below concern the relay
    // itself. -S lowers the soft limit and leaves the hard one, up to which a process may raise
    // its own. A thousand clients need two sockets each, far more than 256.
    cli.start(QStringLiteral("sh"),
              {QStringLiteral("-c"), QStringLiteral("ulimit -Sn 256 && exec \"$0\" \"$@\""),
               QStringLiteral(LUMOX_CLI_PATH), QStringLiteral("-q"), QStringLiteral("relay"), QStringLiteral("0"),
               QStringLiteral("127.0.0.1"), QString::fromLatin1(serverPort)});
    QVERIFY(cli.waitForStarted());
    const unsigned port = ListeningPort(cli);
    QVERIFY(port != 0);
    QProcess client;
    client.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral("client"), QString::number(port)});
    QVERIFY(client.waitForFinished(120000));
    QCOMPARE(client.readAllStandardOutput().trimmed(), QByteArray("echoed 1000"));
    cli.terminate();
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.exitCode(), 0);
    // The server loops for ever, so it is killed, and then waited for so that its QProcess is not
    // destroyed while it still runs.
    server.kill();
    server.waitForFinished();
}

// --pcap: the client's connection and the relay's to the server as two TCP conversations,
// each whole as a capture on the relay's host holds it: what each party sent and got,
// whether the relay passed the bytes on as they came or changed how they went.
void TestCliRelay::captureHoldsBothConnections_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<QByteArray>("toServer"); // what went on of the client's bytes ...
    QTest::addColumn<QByteArray>("toClient"); // ... and of the server's
    const QByteArray request = QByteArray::fromStdString(CaptureRequest()),
                     answer = QByteArray::fromStdString(CaptureAnswer());
    QTest::newRow("passed on as they came") << QStringList() << QByteArray() << request << answer;
    // Splitting and delaying change how bytes travel but not which, so these rows expect the
    // request and the answer unchanged.
    QTest::newRow("answers split") << QStringList{QStringLiteral("--split"), QStringLiteral("2:server")}
                                   << QByteArray() << request << answer;
    QTest::newRow("requests delayed") << QStringList{QStringLiteral("--delay"), QStringLiteral("30:client")}
                                      << QByteArray() << request << answer;
    // HOLA! is as long as hello, so the request keeps its length. Dropping takes out the matched
    // word alone: of the 3005 bytes of the answer, the client is to get the last 3000.
    QTest::newRow("rules replace and drop")
        << QStringList() << QByteArray(R"({"version": 2, "rules": [
  {"match": "contains", "pattern": "hello", "reply": "HOLA!", "direction": "from-client", "action": "replace"},
  {"match": "contains", "pattern": "world", "direction": "from-server", "action": "drop"}]})")
        << "HOLA!" + request.mid(5) << answer.mid(5);
}

void TestCliRelay::captureHoldsBothConnections()
{
    REQUIRE_TSHARK();
    QFETCH(QStringList, options);
    QFETCH(QByteArray, rules);
    QFETCH(QByteArray, toServer);
    QFETCH(QByteArray, toClient);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("relay.pcapng"));
    // f is closed at the end of this block, so the rules are fully written before the relay is
    // started with -r.
    if (!rules.isEmpty()) {
        QFile f(dir.filePath(QStringLiteral("rules.json")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(rules) == rules.size());
        options << QStringLiteral("-r") << f.fileName();
    }
    const std::string request = CaptureRequest(), answer = CaptureAnswer();
    {
        // The inner block ends the relay before the capture is read, so tshark sees the finished
        // file.
        Wired w(QStringList{QStringLiteral("-q"), QStringLiteral("--pcap"), path} + options);
        QVERIFY(w.Ok());
        // The first five bytes go alone and are awaited at the server, so the word a rule looks
        // for arrives in one piece and the answer follows the request.
        QVERIFY(::send(w.client, request.data(), 5, 0) == 5);
        QCOMPARE(ReadUpTo(w.server, 5), toServer.left(5).toStdString());
        QVERIFY(::send(w.server, answer.data(), answer.size(), 0) == ssize_t(answer.size()));
        QCOMPARE(ReadUpTo(w.client, size_t(toClient.size())), toClient.toStdString());
        // The same thread sends and then reads, so the socket buffers and the relay have to take
        // all 100000 bytes before the read below begins. A much larger request could block here.
        QVERIFY(::send(w.client, request.data() + 5, request.size() - 5, 0) == ssize_t(request.size() - 5));
        QCOMPARE(ReadUpTo(w.server, request.size() - 5), toServer.mid(5).toStdString());
        ::shutdown(w.client, SHUT_WR);
        ::shutdown(w.server, SHUT_WR);
        // After both ends have shut down their sending side, the client must see the end that came
        // through the relay. The preset -1 tells a timeout from that end.
        int end = -1;
        ReadUpTo(w.client, 1, 3000, &end);
        QCOMPARE(end, 0);
        w.cli.Terminate();
        QCOMPARE(w.cli.Finish().status, 0);
    }
    // The client's connection came first; on each the opener's bytes come first.
    const auto client = tshark::Follow(path, 0);
    const auto server = tshark::Follow(path, 1);
    // The client's conversation holds what the client sent and what it was given, the server's the
    // reverse. In the row with rules, the first therefore starts with hello and the second with
    // HOLA!, and world appears only in the server's answer.
    QCOMPARE(client.first, QByteArray::fromStdString(request));
    QCOMPARE(client.second, toClient);
    QCOMPARE(server.first, toServer);
    QCOMPARE(server.second, QByteArray::fromStdString(answer));
}

// A client's datagrams reach the server from a socket of the client's own, the answers
// come back from the relay's port, and both directions are written.
void TestCliRelay::udpRelay()
{
    // Port 0 lets the system pick a free port, and getsockname then tells which one it was, in
    // network order.
    auto udp = [](unsigned *port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t l = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
        *port = ntohs(a.sin_port);
        return fd;
    };
    unsigned serverPort = 0, clientPort = 0;
    const int server = udp(&serverPort);
    const int client = udp(&clientPort);
    CliProcess cli({QStringLiteral("-m"), QStringLiteral("txt"), QStringLiteral("-c"), QStringLiteral("2"),
                    QStringLiteral("relay"), QStringLiteral("--udp"), QStringLiteral("0"), QStringLiteral("127.0.0.1"),
                    QString::number(serverPort)});
    cli.Process().setReadChannel(QProcess::StandardError);
    const unsigned port = ListeningPort(cli.Process());
    QVERIFY(port != 0);
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_port = htons(uint16_t(port));
    relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::sendto(client, "ask", 3, 0, reinterpret_cast<sockaddr *>(&relay), sizeof relay) == 3);
    char buffer[16];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    pollfd p{server, POLLIN, 0};
    QVERIFY(::poll(&p, 1, 5000) > 0);
    QCOMPARE(::recvfrom(server, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length), ssize_t(3));
    // The datagram must come from neither the relay's listening port nor the client's: the relay
    // uses a further socket for this client, and the server answers to that address.
    QVERIFY(ntohs(from.sin_port) != port && ntohs(from.sin_port) != clientPort);
    QVERIFY(::sendto(server, "told", 4, 0, reinterpret_cast<sockaddr *>(&from), length) == 4);
    p = pollfd{client, POLLIN, 0};
    QVERIFY(::poll(&p, 1, 5000) > 0);
    // recvfrom overwrites length with the size of the address it stored, so it is set again before
    // each use.
    length = sizeof from;
    QCOMPARE(::recvfrom(client, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length), ssize_t(4));
    QCOMPARE(QByteArray(buffer, 4), QByteArray("told"));
    QCOMPARE(ntohs(from.sin_port), uint16_t(port));
    const CliRun r = cli.Finish();
    QCOMPARE(r.status, 0);
    // Text output writes the payloads one after the other with nothing between them, request
    // first.
    QCOMPARE(r.out, QByteArray("asktold"));
    ::close(client);
    ::close(server);
}

// --udp with a delay and a cut-after for what the client sends: each datagram waits, and
// the mapping closes after the bytes (answers to it go nowhere); the client's next
// datagram opens a new one. The server's answers are paced to their rate.
void TestCliRelay::udpDisturbances()
{
    auto udp = [](unsigned *port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t l = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
        *port = ntohs(a.sin_port);
        return fd;
    };
    unsigned serverPort = 0, clientPort = 0;
    const int server = udp(&serverPort);
    const int client = udp(&clientPort);
    // Each disturbance names the side whose bytes it concerns, so the client's datagrams are
    // delayed and counted while the server's answers are only throttled.
    CliProcess cli({QStringLiteral("-q"), QStringLiteral("--delay"), QStringLiteral("200:client"),
                    QStringLiteral("--cut-after"), QStringLiteral("5:client"), QStringLiteral("--throttle"),
                    QStringLiteral("1000:server"), QStringLiteral("relay"),
                    QStringLiteral("--udp"), QStringLiteral("0"), QStringLiteral("127.0.0.1"), QString::number(serverPort)});
    cli.Process().setReadChannel(QProcess::StandardError);
    const unsigned port = ListeningPort(cli.Process());
    QVERIFY(port != 0);
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_port = htons(uint16_t(port));
    relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto toRelay = [&](const char *text) {
        return ::sendto(client, text, strlen(text), 0, reinterpret_cast<sockaddr *>(&relay), sizeof relay)
               == ssize_t(strlen(text));
    };
    // A timeout, an error and an empty datagram all come back as an empty array. std::max turns
    // the -1 of a failed recvfrom into length 0.
    auto receive = [](int fd, sockaddr_in *from, int waitMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return QByteArray();
        char buffer[1024];
        socklen_t length = sizeof *from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(from), &length);
        return QByteArray(buffer, int(std::max<ssize_t>(n, 0)));
    };
    QElapsedTimer clock;
    clock.start();
    QVERIFY(toRelay("abc"));
    sockaddr_in mapping{}, later{};
    QCOMPARE(receive(server, &mapping, 5000), QByteArray("abc"));
    QVERIFY(clock.elapsed() >= 200);
    const QByteArray answer(500, 'a');
    // Both answers are sent back to back, so a gap between their arrivals comes from the relay's
    // pacing.
    for (int i = 0; i < 2; ++i)
        QVERIFY(::sendto(server, answer.data(), 500, 0, reinterpret_cast<sockaddr *>(&mapping), sizeof mapping) == 500);
    sockaddr_in from{};
    QCOMPARE(receive(client, &from, 5000), answer);
    // The clock restarts once the first answer is in, so it measures the wait between the two. At
    // the given rate that is 500 ms, and the check below accepts 400.
    clock.restart();
    QCOMPARE(receive(client, &from, 5000), answer);
    QVERIFY(clock.elapsed() >= 400); // 500 bytes at 1000 a second
    // The 3 bytes of abc stay below the limit of 5, so the mapping is still open. These 4 bring
    // the count to 7, yet the datagram is expected whole, not cut at the fifth byte. The 1000
    // bytes of answers do not count, as the limit is for the client's side.
    QVERIFY(toRelay("defg"));
    QCOMPARE(receive(server, &later, 5000), QByteArray("defg"));
    QCOMPARE(later.sin_port, mapping.sin_port);
    // 7 bytes passed: the mapping is closed.
    QTest::qWait(100);
    // sendto succeeds whether or not anything still listens at that port, so the proof is in the
    // next line: the client hears nothing for 300 ms.
    QVERIFY(::sendto(server, "late", 4, 0, reinterpret_cast<sockaddr *>(&mapping), sizeof mapping) == 4);
    QCOMPARE(receive(client, &from, 300), QByteArray());
    QVERIFY(toRelay("new"));
    QCOMPARE(receive(server, &later, 5000), QByteArray("new"));
    // A different source port shows that the new datagram went out through a new mapping. The
    // ports are compared in network order, which is enough for equality.
    QVERIFY(later.sin_port != mapping.sin_port);
    cli.Terminate();
    QCOMPARE(cli.Finish().status, 0);
    ::close(client);
    ::close(server);
}

// This main makes a QCoreApplication, which the processes and qWait need, without any GUI. The
// class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included here.
QTEST_GUILESS_MAIN(TestCliRelay)
#include "tst_relay.moc"
