// Time stamps in the running window: the menu item and its settings, the pane's text in
// every mode against a reference built from the records and the renderings, selection,
// copy and the hex code display with stamps on, the frame gap, and the saves with stamps
// (the CSV read back; the raw bytes and the mode's text still without them).
#include "shellfixture.h"

#include "codecs/renderings.h"
#include "history/stampedtext.h"
#include "shell/autoreplyservice.h"
#include "shell/savereceived.h"
#include "sockets/autoreply.h"
#include "tests/receivestores.h"
#include "tests/testfiles.h"
#include "views/framegapdlg.h"
#include "views/hexdisplaydlg.h"
#include "views/recvtextview.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <netinet/tcp.h>

using namespace Qt::StringLiterals;

namespace {

std::vector<RecvRecord> RecordsOf(const CCommSocket &s)
{
    const CRecvStore &store = s.RecvHistory().StoreRef();
    std::vector<RecvRecord> recs(size_t(store.RecordCount()));
    store.ReadRecords(0, int64_t(recs.size()), recs.data());
    return recs;
}

std::string Rendered(int mode, const std::string &bytes)
{
    std::string store, chunk;
    if (mode == HEX)
        RenderHex(bytes.data(), int(bytes.size()), store, chunk);
    else if (mode == CHR)
        RenderChr(bytes.data(), int(bytes.size()), store, chunk);
    else if (mode == TXT)
        RenderTxt(bytes.data(), int(bytes.size()), store, chunk);
    return store;
}

// The pane's text with stamps, built the plain way: a header line per record, then the
// record's bytes rendered on their own.
std::string Reference(const CCommSocket &s, int mode)
{
    const CRecvStore &store = s.RecvHistory().StoreRef();
    const std::string raw = RawOf(s);
    std::string text;
    int64_t at = 0, prev = -1;
    for (const RecvRecord &r : RecordsOf(s)) {
        if (prev >= 0)
            text += '\n';
        text += StampHeader(r.timeUs, prev < 0 ? 0 : r.timeUs - prev, r.length, store.PeerName(r.peer)) + '\n';
        text += Rendered(mode, raw.substr(size_t(at), r.length));
        at += r.length;
        prev = r.timeUs;
    }
    return text;
}

// Answers the next file dialog with a name and the filter of that index.
void AnswerFileDialog(const QString &name, int filter)
{
    QTimer::singleShot(0, qApp, [name, filter] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->selectNameFilter(dialog->nameFilters().value(filter));
        dialog->selectFile(name);
        static_cast<QDialog *>(dialog)->accept();
    });
}

QString HexDialogText(ShellFixture &s)
{
    QString text;
    QTimer::singleShot(0, qApp, [&text] {
        if (auto *dlg = qobject_cast<CHexDisplayDlg *>(QApplication::activeModalWidget())) {
            text = QString::fromStdString(dlg->findChild<CRecvTextView *>(u"1044"_s)->Text());
            dlg->reject();
        }
    });
    s.frame->Dispatch(ID_HEX_CODE_DISPLAY);
    return text;
}

// A UDP entry that has received the datagrams, each a record.
CCommSocket *Received(ShellFixture &s, Peer &peer, const std::vector<std::string> &datagrams)
{
    if (!s.create(UdpSocket, u"0"_s, QString::number(peer.port())))
        return nullptr;
    CCommSocket *udp = s.last();
    for (const std::string &d : datagrams)
        peer.sendTo(uint16_t(udp->m_nLocalPort), d);
    if (!QTest::qWaitFor([&] { return udp->m_nRecvCount == int64_t(datagrams.size()); }))
        return nullptr;
    return udp;
}

// A CSV file read back the RFC 4180 way: quoted fields may hold commas and doubled quotes.
// A last line without its CR LF shows as a row of a single "unended" field.
std::vector<QStringList> ReadCsv(const QString &path)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    const QString all = QString::fromLatin1(ReadFile(path));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (quoted) {
            if (c == u'"' && i + 1 < all.size() && all[i + 1] == u'"')
                field += all[++i];
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') {
            row << field;
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!row.isEmpty() || !field.isEmpty())
        rows.push_back({u"unended"_s});
    return rows;
}

const QStringList kCsvHeader{u"time"_s, u"seconds"_s, u"peer"_s, u"length"_s, u"data"_s, u"reads"_s};

const std::vector<std::string> kDatagrams = {std::string("AB\r\n\0\x82", 6), std::string(), "x,\"y\"",
                                             std::string("\xa0\x01 end\xff", 8)};

} // namespace

class TestTimeStamps : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_shell = std::make_unique<ShellFixture>();
        QVERIFY(m_shell->start());
    }
    void cleanup() { m_shell.reset(); }
    void menuItemAndSettings();
    void paneTextEqualsTheReference_data();
    void paneTextEqualsTheReference();
    void headersAreDrawnDimmer_data();
    void headersAreDrawnDimmer();
    void selectionCopyAndHexDisplay();
    void frameGapJoinsStreamReads();
    void frameGapDialog();
    void savesWithStamps();

private:
    std::unique_ptr<ShellFixture> m_shell;
};

// Off by default and the file stays as it was; checked while on, and kept at close.
void TestTimeStamps::menuItemAndSettings()
{
    ShellFixture &s = *m_shell;
    QAction *item = s.frame->Action(ID_TIME_STAMP);
    QVERIFY(item);
    QCOMPARE(item->text(), u"ﾀｲﾑｽﾀﾝﾌﾟ表示(&M)"_s);
    QVERIFY(!s.rx()->GetTimeStampFlag());
    QCOMPARE(s.rx()->GetFrameGap(), 0);
    s.frame->UpdateToolBars();
    CCmdUI ui(ID_TIME_STAMP);
    s.frame->Router().Update(ui);
    QCOMPARE(ui.m_nCheck, 0);
    s.frame->Dispatch(ID_TIME_STAMP);
    QVERIFY(s.rx()->GetTimeStampFlag());
    CCmdUI on(ID_TIME_STAMP);
    s.frame->Router().Update(on);
    QCOMPARE(on.m_nCheck, 1);
    const QString ini = s.path(u"Lumox.ini"_s);
    QVERIFY(s.frame->close());
    QVERIFY(ReadFile(ini).contains("Time Stamp Flag=1\r\n"));
    QVERIFY(!ReadFile(ini).contains("Frame Gap"));

    // Read back, with a gap; a file without the keys writes none.
    WriteFile(ini, "[Main Section]\r\nTime Stamp Flag=5\r\nFrame Gap=250\r\n");
    s.stop();
    QVERIFY(s.start());
    QVERIFY(s.rx()->GetTimeStampFlag());
    QCOMPARE(s.rx()->GetFrameGap(), 250);
    QVERIFY(s.frame->close());
    QVERIFY(ReadFile(ini).contains("Time Stamp Flag=1\r\nFrame Gap=250\r\n"));
    WriteFile(ini, "[Main Section]\r\n");
    s.stop();
    QVERIFY(s.start());
    QVERIFY(s.frame->close());
    QVERIFY(!ReadFile(ini).contains("Time Stamp"));
}

void TestTimeStamps::paneTextEqualsTheReference_data()
{
    QTest::addColumn<int>("modeCommand");
    QTest::newRow("HEX") << int(ID_DISP_HEX);
    QTest::newRow("CHR") << int(ID_DISP_CHR);
    QTest::newRow("TXT") << int(ID_DISP_TXT);
    QTest::newRow("TXT2") << int(ID_DISP_TXT2);
}

// With stamps on the pane shows a header per datagram (empty ones too) and grows as more
// arrive; off again it shows the mode's text as before.
void TestTimeStamps::paneTextEqualsTheReference()
{
    QFETCH(int, modeCommand);
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    CCommSocket *udp = Received(s, peer, kDatagrams);
    QVERIFY(udp);
    const int mode = modeCommand - ID_DISP_HEX;
    s.frame->Dispatch(modeCommand);
    s.frame->Dispatch(ID_TIME_STAMP);
    QCOMPARE(s.rx()->Text(), Reference(*udp, mode));
    QVERIFY(s.rx()->Text().find(" 0 bytes from 127.0.0.1:" + std::to_string(peer.port())) != std::string::npos);
    peer.sendTo(uint16_t(udp->m_nLocalPort), "more\n");
    QTRY_COMPARE(udp->m_nRecvCount, int64_t(kDatagrams.size() + 1));
    QCoreApplication::processEvents();
    QCOMPARE(s.rx()->Text(), Reference(*udp, mode));
    QCOMPARE(s.rx()->TextLength(), qint64(Reference(*udp, mode).size()));
    // Past the first segment of the history (2 MiB): datagrams across its edge.
    std::string big(60000, '\0');
    for (int i = 0; i < 40; ++i) {
        for (size_t j = 0; j < big.size(); ++j)
            big[j] = char((j * 7 + size_t(i) * 13) % 256);
        peer.sendTo(uint16_t(udp->m_nLocalPort), big);
        QTRY_COMPARE(udp->m_nRecvCount, int64_t(kDatagrams.size() + 2 + size_t(i)));
    }
    QVERIFY(udp->RecvHistory().Size() > int64_t(2) << 20);
    QCoreApplication::processEvents();
    QVERIFY(s.rx()->Text() == Reference(*udp, mode));
    s.frame->Dispatch(ID_TIME_STAMP);
    QCOMPARE(s.rx()->Text(), StoreOf(*udp, mode));
}

void TestTimeStamps::headersAreDrawnDimmer_data() { paneTextEqualsTheReference_data(); }

// The darkest ink of a header line is lighter than that of the data line under it.
void TestTimeStamps::headersAreDrawnDimmer()
{
    QFETCH(int, modeCommand);
    if (modeCommand == ID_DISP_TXT2)
        QSKIP("TXT2 shows no data to compare with");
    ShellFixture &s = *m_shell;
    s.frame->resize(900, 700);
    Peer peer(SOCK_DGRAM);
    CCommSocket *udp = Received(s, peer, {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"});
    QVERIFY(udp);
    s.frame->Dispatch(modeCommand);
    s.frame->Dispatch(ID_TIME_STAMP);
    CRxView *rx = s.rx();
    QImage img(rx->viewport()->size(), QImage::Format_ARGB32);
    rx->viewport()->render(&img);
    const auto darkest = [&img](int top, int height) {
        int least = 255 * 3;
        for (int y = top; y < top + height && y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                least = std::min(least, c.red() + c.green() + c.blue());
            }
        return least;
    };
    const int h = rx->LineHeight();
    const int header = darkest(CRecvTextView::kTopMargin, h), data = darkest(CRecvTextView::kTopMargin + h, h);
    QVERIFY2(header > data + 60, qPrintable(QStringLiteral("%1 %2").arg(header).arg(data)));
}

// A selection over headers and data copies what is shown; the hex code display takes
// only the data bytes under it.
void TestTimeStamps::selectionCopyAndHexDisplay()
{
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    CCommSocket *udp = Received(s, peer, kDatagrams);
    QVERIFY(udp);
    s.frame->Dispatch(ID_DISP_TXT);
    s.frame->Dispatch(ID_TIME_STAMP);
    const std::string shown = s.rx()->Text();
    s.rx()->SetSel(0, qint64(shown.size()));
    QVERIFY(s.rx()->Copy());
    QCOMPARE(QApplication::clipboard()->text(), s.rx()->SelectedText());
    QVERIFY(s.rx()->SelectedText().contains(u" bytes from 127.0.0.1:"_s));
    QCOMPARE(HexDialogText(s), QString::fromStdString(Rendered(HEX, RawOf(*udp))));
    // Copied as hex, the headers are left out too.
    QVERIFY(s.rx()->CopyHex());
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(Rendered(HEX, RawOf(*udp))).chopped(1));

    // From the middle of the first header to the middle of the last record's data.
    const size_t last = shown.rfind('[');
    const size_t lastData = shown.find('\n', last) + 1;
    s.rx()->SetSel(5, qint64(lastData + 3));
    const std::string raw = RawOf(*udp);
    QCOMPARE(HexDialogText(s), QString::fromStdString(Rendered(HEX, raw.substr(0, raw.size() - 5))));

    // A selection inside a header holds no data bytes.
    s.rx()->SetSel(qint64(last + 1), qint64(last + 9));
    QCOMPARE(HexDialogText(s), QString());
    QCOMPARE(s.messages.texts.value(0), u"文字列が選択されていません ！! "_s);
}

// Stream reads that follow within the gap are one record on screen; a pause starts the
// next one.
void TestTimeStamps::frameGapJoinsStreamReads()
{
    ShellFixture &s = *m_shell;
    const QString ini = s.path(u"Lumox.ini"_s);
    QVERIFY(s.frame->close());
    WriteFile(ini, "[Main Section]\r\nTime Stamp Flag=1\r\nFrame Gap=400\r\n");
    s.stop();
    QVERIFY(s.start());
    Peer server(SOCK_STREAM);
    ::listen(server.fd(), 1);
    QVERIFY(s.create(TcpClient, u"0"_s, QString::number(server.port())));
    CCommSocket *client = s.frame->CurrentSocket();
    QVERIFY(client);
    int conn = -1;
    QVERIFY(QTest::qWaitFor([&] { return (conn = ::accept4(server.fd(), nullptr, nullptr, SOCK_NONBLOCK)) >= 0; }));
    const int one = 1;
    ::setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (const char *part : {"STX", "-body", "-ETX"}) {
        QVERIFY(::send(conn, part, std::strlen(part), 0) > 0);
        const int64_t had = client->RecvHistory().Size();
        QTRY_VERIFY(client->RecvHistory().Size() > had);
    }
    QTest::qWait(600);
    QVERIFY(::send(conn, "next", 4, 0) == 4);
    QTRY_COMPARE(client->RecvHistory().Size(), int64_t(16));
    QVERIFY(client->RecvHistory().StoreRef().RecordCount() >= 3);
    QCoreApplication::processEvents();
    const QString text = QString::fromStdString(s.rx()->Text());
    const QStringList lines = text.split(u'\n');
    QVERIFY2(lines.size() == 4, qPrintable(text));
    QVERIFY2(lines[0].endsWith(u"] 12 bytes"_s), qPrintable(lines[0]));
    QCOMPARE(lines[1], u"STX-body-ETX"_s);
    QVERIFY2(lines[2].endsWith(u"] 4 bytes"_s) && lines[2].contains(u" +0."_s), qPrintable(lines[2]));
    QCOMPARE(lines[3], u"next"_s);

    // The CSV has the rows the pane shows, from the connection's peer, with their reads.
    AnswerFileDialog(s.path(u"frames.csv"_s), 3);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    const std::vector<QStringList> rows = ReadCsv(s.path(u"frames.csv"_s));
    QCOMPARE(s.messages.texts, QStringList());
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0], kCsvHeader);
    const QString peer = u"127.0.0.1:"_s + QString::number(server.port());
    const int64_t reads = client->RecvHistory().StoreRef().RecordCount();
    QCOMPARE(rows[1].mid(2), (QStringList{peer, u"12"_s, QString::fromLatin1(QByteArray("STX-body-ETX").toHex()),
                                          QString::number(reads - 1)}));
    QCOMPARE(rows[2].mid(2), (QStringList{peer, u"4"_s, QString::fromLatin1(QByteArray("next").toHex()), u"1"_s}));
    ::close(conn);
}

// The View menu's dialog sets the gap of the pane and of the replies; the key goes into
// the file only once a gap has been set.
void TestTimeStamps::frameGapDialog()
{
    ShellFixture &s = *m_shell;
    const QString ini = s.path(u"Lumox.ini"_s);
    QAction *item = s.frame->Action(ID_FRAME_GAP);
    QVERIFY(item);
    QCOMPARE(item->text(), u"ﾌﾚｰﾑ間隔..."_s);
    QVERIFY(s.frame->findChild<QMenu *>(u"menuView"_s)->actions().contains(item));
    QVERIFY(s.frame->close());
    const QByteArray untouched = ReadFile(ini);
    s.stop();
    QVERIFY(s.start());

    int shown = -1;
    auto answer = [&shown](int value, const QString &button) {
        QTimer::singleShot(0, [&shown, value, button] {
            auto *dlg = qobject_cast<CFrameGapDlg *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            auto *gap = dlg->findChild<QSpinBox *>(u"frameGap"_s);
            shown = gap->value();
            if (value >= 0)
                gap->setValue(value);
            dlg->findChild<QPushButton *>(button)->click();
        });
    };
    answer(300, u"2"_s); // cancelled
    s.frame->Dispatch(ID_FRAME_GAP);
    QCOMPARE(shown, 0);
    answer(-1, u"1"_s); // OK as it was
    s.frame->Dispatch(ID_FRAME_GAP);
    QCOMPARE(s.rx()->GetFrameGap(), 0);
    QVERIFY(s.frame->close());
    QCOMPARE(ReadFile(ini), untouched);
    s.stop();

    QVERIFY(s.start());
    answer(250, u"1"_s);
    s.frame->Dispatch(ID_FRAME_GAP);
    QCOMPARE(s.rx()->GetFrameGap(), 250);
    QCOMPARE(s.frame->AutoReply()->Engine().FrameGapUs(), int64_t(250000));
    answer(-1, u"2"_s);
    s.frame->Dispatch(ID_FRAME_GAP);
    QCOMPARE(shown, 250);
    QVERIFY(s.frame->close());
    QVERIFY(ReadFile(ini).contains("Frame Gap=250\r\n"));
    s.stop();
    // Read back, the replies included.
    QVERIFY(s.start());
    QCOMPARE(s.rx()->GetFrameGap(), 250);
    QCOMPARE(s.frame->AutoReply()->Engine().FrameGapUs(), int64_t(250000));
}

// The stamped text as shown, and one CSV row per record with the data as hex.
void TestTimeStamps::savesWithStamps()
{
    ShellFixture &s = *m_shell;
    Peer peer(SOCK_DGRAM);
    CCommSocket *udp = Received(s, peer, kDatagrams);
    QVERIFY(udp);
    s.frame->Dispatch(ID_DISP_CHR);
    AnswerFileDialog(s.path(u"stamped.txt"_s), 2);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    QCOMPARE(ReadFile(s.path(u"stamped.txt"_s)).toStdString(), Reference(*udp, CHR));
    // Stamps shown in the pane: the received data and the mode's text are saved without them.
    s.frame->Dispatch(ID_TIME_STAMP);
    QVERIFY(s.rx()->GetTimeStampFlag());
    AnswerFileDialog(s.path(u"raw.bin"_s), 0);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    QCOMPARE(ReadFile(s.path(u"raw.bin"_s)).toStdString(), RawOf(*udp));
    AnswerFileDialog(s.path(u"plain.txt"_s), 1);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    QCOMPARE(ReadFile(s.path(u"plain.txt"_s)).toStdString(), StoreOf(*udp, CHR));

    AnswerFileDialog(s.path(u"records.csv"_s), 3);
    s.frame->Dispatch(ID_FILE_SAVE_RECEIVED);
    const std::vector<QStringList> rows = ReadCsv(s.path(u"records.csv"_s));
    QCOMPARE(s.messages.texts, QStringList());
    QCOMPARE(rows.size(), kDatagrams.size() + 1);
    QCOMPARE(rows[0], kCsvHeader);
    const std::vector<RecvRecord> recs = RecordsOf(*udp);
    const QString sender = u"127.0.0.1:"_s + QString::number(peer.port());
    for (size_t i = 0; i < kDatagrams.size(); ++i) {
        const QStringList &r = rows[i + 1];
        QCOMPARE(r.size(), 6);
        // ISO 8601 with microseconds and the zone offset.
        QVERIFY2(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}[+-]\\d\\d:\\d\\d$"_s).match(r[0]).hasMatch(),
                 qPrintable(r[0]));
        const QDateTime when = QDateTime::fromString(r[0].left(23) + r[0].mid(26), Qt::ISODateWithMs);
        QCOMPARE(when.toMSecsSinceEpoch(), recs[i].timeUs / 1000);
        QCOMPARE(r[0].mid(23, 3).toInt(), int(recs[i].timeUs % 1000));
        const double since = double(recs[i].timeUs - recs[0].timeUs) / 1e6;
        QVERIFY(std::abs(r[1].toDouble() - since) < 1e-6);
        QCOMPARE(r[2], sender);
        QCOMPARE(r[3], QString::number(kDatagrams[i].size()));
        QCOMPARE(QByteArray::fromHex(r[4].toLatin1()), QByteArray::fromStdString(kDatagrams[i]));
        QCOMPARE(r[5], u"1"_s);
    }
    // A field with a comma or a quote is quoted.
    QCOMPARE(RecordCsvLine(recs[0].timeUs, recs[0].timeUs, "a,\"b", "", 1).substr(33),
             std::string("0.000000,\"a,\"\"b\",0,,1\r\n"));
}

QTEST_MAIN(TestTimeStamps)
#include "tst_timestamps.moc"
