// The send pane's editing: keys, the input method and the mouse.
#include "views/sendeditcontroller.h"

#include "views/sendedit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextLayout>

namespace {

// Keys with Ctrl that edit or move in the text rather than reach a shortcut of the window.
constexpr QKeySequence::StandardKey kEditKeys[] = {
    QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Redo, QKeySequence::Undo,
    QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord, QKeySequence::MoveToStartOfDocument,
    QKeySequence::MoveToEndOfDocument, QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
    QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfBlock,
    QKeySequence::SelectEndOfBlock, QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
    QKeySequence::SelectAll,
};

// Tells whether a key belongs to the editor. Plain, shifted and keypad keys are judged by key
// code, and other combinations by the list of standard keys above.
bool editKey(QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::KeypadModifier) {
        // Qt's codes for printable keys lie below Key_Escape and those for special keys from there
        // up, so the special keys that edit or move are listed one by one.
        if (key->key() < Qt::Key_Escape)
            return true;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
            return true;
        default:
            return false;
        }
    }
    // Reached with modifiers such as Ctrl. The comparison follows the platform's own bindings for
    // each standard key.
    for (const QKeySequence::StandardKey k : kEditKeys) {
        if (key == k)
            return true;
    }
    return false;
}

QString typedText(const QKeyEvent *event)
{
    QString typed;
    for (const QChar ch : event->text()) {
        // Keys such as Enter and Escape carry control characters in their text. These are dropped,
        // except the tab, which can be typed.
        if (ch.isPrint() || ch == u'\t')
            typed += ch;
    }
    return typed;
}

} // namespace






// Takes a byte offset to its piece, turns it into a character index there, lets the layout step,
// and turns the result back into bytes.
int CSendEditController::CursorStep(int offset, bool forward)
{
    // Within a piece the caret steps over what the layout holds together (a kana and its
    // sound mark); Backspace still takes one character.
    const CSendText &text = *m_edit.m_pText;
    CSendLayout &layout = m_edit.m_layout;
    const int line = text.LineOf(offset);
    const int piece = layout.PieceOf(line, offset - text.LineStart(line));
    CSendLayout::Piece &l = layout.Layout(line, piece);
    const int ci = layout.CharIndex(l, offset - text.LineStart(line));
    // At the end of the piece's text come a line break or the line's next piece, which this layout
    // does not hold, so the text itself takes the step.
    if (forward)
        return ci >= l.text.size() ? text.NextChar(offset) : layout.OffsetOf(line, l, l.layout->nextCursorPosition(ci));
    return ci == 0 ? layout.PrevChar(offset) : layout.OffsetOf(line, l, l.layout->previousCursorPosition(ci));
}

// Goes by words within one piece. The ends of the piece are handled apart, since its layout knows
// nothing beyond them.
int CSendEditController::WordMove(int offset, bool forward)
{
    const CSendText &text = *m_edit.m_pText;
    CSendLayout &layout = m_edit.m_layout;
    const int line = text.LineOf(offset);
    int piece = layout.PieceOf(line, offset - text.LineStart(line));
    CSendLayout::Piece *l = &layout.Layout(line, piece);
    int ci = layout.CharIndex(*l, offset - text.LineStart(line));
    if (forward) {
        // From the end of a line this crosses just the break, so the caret stops at the start of
        // the next line.
        if (ci >= l->text.size())
            return text.NextChar(offset);
        return layout.OffsetOf(line, *l, l->layout->nextCursorPosition(ci, QTextLayout::SkipWords));
    }
    // At the very start of a line there is no word before it in this line, so the caret steps back
    // over the break.
    if (ci == 0 && piece == 0)
        return text.PrevChar(offset);
    // At a piece's start the word begins in the piece before.
    if (ci == 0) {
        l = &layout.Layout(line, --piece);
        ci = int(l->text.size());
    }
    // From the end of "foo bar", index 7, this goes to 4, the start of "bar".
    return layout.OffsetOf(line, *l, l->layout->previousCursorPosition(ci, QTextLayout::SkipWords));
}

// Finds an edge of the screen row, not of the whole line: a wrapped line has as many starts and
// ends as it has rows.
int CSendEditController::RowEdge(int offset, bool end)
{
    CSendLayout &layout = m_edit.m_layout;
    const CSendLayout::RowPos p = layout.CaretRow(offset);
    CSendLayout::Piece &l = layout.Layout(p.line, p.piece);
    const QTextLine row = l.layout->lineAt(p.row);
    if (!end)
        return layout.OffsetOf(p.line, l, row.textStart());
    int ci = row.textStart() + row.textLength();
    // A wrapped row ends before the space it wrapped at, so End stays on the row; so does a
    // piece's last row, which ends where the next piece begins.
    const bool wrapped = p.row + 1 < l.layout->lineCount() || p.piece + 1 < layout.PieceCount(p.line);
    // "foo bar" wrapped after the space has a first row of 4 characters. Index 4 already belongs
    // to the second row, so End goes to 3. The check against the row's start keeps an empty row
    // from reading the character before it.
    if (wrapped && ci > row.textStart() && l.text.at(ci - 1).isSpace())
        --ci;
    return layout.OffsetOf(p.line, l, ci);
}

// Moves by screen rows, across pieces and lines, and returns the new offset without moving the
// caret.
int CSendEditController::VerticalMove(int offset, int rows)
{
    CSendLayout &layout = m_edit.m_layout;
    CSendLayout::RowPos p = layout.CaretRow(offset);
    {
        CSendLayout::Piece &l = layout.Layout(p.line, p.piece);
        // A negative value means that no x is remembered. The first vertical move stores it and
        // later ones reuse it, so passing through a short row does not lose the column.
        if (m_preferredX < 0)
            m_preferredX = l.layout->lineAt(p.row).cursorToX(
                layout.CharIndex(l, offset - m_edit.m_pText->LineStart(p.line)));
    }
    const CSendLayout::RowPos from = p;
    // NextRow and PrevRow give back the same row at the ends of the text, so too large a count
    // stops there.
    for (; rows > 0; --rows)
        p = layout.NextRow(p);
    for (; rows < 0; ++rows)
        p = layout.PrevRow(p);
    // No row to go to: the caret stays where it is.
    if (p == from)
        return offset;
    CSendLayout::Piece &l = layout.Layout(p.line, p.piece);
    return layout.OffsetOf(p.line, l, l.layout->lineAt(p.row).xToCursor(m_preferredX));
}

int CSendEditController::PageMove(bool down)
{
    // A page down shows next the first row that did not wholly fit, a page up the rows a
    // pane's height above; the caret then goes up or down by rows to about the height it had.
    CSendLayout &layout = m_edit.m_layout;
    // The caret must be on screen first, because CaretRect is empty for a caret that is not shown
    // and lastY would mean nothing.
    m_edit.ScrollCaret();
    const qreal height = m_edit.viewport()->height();
    qreal lastY = m_edit.CaretRect(m_edit.m_nCaret).top();
    CSendLayout::RowPos p = m_edit.m_top;
    if (down) {
        qreal y = 0;
        bool atEnd = false;
        // With a height of 100 and rows of 30, three rows fit and y reaches 90. The fourth does
        // not fit, so it becomes the new top.
        while (y + layout.RowHeight(p) <= height) {
            const CSendLayout::RowPos next = layout.NextRow(p);
            if (next == p) {
                atEnd = true;
                break;
            }
            y += layout.RowHeight(p);
            p = next;
        }
        // The text ends within the pane, so nothing scrolls. With lastY at the pane's height no
        // visible row is low enough, and the caret walks on to the last row.
        if (atEnd)
            lastY = height;
        else
            m_edit.ScrollToRow(p);
    } else {
        // The pane is already at the top of the text, so the caret is sent to the first row.
        if (m_edit.m_top == CSendLayout::RowPos{})
            lastY = 0;
        qreal y = 0;
        while (true) {
            const CSendLayout::RowPos prev = layout.PrevRow(p);
            // y runs from 0 down to minus the height. With a height of 100 and rows of 30 the top
            // moves up three rows, as a fourth would reach -120.
            if (prev == p || y - layout.RowHeight(prev) < -height)
                break;
            y -= layout.RowHeight(prev);
            p = prev;
        }
        m_edit.ScrollToRow(p);
    }
    int to = m_edit.m_nCaret;
    // After the scroll the old caret may be off screen, where its rectangle is invalid. It walks
    // row by row until it is visible and has reached lastY, or until no row is left.
    while (true) {
        const QRect at = m_edit.CaretRect(to);
        if (at.isValid() && (down ? at.top() >= lastY : at.top() <= lastY))
            break;
        const int next = VerticalMove(to, down ? 1 : -1);
        if (next == to)
            break;
        to = next;
    }
    return to;
}

// Carries out a key that is a command and returns true, or returns false so that KeyPress can try
// it as text. The tests run in order and the first match wins.
bool CSendEditController::KeyCommand(QKeyEvent *event)
{
    int start = 0;
    int end = 0;
    m_edit.GetSel(start, end);
    const int size = m_edit.GetTextLength();
    if (event == QKeySequence::SelectAll) {
        m_edit.selectAll();
    } else if (event == QKeySequence::Undo) {
        m_edit.undo();
    } else if (event == QKeySequence::Redo) {
        m_edit.redo();
    } else if (event == QKeySequence::Cut) {
        m_edit.cut();
    } else if (event == QKeySequence::Copy) {
        m_edit.copy();
    } else if (event == QKeySequence::Paste) {
        m_edit.paste();
    } else if (event == QKeySequence::InsertParagraphSeparator || event == QKeySequence::InsertLineSeparator) {
        // Shift+Enter breaks the line as a plain Enter does.
        const std::string brk = m_edit.TypedBreak();
        // The break replaces the selection, if there is one. With CR LF typed at 10 the caret
        // lands at 12.
        m_edit.Edit(start, end, brk, CSendText::Merge::None, start + int(brk.size()));
    } else if (event == QKeySequence::Delete) {
        // Without a selection this removes what the caret would step over, so a kana goes together
        // with its sound mark. At the end of the text nothing happens.
        if (start != end)
            m_edit.DeleteSelection();
        else if (m_edit.m_nCaret < size)
            m_edit.Edit(m_edit.m_nCaret, CursorStep(m_edit.m_nCaret, true), std::string(), CSendText::Merge::Delete, m_edit.m_nCaret);
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        // PrevChar takes a single character, so the sound mark goes first and the kana stays.
        if (start != end)
            m_edit.DeleteSelection();
        else if (m_edit.m_nCaret > 0)
            m_edit.Edit(m_edit.m_layout.PrevChar(m_edit.m_nCaret), m_edit.m_nCaret, std::string(), CSendText::Merge::Backspace,
                 m_edit.m_layout.PrevChar(m_edit.m_nCaret));
    } else if (event == QKeySequence::DeleteStartOfWord) {
        // WordMove gives the start of the range. The comparison stops an edit when there is
        // nothing before the caret.
        if (start != end)
            m_edit.DeleteSelection();
        else if (const int from = WordMove(m_edit.m_nCaret, false); from < m_edit.m_nCaret)
            m_edit.Edit(from, m_edit.m_nCaret, std::string(), CSendText::Merge::None, from);
    } else if (event == QKeySequence::DeleteEndOfWord) {
        // The same forward from the caret, with no edit at the end of the text.
        if (start != end)
            m_edit.DeleteSelection();
        else if (const int to = WordMove(m_edit.m_nCaret, true); to > m_edit.m_nCaret)
            m_edit.Edit(m_edit.m_nCaret, to, std::string(), CSendText::Merge::None, m_edit.m_nCaret);
    } else {
        // Pairs each movement with its selecting twin, so the switch below handles the movement
        // once and select just decides whether the anchor stays.
        struct Move {
            QKeySequence::StandardKey move;
            QKeySequence::StandardKey select;
        };
        static constexpr Move kMoves[] = {
            {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
            {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
            {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord},
            {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
            {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
            {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
            {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage},
            {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage},
            {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
            {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
            {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock},
            {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock},
            {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
            {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
        };
        int which = -1;
        bool select = false;
        for (int i = 0; i < int(std::size(kMoves)) && which < 0; ++i) {
            if (event == kMoves[i].move)
                which = i;
            else if (event == kMoves[i].select)
                which = i, select = true;
        }
        // Neither a command nor a movement: the caller goes on to the key's text.
        if (which < 0)
            return false;
        const QKeySequence::StandardKey key = kMoves[which].move;
        // Page moves count as vertical too, since PageMove walks by VerticalMove and needs the
        // same remembered x.
        const bool vertical = key == QKeySequence::MoveToNextLine || key == QKeySequence::MoveToPreviousLine
                              || key == QKeySequence::MoveToNextPage || key == QKeySequence::MoveToPreviousPage;
        // Up and down keep the x the caret had before the first of them.
        if (!vertical)
            m_preferredX = -1;
        int to = m_edit.m_nCaret;
        switch (key) {
        case QKeySequence::MoveToNextChar:
            // Without Shift, a selection collapses to its end (its start, going left).
            to = !select && start != end ? end : CursorStep(m_edit.m_nCaret, true);
            break;
        case QKeySequence::MoveToPreviousChar:
            to = !select && start != end ? start : CursorStep(m_edit.m_nCaret, false);
            break;
        case QKeySequence::MoveToNextWord:
            // A word move starts from the caret even when there is a selection, unlike the single
            // steps above.
            to = WordMove(m_edit.m_nCaret, true);
            break;
        case QKeySequence::MoveToPreviousWord:
            to = WordMove(m_edit.m_nCaret, false);
            break;
        case QKeySequence::MoveToNextLine:
            to = VerticalMove(m_edit.m_nCaret, 1);
            // Selecting down from the last row takes the rest of the text, as a plain editor does.
            if (select && to == m_edit.m_nCaret) {
                to = size;
                // The caret has left the column it was following, so the next vertical move
                // measures its x anew.
                m_preferredX = -1;
            }
            break;
        case QKeySequence::MoveToPreviousLine:
            to = VerticalMove(m_edit.m_nCaret, -1);
            if (select && to == m_edit.m_nCaret) {
                // The mirror case: selecting up from the first row takes everything back to the
                // start of the text.
                to = 0;
                m_preferredX = -1;
            }
            break;
        case QKeySequence::MoveToNextPage:
            to = PageMove(true);
            break;
        case QKeySequence::MoveToPreviousPage:
            to = PageMove(false);
            break;
        case QKeySequence::MoveToStartOfLine:
            to = RowEdge(m_edit.m_nCaret, false);
            break;
        case QKeySequence::MoveToEndOfLine:
            to = RowEdge(m_edit.m_nCaret, true);
            break;
        case QKeySequence::MoveToStartOfBlock:
            // A block is the whole line between two breaks, however many rows it wraps to.
            to = m_edit.m_pText->LineStart(m_edit.m_pText->LineOf(m_edit.m_nCaret));
            break;
        case QKeySequence::MoveToEndOfBlock:
            to = m_edit.m_pText->LineEnd(m_edit.m_pText->LineOf(m_edit.m_nCaret));
            break;
        case QKeySequence::MoveToStartOfDocument:
            to = 0;
            break;
        case QKeySequence::MoveToEndOfDocument:
            to = size;
            break;
        default:
            break;
        }
        // A vertical move that cannot go anywhere leaves a selection as it is.
        m_edit.MoveCaret(to, select || (vertical && to == m_edit.m_nCaret));
    }
    // True even when the caret had nowhere to go: the key was still a command.
    return true;
}














bool CSendEditController::IsEditKey(QKeyEvent *event) { return editKey(event); }

// Commands are tried before text, so a key that is bound to one is not also typed.
bool CSendEditController::KeyPress(QKeyEvent *event)
{
    if (KeyCommand(event))
        return true;
    const QString typed = typedText(event);
    // Ctrl and Meta combinations that are no command are reported as not handled, even if they
    // carry text.
    if (typed.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    if (m_edit.Accepts(typed))
        m_edit.TypeText(typed);
    // Refused text counts as handled too.
    return true;
}

// Applies the commit first and then shows the new composition, as one event can carry both and the
// composition belongs behind the committed text.
void CSendEditController::InputMethod(QInputMethodEvent *event)
{
    const QString commit = m_edit.Encodable(event->commitString());
    // A commit may be empty after the filter. The edit still runs when the method asks for
    // characters to be replaced.
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        int start = 0;
        int end = 0;
        m_edit.GetSel(start, end);
        CSendLayout &layout = m_edit.m_layout;
        // A selection takes precedence over the method's range. With the caret at 4 in "abcd", a
        // start of -2 and a length of 2, the range becomes 2 to 4 and the commit replaces "cd".
        if (start == end && event->replacementLength() > 0) {
            // The characters the method replaces, counted from the caret in characters.
            for (int i = event->replacementStart(); i < 0 && start > 0; ++i)
                start = layout.PrevChar(start);
            // The length counts from the moved start, not from the caret.
            end = start;
            for (int i = 0; i < event->replacementLength() && end < m_edit.GetTextLength(); ++i)
                end = layout.NextChar(end);
        }
        const std::string bytes = CSendEdit::EncodeText(commit);
        m_edit.Edit(start, end, bytes, CSendText::Merge::None, start + int(bytes.size()));
    }
    const QString preedit = event->preeditString();
    // The composition's cursor stands at its end unless the method says otherwise.
    int cursor = int(preedit.size());
    QList<QTextLayout::FormatRange> formats;
    for (const QInputMethodEvent::Attribute &a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            cursor = a.start;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            // The method's own look of the composition, such as its underline.
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid())
                formats.append(QTextLayout::FormatRange{a.start, a.length, format});
        }
    }
    // The caret is read after the edit above, so the composition is placed at its new position. An
    // empty composition is passed on as well.
    m_edit.m_layout.SetPreedit(m_edit.m_nCaret, preedit, cursor, formats);
    m_edit.viewport()->update();
    event->accept();
}

QVariant CSendEditController::InputMethodQuery(Qt::InputMethodQuery query) const
{
    // The surrounding text is the caret's piece: all of a short line.
    const CSendText &text = *m_edit.m_pText;
    CSendLayout &layout = m_edit.m_layout;
    const int caret = m_edit.m_nCaret;
    const int line = text.LineOf(caret);
    const int start = text.LineStart(line);
    // The piece is looked up just for the queries that need it, so asking for the font or the
    // hints lays out nothing.
    auto piece = [&]() -> CSendLayout::Piece & { return layout.Layout(line, layout.PieceOf(line, caret - start)); };
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return m_edit.font();
    case Qt::ImCursorRectangle:
        // CaretRect counts from the viewport's corner, while the input method expects the widget's
        // coordinates.
        return m_edit.CaretRect(caret).translated(m_edit.viewport()->pos());
    case Qt::ImCursorPosition:
        // An index into the same piece that is given as the surrounding text; the two answers have
        // to agree.
        return layout.CharIndex(piece(), caret - start);
    case Qt::ImAnchorPosition: {
        CSendLayout::Piece &l = piece();
        // The anchor may lie in another piece or line. For a piece of bytes 100 to 140 an anchor
        // at 20 counts as 100, which is index 0.
        const int anchor = std::clamp(m_edit.m_nAnchor, start + l.Start(), start + l.End());
        return layout.CharIndex(l, anchor - start);
    }
    case Qt::ImSurroundingText:
        return piece().text;
    case Qt::ImCurrentSelection:
        return m_edit.SelectedText();
    default:
        return QVariant();
    }
}

void CSendEditController::MousePress(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        // Moving the caret first drops the selection, so the middle-click paste goes in at the
        // pointer and replaces nothing.
        m_edit.MoveCaret(m_edit.OffsetAt(at), false);
        m_edit.InsertFromMimeData(QApplication::clipboard()->mimeData(QClipboard::Selection));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const int offset = m_edit.OffsetAt(at);
    int start = 0;
    int end = 0;
    m_edit.GetSel(start, end);
    m_preferredX = -1;
    // A press inside the selection may begin a drag, so the caret is left alone until the mouse
    // moves or is released. The end is not included: a press there starts a new selection.
    if (!(event->modifiers() & Qt::ShiftModifier) && start != end && offset >= start && offset < end) {
        m_bMaybeDrag = true;
        m_dragStart = at;
        return;
    }
    m_bSelecting = true;
    // With Shift the anchor stays and the selection grows to the pointer.
    m_edit.MoveCaret(offset, event->modifiers() & Qt::ShiftModifier);
}

void CSendEditController::MouseMove(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_bMaybeDrag) {
        if ((at - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag, because StartDrag returns when the drag is over and the
            // button's release may go elsewhere.
            m_bMaybeDrag = false;
            m_edit.StartDrag();
        }
        return;
    }
    if (!m_bSelecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Kept for the timer, which has no mouse position of its own.
    m_lastMouse = at;
    // Outside the pane a timer scrolls every 50 ms. One that is running is not started again, or
    // steady mouse movement would keep putting off its next tick.
    if (m_edit.viewport()->rect().contains(at))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(50, &m_edit);
    m_edit.MoveCaret(m_edit.OffsetAt(at), true);
}

void CSendEditController::MouseRelease(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_bMaybeDrag) {
        // A click inside the selection places the caret there.
        m_bMaybeDrag = false;
        // The press left the caret alone and no drag came of it, so the click now collapses the
        // selection.
        m_edit.MoveCaret(m_edit.OffsetAt(event->position().toPoint()), false);
    }
    // Where the platform has a selection clipboard, it gets the text once the mouse has finished
    // selecting, not at every move.
    if (m_bSelecting && m_edit.HasSelection() && QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setMimeData(m_edit.CreateMimeDataFromSelection(), QClipboard::Selection);
    m_bSelecting = false;
    m_autoScroll.stop();
}

void CSendEditController::Wheel(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 40; // a notch of 120 scrolls three rows
    // A notch of 120 is 3 steps. With the usual 3 wheel lines that gives -3 * 3 / 3, three rows
    // up, and with 1 wheel line one row up.
    if (steps)
        m_edit.ScrollRows(-steps * std::max(1, QApplication::wheelScrollLines()) / 3);
    event->accept();
}

bool CSendEditController::Timer(QTimerEvent *event)
{
    // False for another timer's id tells the caller that the tick was not meant for this one.
    if (event->timerId() != m_autoScroll.timerId())
        return false;
    // One row a tick, above or below the pane. A pointer beside it scrolls nothing.
    if (m_lastMouse.y() < 0)
        m_edit.ScrollRows(-1);
    else if (m_lastMouse.y() >= m_edit.viewport()->height())
        m_edit.ScrollRows(1);
    // Has to follow the scroll: the pointer has not moved, but another row now lies under it, and
    // the selection grows to that.
    m_edit.MoveCaret(m_edit.OffsetAt(m_lastMouse), true);
    return true;
}
