#include "sockets/sendtext.h"

#include "tests/views/sendtext_reference.h"

#include <QRandomGenerator>
#include <QTest>

#include <string>
#include <vector>

namespace {

using Merge = CSendText::Merge;
using namespace sendtextref;

// A pair that does not come back as itself (NEC-selected IBM extension, encoded as FA5C),
// an unassigned pair and a lone lead byte must each step as single bytes.
const char *const kPieces[] = {"A",    "\n",   "\r", "\r\n", "\r\r\n", "\n\r",     "\x8a\xbf",
                               "\xb1", "\x81", "\x80", "\xff", "\xed\x40", "\x85\x40", "\x81\x40"};

std::string randomText(QRandomGenerator &rng, int pieces)
{
    std::string out;
    for (int i = 0; i < pieces; ++i)
        out += kPieces[rng.bounded(int(std::size(kPieces)))];
    return out;
}

struct Op {
    enum Kind { Replace, Begin, End, Clean, Dirty, Undo, Redo, Forget } kind;
    int from = 0;
    int to = 0;
    std::string bytes;
    Merge merge = Merge::None;
};

Op put(int from, int to, const char *bytes, Merge merge = Merge::None)
{
    return Op{Op::Replace, from, to, bytes, merge};
}
Op type(int at, const char *bytes) { return put(at, at, bytes, Merge::Typing); }
Op backspace(int at) { return put(at - 1, at, "", Merge::Backspace); }
Op del(int at) { return put(at, at + 1, "", Merge::Delete); }
Op mark(Op::Kind kind) { return Op{kind, 0, 0, {}, Merge::None}; }

using Ops = std::vector<Op>;

} // namespace

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Ops)

class TestSendText : public QObject
{
    Q_OBJECT
private slots:
    void linesAndCharacters_data();
    void linesAndCharacters();
    void randomEditsKeepLinesAndUndo_data();
    void randomEditsKeepLinesAndUndo();
    void editsAtBlockJoins_data();
    void editsAtBlockJoins();
    void undoSteps_data();
    void undoSteps();
    void loadInSteps_data();
    void loadInSteps();
};

void TestSendText::linesAndCharacters_data()
{
    QTest::addColumn<std::string>("bytes");
    // Lines a block holds at most; 0: as a text is loaded.
    QTest::addColumn<int>("blockLines");
    for (const int blockLines : {0, 2, 5}) {
        const QByteArray blocks = blockLines ? " in blocks of " + QByteArray::number(blockLines) : QByteArray();
        QTest::addRow("empty%s", blocks.data()) << std::string() << blockLines;
        QTest::addRow("breaks of every kind%s", blocks.data()) << std::string("a\r\nb\rc\nd\r\r\ne\n\rf") << blockLines;
        QTest::addRow("ends with CR%s", blocks.data()) << std::string("ab\r") << blockLines;
        QTest::addRow("ends with CR LF%s", blocks.data()) << std::string("ab\r\n") << blockLines;
        QTest::addRow("breaks only%s", blocks.data()) << std::string("\n\n\r\r\r\n\n\r\n") << blockLines;
        // A lone lead byte takes the next byte as its trail, so the pairs after it shift.
        QTest::addRow("lead shifts pairs%s", blocks.data()) << std::string("\x81\x8a\xbf\x8a\xbf") << blockLines;
        QTest::addRow("lead before break%s", blocks.data()) << std::string("\x8a\r\n\x81\n\x81") << blockLines;
        // Pairs whose both bytes may lead one: where a character starts depends on the run's start.
        QTest::addRow("run of lead bytes%s", blocks.data()) << "A" + std::string(12, '\x88') + "\x9f\x88\x9f" << blockLines;
        QTest::addRow("leads from E0%s", blocks.data()) << std::string("\xe0\xe0\x40\xe9\x9f\xe9\x9f\xfb\xfc\x40") << blockLines;
        QTest::addRow("run of lead bytes shifted%s", blocks.data()) << std::string("\x9f\x88\x9f\x88\x9f\x88\x9f\x88") << blockLines;
        QRandomGenerator rng(4711);
        for (int i = 0; i < 40; ++i)
            QTest::addRow("random %d%s", i, blocks.data()) << randomText(rng, int(rng.bounded(1, 200))) << blockLines;
    }
}

void TestSendText::linesAndCharacters()
{
    QFETCH(std::string, bytes);
    QFETCH(int, blockLines);
    CSendText text(bytes);
    if (blockLines)
        text.SetBlockLimits(blockLines, blockLines * 4);
    QCOMPARE(text.Text(), bytes);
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
    std::vector<int> backward{text.Size()};
    for (int p = text.Size(); p > 0;) {
        p = text.PrevChar(p);
        backward.insert(backward.begin(), p);
    }
    QCOMPARE(backward, ref);
    QCOMPARE(text.PrevChar(0), 0);
    size_t k = 0;
    for (int off = 0; off <= text.Size(); ++off) {
        while (k + 1 < ref.size() && ref[k + 1] <= off)
            ++k;
        QCOMPARE(text.CharStart(off), ref[k]);
        // From inside a character, steps go to the characters around it.
        if (off < text.Size())
            QCOMPARE(text.NextChar(off), ref[k + 1]);
        if (ref[k] < off)
            QCOMPARE(text.PrevChar(off), k > 0 ? ref[k - 1] : 0);
    }
}

void TestSendText::randomEditsKeepLinesAndUndo_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("nearBreaks");
    // Limits of a block (0: as a text is loaded): small ones put edits across block joins,
    // blocks cut and joined, and lines outgrowing a block.
    QTest::addColumn<int>("blockLines");
    QTest::addColumn<int>("blockBytes");
    QTest::newRow("anywhere 1") << 1u << false << 0 << 0;
    QTest::newRow("anywhere 2") << 2u << false << 0 << 0;
    QTest::newRow("anywhere 3") << 3u << false << 0 << 0;
    QTest::newRow("around breaks 1") << 11u << true << 0 << 0;
    QTest::newRow("around breaks 2") << 12u << true << 0 << 0;
    QTest::newRow("around breaks 3") << 13u << true << 0 << 0;
    QTest::newRow("small blocks 1") << 21u << false << 4 << 16;
    QTest::newRow("small blocks 2") << 22u << false << 6 << 40;
    QTest::newRow("small blocks around breaks 1") << 31u << true << 4 << 16;
    QTest::newRow("small blocks around breaks 2") << 32u << true << 3 << 1000;
    QTest::newRow("long lines in small blocks") << 41u << false << 8 << 6;
}

// Random edits, typed runs, undos and redos: after each, the lines are the ones found from
// scratch, the change reported keeps the lines around it, and undoing everything gives the
// text back.
void TestSendText::randomEditsKeepLinesAndUndo()
{
    QFETCH(quint32, seed);
    QFETCH(bool, nearBreaks);
    QFETCH(int, blockLines);
    QFETCH(int, blockBytes);
    QRandomGenerator rng(seed);
    const std::string original = randomText(rng, 60);
    CSendText text(original);
    if (blockLines)
        text.SetBlockLimits(blockLines, blockBytes);
    int caret = 0;
    int steps = 0;
    int mostBlocks = 0;

    // An undo or redo tells the lines and the bytes it replaced.
    const auto undoRedo = [&](bool back) {
        const std::string before = text.Text();
        CSendText::Change change;
        CSendText::Replaced replaced;
        QVERIFY(back ? text.Undo(caret, &change, &replaced) : text.Redo(caret, &change, &replaced));
        const QString moved = checkChange(before, text, change);
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
        const std::string now = text.Text();
        QVERIFY(replaced.from >= 0 && size_t(replaced.from) + replaced.removed.size() <= before.size());
        QCOMPARE(before.substr(size_t(replaced.from), replaced.removed.size()), replaced.removed);
        QCOMPARE(before.substr(0, size_t(replaced.from)) + text.Mid(replaced.from, replaced.length)
                     + before.substr(size_t(replaced.from) + replaced.removed.size()),
                 now);
    };
    const auto checkUndoState = [&](int stepCaret) {
        mostBlocks = std::max(mostBlocks, text.BlockCount());
        QVERIFY(stepCaret >= 0 && stepCaret <= text.Size());
        const QString lines = compareLines(text);
        QVERIFY2(lines.isEmpty(), qPrintable(lines));
        // Nothing here drops the clean point at the start.
        QCOMPARE(text.IsModified(), text.CanUndo());
        QVERIFY(text.CanUndo() || text.Text() == original);
    };

    for (int round = 0; round < 1500; ++round) {
        if (rng.bounded(10) == 0 && text.CanUndo()) {
            // Undo a few, then either redo them all or edit below, which drops them.
            const std::string done = text.Text();
            const int n = int(rng.bounded(1, 4));
            int undone = 0;
            for (int u = 0; u < n && text.CanUndo(); ++u, ++undone) {
                undoRedo(true);
                checkUndoState(caret);
                if (QTest::currentTestFailed())
                    return;
            }
            if (rng.bounded(2)) {
                for (int r = 0; r < undone; ++r) {
                    undoRedo(false);
                    checkUndoState(caret);
                    if (QTest::currentTestFailed())
                        return;
                }
                QVERIFY(!text.CanRedo());
                QCOMPARE(text.Text(), done);
                continue;
            }
        }
        const std::string before = text.Text();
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
                ins = rng.bounded(5) ? "a" : kPieces[rng.bounded(int(std::size(kPieces)))];
                merge = Merge::Typing;
            } else if (key == 1) {
                from = std::max(0, caret - int(rng.bounded(1, 3)));
                to = caret;
                merge = Merge::Backspace;
            } else {
                from = caret;
                to = std::min(text.Size(), caret + int(rng.bounded(1, 3)));
                merge = Merge::Delete;
            }
        } else if (nearBreaks) {
            std::vector<int> spots;
            for (int i = 0; i < text.Size(); ++i)
                if (before[size_t(i)] == '\r' || before[size_t(i)] == '\n')
                    spots.insert(spots.end(), {i, i + 1});
            from = spots.empty() ? int(rng.bounded(text.Size() + 1)) : spots[rng.bounded(int(spots.size()))];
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
        if (grouped) {
            // A second edit in the same group, right after the first.
            text.Replace(from + int(ins.size()), from + int(ins.size()), "\r");
            text.EndGroup();
            ins += '\r';
        }
        caret = merge == Merge::Typing ? from + int(ins.size()) : from;
        ++steps;

        const std::string now = text.Text();
        QCOMPARE(now, before.substr(0, size_t(from)) + ins + before.substr(size_t(to)));
        const QString lines = compareLines(text);
        QVERIFY2(lines.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(lines)));
        checkUndoState(0);
        if (QTest::currentTestFailed())
            return;
        if (grouped)
            continue;
        // The lines before the change are as they were, those after it only moved.
        const QString moved = checkChange(before, text, change);
        QVERIFY2(moved.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(moved)));
    }
    QVERIFY(steps > 1000);
    if (blockLines)
        QVERIFY2(mostBlocks > 4, qPrintable(QString::number(mostBlocks)));

    const std::string edited = text.Text();
    int undos = 0;
    while (text.CanUndo()) {
        undoRedo(true);
        ++undos;
        checkUndoState(caret);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(text.Text(), original);
    QVERIFY(!text.IsModified());
    for (int r = 0; r < undos; ++r) {
        undoRedo(false);
        checkUndoState(caret);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(!text.Redo(caret));
    QCOMPARE(text.Text(), edited);
}

void TestSendText::editsAtBlockJoins_data()
{
    // Blocks of at most 4 lines and 16 bytes: the text is cut every 2 lines or 8 bytes.
    QTest::addColumn<std::string>("initial");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<std::string>("bytes");
    const std::string crs = "a\rb\rc\rd\re\rf\r";
    QTest::newRow("LF after a lone CR that ends a block") << crs << 4 << 4 << std::string("\n");
    QTest::newRow("CR before an LF that begins a block") << std::string("a\nb\nc\nd\n") << 4 << 4 << std::string("\r");
    QTest::newRow("CR LF split at a block join") << std::string("a\r\nb\r\nc\r\nd\r\n") << 7 << 7 << std::string("x");
    QTest::newRow("across blocks") << std::string("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\n") << 4 << 20 << std::string("x");
    QTest::newRow("all of it") << std::string("l0\nl1\nl2\nl3\nl4\nl5\n") << 0 << 18 << std::string();
    QTest::newRow("a line grows past a block")
        << std::string("l0\nl1\nl2\nl3\n") << 4 << 4 << std::string(40, 'w');
    QTest::newRow("many lines put in a block")
        << std::string("l0\nl1\nl2\nl3\n") << 3 << 3 << std::string("a\nb\r\nc\rd\ne\nf\ng\nh\ni\nj\n");
    QTest::newRow("the empty last line") << std::string("l0\nl1\n") << 6 << 6 << std::string("\n\n\n");
}

// An edit where blocks meet finds the lines there as from scratch, and its undo and redo
// give the text back as it was.
void TestSendText::editsAtBlockJoins()
{
    QFETCH(std::string, initial);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(std::string, bytes);
    CSendText text(initial);
    text.SetBlockLimits(4, 16);
    QVERIFY(initial.size() < 8 || text.BlockCount() > 1);
    const CSendText::Change change = text.Replace(from, to, bytes);
    const std::string edited = initial.substr(0, size_t(from)) + bytes + initial.substr(size_t(to));
    QCOMPARE(text.Text(), edited);
    QVERIFY(text.Equals(edited));
    QVERIFY(!text.Equals(edited + "x"));
    QVERIFY(edited.empty() || !text.Equals("x" + edited.substr(1)));
    std::string copied(100, 'y');
    text.CopyText(copied);
    QCOMPARE(copied, edited);
    QString problem = compareLines(text);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem = checkChange(initial, text, change);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    for (int line = 0; line < text.LineCount(); ++line)
        QCOMPARE(text.LineBytes(line), std::string_view(edited).substr(size_t(text.LineStart(line)),
                                                                      size_t(text.LineEnd(line) - text.LineStart(line))));
    int caret = 0;
    QVERIFY(text.Undo(caret));
    QCOMPARE(text.Text(), initial);
    problem = compareLines(text);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(text.Redo(caret));
    QCOMPARE(text.Text(), edited);
    problem = compareLines(text);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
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
    QTest::newRow("break ends the run")
        << std::string() << Ops{type(0, "a"), type(1, "b"), type(2, "\r\n"), type(4, "c"), type(5, "d")}
        << QByteArrayList{"*ab\r\ncd", "*ab\r\n", "*ab", ""};
    QTest::newRow("typed elsewhere") << std::string() << Ops{type(0, "a"), type(0, "b")}
                                     << QByteArrayList{"*ba", "*a", ""};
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
    QTest::newRow("no join across the clean point")
        << std::string() << Ops{type(0, "a"), mark(Op::Clean), type(1, "b"), type(2, "c")}
        << QByteArrayList{"*abc", "a", "*"};
    QTest::newRow("clean point in the dropped redo tail")
        << std::string() << Ops{type(0, "a"), put(1, 1, "b"), mark(Op::Clean), mark(Op::Undo), put(1, 1, "c")}
        << QByteArrayList{"*ac", "*a", "*"};
    QTest::newRow("clean point before the dropped redo tail")
        << std::string("x") << Ops{put(1, 1, "a"), put(2, 2, "b"), mark(Op::Undo), put(2, 2, "c")}
        << QByteArrayList{"*xac", "*xa", "x"};
    QTest::newRow("forced modified")
        << std::string() << Ops{type(0, "a"), mark(Op::Dirty)} << QByteArrayList{"*a", "*"};
    QTest::newRow("group") << std::string("abc")
                           << Ops{mark(Op::Begin), put(0, 1, "\r"), put(3, 3, "\n"), type(4, "d"), mark(Op::End),
                                  type(5, "e")}
                           << QByteArrayList{"*\rbc\nde", "*\rbc\nd", "abc"};
    QTest::newRow("group of one typed character")
        << std::string() << Ops{mark(Op::Begin), type(0, "a"), mark(Op::End), type(1, "b")}
        << QByteArrayList{"*ab", "*a", ""};
    // An undo inside a group ends its step: what follows is a step of its own.
    QTest::newRow("undo in an open group")
        << std::string() << Ops{mark(Op::Begin), put(0, 0, "a"), mark(Op::Undo), put(0, 0, "b"), mark(Op::End)}
        << QByteArrayList{"*b", ""};
    QTest::newRow("undo in an open group after other steps")
        << std::string("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\n")
        << Ops{put(0, 0, "a"), put(13, 13, "b"), mark(Op::Begin), put(7, 7, "c"), put(22, 22, "d"), mark(Op::Undo),
               put(31, 31, "e"), put(3, 3, "f"), mark(Op::End)}
        << QByteArrayList{"*al0f\nl1\nl2\nl3\nbl4\nl5\nl6\nl7\nl8\nl9e\n", "*al0\nl1\nl2\nl3\nbl4\nl5\nl6\nl7\nl8\nl9\n",
                          "*al0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\n", "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\n"};
    QTest::newRow("redo in an open group")
        << std::string("x") << Ops{put(1, 1, "a"), mark(Op::Undo), mark(Op::Begin), mark(Op::Redo), put(0, 0, "b"),
                                   mark(Op::End)}
        << QByteArrayList{"*bxa", "*xa", "x"};
    QTest::newRow("history cleared in an open group")
        << std::string() << Ops{mark(Op::Begin), put(0, 0, "a"), mark(Op::Forget), put(1, 1, "b"), mark(Op::End)}
        << QByteArrayList{"*ab", "*a"};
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
        case Op::Redo:
            QVERIFY(text.Redo(caret));
            break;
        case Op::Forget:
            text.ClearUndo();
            break;
        }
    }
    const auto compareState = [&](const QByteArray &expected) {
        const bool modified = expected.startsWith('*');
        QCOMPARE(QByteArray::fromStdString(text.Text()), expected.mid(modified ? 1 : 0));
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
    QVERIFY(!text.CanUndo());
    QVERIFY(!text.Undo(caret));
    for (qsizetype i = 1; i < states.size(); ++i)
        QVERIFY(text.Redo(caret));
    QVERIFY(!text.CanRedo());
    QCOMPARE(QByteArray::fromStdString(text.Text()), states.first().mid(1));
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
    QTest::newRow("one long line") << std::string("0123456789abcdef");
}

void TestSendText::loadInSteps()
{
    QFETCH(std::string, line);
    std::string bytes;
    bytes.reserve(20u << 20);
    while (bytes.size() + line.size() <= (20u << 20))
        bytes += line;
    bytes += "tail";

    std::vector<size_t> seen;
    const auto loaded = CSendText::Load(bytes, [&](size_t done) {
        seen.push_back(done);
        return true;
    });
    QVERIFY(loaded);
    QVERIFY2(seen.size() >= 4, qPrintable(QString::number(seen.size())));
    for (size_t i = 0; i < seen.size(); ++i) {
        QVERIFY(seen[i] > 0 && seen[i] <= bytes.size());
        if (i > 0)
            QVERIFY(seen[i] > seen[i - 1]);
    }
    QCOMPARE(loaded->Text(), bytes);
    const Lines ref = splitLines(bytes);
    QCOMPARE(loaded->LineCount(), int(ref.starts.size()));
    for (int i = 0; i < loaded->LineCount(); ++i) {
        if (loaded->LineStart(i) != ref.starts[size_t(i)] || loaded->BreakLength(i) != ref.breaks[size_t(i)])
            QFAIL(qPrintable(QStringLiteral("line %1 is %2, expected %3")
                                 .arg(i)
                                 .arg(lineText(*loaded, i), lineText(ref, i))));
    }
    QCOMPARE(loaded->IsModified(), false);

    // Giving up at the first step or a later one gives nothing.
    for (const size_t stopAt : {size_t(1), seen.size() / 2 + 1}) {
        size_t calls = 0;
        const auto stopped = CSendText::Load(bytes, [&](size_t) { return ++calls < stopAt; });
        QVERIFY(!stopped);
        QCOMPARE(calls, stopAt);
    }
}

QTEST_GUILESS_MAIN(TestSendText)
#include "tst_sendtext.moc"
