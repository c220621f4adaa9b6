// lumox-cli's sent records (-x) and its JSON lines (-m json), against a plain peer.
#include "tests/cli/cli_peer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <arpa/inet.h>

namespace {

// A client of lumox-cli sends "hi\r" on connect and echoes; the peer answers "one",
// reads the echo and closes. Returns the run, with the client's local port.
CliRun TalkToClient(const QStringList &options, unsigned *listenPort, unsigned *clientPort)
{
    // Listening starts before the program does, so its connect finds a listener.
    const int listener = peer::TcpListen(listenPort);
    CliProcess cli(options + QStringList{QStringLiteral("-e"), QStringLiteral("-s"), QStringLiteral("hi<CR>"),
                                         QStringLiteral("-w"), QStringLiteral("10"), QStringLiteral("tcp-client"),
                                         QStringLiteral("127.0.0.1"), QString::number(*listenPort)});
    const int fd = peer::Accept(listener);
    ::close(listener);
    // The far end of the accepted socket is the client's local end. It has to be asked for while
    // fd is still open.
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getpeername(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *clientPort = ntohs(a.sin_port);
    // Waiting for the greeting before answering fixes the order of the records: "hi\r" sent, "one"
    // received, "one" sent. A failed step skips those after it.
    bool ok = peer::ReceiveUpTo(fd, 3) == "hi\r";
    ok = ok && peer::SendAll(fd, "one") && peer::ReceiveUpTo(fd, 3) == "one";
    ::close(fd);
    // The peer has closed by now, which is what lets the client end.
    CliRun r = cli.Finish();
    // A conversation that went wrong replaces the program's own status, so the callers' comparison
    // with 0 fails.
    if (!ok)
        r.status = -3;
    return r;
}

} // namespace

// Both tests hold the same conversation through TalkToClient() and differ in the options given and
// in how they read the output.
class TestCliConversation : public QObject
{
    Q_OBJECT

private slots:
    void jsonLines_data();
    void jsonLines();
    void showSentInTextModes_data();
    void showSentInTextModes();
};

void TestCliConversation::jsonLines_data()
{
    QTest::addColumn<bool>("showSent");
    QTest::addColumn<QStringList>("expected"); // direction:hex
    // 6f6e65 is "one" and, below, 68690d is "hi" with its carriage return.
    QTest::newRow("received only") << false << QStringList{QStringLiteral("received:6f6e65")};
    QTest::newRow("both directions with -x")
        << true
        << QStringList{QStringLiteral("sent:68690d"), QStringLiteral("received:6f6e65"), QStringLiteral("sent:6f6e65")};
}

// Every line is a JSON object of one record: its local time with the offset, seconds
// since the first record, direction, both ends, length and bytes.
void TestCliConversation::jsonLines()
{
    QFETCH(bool, showSent);
    QFETCH(QStringList, expected);
    unsigned port = 0, clientPort = 0;
    QStringList options{QStringLiteral("-m"), QStringLiteral("json")};
    if (showSent)
        options << QStringLiteral("-x");
    // Taken before the run, as the reference for the records' times.
    const QDateTime before = QDateTime::currentDateTime();
    const CliRun r = TalkToClient(options, &port, &clientPort);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QByteArray());
    // Checked first because chopped(1) needs at least one byte; dropping the last newline also
    // keeps split() from adding an empty line.
    QVERIFY(r.out.endsWith('\n'));
    const QList<QByteArray> lines = r.out.chopped(1).split('\n');
    QStringList got;
    // Negative only until the first line has been read.
    double lastSeconds = -1;
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}[+-]\\d\\d:\\d\\d$"));
    for (const QByteArray &line : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(), line.constData());
        const QJsonObject o = doc.object();
        // The seven members are all read below, so an extra one fails here and a missing one
        // there.
        QCOMPARE(o.size(), 7);
        const QString time = o.value(QStringLiteral("time")).toString();
        QVERIFY2(iso.match(time).hasMatch(), qPrintable(time));
        const QDateTime at = QDateTime::fromString(time, Qt::ISODateWithMs);
        QVERIFY(at.isValid());
        QVERIFY(qAbs(before.msecsTo(at)) < 15000);
        const double seconds = o.value(QStringLiteral("seconds")).toDouble();
        // The first record must be at exactly 0 and the later ones not: on line one both sides are
        // true, from line two both are false.
        QCOMPARE(seconds == 0, lastSeconds < 0);
        QVERIFY(seconds >= lastSeconds);
        lastSeconds = seconds;
        // The entry is the client's end and the peer the listener's, whichever way the record
        // went.
        QCOMPARE(o.value(QStringLiteral("entry")).toString(), QStringLiteral("127.0.0.1:%1").arg(clientPort));
        QCOMPARE(o.value(QStringLiteral("peer")).toString(), QStringLiteral("127.0.0.1:%1").arg(port));
        const QString hex = o.value(QStringLiteral("hex")).toString();
        // Two digits a byte: 6f6e65 has six digits and length 3.
        QCOMPARE(o.value(QStringLiteral("length")).toInt(), int(hex.size() / 2));
        got << o.value(QStringLiteral("direction")).toString() + u':' + hex;
    }
    QCOMPARE(got, expected);
}

void TestCliConversation::showSentInTextModes_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("pattern");
    // Matches a stamp such as "[12:34:56.123456 +0.000000] ", with its closing space.
    const QString stamp = QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{6} \\+\\d+\\.\\d{6}\\] ");
    // Raw output has nothing between records, so the three run together.
    QTest::newRow("raw") << QStringList{QStringLiteral("-m"), QStringLiteral("raw")} << QStringLiteral("^hi\roneone$");
    QTest::newRow("hex") << QStringList{QStringLiteral("-m"), QStringLiteral("hex")}
                         << QStringLiteral("^68 69 0d 6f 6e 65 6f 6e 65 $");
    // arg() fills all three %1 at once. The stamp loses its last space because the pattern has one
    // after each %1.
    QTest::newRow("txt with stamps")
        << QStringList{QStringLiteral("-t")}
        << QStringLiteral("^%1 3 bytes to 127.0.0.1:PORT sent\nhi\r\n%1 3 bytes from 127.0.0.1:PORT\none\n"
                          "%1 3 bytes to 127.0.0.1:PORT sent\none\n$")
               .arg(stamp.chopped(1));
}

// With -x what went out is written too, in order with what came, in every mode.
void TestCliConversation::showSentInTextModes()
{
    QFETCH(QStringList, options);
    QFETCH(QString, pattern);
    unsigned port = 0, clientPort = 0;
    const CliRun r = TalkToClient(options + QStringList{QStringLiteral("-x")}, &port, &clientPort);
    QCOMPARE(r.status, 0);
    // The port is known only after the run, so the pattern gets it here.
    const QRegularExpression re(QString(pattern).replace(QStringLiteral("PORT"), QString::number(port)));
    // Latin-1 maps each byte to one character, so no byte is lost before the match.
    QVERIFY2(re.match(QString::fromLatin1(r.out)).hasMatch(), r.out.constData());
}

QTEST_GUILESS_MAIN(TestCliConversation)
#include "tst_conversation.moc"
