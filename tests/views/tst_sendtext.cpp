/*
 * Holds a text of bytes against two plain models written here, one that splits lines and one that
 * finds where characters begin, both worked out again from the whole text. The same line
 * comparison runs on fixed and random texts and after each random edit, undo and redo. The undo
 * tests also check the caret handed back, the modified flag and the exact bytes at each step. The
 * last test loads about 20 MiB through a progress callback that can stop the load.
 */
#include "sockets/sendtext.h"

#include "platform/cp932.h"

#include <QRandomGenerator>
#include <QTest>

#include <string>
#include <vector>

namespace {

using Merge = CSendText::Merge;

// The lines of bytes found again from nothing: a line ends at CR LF, a lone LF or a lone CR.
struct Lines {
    // Each break adds one entry to both lists and the end adds the last 0, so after splitLines
    // both have one entry per line. An empty text is one line.
    std::vector<int> starts{0};
    std::vector<int> breaks; // bytes of the break after each line; 0 for the last
};

// For "a\r\nb\rc" the starts are 0, 3 and 5 and the breaks 2, 1 and 0.
Lines splitLines(const std::string &b)
{
    Lines out;
    const size_t n = b.size();
    for (size_t i = 0; i < n; ++i) {
        // Stays 0 for a byte that ends no line. In "\r\r\n" the first CR has no LF right after it
        // and counts as 1; the second takes the LF and counts as 2.
        int len = 0;
        if (b[i] == '\r')
            len = i + 1 < n && b[i + 1] == '\n' ? 2 : 1;
        else if (b[i] == '\n')
            len = 1;
        if (len) {
            out.breaks.push_back(len);
            // Moves to the last byte of the break, and the loop's own step passes it. Without this
            // the LF of a CR LF would be found again as a second break.
            i += size_t(len - 1);
            out.starts.push_back(int(i + 1));
        }
    }
    // The last line has no break. A text that ends in one still gets an empty last line: "ab\r\n"
    // has starts 0 and 4.
    out.breaks.push_back(0);
    return out;
}

QString lineText(const CSendText &t, int line)
{
    return QStringLiteral("%1-%2+%3").arg(t.LineStart(line)).arg(t.LineEnd(line)).arg(t.BreakLength(line));
}

QString lineText(const Lines &l, int line)
{
    const int start = l.starts[size_t(line)];
    // Lines does not hold the size of the text, so the end of the last line is shown as -1. This
    // is for the message alone; compareLines takes that end from the text's size.
    const int end = size_t(line) + 1 < l.starts.size() ? l.starts[size_t(line) + 1] - l.breaks[size_t(line)] : -1;
    return QStringLiteral("%1-%2+%3").arg(start).arg(end).arg(l.breaks[size_t(line)]);
}

// Empty when the text's lines are the ones found from scratch, else what differs.
QString compareLines(const CSendText &t)
{
    // Built from the text's own bytes, so this shows that lines and bytes agree, not that the
    // bytes are the right ones. Callers compare the bytes themselves.
    const Lines ref = splitLines(t.Bytes());
    // Comes first because the loop below uses the text's line numbers to index the reference.
    if (t.LineCount() != int(ref.starts.size()))
        return QStringLiteral("%1 lines, expected %2").arg(t.LineCount()).arg(ref.starts.size());
    for (int i = 0; i < t.LineCount(); ++i) {
        const int end = i + 1 < t.LineCount() ? ref.starts[size_t(i) + 1] - ref.breaks[size_t(i)] : t.Size();
        if (t.LineStart(i) != ref.starts[size_t(i)] || t.LineEnd(i) != end || t.BreakLength(i) != ref.breaks[size_t(i)])
            return QStringLiteral("line %1 is %2, expected %3").arg(i).arg(lineText(t, i), lineText(ref, i));
    }
    int line = 0;
    for (int off = 0; off <= t.Size(); ++off) {
        // The break belongs to the line it ends.
        while (size_t(line) + 1 < ref.starts.size() && ref.starts[size_t(line) + 1] <= off)
            ++line;
        if (t.LineOf(off) != line)
            return QStringLiteral("LineOf(%1) = %2, expected %3").arg(off).arg(t.LineOf(off)).arg(line);
    }
    // Offsets outside the text are expected to give the first or the last line.
    if (t.LineOf(-5) != 0 || t.LineOf(t.Size() + 5) != t.LineCount() - 1)
        return QStringLiteral("LineOf does not clamp");
    return {};
}

// Character starts of bytes, left to right from the first byte, plus the end.
std::vector<int> charBoundaries(const std::string &b)
{
    const Cp932RoundTrip &t = Cp932RoundTripTables();
    std::vector<int> out;
    size_t i = 0;
    while (i < b.size()) {
        out.push_back(int(i));
        size_t len = 1;
        if (i + 1 < b.size()) {
            // The casts to uchar matter where char is signed: a byte from 0x80 up would turn
            // negative and spoil the index. Bytes 8A BF give 0x8abf.
            const unsigned code = unsigned(uchar(b[i])) << 8 | uchar(b[i + 1]);
            if (b[i] == '\r' && b[i + 1] == '\n')
                len = 2;
            else if (t.pair[code] != 0 && t.code[t.pair[code]] == code)
                len = 2;
        }
        i += len;
    }
    // The end counts as a boundary, so an empty text gives just 0, and a walk forwards or
    // backwards can be compared with the whole list.
    out.push_back(int(b.size()));
    return out;
}

// A pair that does not come back as itself (NEC-selected IBM extension, encoded as FA5C),
// an unassigned pair and a lone lead byte must each step as single bytes.
const char *const kPieces[] = {"A",    "\n",   "\r", "\r\n", "\r\r\n", "\n\r",     "\x8a\xbf",
                               "\xb1", "\x81", "\x80", "\xff", "\xed\x40", "\x85\x40", "\x81\x40"};

// Neighbouring pieces may combine: "\r" followed by "\n" becomes one CR LF, so the number of
// pieces tells neither the number of breaks nor that of characters.
std::string randomText(QRandomGenerator &rng, int pieces)
{
    std::string out;
    for (int i = 0; i < pieces; ++i)
        out += kPieces[rng.bounded(int(std::size(kPieces)))];
    return out;
}

// One step of an undoSteps row. Only Replace uses the offsets, the bytes and the merge kind; the
// other kinds call for a group, the modified flag or an undo.
struct Op {
    enum Kind { Replace, Begin, End, Clean, Dirty, Undo } kind;
    int from = 0;
    int to = 0;
    std::string bytes;
    Merge merge = Merge::None;
};

// Replaces the bytes from the first offset up to, not including, the second. Without a merge kind
// the rows expect it to be an undo step of its own.
Op put(int from, int to, const char *bytes, Merge merge = Merge::None)
{
    return Op{Op::Replace, from, to, bytes, merge};
}
// The offset is where the bytes go in, so a run continues after the bytes of the last call: a
// kanji typed at 2 is followed by typing at 4.
Op type(int at, const char *bytes) { return put(at, at, bytes, Merge::Typing); }
// Takes the caret before the key, so a run counts down: 4, 3, 2 on "abcd" leaves "a".
Op backspace(int at) { return put(at - 1, at, "", Merge::Backspace); }
// The caret stays while the text closes up, so a run repeats the same offset: three times at 1 on
// "abcd" leaves "a".
Op del(int at) { return put(at, at + 1, "", Merge::Delete); }
Op mark(Op::Kind kind) { return Op{kind, 0, 0, {}, Merge::None}; }

using Ops = std::vector<Op>;

} // namespace

// Lets QTest carry these types in its data columns. The macro has to stand outside any namespace,
// hence its place after the anonymous one.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Ops)

class TestSendText : public QObject
{
    Q_OBJECT
private slots:
    // QTest calls each slot once per row that the slot of the same name with _data has added.
    void linesAndCharacters_data();
    void linesAndCharacters();
    void randomEditsKeepLinesAndUndo_data();
    void randomEditsKeepLinesAndUndo();
    void undoSteps_data();
    void undoSteps();
    void loadInSteps_data();
    void loadInSteps();
};

void TestSendText::linesAndCharacters_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::newRow("empty") << std::string();
    // Seven breaks and so eight lines, starting at 0, 3, 5, 7, 9, 11, 13 and 14. The "\n\r" is two
    // breaks, since only CR before LF joins.
    QTest::newRow("breaks of every kind") << std::string("a\r\nb\rc\nd\r\r\ne\n\rf");
    QTest::newRow("ends with CR") << std::string("ab\r");
    QTest::newRow("ends with CR LF") << std::string("ab\r\n");
    QTest::newRow("breaks only") << std::string("\n\n\r\r\r\n\n\r\n");
    // A lone lead byte takes the next byte as its trail, so the pairs after it shift.
    QTest::newRow("lead shifts pairs") << std::string("\x81\x8a\xbf\x8a\xbf");
    // CR and LF are never the second byte of a pair, so the lead bytes stay single and the breaks
    // whole. The last lead byte has nothing after it.
    QTest::newRow("lead before break") << std::string("\x8a\r\n\x81\n\x81");
    // A fixed seed gives the same texts in each run, so a failing row can be run again by its
    // name.
    QRandomGenerator rng(4711);
    for (int i = 0; i < 40; ++i)
        QTest::addRow("random %d", i) << randomText(rng, int(rng.bounded(1, 200)));
}

void TestSendText::linesAndCharacters()
{
    QFETCH(std::string, bytes);
    const CSendText text(bytes);
    QCOMPARE(text.Bytes(), bytes);
    const QString lines = compareLines(text);
    QVERIFY2(lines.isEmpty(), qPrintable(lines));

    const std::vector<int> ref = charBoundaries(bytes);
    std::vector<int> forward{0};
    for (int p = 0; p < text.Size();) {
        p = text.NextChar(p);
        forward.push_back(p);
    }
    QCOMPARE(forward, ref);
    QCOMPARE(text.NextChar(text.Size()), text.Size());
    // Filled from the front while walking back from the end, so it comes out in the same order as
    // the reference.
    std::vector<int> backward{text.Size()};
    for (int p = text.Size(); p > 0;) {
        p = text.PrevChar(p);
        backward.insert(backward.begin(), p);
    }
    QCOMPARE(backward, ref);
    QCOMPARE(text.PrevChar(0), 0);
    // Index of the character that holds the offset: the last boundary not past it. At the end of
    // the text this is the end itself.
    size_t k = 0;
    for (int off = 0; off <= text.Size(); ++off) {
        while (k + 1 < ref.size() && ref[k + 1] <= off)
            ++k;
        QCOMPARE(text.CharStart(off), ref[k]);
        // From inside a character, steps go to the characters around it.
        if (off < text.Size())
            QCOMPARE(text.NextChar(off), ref[k + 1]);
        // In "A" followed by a kanji the boundaries are 0, 1 and 3. From 2, inside the kanji, the
        // step back goes to 0, not to the kanji's own start at 1.
        if (ref[k] < off)
            QCOMPARE(text.PrevChar(off), k > 0 ? ref[k - 1] : 0);
    }
}

void TestSendText::randomEditsKeepLinesAndUndo_data()
{
    QTest::addColumn<quint32>("seed");
    // When set, the edits not made as keys fall beside CR and LF bytes, where they split a CR LF
    // or join one.
    QTest::addColumn<bool>("nearBreaks");
    QTest::newRow("anywhere 1") << 1u << false;
    QTest::newRow("anywhere 2") << 2u << false;
    QTest::newRow("anywhere 3") << 3u << false;
    QTest::newRow("around breaks 1") << 11u << true;
    QTest::newRow("around breaks 2") << 12u << true;
    QTest::newRow("around breaks 3") << 13u << true;
}

// Random edits, typed runs, undos and redos: after each, the lines are the ones found from
// scratch, the change reported keeps the lines around it, and undoing everything gives the
// text back.
void TestSendText::randomEditsKeepLinesAndUndo()
{
    QFETCH(quint32, seed);
    QFETCH(bool, nearBreaks);
    QRandomGenerator rng(seed);
    const std::string original = randomText(rng, 60);
    CSendText text(original);
    int caret = 0;
    int steps = 0;

    // A failed check in here returns from the lambda alone, so callers ask currentTestFailed
    // afterwards and stop the test themselves.
    const auto checkUndoState = [&](int stepCaret) {
        QVERIFY(stepCaret >= 0 && stepCaret <= text.Size());
        const QString lines = compareLines(text);
        QVERIFY2(lines.isEmpty(), qPrintable(lines));
        // Nothing here drops the clean point at the start.
        QCOMPARE(text.IsModified(), text.CanUndo());
        QVERIFY(text.CanUndo() || text.Bytes() == original);
    };

    for (int round = 0; round < 1500; ++round) {
        if (rng.bounded(10) == 0 && text.CanUndo()) {
            // Undo a few, then either redo them all or edit below, which drops them.
            const std::string done = text.Bytes();
            // One to three undos. Fewer are made when the steps run out, so the redo loop goes by
            // the count of those really done.
            const int n = int(rng.bounded(1, 4));
            int undone = 0;
            for (int u = 0; u < n && text.CanUndo(); ++u, ++undone) {
                QVERIFY(text.Undo(caret));
                checkUndoState(caret);
                if (QTest::currentTestFailed())
                    return;
            }
            // Half the time all undone steps are redone and the round ends with the earlier text.
            // Otherwise the round goes on to an edit with those steps still waiting to be redone.
            if (rng.bounded(2)) {
                for (int r = 0; r < undone; ++r) {
                    QVERIFY(text.Redo(caret));
                    checkUndoState(caret);
                    if (QTest::currentTestFailed())
                        return;
                }
                QVERIFY(!text.CanRedo());
                QCOMPARE(text.Bytes(), done);
                continue;
            }
        }
        const std::string before = text.Bytes();
        const Lines old = splitLines(before);
        int from = 0;
        int to = 0;
        std::string ins;
        Merge merge = Merge::None;
        caret = std::clamp(caret, 0, text.Size());
        if (rng.bounded(3) == 0) {
            // Typing, backspace or delete at the caret, as the keys do.
            const int key = int(rng.bounded(3));
            if (key == 0) {
                from = to = caret;
                // Mostly a plain letter, so that typed runs get long enough to join; one time in
                // five any piece, breaks and lone lead bytes among them.
                ins = rng.bounded(5) ? "a" : kPieces[rng.bounded(int(std::size(kPieces)))];
                merge = Merge::Typing;
            } else if (key == 1) {
                // Removes one or two bytes whatever they are, so it may cut a pair or a CR LF in
                // half. At the start of the text the range is empty, and the "z" below goes in
                // under this merge kind.
                from = std::max(0, caret - int(rng.bounded(1, 3)));
                to = caret;
                merge = Merge::Backspace;
            } else {
                from = caret;
                to = std::min(text.Size(), caret + int(rng.bounded(1, 3)));
                merge = Merge::Delete;
            }
        } else if (nearBreaks) {
            // Both sides of each break byte. A CR LF at 4 gives 4, 5, 5 and 6, so its middle is
            // picked twice as often as either end.
            std::vector<int> spots;
            for (int i = 0; i < text.Size(); ++i)
                if (before[size_t(i)] == '\r' || before[size_t(i)] == '\n')
                    spots.insert(spots.end(), {i, i + 1});
            from = spots.empty() ? int(rng.bounded(text.Size() + 1)) : spots[rng.bounded(int(spots.size()))];
            // Zero to two bytes, enough to take out a whole CR LF or just half of it.
            to = std::min(text.Size(), from + int(rng.bounded(3)));
            static const char *const kNear[] = {"", "\n", "\r", "\r\n", "x", "\n\r"};
            ins = kNear[rng.bounded(int(std::size(kNear)))];
        } else {
            from = int(rng.bounded(text.Size() + 1));
            // Deletes outgrow inserts past 200 bytes: the text stays near that size.
            to = std::min(text.Size(), from + int(rng.bounded(text.Size() > 200 ? 12 : 4)));
            ins = randomText(rng, int(rng.bounded(5)));
        }
        // Every round records a step, so an edit after undos always drops them.
        if (from == to && ins.empty())
            ins = "z";
        const bool grouped = rng.bounded(20) == 0;
        if (grouped)
            text.BeginGroup();
        const CSendText::Change change = text.Replace(from, to, ins, merge);
        // The added CR joins the expected bytes too, so the comparison below covers both edits at
        // once.
        if (grouped) {
            // A second edit in the same group, right after the first.
            text.Replace(from + int(ins.size()), from + int(ins.size()), "\r");
            text.EndGroup();
            ins += '\r';
        }
        // Typing leaves the caret behind the new bytes and the other edits leave it where they
        // began, so a key edit in the next round can carry on the run.
        caret = merge == Merge::Typing ? from + int(ins.size()) : from;
        ++steps;

        const std::string &now = text.Bytes();
        QCOMPARE(now, before.substr(0, size_t(from)) + ins + before.substr(size_t(to)));
        const QString lines = compareLines(text);
        QVERIFY2(lines.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(lines)));
        // 0 lies within any text, so here the call checks only the lines and the undo state.
        checkUndoState(0);
        if (QTest::currentTestFailed())
            return;
        // The reported change covers the first edit alone and cannot be held against the lines
        // after both.
        if (grouped)
            continue;
        // The lines before the change are as they were, those after it only moved.
        const Lines fresh = splitLines(now);
        const int delta = int(ins.size()) - (to - from);
        const int oldCount = int(old.starts.size());
        QCOMPARE(text.LineCount(), oldCount - change.removed + change.added);
        QVERIFY(change.first >= 0 && change.first + change.removed <= oldCount);
        // Breaks are compared as well as starts: an LF put right after a lone CR makes that line's
        // break 2 bytes long, so the change has to include that line.
        for (int i = 0; i < change.first; ++i) {
            QCOMPARE(fresh.starts[size_t(i)], old.starts[size_t(i)]);
            QCOMPARE(fresh.breaks[size_t(i)], old.breaks[size_t(i)]);
        }
        for (int i = change.first + change.removed; i < oldCount; ++i) {
            const int j = i - change.removed + change.added;
            QCOMPARE(fresh.starts[size_t(j)], old.starts[size_t(i)] + delta);
            QCOMPARE(fresh.breaks[size_t(j)], old.breaks[size_t(i)]);
        }
    }
    // About one round in twenty ends after its redos without an edit, so some 1425 of the 1500 are
    // expected to get here.
    QVERIFY(steps > 1000);

    const std::string edited = text.Bytes();
    int undos = 0;
    while (text.Undo(caret)) {
        ++undos;
        checkUndoState(caret);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(text.Bytes(), original);
    QVERIFY(!text.IsModified());
    // Exactly as many redos as there were undos must lead back to the edited text, and one more
    // must be refused.
    for (int r = 0; r < undos; ++r) {
        QVERIFY(text.Redo(caret));
        checkUndoState(caret);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(!text.Redo(caret));
    QCOMPARE(text.Bytes(), edited);
}

void TestSendText::undoSteps_data()
{
    QTest::addColumn<std::string>("initial");
    QTest::addColumn<Ops>("ops");
    // The text after the edits, then after each undo until none is left; a leading '*':
    // modified there.
    QTest::addColumn<QByteArrayList>("states");

    QTest::newRow("typed run") << std::string() << Ops{type(0, "a"), type(1, "b"), type(2, "\x8a\xbf")}
                               << QByteArrayList{"*ab\x8a\xbf", ""};
    // The break joins neither the typing before it nor the typing after it, which makes three
    // steps: "ab", the CR LF and "cd".
    QTest::newRow("break ends the run")
        << std::string() << Ops{type(0, "a"), type(1, "b"), type(2, "\r\n"), type(4, "c"), type(5, "d")}
        << QByteArrayList{"*ab\r\ncd", "*ab\r\n", "*ab", ""};
    // The second letter goes in before the first, not where the first ended, so the two stay
    // separate steps.
    QTest::newRow("typed elsewhere") << std::string() << Ops{type(0, "a"), type(0, "b")}
                                     << QByteArrayList{"*ba", "*a", ""};
    // The replaced selection and the typing after it are one step, so a single undo brings "xyz"
    // back.
    QTest::newRow("typed over a selection")
        << std::string("xyz") << Ops{put(0, 3, "a", Merge::Typing), type(1, "b")}
        << QByteArrayList{"*ab", "xyz"};
    QTest::newRow("backspaces") << std::string("abcd") << Ops{backspace(4), backspace(3), backspace(2)}
                                << QByteArrayList{"*a", "abcd"};
    QTest::newRow("backspace over a break")
        << std::string("ab\ncd") << Ops{backspace(5), backspace(4), backspace(3), backspace(2)}
        << QByteArrayList{"*a", "*ab", "*ab\n", "ab\ncd"};
    QTest::newRow("deletes") << std::string("abcd") << Ops{del(1), del(1), del(1)}
                             << QByteArrayList{"*a", "abcd"};
    QTest::newRow("typing then backspace")
        << std::string() << Ops{type(0, "a"), type(1, "b"), backspace(2), type(1, "c")}
        << QByteArrayList{"*ac", "*a", "*ab", ""};
    // Typing on from the clean text starts a new step, so undo can stop there. One undo further
    // the empty text counts as modified, because the clean state is now ahead of it.
    QTest::newRow("no join across the clean point")
        << std::string() << Ops{type(0, "a"), mark(Op::Clean), type(1, "b"), type(2, "c")}
        << QByteArrayList{"*abc", "a", "*"};
    // The clean text was "ab", and the edit after the undo drops the step that led to it. No undo
    // or redo reaches it any more, so each state left is modified.
    QTest::newRow("clean point in the dropped redo tail")
        << std::string() << Ops{type(0, "a"), put(1, 1, "b"), mark(Op::Clean), mark(Op::Undo), put(1, 1, "c")}
        << QByteArrayList{"*ac", "*a", "*"};
    QTest::newRow("clean point before the dropped redo tail")
        << std::string("x") << Ops{put(1, 1, "a"), put(2, 2, "b"), mark(Op::Undo), put(2, 2, "c")}
        << QByteArrayList{"*xac", "*xa", "x"};
    // Forcing the flag leaves no clean state at all: even the text from the start is modified
    // after the undo.
    QTest::newRow("forced modified")
        << std::string() << Ops{type(0, "a"), mark(Op::Dirty)} << QByteArrayList{"*a", "*"};
    QTest::newRow("group") << std::string("abc")
                           << Ops{mark(Op::Begin), put(0, 1, "\r"), put(3, 3, "\n"), type(4, "d"), mark(Op::End),
                                  type(5, "e")}
                           << QByteArrayList{"*\rbc\nde", "*\rbc\nd", "abc"};
    // A closed group takes no more typing, even when it holds a single typed character and the
    // next one follows right behind it.
    QTest::newRow("group of one typed character")
        << std::string() << Ops{mark(Op::Begin), type(0, "a"), mark(Op::End), type(1, "b")}
        << QByteArrayList{"*ab", "*a", ""};
    // The inner end does not close the outer group: the three deletes undo together, from "d" back
    // to "abcd", and the fourth is a step of its own.
    QTest::newRow("nested group") << std::string("abcd")
                                  << Ops{mark(Op::Begin), del(0), mark(Op::Begin), del(0), mark(Op::End), del(0),
                                         mark(Op::End), del(0)}
                                  << QByteArrayList{"*", "*d", "abcd"};
}

void TestSendText::undoSteps()
{
    QFETCH(std::string, initial);
    QFETCH(Ops, ops);
    QFETCH(QByteArrayList, states);
    CSendText text(initial);
    int caret = 0;
    for (const Op &op : ops) {
        switch (op.kind) {
        case Op::Replace:
            text.Replace(op.from, op.to, op.bytes, op.merge);
            break;
        case Op::Begin:
            text.BeginGroup();
            break;
        case Op::End:
            text.EndGroup();
            break;
        case Op::Clean:
            text.SetModified(false);
            break;
        case Op::Dirty:
            text.SetModified(true);
            break;
        case Op::Undo:
            QVERIFY(text.Undo(caret));
            break;
        }
    }
    // Takes off the leading '*' before comparing the bytes and holds it against the modified flag.
    const auto compareState = [&](const QByteArray &expected) {
        const bool modified = expected.startsWith('*');
        QCOMPARE(QByteArray::fromStdString(text.Bytes()), expected.mid(modified ? 1 : 0));
        QCOMPARE(text.IsModified(), modified);
    };
    compareState(states.first());
    for (qsizetype i = 1; i < states.size() && !QTest::currentTestFailed(); ++i) {
        QVERIFY(text.Undo(caret));
        QVERIFY(caret >= 0 && caret <= text.Size());
        compareState(states[i]);
    }
    if (QTest::currentTestFailed())
        return;
    // The undos made are one fewer than the states listed, so a row also fixes the exact number of
    // steps.
    QVERIFY(!text.CanUndo());
    QVERIFY(!text.Undo(caret));
    for (qsizetype i = 1; i < states.size(); ++i)
        QVERIFY(text.Redo(caret));
    QVERIFY(!text.CanRedo());
    // Cuts the first character without looking, so the first state of each row has to begin with
    // '*'.
    QCOMPARE(QByteArray::fromStdString(text.Bytes()), states.first().mid(1));
}

void TestSendText::loadInSteps_data()
{
    QTest::addColumn<std::string>("line");
    QTest::newRow("LF") << std::string("0123456789 \x8a\xbf\xb1 send me\n");
    QTest::newRow("CR LF") << std::string("0123456789\r\n\r\n");
    // Nine bytes a line put a CR as the last byte of the first step and its LF after it.
    QTest::newRow("CR LF across a step") << std::string("1234567\r\n");
    // Lines with no LF at all still load in steps.
    QTest::newRow("CR") << std::string("0123456789 abc\r");
    // With no break anywhere in the repeated part, the steps cannot depend on finding the end of a
    // line.
    QTest::newRow("one long line") << std::string("0123456789abcdef");
}

void TestSendText::loadInSteps()
{
    QFETCH(std::string, line);
    std::string bytes;
    bytes.reserve(20u << 20);
    while (bytes.size() + line.size() <= (20u << 20))
        bytes += line;
    // Leaves the last line without a break, whichever kind of break the row repeats.
    bytes += "tail";

    std::vector<size_t> seen;
    const auto loaded = CSendText::Load(bytes, [&](size_t done) {
        seen.push_back(done);
        return true;
    });
    QVERIFY(loaded);
    // A load that reports only once at the end would not get here with four calls.
    QVERIFY2(seen.size() >= 4, qPrintable(QString::number(seen.size())));
    for (size_t i = 0; i < seen.size(); ++i) {
        QVERIFY(seen[i] > 0 && seen[i] <= bytes.size());
        if (i > 0)
            QVERIFY(seen[i] > seen[i - 1]);
    }
    QCOMPARE(loaded->Bytes(), bytes);
    const Lines ref = splitLines(bytes);
    QCOMPARE(loaded->LineCount(), int(ref.starts.size()));
    for (int i = 0; i < loaded->LineCount(); ++i) {
        // The CR LF row has about three million lines; the message is built only for a line that
        // differs.
        if (loaded->LineStart(i) != ref.starts[size_t(i)] || loaded->BreakLength(i) != ref.breaks[size_t(i)])
            QFAIL(qPrintable(QStringLiteral("line %1 is %2, expected %3")
                                 .arg(i)
                                 .arg(lineText(*loaded, i), lineText(ref, i))));
    }
    QCOMPARE(loaded->IsModified(), false);

    // Giving up at the first step or a later one gives nothing.
    for (const size_t stopAt : {size_t(1), seen.size() / 2 + 1}) {
        size_t calls = 0;
        // With 3 as the limit the first two calls answer true and the third false. The count
        // compared below shows that no further call follows the refusal.
        const auto stopped = CSendText::Load(bytes, [&](size_t) { return ++calls < stopAt; });
        QVERIFY(!stopped);
        QCOMPARE(calls, stopAt);
    }
}

// Runs with a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestSendText)
#include "tst_sendtext.moc"
