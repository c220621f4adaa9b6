// The find bar in the running window: the Edit menu's keys, matches selected in each
// display mode (time stamps on too) and scrolled into view, wrapping with a note, "not
// found" in the status bar, typed text in the View menu's text encoding, bad patterns
// noted in the bar, and a long search that runs behind a progress bar while the window
// keeps receiving and its event loop turning, until it is cancelled.
#include "loopwatch.h"
#include "shellfixture.h"

#include "codecs/renderings.h"
#include "history/modetext.h"
#include "platform/cp932.h"
#include "shell/statuspanes.h"
#include "views/findbar.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A UDP entry that has received the datagrams, current and shown.
CCommSocket *Received(ShellFixture &s, Peer &peer, const std::vector<std::string> &datagrams)
{
    if (!s.create(UdpSocket, u"0"_s, QString::number(peer.port())))
        return nullptr;
    CCommSocket *udp = s.last();
    for (const std::string &d : datagrams)
        peer.sendTo(uint16_t(udp->m_nLocalPort), d);
    if (!QTest::qWaitFor([&] { return udp->m_nRecvCount == int64_t(datagrams.size()); }))
        return nullptr;
    s.frame->RxView()->Refresh();
    return udp;
}

struct Finding {
    ShellFixture &s;
    CFindBar *bar() const { return s.rx()->findChild<CFindBar *>(u"findBar"_s); }
    template<class T> T *child(const char *name) const { return bar()->findChild<T *>(QString::fromLatin1(name)); }
    QString status() const { return s.frame->StatusPanes()->PaneText(0); }
    QString note() const { return child<QLabel>("findNote")->text(); }
    void type(const QString &pattern, bool hex = false, bool matchCase = true) const
    {
        child<QLineEdit>("findPattern")->setText(pattern);
        child<QCheckBox>("findHex")->setChecked(hex);
        child<QCheckBox>("findCase")->setChecked(matchCase);
    }
    // The selection as raw bytes [start, end), through the shown text's own mapping.
    std::pair<qint64, qint64> selectedRaw() const
    {
        qint64 a, b;
        if (s.rx()->GetTimeStampFlag()) {
            s.rx()->SelectedRaw(a, b);
            return {a, b};
        }
        s.rx()->GetSel(a, b);
        const CModeText *text = s.frame->CurrentSocket()->RecvText(DisplayMode(s.rx()->GetDispMode()));
        const qint64 first = text->ByteAt(a);
        return {first, b > a ? text->ByteAt(b - 1) + 1 : first};
    }
};

} // namespace

class TestFindBar : public QObject
{
    Q_OBJECT
private slots:
    void menuAndKeys();
    void findsInEveryMode_data();
    void findsInEveryMode();
    void matchScrolledIntoView();
    void typedTextInTheTxtEncoding_data();
    void typedTextInTheTxtEncoding();
    void badPatternsSearchNothing_data();
    void badPatternsSearchNothing();
    void longSearchCanBeCancelled();
};

void TestFindBar::menuAndKeys()
{
    ShellFixture s;
    QVERIFY(s.start());
    Finding f{s};
    QVERIFY(f.bar() && !f.bar()->isVisible());
    QCOMPARE(s.frame->Action(ID_FIND)->text(), u"検索(&F)..."_s);
    QCOMPARE(s.frame->Action(ID_FIND)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QCOMPARE(s.frame->Action(ID_FIND_NEXT)->text(), u"次を検索"_s);
    QCOMPARE(s.frame->Action(ID_FIND_NEXT)->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(s.frame->Action(ID_FIND_PREV)->text(), u"前を検索"_s);
    QCOMPARE(s.frame->Action(ID_FIND_PREV)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    s.frame->show();
    QVERIFY(QTest::qWaitForWindowActive(s.frame));
    const int paneHeight = s.rx()->viewport()->height();
    s.tx()->setFocus();
    QTest::keyClick(s.tx(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.bar()->isVisible());
    QTRY_VERIFY(f.child<QLineEdit>("findPattern")->hasFocus());
    // The pane keeps its place in the splitter, with the bar inside it.
    QCOMPARE(s.frame->Splitter()->widget(1), static_cast<QWidget *>(s.rx()));
    QVERIFY(s.rx()->viewport()->geometry().bottom() < f.bar()->geometry().top());
    QTest::keyClick(f.child<QLineEdit>("findPattern"), Qt::Key_Escape);
    QVERIFY(!f.bar()->isVisible());
    QCOMPARE(s.rx()->viewport()->height(), paneHeight);
    // F3 with nothing to look for opens the bar.
    QTest::keyClick(s.rx(), Qt::Key_F3);
    QVERIFY(f.bar()->isVisible());
}

void TestFindBar::findsInEveryMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("stamps");
    for (int mode : {HEX, CHR, TXT})
        for (bool stamps : {false, true})
            QTest::addRow("%s%s", mode == HEX ? "HEX" : mode == CHR ? "CHR" : "TXT", stamps ? ", stamps" : "")
                << mode << stamps;
}

// Matches found forwards from the caret and backwards, across datagram edges, in typed
// text (escapes), hex with a wildcard, and either case; wrapping says so.
void TestFindBar::findsInEveryMode()
{
    QFETCH(int, mode);
    QFETCH(bool, stamps);
    ShellFixture s;
    QVERIFY(s.start());
    Peer peer(SOCK_DGRAM);
    s.rx()->SetDispMode(mode);
    s.rx()->SetTimeStampFlag(stamps ? 1 : 0);
    // Bytes 0..: "ab\x02XY" | "z\x03ab" | "\x02xy\r\n"
    CCommSocket *udp = Received(s, peer, {std::string("ab\x02XY"), std::string("z\x03" "ab"), std::string("\x02xy\r\n")});
    QVERIFY(udp);
    Finding f{s};
    s.rx()->SetSel(0, 0);
    f.type(u"<STX>XY"_s);
    s.frame->Dispatch(ID_FIND_NEXT);
    QCOMPARE(f.selectedRaw(), std::make_pair(qint64(2), qint64(5)));
    QCOMPARE(f.status(), QString());
    // Case ignored: "xy" after 0x02 matches at 2 and at 9, the third datagram's start.
    f.type(u"<STX>xy"_s, false, false);
    s.frame->Dispatch(ID_FIND_NEXT);
    QCOMPARE(f.selectedRaw(), std::make_pair(qint64(9), qint64(12)));
    s.frame->Dispatch(ID_FIND_NEXT);
    QCOMPARE(f.selectedRaw(), std::make_pair(qint64(2), qint64(5)));
    QCOMPARE(f.status(), u"末尾まで検索したので、先頭から検索しました。"_s);
    // Hex with a wildcard across the first datagram's edge, backwards from the end.
    s.rx()->SetSel(s.rx()->TextLength(), s.rx()->TextLength());
    f.type(u"59 ?? 03 61"_s, true);
    s.frame->Dispatch(ID_FIND_PREV);
    QCOMPARE(f.selectedRaw(), std::make_pair(qint64(4), qint64(8)));
    s.frame->Dispatch(ID_FIND_PREV);
    QCOMPARE(f.selectedRaw(), std::make_pair(qint64(4), qint64(8)));
    QCOMPARE(f.status(), u"先頭まで検索したので、末尾から検索しました。"_s);
    f.type(u"<ETX><ETX>"_s);
    s.frame->Dispatch(ID_FIND_NEXT);
    QCOMPARE(f.status(), u"見つかりません。"_s);
    QCOMPARE(f.selectedRaw(), std::make_pair(qint64(4), qint64(8)));
    QVERIFY(s.messages.texts.isEmpty());
}

// A match far below the lines on screen is selected and brought on screen; wrapping to
// one at the top brings the pane back up.
void TestFindBar::matchScrolledIntoView()
{
    ShellFixture s;
    QVERIFY(s.start());
    s.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.frame));
    Peer peer(SOCK_DGRAM);
    const std::string first = "start\r\n";
    CCommSocket *udp = Received(s, peer, {first});
    QVERIFY(udp);
    std::string lines;
    for (int i = 0; i < 5000; ++i)
        lines += (i == 2 || i == 4000 ? "needle " : "line ") + std::to_string(i) + "\r\n";
    udp->RecvHistory().Append(lines.data(), lines.size());
    s.rx()->Refresh();
    s.rx()->SetSel(0, 0);
    s.rx()->ScrollCaret();
    const qint64 near = qint64(first.size() + lines.find("needle 2"));
    const qint64 far = qint64(first.size() + lines.find("needle 4000"));
    // The caret past the first needle, the pane still at the top.
    s.rx()->SetSel(near + 6, near + 6);
    const CModeText *text = udp->RecvText(DisplayMode(s.rx()->GetDispMode()));
    // Each needle starts a line: on screen when that line is.
    const auto shown = [&](qint64 raw) {
        const std::vector<qint64> starts = s.rx()->VisibleLineStarts(s.rx()->Rows());
        return std::find(starts.begin(), starts.end(), text->OffsetOf(raw)) != starts.end();
    };
    QVERIFY(shown(near) && !shown(far));
    QCOMPARE(s.rx()->TopOffset(), qint64(0));
    Finding f{s};
    f.type(u"needle"_s);
    s.frame->Dispatch(ID_FIND_NEXT);
    QCOMPARE(f.selectedRaw(), std::make_pair(far, far + 6));
    QVERIFY(s.rx()->TopOffset() > 0);
    QVERIFY(s.rx()->verticalScrollBar()->value() > 0);
    QVERIFY(shown(far));
    QVERIFY(!shown(near));
    s.frame->Dispatch(ID_FIND_NEXT);
    QCOMPARE(f.selectedRaw(), std::make_pair(near, near + 6));
    QVERIFY(shown(near));
}

void TestFindBar::typedTextInTheTxtEncoding_data()
{
    QTest::addColumn<int>("encodingCommand");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("CP932") << int(ID_TXT_CP932) << false;
    QTest::newRow("UTF-8") << int(ID_TXT_UTF8) << true;
}

// Typed text is looked for in the bytes the View menu's encoding gives it, and only
// those: the same text in the other encoding is no match.
void TestFindBar::typedTextInTheTxtEncoding()
{
    QFETCH(int, encodingCommand);
    QFETCH(bool, utf8);
    ShellFixture s;
    QVERIFY(s.start());
    Peer peer(SOCK_DGRAM);
    const QString text = u"日本語"_s;
    const QByteArray sjis = EncodeCp932(text);
    const QByteArray utf = text.toUtf8();
    QCOMPARE(sjis.size(), 6);
    const std::string both = "<" + sjis.toStdString() + "|" + utf.toStdString() + ">";
    QVERIFY(Received(s, peer, {both}));
    s.frame->Dispatch(encodingCommand);
    QCOMPARE(s.rx()->TxtEncoding(), utf8 ? TextEncoding::Utf8 : TextEncoding::Cp932);
    Finding f{s};
    s.rx()->SetSel(0, 0);
    f.type(text);
    s.frame->Dispatch(ID_FIND_NEXT);
    const qint64 at = utf8 ? 8 : 1;
    const qint64 length = utf8 ? utf.size() : sjis.size();
    QCOMPARE(f.selectedRaw(), std::make_pair(at, at + length));
    QCOMPARE(f.status(), QString());
    // The one match: the next search wraps to it again.
    s.frame->Dispatch(ID_FIND_NEXT);
    QCOMPARE(f.selectedRaw(), std::make_pair(at, at + length));
    QCOMPARE(f.status(), u"末尾まで検索したので、先頭から検索しました。"_s);
    QCOMPARE(f.note(), QString());
}

void TestFindBar::badPatternsSearchNothing_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("note");
    QTest::newRow("not hex") << u"0G"_s << true << u"16進数ではない文字があります。"_s;
    QTest::newRow("odd digits") << u"0D 0A 0"_s << true << u"16進数の桁数が奇数です。"_s;
    QTest::newRow("unknown escape") << u"ab<VT>"_s << false << u"不明なコード名です: <VT>"_s;
    QTest::newRow("empty") << QString() << false << u"検索する文字列を入力してください。"_s;
}

void TestFindBar::badPatternsSearchNothing()
{
    QFETCH(QString, pattern);
    QFETCH(bool, hex);
    QFETCH(QString, note);
    ShellFixture s;
    QVERIFY(s.start());
    Peer peer(SOCK_DGRAM);
    QVERIFY(Received(s, peer, {std::string("0G ab<VT>")}));
    Finding f{s};
    s.frame->Dispatch(ID_FIND);
    s.rx()->SetSel(0, 0);
    f.type(pattern, hex);
    f.bar()->FindNext();
    QCOMPARE(f.note(), note);
    QCOMPARE(f.selectedRaw(), std::make_pair(qint64(0), qint64(0)));
    QVERIFY(!f.bar()->IsSearching());
    QVERIFY(s.messages.texts.isEmpty());
}

// A search of a large history that finds nothing: the progress bar shows, datagrams keep
// arriving and are taken in, the event loop never waits long on a slice of the search,
// and the cancel button ends it with a note.
void TestFindBar::longSearchCanBeCancelled()
{
    ShellFixture s;
    QVERIFY(s.start());
    Peer peer(SOCK_DGRAM);
    CCommSocket *udp = Received(s, peer, {std::string("start")});
    QVERIFY(udp);
    // Every byte is the pattern's first, so each position is tried: a slow search.
    const std::string piece(1 << 20, 'a');
    for (int i = 0; i < 768; ++i)
        udp->RecvHistory().Append(piece.data(), piece.size());
    s.rx()->Refresh();
    Finding f{s};
    s.frame->Dispatch(ID_FIND);
    s.rx()->SetSel(0, 0);
    f.type(u"aab"_s, false, false);
    LoopWatch watch;
    f.bar()->FindNext();
    QVERIFY(f.bar()->IsSearching());
    const int64_t received = udp->m_nRecvCount;
    peer.sendTo(uint16_t(udp->m_nLocalPort), "during");
    QTRY_VERIFY(udp->m_nRecvCount > received);
    QTRY_VERIFY(f.child<QProgressBar>("findProgress")->isVisible());
    QVERIFY(f.bar()->IsSearching());
    QVERIFY2(watch.MaxGapMs() < 50.0, qPrintable(u"the loop held %1 ms"_s.arg(watch.MaxGapMs())));
    QTest::mouseClick(f.child<QToolButton>("findCancel"), Qt::LeftButton);
    QVERIFY(!f.bar()->IsSearching());
    QVERIFY(!f.child<QProgressBar>("findProgress")->isVisible());
    QCOMPARE(f.note(), u"検索を中止しました。"_s);
}

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
