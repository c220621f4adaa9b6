// "受信データの保存" through the real window: the raw bytes or the display mode's text,
// and saves that fail or are cancelled, of any kind, leave no file behind.
#include "tests/cancelonshow.h"
#include "tests/receivestores.h"
#include "tests/shell/shellfixture.h"
#include "tests/testfiles.h"
#include "tests/netns.h"
#include "tests/tsharkreader.h"

#include "shell/mainframe.h"
#include "history/historybudget.h"
#include "history/stampedtext.h"
#include "shell/savereceived.h"
#include "sockets/sockettable.h"
#include "views/cmdtarget.h"
#include "views/rxview.h"

#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Answers the next file dialog with a name and a filter (0 raw bytes, 1 text).
void AnswerFileDialog(const QString &name, int filter)
{
    // The queued call must be set up before the command that opens the dialog: that command blocks
    // in the dialog's own event loop, and the zero timer fires there, once the dialog is the
    // active modal widget. With another modal widget or none, the answer does nothing.
    QTimer::singleShot(0, qApp, [name, filter] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The index counts the dialog's own filter list, and the capture tests pass 4. Past the
        // end of the list, value() gives an empty string.
        dialog->selectNameFilter(dialog->nameFilters().value(filter));
        dialog->selectFile(name);
        // The user has agreed to replace a file of that name.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        // QFileDialog declares accept() protected while QDialog has it public, so the call goes
        // through the base class; being virtual, it still runs the file dialog's version.
        static_cast<QDialog *>(dialog)->accept();
    });
}

// Asks the frame's command router for the state of the save command, by the same kind of update
// object that sets a menu item, so a test sees whether the user could choose it.
bool SaveEnabled(ShellFixture &s)
{
    CCmdUI ui(ID_FILE_SAVE_RECEIVED);
    s.frame->Router().Update(ui);
    return ui.m_bEnabled;
}

} // namespace

// Two routes are tested: WriteReceivedFile called directly with a hand-made job, where the test
// controls the progress callback, and the save command dispatched in the window, where the file
// dialog and the messages take part.
class TestSaveReceived : public QObject
{
    Q_OBJECT
private slots:
    // The ping test needs a network of its own: a raw socket sees every echo reply on
    // the machine's loopback.
    void initTestCase() { m_inNetns = geteuid() == 0 && EnterPrivateNetwork(&m_why); }
    // Qt Test calls this and cleanup() around each data row as well as each plain test, so no
    // socket, message or file name carries over from one row to the next.
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
    }
    void cleanup() { m_shell.reset(); }
    void savesRawBytesOrTheModeText_data();
    void savesRawBytesOrTheModeText();
    void disabledWithoutData();
    void failedOrCancelledLeavesNoFile();
    void cancelledSaveOfAnyKind_data();
    void cancelledSaveOfAnyKind();
    void csvRowsAreTheShownFrames();
    void cancelledSaveSaysWhatIsLeft_data();
    void cancelledSaveSaysWhatIsLeft();
    void captureOfAConnection();
    void captureOfAPingSocket_data();
    void captureOfAPingSocket();

private:
    std::unique_ptr<ShellFixture> m_shell;
    // Stays false with an empty m_why when the user is not root, because the && in initTestCase()
    // then never tries to enter the namespace.
    bool m_inNetns = false;
    QString m_why;
};

void TestSaveReceived::savesRawBytesOrTheModeText_data()
{
    QTest::addColumn<int>("modeCommand");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    // The name is typed without a suffix and the file is expected with .bin, so this row also
    // covers the suffix being added; the text rows type theirs in full.
    QTest::newRow("raw") << int(ID_DISP_TXT) << 0 << u"capture"_s << u"capture.bin"_s;
    QTest::newRow("hex text") << int(ID_DISP_HEX) << 1 << u"capture.txt"_s << u"capture.txt"_s;
    QTest::newRow("chr text") << int(ID_DISP_CHR) << 1 << u"c.txt"_s << u"c.txt"_s;
    QTest::newRow("txt text") << int(ID_DISP_TXT) << 1 << u"t.txt"_s << u"t.txt"_s;
}

// The expected bytes are worked out from the socket's own history after the save: the raw store
// for filter 0, otherwise the text for the mode the receive pane is in.
void TestSaveReceived::savesRawBytesOrTheModeText()
{
    QFETCH(int, modeCommand);
    QFETCH(int, filter);
    QFETCH(QString, name);
    QFETCH(QString, file);
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
    CCommSocket *udp = s.last();
    // Explicit lengths keep the NUL inside the first datagram, and the 8 of the second takes in
    // the literal's closing NUL. The first ends in 0x82 and the second begins with 0xA0, which
    // together are one CP932 character cut across two reads.
    const std::string sent[] = {std::string("AB\r\n\0\x82", 6), std::string("\xa0\x01 end\xff", 8)};
    for (const std::string &d : sent)
        peer.sendTo(uint16_t(udp->m_nLocalPort), d);
    // Both datagrams must be in the history before the save, or the file could hold just the
    // first.
    QTRY_COMPARE(udp->m_nRecvCount, 2);
    s.frame->Dispatch(modeCommand);
    QVERIFY(SaveEnabled(s));
    AnswerFileDialog(s.path(name), filter);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    const std::string expected = filter == 0 ? RawOf(*udp) : StoreOf(*udp, s.rx()->GetDispMode());
    QCOMPARE(ReadFile(s.path(file)).toStdString(), expected);
    QCOMPARE(s.messages.texts, QStringList());
}

void TestSaveReceived::disabledWithoutData()
{
    ShellFixture &s = *m_shell;
    QVERIFY(!SaveEnabled(s)); // no current socket
    Peer peer(SOCK_DGRAM);
    QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
    QVERIFY(!SaveEnabled(s)); // nothing received yet
    peer.sendTo(uint16_t(s.last()->m_nLocalPort), "x");
    QTRY_VERIFY(SaveEnabled(s));
    // Clearing the received data must take the command back to disabled, although the socket is
    // still there.
    s.frame->Dispatch(ID_CLEAR_SUB);
    QVERIFY(!SaveEnabled(s));
}

void TestSaveReceived::failedOrCancelledLeavesNoFile()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    ShellFixture &s = *m_shell;
    CRecvHistory history(budget);
    // Large enough that the writer reports progress at least twice, which the cancel below depends
    // on.
    const std::string bytes((size_t(9) << 20) + 5, 'q');
    history.Append(bytes.data(), bytes.size());
    // The -1 stands where a display mode would go: these are the raw bytes, up to the history's
    // present size.
    ReceivedSaveJob job{history.Store(), -1, history.Size()};
    QString error;
    bool cancelled = false;

    // Cancelled half way: an older file of that name stays as it was.
    WriteFile(s.path(u"old.bin"_s), "previous");
    int calls = 0;
    // The callback's result says whether to go on: the first call gives 1 < 2, true, and the
    // second 2 < 2, false, which cancels with part of the data already handled.
    QVERIFY(!WriteReceivedFile(s.path(u"old.bin"_s), job, [&calls](double) { return ++calls < 2; }, &error, &cancelled));
    QVERIFY(cancelled);
    QCOMPARE(ReadFile(s.path(u"old.bin"_s)), QByteArray("previous"));
    // The wildcard and the Hidden flag also catch a partial file whose name merely starts with
    // old.bin.
    QCOMPARE(QDir(s.path(QString())).entryList({u"old.bin*"_s}, QDir::Files | QDir::Hidden), QStringList{u"old.bin"_s});

    // A folder that does not exist: the reason, and no file.
    QVERIFY(!WriteReceivedFile(s.path(u"none/x.bin"_s), job, {}, &error, &cancelled));
    // The flag was left true by the cancelled save above, so this also checks that
    // WriteReceivedFile resets it.
    QVERIFY(!cancelled);
    QVERIFY(!error.isEmpty());

    // Through the window: the message names the file.
    Peer peer(SOCK_DGRAM);
    QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
    peer.sendTo(uint16_t(s.last()->m_nLocalPort), "data");
    QTRY_VERIFY(SaveEnabled(s));
    AnswerFileDialog(s.path(u"none/y.bin"_s), 0);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    QCOMPARE(s.messages.texts.size(), 1);
    QVERIFY(s.messages.texts.first().contains(s.path(u"none/y.bin"_s)));
    QVERIFY(!QFile::exists(s.path(u"none/y.bin"_s)));
}

void TestSaveReceived::cancelledSaveOfAnyKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("existing");
    // Each kind gives two rows, with and without an older file, since a cancel must leave a
    // different result in each case.
    for (const auto &[kind, name] : {std::pair{ReceivedSaveJob::Plain, "raw"}, std::pair{ReceivedSaveJob::Stamped, "stamped"},
                                     std::pair{ReceivedSaveJob::Records, "csv"}, std::pair{ReceivedSaveJob::Capture, "pcapng"}}) {
        QTest::addRow("%s, new file", name) << int(kind) << false;
        QTest::addRow("%s, over a file", name) << int(kind) << true;
    }
}

// Cancelled after the first pieces are written: no file where there was none, an older
// file of that name as it was, and nothing else left in the folder.
void TestSaveReceived::cancelledSaveOfAnyKind()
{
    const auto budget = std::make_shared<CHistoryBudget>();
    QFETCH(int, kind);
    QFETCH(bool, existing);
    ShellFixture &s = *m_shell;
    // Three pieces or more of every kind: 9000 records of 1000 bytes.
    CRecvHistory history(budget);
    const uint32_t peer = history.InternPeer("127.0.0.1:7");
    const std::string record(1000, 'r');
    for (int i = 0; i < 9000; ++i) {
        // The bytes go in first and the record after them, one record for each 1000-byte append.
        // The times are in microseconds, so the records lie 1 ms apart.
        history.Append(record.data(), record.size());
        history.AddRecord(int64_t(1'700'000'000'000'000) + i * 1000, peer);
    }
    // Of the four kinds, the stamped text alone is given a display mode; the others get -1. The
    // capture's fields below are filled in whatever the kind, so one job serves every row.
    ReceivedSaveJob job{history.Store(), kind == ReceivedSaveJob::Stamped ? int(CHR) : -1, history.Size(),
                        ReceivedSaveJob::Kind(kind), history.StoreRef().RecordCount()};
    job.captureKind = CCaptureKind::Udp;
    job.local = "127.0.0.1:9";
    job.peer = "127.0.0.1:7";
    job.conversation = history.ConversationCount();
    const QString path = s.path(u"saved.out"_s);
    if (existing)
        WriteFile(path, "previous");
    // Taken after the older file is written, so that file belongs to the expected listing.
    // Comparing the whole folder finds a leftover under any name.
    const QStringList before = QDir(s.path(QString())).entryList(QDir::Files | QDir::Hidden);
    QString error;
    bool cancelled = false;
    int calls = 0;
    QVERIFY(!WriteReceivedFile(path, job, [&calls](double) { return ++calls < 2; }, &error, &cancelled));
    QVERIFY(cancelled);
    // Exactly two calls: the writer neither finished before the second nor asked again after being
    // refused.
    QCOMPARE(calls, 2);
    QCOMPARE(error, u"保存を中止しました。"_s);
    QCOMPARE(ReadFile(path), existing ? QByteArray("previous") : QByteArray("<missing>"));
    QCOMPARE(QDir(s.path(QString())).entryList(QDir::Files | QDir::Hidden), before);
}

// With a frame gap the stream reads it joins are one row, as the stamped text shows them,
// the connection's peer beside each; a frame of several megabytes comes out whole.
void TestSaveReceived::csvRowsAreTheShownFrames()
{
    ShellFixture &s = *m_shell;
    CRecvHistory history(std::make_shared<CHistoryBudget>());
    const int64_t t0 = int64_t(1'700'000'000'000'000);
    // Against a gap of 250 ms, the reads at 0, 1 and 2 ms join into one frame of 3145728 + 2097152
    // + 5 = 5242885 bytes. The next read comes 898 ms later and starts a second frame, which the
    // last joins after 100 ms. The third read holds a comma, a quote and a line end, which would
    // break a row if the data column were not hex.
    const std::vector<std::pair<std::string, int64_t>> reads = {
        {std::string(3 << 20, 'a'), t0}, {std::string(2 << 20, 'b'), t0 + 1000}, {"c,\"\r\n", t0 + 2000},
        {"late", t0 + 900'000}, {"later", t0 + 1'000'000}};
    for (const auto &[bytes, timeUs] : reads) {
        history.Append(bytes.data(), bytes.size());
        history.AddRecord(timeUs, 0);
    }
    const int64_t gapUs = 250'000;
    ReceivedSaveJob job{history.Store(), -1, history.Size(), ReceivedSaveJob::Records, history.StoreRef().RecordCount(),
                        gapUs, "[::1]:5000"};
    QString error;
    bool cancelled = false;
    QVERIFY2(WriteReceivedFile(s.path(u"frames.csv"_s), job, {}, &error, &cancelled), qPrintable(error));
    // Rows end in CR LF. Splitting at LF leaves a CR on each line and, after the last row, one
    // empty piece, which is taken off here.
    QList<QByteArray> lines = ReadFile(s.path(u"frames.csv"_s)).split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.takeFirst(), QByteArray("time,seconds,peer,length,data,reads\r"));

    // The stamped text is built from the same store, record count and gap, and serves as the
    // reference for where each frame starts and how many bytes and records it has.
    const CStampedText shown(history.Store(), job.records, TXT, gapUs);
    QCOMPARE(shown.FrameCount(), 2);
    QCOMPARE(lines.size(), 2);
    const std::string raw = reads[0].first + reads[1].first + reads[2].first + reads[3].first + reads[4].first;
    for (int i = 0; i < 2; ++i) {
        const CStampedText::Frame frame = shown.FrameAt(i);
        const QList<QByteArray> fields = lines[i].chopped(1).split(',');
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields[2], QByteArray("[::1]:5000"));
        QCOMPARE(fields[3].toLongLong(), frame.bytes);
        QVERIFY(QByteArray::fromHex(fields[4]) == QByteArray::fromStdString(raw.substr(size_t(frame.raw), size_t(frame.bytes))));
        QCOMPARE(fields[5].toLongLong(), frame.records);
    }
    // Checks the reads column against a fixed number too, so the test does not rest on
    // CStampedText alone.
    QCOMPARE(lines[0].split(',')[5], QByteArray("3\r"));
}

void TestSaveReceived::cancelledSaveSaysWhatIsLeft_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new file") << false;
    QTest::newRow("over an older file") << true;
}

// Cancelled in its progress dialog, a save over an older file says that file is as it was,
// not that no file was made.
void TestSaveReceived::cancelledSaveSaysWhatIsLeft()
{
    QFETCH(bool, existing);
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    QVERIFY(s.create(UdpSocket, u"0"_s, QString::number(peer.port())));
    CCommSocket *udp = s.last();
    peer.sendTo(uint16_t(udp->m_nLocalPort), "x");
    QTRY_COMPARE(udp->m_nRecvCount, 1);
    // As HEX text, enough to take the progress dialog past its first 300 ms.
    const std::string piece(size_t(1) << 20, 'h');
    // The 256 MiB go straight into the history, without passing through the socket.
    for (int i = 0; i < 256; ++i)
        udp->RecvHistory().Append(piece.data(), piece.size());
    s.frame->Dispatch(ID_DISP_HEX);
    const QString path = s.path(u"capture.txt"_s);
    if (existing)
        WriteFile(path, "previous");

    // Cancelled the moment it shows.
    {
        // Must exist before the command is dispatched and until it returns, because the progress
        // dialog opens and closes inside that call. The check on saw fails the test if the save
        // ended without the dialog showing.
        CancelOnShow cancel;
        AnswerFileDialog(path, 1);
        s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
        QVERIFY(cancel.saw);
    }
    QCOMPARE(s.messages.texts.size(), 1);
    const QString said = s.messages.texts.first();
    QVERIFY2(said.contains(existing ? u"ファイルは元のままです"_s : u"ファイルは作られていません"_s), qPrintable(said));
    QVERIFY(said.contains(path));
    QCOMPARE(ReadFile(path), existing ? QByteArray("previous") : QByteArray("<missing>"));
}

// Saved as a packet capture, a connection's two directions follow as one TCP stream.
void TestSaveReceived::captureOfAConnection()
{
    const QString tshark = QStandardPaths::findExecutable(u"tshark"_s);
    if (tshark.isEmpty())
        QSKIP("tshark is not installed: install Debian's tshark to read the captures");
    ShellFixture &s = *m_shell;
    Peer listener(SOCK_STREAM);
    QVERIFY(listener.listen());
    QVERIFY(s.create(TcpClient, u"0"_s, QString::number(listener.port())));
    const int fd = ::accept(listener.fd(), nullptr, nullptr);
    QVERIFY(fd >= 0);
    CCommSocket *entry = s.last();
    // The history gets a conversation entry before any data is sent; waiting for it keeps SendData
    // from running too early.
    QTRY_VERIFY(entry->RecvHistory().ConversationCount() > 0);
    QCOMPARE(entry->SendData("ask\r", 4), 4);
    // More than the 65535 bytes one IP packet can hold, so the capture has to spread the reply
    // over several packets that tshark joins again.
    const std::string reply(100000, 'z');
    QCOMPARE(::send(fd, reply.data(), reply.size(), 0), ssize_t(reply.size()));
    QTRY_COMPARE(entry->RecvHistory().Size(), int64_t(reply.size()));
    QVERIFY(SaveEnabled(s));
    AnswerFileDialog(s.path(u"talk.pcapng"_s), 4);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    ::close(fd);
    QCOMPARE(s.messages.texts, QStringList());

    QProcess p;
    // Follows TCP stream 0 and prints its payload as hex lines, with no packet list and no name
    // lookups.
    p.start(tshark, {u"-n"_s, u"-r"_s, s.path(u"talk.pcapng"_s), u"-q"_s, u"-z"_s, u"follow,tcp,raw,0"_s});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QByteArray first, second;
    // Heading lines contain a colon or start with an equals sign and are skipped. The side that
    // spoke second is indented by a tab, so the test looks at the untrimmed line. For example,
    // 61736b0d without a tab adds "ask\r" to first.
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QByteArray hex = line.trimmed();
        if (hex.isEmpty() || hex.contains(':') || hex.startsWith('='))
            continue;
        (line.startsWith('\t') ? second : first) += QByteArray::fromHex(hex);
    }
    QCOMPARE(first, QByteArray("ask\r"));
    QVERIFY(second == QByteArray::fromStdString(reply));
}

void TestSaveReceived::captureOfAPingSocket_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("sequence");
    QTest::newRow("IPv4") << u"127.0.0.1"_s << u"icmp"_s << u"icmp.seq"_s;
    QTest::newRow("IPv6") << u"::1"_s << u"icmpv6"_s << u"icmpv6.echo.sequence_number"_s;
}

// A Ping Socket's echo requests and replies are saved as ICMP packets between the two
// addresses, the replies without the IP header the socket keeps in front of them.
void TestSaveReceived::captureOfAPingSocket()
{
    QFETCH(QString, host);
    QFETCH(QString, protocol);
    QFETCH(QString, sequence);
    REQUIRE_TSHARK();
    if (!m_inNetns)
        QSKIP(qPrintable(u"needs a network namespace of its own: "_s + m_why));
    ShellFixture &s = *m_shell;
    CCommSocket *entry = s.frame->SocketTable()->Open(PingSocket, 0, 0, host.toStdString(), std::string());
    QVERIFY(entry);
    // The save command works on the current socket, so opening the entry through the table must
    // also have made it current.
    QCOMPARE(s.frame->CurrentSocket(), entry);
    const bool v6 = host.contains(u':');
    for (uint8_t seq = 1; seq <= 2; ++seq) {
        // An echo request header: type, code 0, a zero checksum, identifier 0x1234 and the
        // sequence number, high byte first. The checksum bytes must be zero while the sum is
        // taken.
        std::string request = {char(v6 ? 128 : 8), 0, 0, 0, 0x12, 0x34, 0, char(seq)};
        request += "payload-" + std::to_string(seq);
        if (!v6) { // the kernel sums ICMPv6 alone
            // The Internet checksum over big-endian 16-bit words. For sequence 1 the words, with
            // the odd last byte as a high half, add up to 0x20890; folding the carry gives 0x0892,
            // and its complement 0xF76D is stored high byte first.
            uint32_t sum = 0;
            for (size_t i = 0; i + 1 < request.size(); i += 2)
                sum += uint32_t(uint8_t(request[i]) << 8 | uint8_t(request[i + 1]));
            if (request.size() % 2)
                sum += uint32_t(uint8_t(request.back()) << 8);
            while (sum >> 16)
                sum = (sum & 0xFFFF) + (sum >> 16);
            request[2] = char(~sum >> 8);
            request[3] = char(~sum);
        }
        QCOMPARE(entry->SendData(request.data(), int(request.size())), int(request.size()));
        // Waiting for each reply before the next request fixes the order of the packets in the
        // file. The count matches the sequence number because only received data adds to these
        // records.
        QTRY_COMPARE(entry->RecvHistory().StoreRef().RecordCount(), int64_t(seq));
    }
    QVERIFY(SaveEnabled(s));
    const QString file = s.path(u"ping.pcapng"_s);
    AnswerFileDialog(file, 4);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    QCOMPARE(s.messages.texts, QStringList());

    const QString ip = v6 ? u"ipv6"_s : u"ip"_s;
    const QStringList got = tshark::Fields(file, ip + u".src "_s + ip + u".dst "_s + protocol + u".type "_s
                                                    + sequence + u' ' + protocol + u".checksum.status data.data"_s);
    const QString a = host;
    // Source and destination are the same loopback address. The 1 is the status tshark gives a
    // checksum it found correct, so the saved packets must carry valid checksums in both
    // directions.
    const auto row = [&](int type, int seq) {
        return QStringList{a, a, QString::number(type), QString::number(seq), u"1"_s,
                           QString::fromLatin1(QByteArray("payload-" + QByteArray::number(seq)).toHex())}
            .join(u',');
    };
    // The ICMP types: echo request 8 and reply 0 for IPv4, 128 and 129 for IPv6.
    const int request = v6 ? 128 : 8, reply = v6 ? 129 : 0;
    QCOMPARE(got, (QStringList{row(request, 1), row(reply, 1), row(request, 2), row(reply, 2)}));
}

QTEST_MAIN(TestSaveReceived)
#include "tst_savereceived.moc"
