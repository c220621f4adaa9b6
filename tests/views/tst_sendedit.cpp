/*
 * Checks that CSendEdit holds CP932 text byte for byte and that its positions are byte offsets,
 * through loading, selecting, typing, pasting, input method commits and undo. The tests with a
 * _data slot run once per table row; the others build their text themselves. A test loads bytes
 * with SetText, places the selection with SetSel, sends an edit as a widget would receive it, and
 * then compares GetText with the exact bytes expected. Characters CP932 lacks are followed through
 * the inputRefused signal as well. The edits are built afresh in each test, so the tests share no
 * text, only the installed translation.
 */
#include "views/sendedit.h"

#include "platform/language.h"
#include "tests/views/txview_testframe.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <QRandomGenerator>

#include <memory>

namespace {

// The length form is for text with a zero byte in it; the other overload stops at the first zero.
std::string bytes(const char *s, size_t n) { return std::string(s, n); }
std::string bytes(const char *s) { return std::string(s); }

// Reaches the clipboard hooks without a clipboard.
class Edit : public CSendEdit
{
public:
    using CSendEdit::CreateMimeDataFromSelection;
    using CSendEdit::InsertFromMimeData;
};

} // namespace

// QTest::addColumn and QFETCH carry std::string through QVariant, which needs this declaration at
// global scope before the first use.
Q_DECLARE_METATYPE(std::string)

class TestSendEdit : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus _data, so the two have to be renamed
    // together. The column names must also match the variable names in QFETCH.
    void roundTrip_data();
    void roundTrip();
    void offsetsAcrossDoubleByte();
    void typedBreakFollowsFileStyle_data();
    void typedBreakFollowsFileStyle();
    void refusesWhatCp932CannotHold_data();
    void refusesWhatCp932CannotHold();
    void leftOutMessage_data();
    void leftOutMessage();
    void pasteOfNothingKeepsSelection();
    void copyKeepsUndecodableBytes();
    void editKeepsBreaksOutsideIt_data();
    void editKeepsBreaksOutsideIt();
    void typedWordIsOneUndoStep();
    void randomEditsKeepBytesOutside();
};

void TestSendEdit::roundTrip_data()
{
    QTest::addColumn<std::string>("in");
    QTest::addColumn<int>("lines");
    QTest::newRow("empty") << bytes("") << 1;
    // A break at the very end opens one more, empty line: AB, CD and nothing make 3.
    QTest::newRow("CR LF") << bytes("AB\r\nCD\r\n") << 3;
    QTest::newRow("lone LF and CR LF") << bytes("A\nB\r\nC") << 3;
    QTest::newRow("lone CR") << bytes("A\rB") << 2;
    // The first CR is a break of its own and CR LF is the second, so the lines are A, an empty one
    // and B.
    QTest::newRow("CR then CR LF") << bytes("A\r\r\nB") << 3;
    QTest::newRow("kana and kanji") << bytes("\xb1\xb2\x8a\xbf\x8e\x9a") << 1;
    QTest::newRow("undecodable single bytes") << bytes("\x80\xa0\xfd\xfe\xff") << 1;
    QTest::newRow("unassigned pair") << bytes("\x85\x40") << 1;
    QTest::newRow("lead byte at the end") << bytes("A\x81") << 1;
    // CR and LF are not valid second bytes, so a lead byte in front of them stays alone and the
    // break still counts: two lines of one byte and an empty last one.
    QTest::newRow("lead byte before a break") << bytes("\x81\r\n\x81\n") << 3;
    // Decodes to the same kanji as FA 5C, which is what encoding that kanji gives.
    QTest::newRow("duplicate kanji code") << bytes("\xed\x40\xfa\x5c") << 1;
    // The explicit length is needed, as the literal would otherwise end after "a".
    QTest::newRow("zero byte") << bytes("a\0b", 3) << 1;
    // Built in several steps: breaks of every kind and pairs on each side of every step's end.
    std::string many;
    // A piece is 56 bytes with five breaks: CR LF, LF, CR, LF, CR LF. LF before CR counts as two
    // breaks, not one. The literal is split before "A" because A is a hex digit and would be read
    // as part of the escape.
    const std::string piece = "\x82\xa0" "A" + std::string(40, 'x') + "\r\nB\n\rC\x8a\xbf\n\x8e\x9a\r\n";
    while (many.size() < (4u << 20) + 1000)
        many += piece;
    // The text consists of whole pieces, so the division is exact: 74917 pieces give 374585 breaks
    // and therefore 374586 lines.
    QTest::newRow("several steps") << many << int(many.size() / piece.size() * 5 + 1);
}

void TestSendEdit::roundTrip()
{
    QFETCH(std::string, in);
    QFETCH(int, lines);
    CSendEdit edit;
    edit.SetText(in);
    QCOMPARE(edit.GetText(), in);
    QCOMPARE(edit.GetTextLength(), int(in.size()));
    QCOMPARE(edit.GetLineCount(), lines);
    // Line starts, lengths and breaks add up to the bytes.
    std::string joined;
    // GetLine leaves out the break, so the bytes between the end of one line and LineIndex of the
    // next are taken from the input. For "AB\r\nCD\r\n" the starts are 0, 4 and 8, and bytes 2 to
    // 3 are filled in after "AB". A wrong start, length or break shows up as a mismatch here or in
    // the final comparison.
    for (int i = 0; i < lines; ++i) {
        QCOMPARE(edit.LineIndex(i), int(joined.size()));
        const std::string line = edit.GetLine(i);
        QCOMPARE(edit.LineLength(i), int(line.size()));
        joined += line;
        if (i + 1 < lines)
            joined.append(in, joined.size(), size_t(edit.LineIndex(i + 1)) - joined.size());
    }
    QCOMPARE(joined, in);
}

void TestSendEdit::offsetsAcrossDoubleByte()
{
    CSendEdit edit;
    // "あA" CR LF "漢字B": bytes 0-1 あ, 2 A, 3-4 break, 5-6 漢, 7-8 字, 9 B.
    edit.SetText(bytes("\x82\xa0" "A\r\n\x8a\xbf\x8e\x9a" "B"));
    QCOMPARE(edit.GetLineCount(), 2);
    QCOMPARE(edit.LineIndex(1), 5);
    QCOMPARE(edit.LineLength(0), 3);
    QCOMPARE(edit.LineLength(1), 5);
    // Offset 4 is the LF of the CR LF, and a break belongs to the line it ends.
    QCOMPARE(edit.LineFromChar(4), 0);
    QCOMPARE(edit.LineFromChar(5), 1);
    QCOMPARE(edit.GetLine(1), bytes("\x8a\xbf\x8e\x9a" "B"));

    edit.SetSel(2, 7);
    // The CR LF, two bytes in the offsets, is a single "\n" in the decoded text.
    QCOMPARE(edit.SelectedText(), QStringLiteral("A\n漢"));
    int start = -1, end = -1;
    edit.GetSel(start, end);
    QCOMPARE(start, 2);
    QCOMPARE(end, 7);
    QCOMPARE(edit.LineFromChar(-1), 0);

    // Offsets inside a character or a CR LF go to its start; the caret steps over them whole.
    auto caretAfter = [&](int offset, Qt::Key key) {
        // With Key_unknown no key is sent, so the result shows just where SetSel put the caret.
        // Start and end are captured by reference and overwritten by each call.
        edit.SetSel(offset, offset);
        if (key != Qt::Key_unknown)
            QTest::keyClick(&edit, key);
        edit.GetSel(start, end);
        return end;
    };
    QCOMPARE(caretAfter(1, Qt::Key_unknown), 0);
    QCOMPARE(caretAfter(4, Qt::Key_unknown), 3);
    QCOMPARE(caretAfter(8, Qt::Key_unknown), 7);
    QCOMPARE(caretAfter(3, Qt::Key_Right), 5);
    QCOMPARE(caretAfter(5, Qt::Key_Left), 3);
    QCOMPARE(caretAfter(7, Qt::Key_Right), 9);
    QCOMPARE(caretAfter(9, Qt::Key_Right), 10);
    QCOMPARE(edit.LineIndex(2), -1);
    QCOMPARE(edit.LineLength(2), 0);

    // The lines follow edits.
    edit.SetSel(0, 0);
    edit.ReplaceSel(bytes("\x8a\xbf"));
    QCOMPARE(edit.LineIndex(1), 7);
    QCOMPARE(edit.GetTextLength(), 12);
}

void TestSendEdit::typedBreakFollowsFileStyle_data()
{
    QTest::addColumn<std::string>("in");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<std::string>("out");
    QTest::newRow("CR LF text") << bytes("A\r\nB") << int(Qt::NoModifier) << bytes("A\r\nB\r\nC");
    QTest::newRow("LF text") << bytes("A\nB") << int(Qt::NoModifier) << bytes("A\nB\nC");
    // A text without a break has no style to follow, and the typed break is then CR LF.
    QTest::newRow("shift+Enter breaks the line") << bytes("AB") << int(Qt::ShiftModifier) << bytes("AB\r\nC");
}

void TestSendEdit::typedBreakFollowsFileStyle()
{
    QFETCH(std::string, in);
    QFETCH(int, modifiers);
    QFETCH(std::string, out);
    CSendEdit edit;
    edit.SetText(in);
    // SetSel(-1, -1) puts the caret at the end of the text, where the expected bytes have the new
    // break.
    edit.SetSel(-1, -1);
    QTest::keyClick(&edit, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    // The letter typed after the break shows that the caret went past the whole of it.
    QTest::keyClicks(&edit, QStringLiteral("C"));
    QCOMPARE(edit.GetText(), out);
}

void TestSendEdit::refusesWhatCp932CannotHold_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::string>("out");
    // What the status bar says: the characters left out, or the refusal of a typed one.
    QTest::addColumn<QStringList>("leftOut");
    QTest::addColumn<bool>("refused");
    const std::string kept = bytes("xy");
    QTest::newRow("paste euro sign") << QStringLiteral("paste") << QStringLiteral("A€B") << bytes("xABy")
                                     << QStringList{QStringLiteral("€")} << false;
    // The emoji is two UTF-16 units but has to be reported as one character.
    QTest::newRow("paste emoji") << QStringLiteral("paste") << QStringLiteral("A\U0001F600") << bytes("xAy")
                                 << QStringList{QStringLiteral("\U0001F600")} << false;
    // Repeats are listed again, so two euro signs give two entries.
    QTest::newRow("paste of what CP932 lacks only") << QStringLiteral("paste") << QStringLiteral("€€") << kept
                                                    << QStringList{QStringLiteral("€"), QStringLiteral("€")} << false;
    QTest::newRow("paste mixed") << QStringLiteral("paste") << QStringLiteral("café-日本-€")
                                 << bytes("xcaf-\x93\xfa\x96\x7b-y")
                                 << QStringList{QStringLiteral("é"), QStringLiteral("€")} << false;
    QTest::newRow("paste kanji lines") << QStringLiteral("paste") << QStringLiteral("漢\r\nB")
                                       << bytes("x\x8a\xbf\r\nBy") << QStringList{} << false;
    // A single typed character is refused with a message of its own; pastes and input method
    // commits instead keep what fits and name the rest.
    QTest::newRow("type euro sign") << QStringLiteral("key") << QStringLiteral("€") << kept << QStringList{} << true;
    QTest::newRow("type kana") << QStringLiteral("key") << QStringLiteral("ｱ") << bytes("x\xb1y") << QStringList{}
                               << false;
    QTest::newRow("input method hangul") << QStringLiteral("im") << QStringLiteral("한") << kept
                                         << QStringList{QStringLiteral("한")} << false;
    QTest::newRow("input method kanji and hangul") << QStringLiteral("im") << QStringLiteral("日本한")
                                                   << bytes("x\x93\xfa\x96\x7by")
                                                   << QStringList{QStringLiteral("한")} << false;
    QTest::newRow("input method kanji") << QStringLiteral("im") << QStringLiteral("日本")
                                        << bytes("x\x93\xfa\x96\x7by") << QStringList{} << false;
}

void TestSendEdit::refusesWhatCp932CannotHold()
{
    QFETCH(QString, way);
    QFETCH(QString, text);
    QFETCH(std::string, out);
    QFETCH(QStringList, leftOut);
    QFETCH(bool, refused);
    Edit edit;
    edit.SetText(bytes("xy"));
    edit.SetSel(1, 1);
    // The spy is set up after the text is loaded, so it records only what the input under test
    // causes.
    QSignalSpy refusals(&edit, &CSendEdit::inputRefused);
    if (way == QStringLiteral("paste")) {
        QMimeData data;
        data.setText(text);
        edit.InsertFromMimeData(&data);
    } else if (way == QStringLiteral("key")) {
        // A typed character the way a keyboard layout delivers it: a key press with text.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&edit, &press);
    } else {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(&edit, &event);
    }
    QCOMPARE(edit.GetText(), out);
    QStringList status;
    if (refused)
        status << CSendEdit::RefusedInputText();
    if (!leftOut.isEmpty())
        status << CSendEdit::LeftOutText(leftOut);
    QStringList told;
    for (const QList<QVariant> &args : refusals)
        told << args.at(0).toString();
    // Comparing whole lists also checks the number of messages: a row with nothing refused or left
    // out expects no signal at all.
    QCOMPARE(told, status);
}

// The status bar names what was left out in full words, the first few of many.
void TestSendEdit::leftOutMessage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("leftOut");
    QTest::addColumn<QString>("message");
    const QStringList two{QStringLiteral("é"), QStringLiteral("€")};
    // With six characters the message still counts 6 but names only the first five, followed by an
    // ellipsis.
    const QStringList many = QStringLiteral("é € ü ß ñ ø").split(u' ');
    QTest::newRow("en, one") << QStringLiteral("en") << QStringList{QStringLiteral("€")}
                             << QStringLiteral("1 character cannot be written in Shift-JIS and was left out: €");
    QTest::newRow("en, two") << QStringLiteral("en") << two
                             << QStringLiteral("2 characters cannot be written in Shift-JIS and were left out: é €");
    QTest::newRow("en, many") << QStringLiteral("en") << many
                              << QStringLiteral("6 characters cannot be written in Shift-JIS and were left out: "
                                                "é € ü ß ñ …");
    QTest::newRow("ja, two") << QStringLiteral("ja") << two
                             << QStringLiteral("Shift-JIS で表せない 2 文字を除いて入力しました: é €");
}

void TestSendEdit::leftOutMessage()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, leftOut);
    QFETCH(QString, message);
    QVERIFY(InstallTranslations(lang));
    QCOMPARE(CSendEdit::LeftOutText(leftOut), message);
    // Leaves Japanese installed for the tests that run after this one.
    InstallTranslations(QStringLiteral("ja"));
}

// A paste of nothing CP932 holds leaves the selection it would have replaced.
void TestSendEdit::pasteOfNothingKeepsSelection()
{
    TestFrame frame;
    Edit edit;
    edit.SetText(bytes("xyz"));
    edit.SetSel(1, 2);
    QMimeData data;
    data.setText(QStringLiteral("€"));
    edit.InsertFromMimeData(&data);
    QCOMPARE(edit.GetText(), bytes("xyz"));
    QVERIFY(edit.HasSelection());
}

void TestSendEdit::copyKeepsUndecodableBytes()
{
    Edit edit;
    // The LF matters too: the text pasted into has no break, where a typed one would become CR LF,
    // yet the pasted one must stay LF. The literal is split for the same reason as in
    // roundTrip_data, to keep A out of the escape.
    const std::string in = bytes("\x80" "A\n\xff\x85\x40");
    edit.SetText(in);
    edit.selectAll();
    // The caller owns the returned data, hence the unique_ptr. It must not depend on the edit's
    // text, which is replaced before the paste.
    const std::unique_ptr<QMimeData> data(edit.CreateMimeDataFromSelection());
    edit.SetText(bytes("[]"));
    edit.SetSel(1, 1);
    edit.InsertFromMimeData(data.get());
    QCOMPARE(edit.GetText(), "[" + in + "]");
}

namespace {

// The ways a selection can be replaced; "insert" is the bytes ReplaceSel is given.
enum EditWay { Delete, Backspace, Cut, Type, Replace, WayCount };

void applyEdit(CSendEdit &edit, EditWay way, const std::string &insert)
{
    switch (way) {
    case Delete: QTest::keyClick(&edit, Qt::Key_Delete); break;
    case Backspace: QTest::keyClick(&edit, Qt::Key_Backspace); break;
    case Cut: edit.cut(); break;
    // The bytes are typed as Latin-1, so this way suits ASCII only; the callers pass "x" or "q".
    // Delete, Backspace and Cut ignore the argument.
    case Type: QTest::keyClicks(&edit, QString::fromLatin1(insert.data(), qsizetype(insert.size()))); break;
    case Replace: edit.ReplaceSel(insert); break;
    case WayCount: break;
    }
}

} // namespace

void TestSendEdit::editKeepsBreaksOutsideIt_data()
{
    QTest::addColumn<std::string>("in");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("way");
    QTest::addColumn<std::string>("out");
    const std::string lfCr = bytes("A\nB\rC");
    const std::string crLfLf = bytes("A\r\nB\nC");
    // Offsets are A 0, LF 1, B 2, CR 3, C 4. Removing 2 to 4 takes B with its CR, and the LF
    // before it must not take on the style of the removed break.
    QTest::newRow("delete line and CR") << lfCr << 2 << 4 << int(Delete) << bytes("A\nC");
    QTest::newRow("backspace line and CR") << lfCr << 2 << 4 << int(Backspace) << bytes("A\nC");
    QTest::newRow("cut line and CR") << lfCr << 2 << 4 << int(Cut) << bytes("A\nC");
    QTest::newRow("type over line and CR") << lfCr << 2 << 4 << int(Type) << bytes("A\nxC");
    QTest::newRow("replace line and CR") << lfCr << 2 << 4 << int(Replace) << bytes("A\nxC");
    QTest::newRow("delete line and LF after CR LF") << crLfLf << 3 << 5 << int(Delete) << bytes("A\r\nC");
    // Bytes 2 to 4, B LF C, go away; the CR in front and the CR LF behind keep their own kinds.
    QTest::newRow("replace two lines") << bytes("A\rB\nC\r\nD") << 2 << 5 << int(Replace)
                                                   << bytes("A\rx\r\nD");
}

void TestSendEdit::editKeepsBreaksOutsideIt()
{
    QFETCH(std::string, in);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, way);
    QFETCH(std::string, out);
    CSendEdit edit;
    edit.SetText(in);
    edit.SetSel(start, end);
    applyEdit(edit, EditWay(way), bytes("x"));
    QCOMPARE(edit.GetText(), out);
    // One undo has to restore everything, so replacing a selection, removal and insertion
    // together, is a single step.
    edit.undo();
    QCOMPARE(edit.GetText(), in);
}

void TestSendEdit::typedWordIsOneUndoStep()
{
    CSendEdit edit;
    edit.SetText(bytes("A\nB"));
    edit.SetSel(-1, -1);
    QTest::keyClicks(&edit, QStringLiteral("word"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.GetText(), bytes("A\nBwor"));
    // The first undo takes back the Backspace and the second the whole word. Were the letters
    // separate steps, "A\nBwor" would be left here.
    edit.undo();
    edit.undo();
    QCOMPARE(edit.GetText(), bytes("A\nB"));
}

void TestSendEdit::randomEditsKeepBytesOutside()
{
    // Mixed breaks, kanji and kana; each edit is compared with the same edit on the bytes,
    // and undoing it gives the bytes back.
    static const char *const pieces[] = {"A", "B", "\n", "\r", "\r\n", "\x8a\xbf", "\xb1", "\r\r\n"};
    static const char *const inserts[] = {"", "x", "\n", "\r", "y\r\nz", "\r\n\r", "\x8e\x9a\n"};
    // The fixed seed repeats the same rounds on each run, so a failing round can be reproduced.
    QRandomGenerator rng(4711);
    CSendEdit edit;
    for (int round = 0; round < 500; ++round) {
        std::string in;
        // The upper bound is exclusive, so a text has 1 to 11 pieces.
        const int count = int(rng.bounded(1, 12));
        for (int i = 0; i < count; ++i)
            in += pieces[rng.bounded(int(std::size(pieces)))];
        edit.SetText(in);
        // Offsets on character boundaries, as the pane puts them.
        int a = 0, b = 0, unused = 0;
        // SetSel moves an offset inside a character or CR LF to its start, and GetSel's end reads
        // it back: in "\x8a\xbf", offset 1 becomes 0. The + 1 lets the end of the text be chosen
        // too.
        edit.SetSel(int(rng.bounded(int(in.size()) + 1)), 0);
        edit.GetSel(unused, a);
        edit.SetSel(int(rng.bounded(int(in.size()) + 1)), 0);
        edit.GetSel(unused, b);
        if (a > b)
            std::swap(a, b);
        const EditWay way = EditWay(rng.bounded(int(WayCount)));
        const std::string insert = way == Type ? bytes("q") : way == Replace
            ? bytes(inserts[rng.bounded(int(std::size(inserts)))]) : bytes("");
        // The selection is set before a and b are widened below. The edit must find the
        // neighbouring character by itself; the widened range serves only to build the expected
        // bytes.
        edit.SetSel(a, b);
        // Without a selection Delete takes the next character and Backspace the previous one. At
        // the end or start of the text there is none, and the range stays empty, as it does for
        // Cut.
        if (a == b && way == Delete && b < int(in.size()))
            b = CSendText(in).NextChar(b); // one character, a CR LF counting as one
        else if (a == b && way == Backspace && a > 0)
            a = CSendText(in).PrevChar(a);
        // The bytes are spliced with no regard to breaks, so inserting "\n" right after a "\r"
        // must give exactly these two bytes, though they now read as one break.
        const std::string expected = in.substr(0, size_t(a)) + insert + in.substr(size_t(b));
        applyEdit(edit, way, insert);
        const QString what = QStringLiteral("round %1: %2 [%3,%4) way %5")
                                 .arg(round)
                                 .arg(QString::fromLatin1(QByteArray::fromStdString(in).toHex()))
                                 .arg(a)
                                 .arg(b)
                                 .arg(int(way));
        QVERIFY2(edit.GetText() == expected, qPrintable(what));
        // A round may change nothing, such as Delete at the end of the text, and then there may be
        // no step to undo.
        if (edit.IsUndoAvailable()) {
            edit.undo();
            QVERIFY2(edit.GetText() == in, qPrintable(QStringLiteral("undo ") + what));
        }
    }
}

// QTEST_MAIN supplies the application object the widgets need and runs the slots. The moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSendEdit)
#include "tst_sendedit.moc"
