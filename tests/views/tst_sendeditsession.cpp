// Random editing sessions, the same real events sent to the send pane and to a plain text
// editor holding the same text: after every step both hold the same text and selection,
// and every few steps they show the same pixels.
#include "views/sendedit.h"

#include "tests/views/plaineditor.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(std::string)

namespace {

struct Key {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
};

// Page Up and Page Down are compared with the plain editor in tst_sendeditview; here they
// would reach a step of the plain editor's undo that changes nothing (Return at the start
// of a text that had a break cut and a space typed), which the pane does not copy.
const Key kKeys[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
    {"Delete", Qt::Key_Delete, Qt::NoModifier},
    {"Tab", Qt::Key_Tab, Qt::NoModifier},
    {"Left", Qt::Key_Left, Qt::NoModifier},
    {"Right", Qt::Key_Right, Qt::NoModifier},
    {"Up", Qt::Key_Up, Qt::NoModifier},
    {"Down", Qt::Key_Down, Qt::NoModifier},
    {"Home", Qt::Key_Home, Qt::NoModifier},
    {"End", Qt::Key_End, Qt::NoModifier},
    {"C+Left", Qt::Key_Left, Qt::ControlModifier},
    {"C+Right", Qt::Key_Right, Qt::ControlModifier},
    {"S+Left", Qt::Key_Left, Qt::ShiftModifier},
    {"S+Right", Qt::Key_Right, Qt::ShiftModifier},
    {"S+Up", Qt::Key_Up, Qt::ShiftModifier},
    {"S+Down", Qt::Key_Down, Qt::ShiftModifier},
    {"S+Home", Qt::Key_Home, Qt::ShiftModifier},
    {"S+End", Qt::Key_End, Qt::ShiftModifier},
    {"CS+Left", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
    {"CS+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
    {"C+Home", Qt::Key_Home, Qt::ControlModifier},
    {"C+End", Qt::Key_End, Qt::ControlModifier},
    {"C+A", Qt::Key_A, Qt::ControlModifier},
};

const char *const kWords[] = {"ab", "word", "x", "send", "data", "q7", "longerword", "id"};
// Kanji pairs and half-width kana; no raw lead bytes, no lone CR.
const char *const kWide[] = {"\x8a\xbf", "\x8e\x9a", "\x93\xfa\x96\x7b", "\xb1", "\xb1\xb2\xb3"};
const char *const kCommits[] = {"日本", "ｱ", "漢字", "か", "ｶﾞ"};

std::string randomText(QRandomGenerator &rng, bool crlf)
{
    std::string out;
    const int lines = rng.bounded(1, 9);
    for (int line = 0; line < lines; ++line) {
        if (line)
            out += crlf ? "\r\n" : "\n";
        // Some lines long enough to wrap, some empty.
        const int pieces = rng.bounded(5) == 0 ? 0 : rng.bounded(1, rng.bounded(2) ? 6 : 30);
        for (int i = 0; i < pieces; ++i) {
            if (i)
                out += ' ';
            out += rng.bounded(3) == 0 ? kWide[rng.bounded(int(std::size(kWide)))]
                                       : kWords[rng.bounded(int(std::size(kWords)))];
        }
    }
    return out;
}

// One step, as text, so a failing session can be written down and run again.
QString randomStep(QRandomGenerator &rng, QSize viewport, bool atStart)
{
    const int r = rng.bounded(100);
    if (r < 45)
        return QStringLiteral("key:") + QLatin1String(kKeys[rng.bounded(int(std::size(kKeys)))].name);
    if (r < 60) {
        static const char *const typed[] = {"a", "b z", "42", "word ", " ", "xy"};
        return QStringLiteral("type:") + QLatin1String(typed[rng.bounded(int(std::size(typed)))]);
    }
    if (r < 67)
        return QStringLiteral("im:") + QString::fromUtf8(kCommits[rng.bounded(int(std::size(kCommits)))]);
    if (r < 77) {
        return QStringLiteral("%1:%2,%3")
            .arg(rng.bounded(4) ? QStringLiteral("click") : QStringLiteral("sclick"))
            .arg(rng.bounded(viewport.width()))
            .arg(rng.bounded(viewport.height()));
    }
    static const char *const edits[] = {"undo", "undo", "redo", "cut", "copy", "paste", "paste"};
    const QString edit = QLatin1String(edits[rng.bounded(int(std::size(edits)))]);
    // Undoing a paste at the very start, the plain editor leaves its caret further on, at
    // no place of its own; the pane puts it back where the paste began.
    if (edit == QLatin1String("paste") && atStart)
        return QStringLiteral("key:Right");
    return edit;
}

// Rows of a fractional height: the plain editor keeps the part of a pixel its scrolling
// truncated, so its text sits up to a pixel off depending on how it got there (the pane
// draws each row where it belongs); scrolled while not updating, it drops it.
void dropFracture(QPlainTextEdit *edit)
{
    QScrollBar *bar = edit->verticalScrollBar();
    const int top = bar->value();
    const int max = bar->maximum();
    edit->viewport()->setUpdatesEnabled(false);
    // With nothing to scroll the fraction stays too: a range of one row for a moment.
    if (max == 0)
        bar->setMaximum(1);
    bar->setValue(top > 0 ? top - 1 : top + 1);
    bar->setValue(top);
    bar->setMaximum(max);
    edit->viewport()->setUpdatesEnabled(true);
}

int anchorOf(const CSendEdit &edit)
{
    int start = 0;
    int end = 0;
    edit.GetSel(start, end);
    return edit.Caret() == start ? end : start;
}

// The same pixels, but for the faint edge of a glyph next to a selection's end, which the
// plain editor lets bleed a pixel into the selection and the pane does not.
bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (std::abs(qRed(p[col]) - qRed(q[col])) > 24 || std::abs(qGreen(p[col]) - qGreen(q[col])) > 24
                || std::abs(qBlue(p[col]) - qBlue(q[col])) > 24)
                return false;
        }
    }
    return true;
}

} // namespace

class TestSendEditSession : public QObject
{
    Q_OBJECT
private slots:
    void sessionAsAPlainEditor_data();
    void sessionAsAPlainEditor();

private:
    void Run(QWidget *widget, QWidget *viewport, const QString &step);
};

void TestSendEditSession::Run(QWidget *widget, QWidget *viewport, const QString &step)
{
    const QString arg = step.section(u':', 1);
    auto *edit = qobject_cast<CSendEdit *>(widget);
    auto *plain = qobject_cast<QPlainTextEdit *>(widget);
    if (step.startsWith(QLatin1String("key:"))) {
        for (const Key &k : kKeys) {
            if (arg == QLatin1String(k.name))
                QTest::keyClick(widget, k.key, k.mods);
        }
    } else if (step.startsWith(QLatin1String("type:"))) {
        QTest::keyClicks(widget, arg);
    } else if (step.startsWith(QLatin1String("im:"))) {
        QInputMethodEvent commit;
        commit.setCommitString(arg);
        QCoreApplication::sendEvent(widget, &commit);
    } else if (step.startsWith(QLatin1String("click:")) || step.startsWith(QLatin1String("sclick:"))) {
        const QPoint at(arg.section(u',', 0, 0).toInt(), arg.section(u',', 1).toInt());
        QTest::mouseClick(viewport, Qt::LeftButton,
                          step.startsWith(u's') ? Qt::ShiftModifier : Qt::NoModifier, at);
    } else if (step == QLatin1String("undo")) {
        edit ? edit->undo() : plain->undo();
    } else if (step == QLatin1String("redo")) {
        edit ? edit->redo() : plain->redo();
    } else if (step == QLatin1String("cut")) {
        QTest::keySequence(widget, QKeySequence::Cut);
    } else if (step == QLatin1String("copy")) {
        QTest::keySequence(widget, QKeySequence::Copy);
    } else if (step == QLatin1String("paste")) {
        QTest::keySequence(widget, QKeySequence::Paste);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

void TestSendEditSession::sessionAsAPlainEditor_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<int>("width");
    // A session written down (steps joined by '|', with the text it starts from) instead of
    // a random one.
    QTest::addColumn<std::string>("text");
    QTest::addColumn<QString>("steps");
    // A failing session runs again alone with the text and steps its message gives:
    // REPLAY_TEXT (percent-encoded), REPLAY_STEPS, REPLAY_WIDTH.
    if (qEnvironmentVariableIsSet("REPLAY_STEPS")) {
        QTest::newRow("replay") << 0u << true << qEnvironmentVariableIntValue("REPLAY_WIDTH")
                                << QByteArray::fromPercentEncoding(qgetenv("REPLAY_TEXT")).toStdString()
                                << qEnvironmentVariable("REPLAY_STEPS");
        return;
    }
    for (const quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u}) {
        for (const bool crlf : {true, false}) {
            for (const int width : {160, 420}) {
                const QByteArray tag = QByteArray::number(seed) + (crlf ? " crlf " : " lf ") + QByteArray::number(width);
                QTest::newRow(tag.constData()) << seed << crlf << width << std::string() << QString();
            }
        }
    }
    // Sessions that once went apart, cut down to the steps that matter.
    auto row = [](const char *tag, int width, const char *text, const char *steps) {
        QTest::newRow(tag) << 0u << false << width << std::string(text) << QString::fromUtf8(steps);
    };
    row("click below the last line", 160, "longerword", "click:16,41");
    row("shift+up on the first row", 420, "ab cd\nef", "key:Right|key:S+Up|key:C+End|key:S+Down");
    row("up with nowhere to go keeps the selection", 420, "ab cd\nef",
        "key:Right|key:S+Right|key:Up|key:C+End|key:S+Left|key:Down");
    row("x kept over several rows", 160, "\xb1 \x93\xfa\x96\x7b \xb1\n\x93\xfa\x96\x7b id", "im:ｱ|key:S+Down|key:S+Up");
    row("typing joins a paste, a commit, a typed-over selection", 420, "base",
        "key:C+End|key:S+Left|copy|key:Right|paste|type:xy|undo|im:日本|type:ab|undo|key:S+Left|type:zw|undo");
    row("backspace and delete undo together", 420, "base", "key:End|key:Left|key:Backspace|key:Delete|undo");
    row("typing after an undo starts a step", 420, "base", "key:End|type:ab|key:Home|type:cd|undo|key:End|type:e|undo");
}

void TestSendEditSession::sessionAsAPlainEditor()
{
    QFETCH(quint32, seed);
    QFETCH(bool, crlf);
    QFETCH(int, width);
    QFETCH(std::string, text);
    QFETCH(QString, steps);
    // A session starts from an empty clipboard, so that it replays alone.
    QApplication::clipboard()->clear();
    QRandomGenerator rng(seed * 10000 + quint32(width) * 2 + (crlf ? 1 : 0));
    if (text.empty() && steps.isEmpty())
        text = randomText(rng, crlf);
    const QSize size(width, 200);
    CSendEdit edit;
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.resize(size);
    edit.SetText(text);
    const auto reference = referenceEditor(size, CSendEdit::DecodeText(text));
    edit.show();
    reference->show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QVERIFY(QTest::qWaitForWindowExposed(reference.get()));
    QCOMPARE(edit.viewport()->size(), reference->viewport()->size());

    QStringList script = steps.isEmpty() ? QStringList() : steps.split(u'|');
    const int count = script.isEmpty() ? 150 : int(script.size());
    QStringList done;
    auto failure = [&](const char *what) {
        const QTextCursor c = reference->textCursor();
        const std::string now = edit.GetText();
        int start = 0;
        int end = 0;
        edit.GetSel(start, end);
        return QStringLiteral("%1 after step %2 (pane %3-%4 caret %5, plain caret %6 anchor %7); text %8; steps: %9")
            .arg(QLatin1String(what))
            .arg(done.size())
            .arg(start)
            .arg(end)
            .arg(edit.Caret())
            .arg(byteOf(now, c.position()))
            .arg(byteOf(now, c.anchor()))
            .arg(QString::fromLatin1(QByteArray::fromStdString(text).toPercentEncoding()), done.join(u'|'))
            .toUtf8();
    };
#define SESSION_CHECK(cond, what)                                                                                 \
    do {                                                                                                           \
        if (!(cond))                                                                                               \
            QFAIL(failure(what).constData());                                                                      \
    } while (0)
    for (int i = 0; i < count; ++i) {
        const bool atStart = std::min(edit.Caret(), anchorOf(edit)) == 0;
        const QString step = script.isEmpty() ? randomStep(rng, edit.viewport()->size(), atStart) : script.at(i);
        done << step;
        // The pane's copy is done last so that both paste what it put on the clipboard.
        // The plain editor's nudge sideways to show its caret would move its clicks too.
        reference->horizontalScrollBar()->setValue(0);
        Run(reference.get(), reference->viewport(), step);
        Run(&edit, edit.viewport(), step);
        if (QTest::currentTestFailed())
            return;
        dropFracture(reference.get());
        const std::string now = edit.GetText();
        SESSION_CHECK(CSendEdit::DecodeText(now) == reference->toPlainText(), "text differs");
        const QTextCursor c = reference->textCursor();
        int start = 0;
        int end = 0;
        edit.GetSel(start, end);
        const int anchor = edit.Caret() == start ? end : start;
        SESSION_CHECK(edit.Caret() == byteOf(now, c.position()), "caret differs");
        SESSION_CHECK(anchor == byteOf(now, c.anchor()), "anchor differs");
        if (i % 5 == 4 || i == count - 1) {
            // Without focus neither draws a caret; the plain editor's nudge sideways to show
            // its caret is undone, the pane never makes it.
            edit.clearFocus();
            reference->clearFocus();
            // The plain editor shows its caret again at a key even without focus; a focus
            // out hides it.
            QFocusEvent out(QEvent::FocusOut);
            QCoreApplication::sendEvent(reference.get(), &out);
            reference->horizontalScrollBar()->setValue(0);
            QApplication::processEvents();
            const QImage mine = edit.viewport()->grab().toImage();
            const QImage theirs = reference->viewport()->grab().toImage();
            SESSION_CHECK(samePixels(mine, theirs), "pixels differ");
        }
    }
#undef SESSION_CHECK
}

QTEST_MAIN(TestSendEditSession)
#include "tst_sendeditsession.moc"
