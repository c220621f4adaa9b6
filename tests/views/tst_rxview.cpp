/*
 * Checks the receive pane, CRxView, against the per-mode stores of a CCommSocket. A test fills the
 * socket, makes it the frame's current one, and lets Refresh or an appended chunk bring the text
 * into the pane. Selections are then mapped back to received bytes, for the hex code dialog and
 * for the context menu's hex copy. The dialog and the menu each block their caller, so two helpers
 * queue a timer callback first and do their reading and clicking from inside it.
 */
#include "rxview_testframe.h"

#include "tests/msgcapture.h"
#include "tests/receivestores.h"
#include "views/hexdisplaydlg.h"
#include "views/recvtextview.h"
#include "views/rxview.h"
#include "platform/cp932.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kNotThisMode = u"このモードでは、サポートしていません !!  "_s;
const QString kNoSelection = u"文字列が選択されていません ！! "_s;
const QString kNotReceived = u"受信データではありません！"_s;

// Copies of what the timer callback read, because the dialog is closed by the time the caller
// looks. The defaults stand for a command that opened no dialog.
struct HexDialogSeen {
    bool shown = false;
    QString text;
    QString count;
    bool openAfterEnter = false;
    bool closedByEscape = false;
};

// Runs command 32796 and reads the modal dialog it opens, if any.
HexDialogSeen RunHexCodeDisplay(CRxView &view)
{
    HexDialogSeen seen;
    QTimer timer;
    timer.setSingleShot(true);
    // Writing to seen by reference works because OnCommand returns only once the modal dialog is
    // closed. If no dialog opens, the local timer dies with the function, so the callback cannot
    // run later on a seen that is gone.
    QObject::connect(&timer, &QTimer::timeout, &timer, [&seen] {
        auto *dlg = qobject_cast<CHexDisplayDlg *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        seen.shown = true;
        seen.text = QString::fromStdString(dlg->findChild<CRecvTextView *>(u"1044"_s)->Text());
        seen.count = dlg->findChild<QLineEdit *>(u"1145"_s)->text();
        // Enter goes to the text view and then to the dialog itself, since either could pass it on
        // to a default button. openAfterEnter tells whether the dialog survived both.
        QTest::keyClick(dlg->findChild<CRecvTextView *>(u"1044"_s), Qt::Key_Return);
        QTest::keyClick(dlg, Qt::Key_Return);
        seen.openAfterEnter = dlg->isVisible();
        QTest::keyClick(dlg, Qt::Key_Escape);
        seen.closedByEscape = !dlg->isVisible();
        // Without this, a dialog that ignored Escape would keep its modal loop running and the
        // test would hang.
        if (dlg->isVisible())
            dlg->reject();
    });
    // Started before the command, which blocks for as long as the dialog is open; the callback
    // then runs from the dialog's own event loop.
    timer.start(0);
    view.OnCommand(ID_HEX_CODE_DISPLAY);
    return seen;
}

// Opens the pane's context menu, notes which of its actions are enabled, then triggers
// the action named trigger (none when empty).
QStringList RunContextMenu(CRxView &view, const QString &trigger)
{
    QStringList enabled;
    QTimer::singleShot(0, &view, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator() && a->isEnabled())
                enabled << a->objectName();
        }
        // An empty name makes findChild match any action, so the empty trigger is ruled out
        // separately.
        if (QAction *a = menu->findChild<QAction *>(trigger); a && !trigger.isEmpty())
            a->trigger();
        // Ends the menu, so that the sendEvent call below can return.
        menu->close();
    });
    const QPoint at(20, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    // Returns after the menu has closed, so enabled is filled by then.
    QApplication::sendEvent(view.viewport(), &event);
    return enabled;
}

} // namespace

// Each test builds its own frame, socket and view as locals. The view must be gone at the end of a
// test, because CRxView keeps one current instance for the whole process and instanceAndFlags
// expects none at its start.
class TestRxView : public QObject
{
    Q_OBJECT
private slots:
    void instanceAndFlags();
    void appendInEachMode_data();
    void appendInEachMode();
    void modeThreeAndNoSocket();
    void appendToOwnText();
    void hexCodeDisplay_data();
    void hexCodeDisplay();
    void hexCodeDisplayRefuses_data();
    void hexCodeDisplayRefuses();
    void updateRules();
    void typedCharactersDiscarded();
    void contextMenuCopies_data();
    void contextMenuCopies();
    void txtEncoding();
};

void TestRxView::instanceAndFlags()
{
    QCOMPARE(CRxView::Instance(), nullptr);
    {
        // The inner block destroys the view before the last check, which expects the destructor to
        // clear Instance.
        CRxView view;
        QCOMPARE(CRxView::Instance(), &view);
        QCOMPARE(view.GetDispMode(), 2);
        QCOMPARE(view.GetViewChangeFlag(), 1);
        view.ToggleViewChangeFlag();
        QCOMPARE(view.GetViewChangeFlag(), 0);
        view.ToggleViewChangeFlag();
        QCOMPARE(view.GetViewChangeFlag(), 1);
    }
    QCOMPARE(CRxView::Instance(), nullptr);
}

void TestRxView::appendInEachMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("otherMode");
    QTest::newRow("hex") << int(HEX) << int(TXT);
    QTest::newRow("chr") << int(CHR) << int(HEX);
    QTest::newRow("txt") << int(TXT) << int(CHR);
}

void TestRxView::appendInEachMode()
{
    QFETCH(int, mode);
    QFETCH(int, otherMode);
    RxTestFrame frame;
    CCommSocket socket;
    frame.socket = &socket;
    CRxView view;
    view.resize(400, 300);
    view.show();
    view.SetDispMode(mode);
    ReceiveInto(socket, "AB\r\n", mode);
    view.Refresh();
    QVERIFY(view.IsShowing(socket.RecvText(DisplayMode(mode))));

    // The explicit length 4 keeps the zero byte, where a plain literal would stop after "C". The
    // chunk also holds 82 A0, one two-byte character in CP932.
    const std::string chunk = ReceiveAndAppend(view, socket, std::string("C\0\x82\xa0", 4), mode);
    QCOMPARE(view.Text(), StoreOf(socket, mode));
    // The return value is the chunk as this mode writes it, so it must be the tail of the pane's
    // text.
    QCOMPARE(view.Text().substr(view.Text().size() - chunk.size()), chunk);
    qint64 s, e;
    view.GetSel(s, e);
    // Appending leaves an empty selection at the very end of the text.
    QCOMPARE(s, qint64(StoreOf(socket, mode).size()));
    QCOMPARE(e, s);
    QVERIFY(!view.grab().isNull());

    // SetDispMode is followed by Refresh, which swaps in the other mode's store and puts the view
    // back at the top.
    view.SetDispMode(otherMode);
    view.Refresh();
    QVERIFY(view.IsShowing(socket.RecvText(DisplayMode(otherMode))));
    QCOMPARE(view.Text(), StoreOf(socket, otherMode));
    QCOMPARE(view.TopOffset(), 0);
}

// Refresh without a socket, or with a number that is no mode, leaves the text that was set before.
// In TXT2 it empties the pane instead, and a chunk that arrives later adds nothing.
void TestRxView::modeThreeAndNoSocket()
{
    RxTestFrame frame;
    CRxView view;
    view.SetText("kept");
    view.Refresh(); // no current socket
    QCOMPARE(view.Text(), std::string("kept"));

    CCommSocket socket;
    frame.socket = &socket;
    view.SetDispMode(TXT2);
    ReceiveAndAppend(view, socket, "hello", TXT2);
    view.Refresh();
    QCOMPARE(view.TextLength(), 0);
    ReceiveAndAppend(view, socket, "more", TXT2);
    QCOMPARE(view.TextLength(), 0);

    view.SetDispMode(7);
    view.SetText("kept");
    view.Refresh(); // not a mode
    QCOMPARE(view.Text(), std::string("kept"));
}

// A chunk that arrives while the pane shows something other than the entry's text goes after
// what it shows, as in an edit control.
void TestRxView::appendToOwnText()
{
    RxTestFrame frame;
    CCommSocket socket;
    frame.socket = &socket;
    CRxView view;
    // The pane now holds a text of its own and not the socket's store. The append must not change
    // that, although the store receives the same "XY".
    view.SetEmptyText();
    ReceiveAndAppend(view, socket, "XY", TXT);
    QCOMPARE(view.Text(), std::string("XY"));
    QVERIFY(view.ShowsOwnText());
}

void TestRxView::hexCodeDisplay_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("txt2");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("count");
    QTest::newRow("txt abc") << int(TXT) << QByteArray("ABC") << QByteArray() << 0 << 3 << u"41 42 43 "_s << u"3"_s;
    // The zero byte is selected alone and must come out as "00", so neither the text nor the count
    // may stop at it.
    QTest::newRow("txt zero byte") << int(TXT) << QByteArray("A\0B", 3) << QByteArray() << 1 << 2 << u"00 "_s << u"1"_s;
    // The TXT2 text has two characters for each byte. A start inside a pair moves on to the next
    // byte: 1 becomes byte 1 and the end 4 becomes byte 2, which leaves only 42.
    QTest::newRow("txt2 1..4 is byte 1") << int(TXT2) << QByteArray("ABC") << QByteArray("aabbcc") << 1 << 4
                                         << u"42 "_s << u"1"_s;
    QTest::newRow("txt2 2..6") << int(TXT2) << QByteArray("ABC") << QByteArray("aabbcc") << 2 << 6
                               << u"42 43 "_s << u"2"_s;
}

void TestRxView::hexCodeDisplay()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, txt2);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, text);
    QFETCH(QString, count);
    RxTestFrame frame;
    CCommSocket socket;
    frame.socket = &socket;
    ReceiveInto(socket, received.toStdString(), mode);
    CRxView view;
    view.SetDispMode(mode);
    view.Refresh();
    // Nothing renders TXT2: the pane is given the text it would show.
    if (!txt2.isEmpty())
        view.SetText(txt2.toStdString());
    view.SetSel(selStart, selEnd);
    // Must be alive while the command runs, to record any message box.
    MessageCapture boxes;
    const HexDialogSeen seen = RunHexCodeDisplay(view);
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.count, count);
    QVERIFY(seen.openAfterEnter);
    QVERIFY(seen.closedByEscape);
    qint64 s, e;
    // The command works out byte positions for the dialog but leaves the pane's own selection as
    // it was.
    view.GetSel(s, e);
    QCOMPARE(s, selStart);
    QCOMPARE(e, selEnd);
}

void TestRxView::hexCodeDisplayRefuses_data()
{
    QTest::addColumn<bool>("withSocket");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("message");
    QTest::newRow("hex") << true << int(HEX) << QByteArray() << 0 << 3 << kNotThisMode;
    QTest::newRow("chr") << true << int(CHR) << QByteArray() << 0 << 3 << kNotThisMode;
    QTest::newRow("txt empty selection") << true << int(TXT) << QByteArray() << 2 << 2 << kNoSelection;
    // Both ends map to byte 1, the start 1 by moving up and the end 2 exactly, so a selection of
    // one character holds no whole byte.
    QTest::newRow("txt2 maps to empty") << true << int(TXT2) << QByteArray("aabbcc") << 1 << 2 << kNoSelection;
    // Only the three bytes "ABC" were received, while the pane shows six characters. The selection
    // 2 to 5 starts inside the received data but ends past it, and that is enough to refuse.
    QTest::newRow("txt beyond raw") << true << int(TXT) << QByteArray("ABCDEF") << 2 << 5 << kNotReceived;
    // The empty message means that no box appears at all.
    QTest::newRow("no socket") << false << int(TXT) << QByteArray() << 0 << 3 << QString();
}

void TestRxView::hexCodeDisplayRefuses()
{
    QFETCH(bool, withSocket);
    QFETCH(int, mode);
    QFETCH(QByteArray, shown);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, message);
    RxTestFrame frame;
    CCommSocket socket;
    ReceiveInto(socket, "ABC", mode);
    CRxView view;
    view.SetDispMode(mode);
    if (withSocket) {
        frame.socket = &socket;
        view.Refresh();
        if (!shown.isEmpty())
            view.SetText(shown.toStdString());
    } else {
        // The frame has no socket here, so the pane gets its text directly and the selection is a
        // real one; the refusal can then only come from the missing socket.
        view.SetText("ABC");
    }
    view.SetSel(selStart, selEnd);
    MessageCapture boxes;
    const HexDialogSeen seen = RunHexCodeDisplay(view);
    QVERIFY(!seen.shown);
    // Compares the whole list, so a second box would fail too, and a silent refusal must leave the
    // list empty.
    QCOMPARE(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(boxes.captions, QStringList{u"Lumot"_s});
        QCOMPARE(boxes.types, QList<unsigned>{MB_OK});
    }
}

void TestRxView::updateRules()
{
    RxTestFrame frame;
    CCommSocket socket;
    frame.socket = &socket;
    ReceiveInto(socket, "ABCD", TXT);
    CRxView view;
    // Uses qFatal because QVERIFY leaves the function with a bare return, which a lambda returning
    // bool cannot do.
    auto enabled = [&view](int id) {
        CCmdUI ui(id);
        if (!view.OnUpdateCommand(ui))
            qFatal("update of %d not answered", id);
        return ui.m_bEnabled;
    };
    const int modes[] = {HEX, CHR, TXT, TXT2};
    for (int mode : modes) {
        view.SetDispMode(mode);
        view.Refresh();
        view.SetSel(0, 0);
        QVERIFY(!enabled(ID_HEX_CODE_DISPLAY));
        view.SelectAll();
        // HEX and CHR refuse the command even with everything selected. TXT has four characters,
        // so it is enabled. In TXT2 the pane is empty after Refresh, so the length test gives
        // false.
        QCOMPARE(enabled(ID_HEX_CODE_DISPLAY), mode == TXT || mode == TXT2 ? view.TextLength() > 0 : false);
    }
    view.SetDispMode(TXT);
    view.Refresh();
    view.SetSel(1, 3);
    QVERIFY(enabled(ID_HEX_CODE_DISPLAY));
    // Checked with 1 to 3 selected, so Cut and Copy are not disabled merely for want of a
    // selection.
    for (int id : {ID_EDIT_PASTE, ID_FILE_OPEN, ID_EDIT_CUT, ID_EDIT_COPY})
        QVERIFY2(!enabled(id), qPrintable(QString::number(id)));
    for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW}) {
        CCmdUI ui(id);
        QVERIFY(view.OnUpdateCommand(ui));
        QVERIFY(ui.m_bEnabled);
    }
    // A command that is not the pane's own must return false from both calls, which tells the
    // caller that it was not handled.
    CCmdUI other(ID_DISP_HEX);
    QVERIFY(!view.OnUpdateCommand(other));
    QVERIFY(!view.OnCommand(ID_DISP_HEX));
}

void TestRxView::typedCharactersDiscarded()
{
    RxTestFrame frame;
    CCommSocket socket;
    frame.socket = &socket;
    ReceiveInto(socket, "Hello\r\nWorld", TXT);
    CRxView view;
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.Refresh();
    // Selects "ll", so a key that did edit would replace it and show up in the text, and a key or
    // click that moved the caret would show up in the selection checked at the end.
    view.SetSel(2, 4);
    const std::string before = view.Text();
    QTest::keyClicks(&view, u"abc 123"_s);
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Delete})
        QTest::keyClick(&view, key);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_X, Qt::ControlModifier);
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, QPoint(40, 30));
    // Copy is refused here too, from its keys as from the command.
    QGuiApplication::clipboard()->setText(u"clip"_s);
    // Had either key copied, the clipboard would hold "ll" instead of "clip".
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"clip"_s);
    QCOMPARE(view.Text(), before);
    QCOMPARE(StoreOf(socket, TXT), std::string("Hello\r\nWorld"));
    qint64 s, e;
    view.GetSel(s, e);
    QCOMPARE(s, 2);
    QCOMPARE(e, 4);
}

// The tests defined below this line still run: main needs only the class declaration, and the moc
// file takes its list of slots from there.
QTEST_MAIN(TestRxView)
#include "tst_rxview.moc"

void TestRxView::contextMenuCopies_data()
{
    QTest::addColumn<int>("mode");
    // begin and end count received bytes, not shown characters, and end is exclusive. The bytes
    // are 41 42 82 A0 43 0D 0A 00 FF, so 1 to 7 runs from 42 to 0A and 5 to 9 takes the last four.
    // The HEX row ends between 82 and A0, since that mode shows each byte by itself.
    QTest::addColumn<int>("begin"); // the selected bytes
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("hex");
    QTest::newRow("txt, a pair and a line break") << int(TXT) << 1 << 7 << u"42 82 a0 43 0d 0a"_s;
    QTest::newRow("hex") << int(HEX) << 0 << 3 << u"41 42 82"_s;
    QTest::newRow("chr, control names") << int(CHR) << 5 << 9 << u"0d 0a 00 ff"_s;
}

// "ｺﾋﾟｰ" copies the selection as the pane shows it, "HEXでｺﾋﾟｰ" the bytes behind it as
// the hex code display writes them; both need a selection, "すべて選択" does not.
void TestRxView::contextMenuCopies()
{
    QFETCH(int, mode);
    QFETCH(int, begin);
    QFETCH(int, end);
    QFETCH(QString, hex);
    RxTestFrame frame;
    CCommSocket socket;
    frame.socket = &socket;
    // The literal is split before "C" because a hex escape takes every hex digit that follows, and
    // \xa0C would be one escape. The length 9 keeps the zero byte.
    ReceiveInto(socket, std::string("AB\x82\xa0" "C\r\n\0\xff", 9), mode);
    CRxView view;
    view.SetDispMode(mode);
    view.Refresh();
    view.resize(400, 200);
    view.show();
    QGuiApplication::clipboard()->setText(u"before"_s);
    // Nothing is selected yet, so only rxSelectAll is enabled, and triggering the disabled rxCopy
    // must leave the clipboard alone.
    QCOMPARE(RunContextMenu(view, u"rxCopy"_s), QStringList{u"rxSelectAll"_s});
    QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);

    const CModeText *text = socket.RecvText(DisplayMode(mode));
    // Turns byte positions into offsets in this mode's text, where one byte may take several
    // characters.
    const qint64 from = text->OffsetOf(begin), to = text->OffsetOf(end);
    view.SetSel(from, to);
    const QStringList all{u"rxCopy"_s, u"rxCopyHex"_s, u"rxSelectAll"_s};
    QCOMPARE(RunContextMenu(view, u"rxCopy"_s), all);
    const std::string shown = StoreOf(socket, mode).substr(size_t(from), size_t(to - from));
    QString expected = DecodeCp932(shown);
    // The store keeps CR LF, but the clipboard text is read back with LF alone.
    expected.replace(u"\r\n"_s, u"\n"_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QCOMPARE(RunContextMenu(view, u"rxCopyHex"_s), all);
    QCOMPARE(QGuiApplication::clipboard()->text(), hex);
    // A selection that ends inside a byte's text takes that byte.
    if (mode == HEX) {
        // Both ends now lie inside a byte's text, yet the first and last byte are still copied.
        // This differs from the TXT2 rows of hexCodeDisplay_data, where a start inside a pair
        // skips that byte.
        view.SetSel(from + 1, to - 2);
        RunContextMenu(view, u"rxCopyHex"_s);
        QCOMPARE(QGuiApplication::clipboard()->text(), hex);
    }
    view.SetSel(0, 0);
    RunContextMenu(view, u"rxSelectAll"_s);
    qint64 s = -1, e = -1;
    view.GetSel(s, e);
    QCOMPARE(s, 0);
    QCOMPARE(e, view.TextLength());
    // Edit's Copy stays refused in this pane.
    CCmdUI ui(ID_EDIT_COPY);
    QVERIFY(view.OnUpdateCommand(ui));
    QVERIFY(!ui.m_bEnabled);
}

// TXT read as UTF-8: characters of two to four bytes are one unit (wide ones two cells),
// a byte that starts none is a placeholder; offsets, the selection, the bytes and the
// hex code display stay in bytes. HEX keeps its own characters; CP932 is the default.
void TestRxView::txtEncoding()
{
    RxTestFrame frame;
    CCommSocket socket;
    frame.socket = &socket;
    // By offset: é is 0 to 2, 日 is 2 to 5, A is 5, the stray FF is 6 and the emoji is 7 to 11. The
    // literal is split before "A" so that the escape \xa5 does not swallow it.
    const std::string bytes = "\xc3\xa9\xe6\x97\xa5" "A\xff\xf0\x9f\x98\x80";
    ReceiveInto(socket, bytes, TXT);
    CRxView view;
    view.resize(400, 200);
    view.show();
    view.SetDispMode(TXT);
    view.Refresh();
    QCOMPARE(view.TxtEncoding(), TextEncoding::Cp932);
    view.SelectAll();
    QCOMPARE(view.SelectedText(), DecodeCp932(bytes));

    QVERIFY(view.OnCommand(ID_TXT_UTF8));
    QCOMPARE(view.TxtEncoding(), TextEncoding::Utf8);
    CCmdUI utf8(ID_TXT_UTF8), cp932(ID_TXT_CP932);
    QVERIFY(view.OnUpdateCommand(utf8) && view.OnUpdateCommand(cp932));
    QCOMPARE(utf8.m_nCheck, 1);
    QCOMPARE(cp932.m_nCheck, 0);
    // The encoding changes how the bytes are read, not the bytes that Text returns.
    QCOMPARE(view.Text(), bytes);
    view.SelectAll();
    QCOMPARE(view.SelectedText(), QString::fromUtf8("é日A") + QChar(0xFFFD) + QString::fromUtf8("😀"));
    view.SetSel(1, 4); // inside é and inside 日
    qint64 s = -1, e = -1;
    view.GetSel(s, e);
    // Under UTF-8 each end falls back to the start of its character: 1 goes to 0 and 4 goes to 2.
    QCOMPARE(s, 0);
    QCOMPARE(e, 2);
    QCOMPARE(view.Layout().ColumnOf(0, 6), 4); // é one cell, 日 two, A one
    // The stray byte is a unit of one byte, so 6 leads to 7, while the four-byte character leads
    // from 7 to 11.
    QCOMPARE(view.Layout().NextBoundary(6), 7);
    QCOMPARE(view.Layout().NextBoundary(7), 11);
    view.SetSel(2, 5);
    const HexDialogSeen seen = RunHexCodeDisplay(view);
    QCOMPARE(seen.text, u"e6 97 a5 "_s);
    QVERIFY(!view.grab().isNull());

    view.SetDispMode(HEX);
    view.Refresh();
    // Encoding is what the current mode draws with, and TxtEncoding is the choice kept for TXT.
    // HEX draws in CP932 without losing the UTF-8 choice, which applies again on return to TXT.
    QCOMPARE(view.Encoding(), TextEncoding::Cp932);
    QCOMPARE(view.TxtEncoding(), TextEncoding::Utf8);
    view.SetDispMode(TXT);
    view.Refresh();
    QCOMPARE(view.Encoding(), TextEncoding::Utf8);
    QVERIFY(view.OnCommand(ID_TXT_CP932));
    QCOMPARE(view.Encoding(), TextEncoding::Cp932);
    view.SetSel(1, 1);
    view.GetSel(s, e);
    QCOMPARE(s, 1); // in CP932 0xC3 and 0xA9 are characters of their own
}
