// What the send pane shows and how it is moved around in: the same pixels as a plain text
// editor holding the same text, the keys, the input method, drops and scrolling.
#include "views/sendedit.h"

#include "platform/language.h"
#include "tests/msgcapture.h"
#include "tests/views/plaineditor.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>

#include <memory>

Q_DECLARE_METATYPE(std::string)

namespace {

std::string bytes(const char *s) { return std::string(s); }

class Edit : public CSendEdit
{
public:
    using CSendEdit::InsertFromMimeData;
    using CSendEdit::MoveSelectionTo;
};

} // namespace

class TestSendEditView : public QObject
{
    Q_OBJECT
private slots:
    void looksAsAPlainEditor_data();
    void looksAsAPlainEditor();
    void caretKeys_data();
    void caretKeys();
    void contextMenuAsAPlainEditor();
    void windowShortcutsPass_data();
    void windowShortcutsPass();
    void inputMethodComposes();
    void dropAndPasteInsert();
    void dragMovesInOneUndoStep();
    void accessibleText();
    void bigTextScrollsToEveryLine();
    void undoKeepsOtherLinesRows();
    void tooBigTextIsRefused();
    void typedTabLooksAsAPlainEditor();
    void longLineIsLaidOutWhereShown();
    void caretCrossesPieces_data();
    void caretCrossesPieces();
};

void TestSendEditView::looksAsAPlainEditor_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("selFrom");
    QTest::addColumn<int>("selTo");
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word" + std::to_string(i) + ' ';
    const std::string mixed = bytes("kanji \x8a\xbf\x8e\x9a kana \xb1\xb2 raw \x80\xff\x81 end\n\tTab\there\r\rlast\r\n");
    QTest::newRow("words wrapped, narrow") << words << 160 << 0 << 0;
    QTest::newRow("words wrapped, wide") << words << 450 << 0 << 0;
    QTest::newRow("mixed, selection over breaks") << mixed << 300 << 3 << 40;
    QTest::newRow("mixed, narrow") << mixed << 120 << 8 << 12;
    QTest::newRow("one long word") << std::string(300, 'x') << 200 << 10 << 250;
}

// Pixel for pixel: the rows wrap where a plain editor wraps them and the selection covers
// the same characters.
void TestSendEditView::looksAsAPlainEditor()
{
    QFETCH(std::string, text);
    QFETCH(int, width);
    QFETCH(int, selFrom);
    QFETCH(int, selTo);
    const QSize size(width, 240);
    CSendEdit edit;
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.resize(size);
    edit.SetText(text);
    edit.SetSel(selFrom, selTo);
    const auto reference = referenceEditor(size, CSendEdit::DecodeText(text));
    // The selection in characters: the same bytes, decoded.
    int from = 0;
    int to = 0;
    edit.GetSel(from, to);
    QTextCursor c(reference->document());
    c.setPosition(positionOf(text, from));
    c.setPosition(positionOf(text, to), QTextCursor::KeepAnchor);
    reference->setTextCursor(c);
    // The plain editor may scroll sideways by a few pixels to show its caret; the pane never does.
    reference->horizontalScrollBar()->setValue(0);
    edit.show();
    reference->show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QVERIFY(QTest::qWaitForWindowExposed(reference.get()));
    QApplication::processEvents();
    const QImage mine = edit.viewport()->grab().toImage();
    const QImage theirs = reference->viewport()->grab().toImage();
    QCOMPARE(mine.size(), theirs.size());
    QVERIFY(mine == theirs);
}

void TestSendEditView::caretKeys_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("anchor");
    const std::string text = bytes("ab \x8a\xbf\x8e\x9a cd\r\nsecond line\nx");
    // Bytes: "ab " 0-2, two kanji 3-6, " cd" 7-9, CR LF 10-11, "second line" 12-22, LF 23, x 24.
    QTest::newRow("right over a pair") << text << 3 << QKeySequence(Qt::Key_Right) << 5 << 5;
    QTest::newRow("right over CR LF") << text << 10 << QKeySequence(Qt::Key_Right) << 12 << 12;
    QTest::newRow("left over CR LF") << text << 12 << QKeySequence(Qt::Key_Left) << 10 << 10;
    QTest::newRow("down keeps the column") << text << 2 << QKeySequence(Qt::Key_Down) << 14 << 14;
    QTest::newRow("down to a short line") << text << 20 << QKeySequence(Qt::Key_Down) << 25 << 25;
    QTest::newRow("up from the first line") << text << 2 << QKeySequence(Qt::Key_Up) << 2 << 2;
    QTest::newRow("end of line") << text << 1 << QKeySequence(Qt::Key_End) << 10 << 10;
    QTest::newRow("home of line") << text << 18 << QKeySequence(Qt::Key_Home) << 12 << 12;
    QTest::newRow("end of text") << text << 1 << QKeySequence(Qt::CTRL | Qt::Key_End) << 25 << 25;
    QTest::newRow("shift+down selects") << text << 2 << QKeySequence(Qt::SHIFT | Qt::Key_Down) << 14 << 2;
    QTest::newRow("word right") << text << 0 << QKeySequence(Qt::CTRL | Qt::Key_Right) << 3 << 3;
    // A half-width kana and its sound mark are two bytes the caret steps over together.
    const std::string kana = bytes("a\xb6\xde" "b");
    QTest::newRow("right over kana and sound mark") << kana << 1 << QKeySequence(Qt::Key_Right) << 3 << 3;
    QTest::newRow("left over kana and sound mark") << kana << 3 << QKeySequence(Qt::Key_Left) << 1 << 1;
    QTest::newRow("select all") << text << 5 << QKeySequence(QKeySequence::SelectAll) << 25 << 0;
    // Rows wrapped at the pane's width: where the plain editor goes (-1: no figure by hand).
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "w" + std::to_string(i) + (i % 7 == 6 ? "\r\n" : " ");
    QTest::newRow("end of a wrapped row") << words << 2 << QKeySequence(Qt::Key_End) << -1 << -1;
    QTest::newRow("down a wrapped row") << words << 2 << QKeySequence(Qt::Key_Down) << -1 << -1;
    QTest::newRow("page down") << words << 2 << QKeySequence(Qt::Key_PageDown) << -1 << -1;
    QTest::newRow("shift+page up") << words << 300 << QKeySequence(Qt::SHIFT | Qt::Key_PageUp) << -1 << -1;
    QTest::newRow("word left over a break") << words << 42 << QKeySequence(Qt::CTRL | Qt::Key_Left) << -1 << -1;
    // Rows of kanji stand taller than rows of ASCII: a page is the rows that fit.
    std::string tall;
    for (int i = 0; i < 40; ++i)
        tall += i % 3 ? "ascii row " + std::to_string(i) + "\n" : std::string("\x8a\xbf\x8e\x9a kanji\n");
    QTest::newRow("page down over rows of two heights") << tall << 30 << QKeySequence(Qt::Key_PageDown) << -1 << -1;
    QTest::newRow("two pages down") << tall << 30 << QKeySequence(Qt::Key_PageDown, Qt::Key_PageDown) << -1 << -1;
    QTest::newRow("shift+page up from the end") << tall << int(tall.size()) << QKeySequence(Qt::SHIFT | Qt::Key_PageUp)
                                                << -1 << -1;
    QTest::newRow("shift+home") << words << 30 << QKeySequence(Qt::SHIFT | Qt::Key_Home) << -1 << -1;

}

// Each key moves the caret where a plain editor holding the same text moves it.
void TestSendEditView::caretKeys()
{
    QFETCH(std::string, text);
    QFETCH(int, start);
    QFETCH(QKeySequence, keys);
    QFETCH(int, caret);
    QFETCH(int, anchor);
    const QSize size(400, 200);
    CSendEdit edit;
    edit.resize(size);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.SetText(text);
    edit.SetSel(start, start);
    QTest::keySequence(&edit, keys);
    int selStart = 0;
    int selEnd = 0;
    edit.GetSel(selStart, selEnd);
    if (caret >= 0) {
        QCOMPARE(selStart, std::min(caret, anchor));
        QCOMPARE(selEnd, std::max(caret, anchor));
    }
    QCOMPARE(edit.GetText(), text);

    const auto reference = referenceEditor(size, CSendEdit::DecodeText(text));
    reference->show();
    QVERIFY(QTest::qWaitForWindowExposed(reference.get()));
    QTextCursor c(reference->document());
    c.setPosition(positionOf(text, start));
    reference->setTextCursor(c);
    QTest::keySequence(reference.get(), keys);
    const int theirCaret = byteOf(text, reference->textCursor().position());
    const int theirAnchor = byteOf(text, reference->textCursor().anchor());
    QCOMPARE(std::min(theirCaret, theirAnchor), selStart);
    QCOMPARE(std::max(theirCaret, theirAnchor), selEnd);
}

// The same entries, texts and states as a plain editor's menu in the same state, in
// Japanese.
void TestSendEditView::contextMenuAsAPlainEditor()
{
    InstallTranslations(QStringLiteral("ja"));
    auto entries = [](QMenu *menu) {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? u'+' : u'-'));
        return out;
    };
    CSendEdit edit;
    edit.resize(300, 100);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.SetText(bytes("abc"));
    edit.SetSel(3, 3);
    QTest::keyClicks(&edit, QStringLiteral("d"));
    edit.SetSel(1, 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit.viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(edit.viewport(), &event);
    auto *mine = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(mine);

    const auto reference = referenceEditor(edit.size(), QStringLiteral("abc"));
    QTextCursor c(reference->document());
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("d"));
    c.setPosition(1);
    c.setPosition(2, QTextCursor::KeepAnchor);
    reference->setTextCursor(c);
    const std::unique_ptr<QMenu> theirs(reference->createStandardContextMenu());
    QCOMPARE(entries(mine), entries(theirs.get()));
    QVERIFY(!entries(mine).first().startsWith(u'&'));
    mine->close();
}

void TestSendEditView::windowShortcutsPass_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << QStringLiteral("a") << true;
    QTest::newRow("Ctrl+C copies here") << int(Qt::Key_C) << int(Qt::ControlModifier) << QString() << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << QString() << true;
    QTest::newRow("Alt+F opens the menu") << int(Qt::Key_F) << int(Qt::AltModifier) << QStringLiteral("f") << false;
    QTest::newRow("Ctrl+S saves") << int(Qt::Key_S) << int(Qt::ControlModifier) << QString() << false;
    QTest::newRow("F3 finds") << int(Qt::Key_F3) << int(Qt::NoModifier) << QString() << false;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << int(Qt::NoModifier) << QString() << false;
}

// Editing keys belong to the pane; the window's own shortcuts and menu keys pass.
void TestSendEditView::windowShortcutsPass()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, taken);
    CSendEdit edit;
    QKeyEvent override(QEvent::ShortcutOverride, key, Qt::KeyboardModifiers(modifiers), text);
    override.ignore();
    QCoreApplication::sendEvent(&edit, &override);
    QCOMPARE(override.isAccepted(), taken);
}

// A composition shows in the line without being part of the text; its commit is typed in.
void TestSendEditView::inputMethodComposes()
{
    CSendEdit edit;
    edit.resize(300, 100);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.SetText(bytes("ab"));
    edit.SetSel(1, 1);
    auto im = [&edit](Qt::InputMethodQuery q) { return static_cast<QWidget &>(edit).inputMethodQuery(q); };
    QInputMethodEvent compose(QStringLiteral("にほん"), {});
    QCoreApplication::sendEvent(&edit, &compose);
    QCOMPARE(edit.GetText(), bytes("ab"));
    const QRect during = im(Qt::ImCursorRectangle).toRect();
    const QImage plain = edit.viewport()->grab().toImage();
    // The method's underline is drawn under the composition.
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QInputMethodEvent underlined(QStringLiteral("にほん"),
                                 {QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, 3, underline)});
    QCoreApplication::sendEvent(&edit, &underlined);
    QVERIFY(edit.viewport()->grab().toImage() != plain);
    QCOMPARE(edit.GetText(), bytes("ab"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QCoreApplication::sendEvent(&edit, &commit);
    QCOMPARE(edit.GetText(), bytes("a\x93\xfa\x96\x7b" "b"));
    int start = 0;
    int end = 0;
    edit.GetSel(start, end);
    QCOMPARE(end, 5);
    QVERIFY(im(Qt::ImCursorRectangle).toRect().x() < during.x() + 1);
    QCOMPARE(im(Qt::ImSurroundingText).toString(), QStringLiteral("a日本b"));
    edit.undo();
    QCOMPARE(edit.GetText(), bytes("ab"));
}

// Bytes dropped from elsewhere are copied in at the drop; pasted text gets the break of the
// line it goes into.
void TestSendEditView::dropAndPasteInsert()
{
    Edit edit;
    edit.resize(300, 100);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const std::string text = bytes("one \x80two\r\nthree");
    edit.SetText(text);
    edit.SetSel(4, 8); // "\x80two"
    const std::unique_ptr<QMimeData> data(new QMimeData);
    data->setData(QStringLiteral("application/x-lumox-cp932"), QByteArray("\x80two"));
    data->setText(QStringLiteral("two"));
    const QPoint atEnd = edit.CaretRect(text.size()).center();
    QDragEnterEvent enter(atEnd, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(atEnd, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit.viewport(), &move);
    // From another program (no source here), even a move copies the bytes in.
    QDropEvent drop(atEnd, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit.viewport(), &drop);
    QCOMPARE(edit.GetText(), text + "\x80two");
    edit.undo();
    QCOMPARE(edit.GetText(), text);

    // Pasted text gets the break of the line it goes into.
    edit.SetSel(-1, -1);
    QMimeData lines;
    lines.setText(QStringLiteral("x\ny"));
    edit.InsertFromMimeData(&lines);
    QCOMPARE(edit.GetText(), text + "x\r\ny");
}

// Dragged within the pane, the selected bytes leave their place and arrive where they are
// dropped, undone in one step; dropped inside themselves, nothing moves.
void TestSendEditView::dragMovesInOneUndoStep()
{
    Edit edit;
    const std::string text = bytes("one \x80two\r\nthree");
    edit.SetText(text);
    edit.SetSel(4, 8);
    edit.MoveSelectionTo(int(text.size()));
    QCOMPARE(edit.GetText(), bytes("one \r\nthree\x80two"));
    int start = 0;
    int end = 0;
    edit.GetSel(start, end);
    QCOMPARE(start, 11);
    QCOMPARE(end, 15);
    edit.undo();
    QCOMPARE(edit.GetText(), text);
    edit.SetSel(4, 8);
    edit.MoveSelectionTo(0);
    QCOMPARE(edit.GetText(), bytes("\x80twoone \r\nthree"));
    edit.SetSel(4, 8);
    edit.MoveSelectionTo(6);
    QCOMPARE(edit.GetText(), bytes("\x80twoone \r\nthree"));
}

// Assistive tools read the text in characters, each break one, as a plain editor gives it,
// and can put the caret and the selection.
void TestSendEditView::accessibleText()
{
    CSendEdit edit;
    edit.resize(300, 100);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const std::string text = bytes("\x8a\xbf" "A\r\nB\rC\x80");
    edit.SetText(text);
    const auto reference = referenceEditor(edit.size(), CSendEdit::DecodeText(text));
    QAccessibleInterface *mine = QAccessible::queryAccessibleInterface(&edit);
    QAccessibleInterface *theirs = QAccessible::queryAccessibleInterface(reference.get());
    QVERIFY(mine && mine->textInterface());
    QCOMPARE(mine->role(), theirs->role());
    QVERIFY(mine->state().editable && mine->state().multiLine);
    QCOMPARE(mine->text(QAccessible::Value), theirs->text(QAccessible::Value));
    QAccessibleTextInterface *t = mine->textInterface();
    QCOMPARE(t->characterCount(), theirs->textInterface()->characterCount());
    QCOMPARE(t->text(1, 5), theirs->textInterface()->text(1, 5));
    edit.SetSel(5, 5); // after the CR LF: the third character
    QCOMPARE(t->cursorPosition(), 3);
    t->setSelection(0, 1, 4); // "A", the break, "B"
    int start = 0;
    int end = 0;
    edit.GetSel(start, end);
    QCOMPARE(start, 2);
    QCOMPARE(end, 6);
    t->selection(0, &start, &end);
    QCOMPARE(start, 1);
    QCOMPARE(end, 4);
    QCOMPARE(t->offsetAtPoint(edit.viewport()->mapToGlobal(edit.CaretRect(3).center())), 2);
}

// A text of a million lines: the bar reaches its last line, and a row in the middle is
// where the bar says.
void TestSendEditView::bigTextScrollsToEveryLine()
{
    std::string text;
    for (int i = 0; i < 1000000; ++i)
        text += "line " + std::to_string(i) + '\n';
    CSendEdit edit;
    edit.resize(400, 300);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QVERIFY(edit.SetText(text));
    QApplication::processEvents();
    QScrollBar *bar = edit.verticalScrollBar();
    QVERIFY(bar->isVisible());
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    // The last line, empty after the final LF, is on screen; the caret can get there.
    const int last = edit.GetLineCount() - 1;
    QCOMPARE(last, 1000000);
    QVERIFY(edit.CaretRect(edit.LineIndex(last)).isValid());
    QVERIFY(edit.CaretRect(edit.LineIndex(last)).bottom() <= edit.viewport()->height());
    bar->setValue(500000);
    QApplication::processEvents();
    QVERIFY(edit.CaretRect(edit.LineIndex(500000)).isValid());
    QVERIFY(!edit.CaretRect(edit.LineIndex(499999)).isValid());
    // Ctrl+End brings the caret to the end and the end into view.
    edit.setFocus();
    edit.SetSel(0, 0);
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(edit.CaretRect(edit.GetTextLength()).isValid());
    QCOMPARE(bar->value(), bar->maximum());
}

// Undo and redo of an edit far down lay out again only the lines it changed: the wrapped
// lines seen at the top still count all their rows in the bar.
void TestSendEditView::undoKeepsOtherLinesRows()
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += i == 300 ? std::string("short\n") : "line " + std::to_string(i) + std::string(300, 'w') + '\n';
    CSendEdit edit;
    edit.resize(300, 200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QVERIFY(edit.SetText(text));
    QApplication::processEvents();
    QScrollBar *bar = edit.verticalScrollBar();
    const int unknown = bar->maximum();
    // The lines at the top come into view and count their rows.
    for (int i = 0; i < 20; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        QApplication::processEvents();
    }
    QVERIFY(bar->maximum() > unknown);
    edit.SetSel(edit.LineIndex(300) + 2, edit.LineIndex(300) + 2);
    edit.ReplaceSel("x");
    // Painting the lines around it notes their rows, and the bar takes them after.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const int known = bar->maximum();
    QVERIFY(known > unknown);
    edit.undo();
    QApplication::processEvents();
    QCOMPARE(edit.GetText(), text);
    QCOMPARE(bar->maximum(), known);
    edit.redo();
    QApplication::processEvents();
    QCOMPARE(bar->maximum(), known);
}

// Offsets are ints: a text past them is refused with a word, never cut or wrapped around.
void TestSendEditView::tooBigTextIsRefused()
{
    // The text is as big as it says; without the memory for it there is nothing to try.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    qint64 availableKb = 0;
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : meminfo.readAll().split('\n'))
            if (line.startsWith("MemAvailable:"))
                availableKb = line.mid(13).trimmed().split(' ').value(0).toLongLong();
    }
    if (availableKb < 6LL * 1024 * 1024)
        QSKIP("needs 6 GB of free memory for a 2 GB text");
    MessageCapture boxes;
    CSendEdit edit;
    edit.SetText(bytes("kept"));
    const std::string huge(CSendEdit::kMaxText + 1, 'x');
    QVERIFY(!edit.SetText(huge));
    QCOMPARE(edit.GetText(), bytes("kept"));
    QCOMPARE(boxes.texts.size(), 1);
}

// A tab typed after a word reaches the next tab stop of eight characters, never less than a
// character away, and looks as a plain editor with those stops shows it.
void TestSendEditView::typedTabLooksAsAPlainEditor()
{
    const QSize size(400, 100);
    CSendEdit edit;
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.resize(size);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("abcde2fghij"));
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClicks(&edit, QStringLiteral("3\t4"));
    const std::string text = bytes("abcde2fghij3\t4");
    QCOMPARE(edit.GetText(), text);
    const qreal cell = QFontMetricsF(edit.font()).horizontalAdvance(QLatin1Char('0'));
    QVERIFY(edit.CaretRect(13).x() - edit.CaretRect(12).x() >= int(cell));
    QCOMPARE(edit.CaretRect(13).x() - edit.CaretRect(0).x(), qRound(16 * cell));
    const auto reference = referenceEditor(size, CSendEdit::DecodeText(text));
    reference->show();
    QVERIFY(QTest::qWaitForWindowExposed(reference.get()));
    edit.clearFocus();
    QApplication::processEvents();
    QVERIFY(edit.viewport()->grab().toImage() == reference->viewport()->grab().toImage());
}

// One line of a megabyte opens, shows and takes keys at its middle and end, laying out no
// more of it than the pieces it shows.
void TestSendEditView::longLineIsLaidOutWhereShown()
{
    std::string line;
    for (int i = 0; i < 65536; ++i)
        line += "0123456789ABCDEF";
    CSendEdit edit;
    edit.resize(400, 300);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();
    const quint64 before = edit.TextLayout().LaidOutCharacters();
    QVERIFY(edit.SetText(line));
    QApplication::processEvents();
    // The first pieces on screen and the last for the scroll bar's end.
    const quint64 bound = 8 * CSendLayout::kPiece;
    QVERIFY2(edit.TextLayout().LaidOutCharacters() - before <= bound,
             QByteArray::number(edit.TextLayout().LaidOutCharacters() - before).constData());
    QVERIFY(edit.verticalScrollBar()->maximum() > 1000);
    QVERIFY(edit.CaretRect(0).isValid());
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    QApplication::processEvents();
    QVERIFY(edit.CaretRect(edit.GetTextLength()).isValid());

    const int middle = int(line.size() / 2);
    edit.SetSel(middle, middle);
    QTest::keyClicks(&edit, QStringLiteral("xy"));
    QApplication::processEvents();
    line.insert(size_t(middle), "xy");
    QCOMPARE(edit.GetText(), line);
    QVERIFY(edit.CaretRect(middle + 2).isValid());
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&edit, QStringLiteral("z"));
    QApplication::processEvents();
    QCOMPARE(edit.GetText(), line + 'z');
    QVERIFY(edit.CaretRect(edit.GetTextLength()).isValid());
    QVERIFY2(edit.TextLayout().LaidOutCharacters() - before <= 4 * bound,
             QByteArray::number(edit.TextLayout().LaidOutCharacters() - before).constData());
}

// Over a line of many pieces, cut at spaces and between double-byte characters, the caret
// steps a character at a time as the text steps, both ways; each piece begins a row that
// Down and Home reach, End keeps to the row, and a click finds the offset shown there.
void TestSendEditView::caretCrossesPieces_data()
{
    QTest::addColumn<std::string>("line");
    std::string mixed;
    for (int i = 0; mixed.size() < 6000; ++i)
        mixed += "w" + std::to_string(i) + ' ';
    while (mixed.size() < 12000)
        mixed += "\x8a\xbf\x8e\x9a\x80";
    for (int i = 0; mixed.size() < 15000; ++i)
        mixed += "tail" + std::to_string(i) + ' ';
    QTest::newRow("words, kanji and raw bytes") << mixed;
    // Every byte may begin a pair (kanji whose second byte may begin one too): where the
    // characters begin is known only from the line's start, here at odd offsets.
    std::string leads = "A\x81";
    while (leads.size() < 9000)
        leads += "\x88\x9f";
    QTest::newRow("lead bytes only") << leads;
}

void TestSendEditView::caretCrossesPieces()
{
    QFETCH(std::string, line);
    const std::string text = "first\r\n" + line + "\r\nlast";
    CSendEdit edit;
    edit.resize(400, 300);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.SetText(text);
    QVERIFY(edit.TextLayout().PieceCount(1) >= 3);
    const CSendText reference(text);
    edit.SetSel(0, 0);
    int at = 0;
    while (at < int(text.size())) {
        QTest::keyClick(&edit, Qt::Key_Right);
        at = reference.NextChar(at);
        QCOMPARE(edit.Caret(), at);
    }
    while (at > 0) {
        QTest::keyClick(&edit, Qt::Key_Left);
        at = reference.PrevChar(at);
        QCOMPARE(edit.Caret(), at);
    }
    const int lineStart = edit.LineIndex(1);
    for (int piece = 1; piece < edit.TextLayout().PieceCount(1); ++piece) {
        const int cut = lineStart + edit.TextLayout().PieceStart(1, piece);
        // A piece begins a row: the caret at its start stands at the left, below the row before.
        edit.SetSel(cut, cut);
        edit.ScrollCaret();
        QVERIFY(edit.CaretRect(cut).isValid());
        QCOMPARE(edit.CaretRect(cut).x(), edit.CaretRect(lineStart).x());
        QTest::keyClick(&edit, Qt::Key_Left);
        const int before = reference.PrevChar(cut);
        QCOMPARE(edit.Caret(), before);
        QVERIFY(edit.CaretRect(before).top() < edit.CaretRect(cut).top());
        QTest::keyClick(&edit, Qt::Key_Down);
        QCOMPARE(edit.CaretRect(edit.Caret()).top(), edit.CaretRect(cut).top());
        QTest::keyClick(&edit, Qt::Key_Home);
        QCOMPARE(edit.Caret(), cut);
        // End stays before a space the row ends with, as at a wrap.
        edit.SetSel(before, before);
        QTest::keyClick(&edit, Qt::Key_End);
        QCOMPARE(edit.Caret(), text[size_t(before)] == ' ' ? before : cut);
        const QPoint onCut = edit.CaretRect(cut + 1).center();
        QCOMPARE(edit.OffsetAtPoint(onCut), reference.NextChar(cut));
    }
}

QTEST_MAIN(TestSendEditView)
#include "tst_sendeditview.moc"
