// The send pane's editing: keys, the input method and the mouse.
#include "views/byteedit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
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

bool isEditKey(QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::KeypadModifier) {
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
        if (ch.isPrint() || ch == u'\t')
            typed += ch;
    }
    return typed;
}

} // namespace

bool CByteEdit::Accepts(const QString &text)
{
    for (const QChar ch : text) {
        if (ch == u'\r' || ch == u'\n' || IsCp932Char(ch))
            continue;
        emit inputRefused();
        return false;
    }
    return true;
}

std::string CByteEdit::TypedBreak() const
{
    // The kind of the break before the line it splits; in the first line, the text's first
    // break; in a text of one line, CR LF.
    int start = 0;
    int end = 0;
    GetSel(start, end);
    const int line = m_pText->LineOf(start);
    const int kindLine = line > 0 ? line - 1 : 0;
    if (m_pText->LineCount() < 2)
        return "\r\n";
    const int at = m_pText->LineEnd(kindLine);
    return m_pText->Mid(at, m_pText->BreakLength(kindLine));
}

void CByteEdit::TypeText(const QString &text)
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    const std::string bytes = EncodeText(text);
    Edit(start, end, bytes, start == end ? CSendText::Merge::Typing : CSendText::Merge::None,
         start + int(bytes.size()));
}

void CByteEdit::DeleteSelection()
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    if (start != end)
        Edit(start, end, std::string(), CSendText::Merge::None, start);
}

void CByteEdit::MoveCaret(int offset, bool keepAnchor)
{
    m_nCaret = m_pText->CharStart(offset);
    if (!keepAnchor)
        m_nAnchor = m_nCaret;
    CaretChanged();
    ScrollCaret();
}

int CByteEdit::CursorStep(int offset, bool forward)
{
    // Within a line the caret steps over what the layout holds together (a kana and its
    // sound mark); Backspace still takes one character.
    const int line = m_pText->LineOf(offset);
    const int start = m_pText->LineStart(line);
    LineLayout &l = Layout(line);
    const int ci = CharIndex(l, offset - start);
    if (forward)
        return ci >= l.text.size() ? m_pText->NextChar(offset)
                                   : start + l.offsets[size_t(l.layout->nextCursorPosition(ci))];
    return ci == 0 ? m_pText->PrevChar(offset) : start + l.offsets[size_t(l.layout->previousCursorPosition(ci))];
}

int CByteEdit::WordMove(int offset, bool forward)
{
    const int line = m_pText->LineOf(offset);
    const int start = m_pText->LineStart(line);
    LineLayout &l = Layout(line);
    const int ci = CharIndex(l, offset - start);
    if (forward) {
        if (ci >= l.text.size())
            return m_pText->NextChar(offset);
        return start + l.offsets[size_t(l.layout->nextCursorPosition(ci, QTextLayout::SkipWords))];
    }
    if (ci == 0)
        return m_pText->PrevChar(offset);
    return start + l.offsets[size_t(l.layout->previousCursorPosition(ci, QTextLayout::SkipWords))];
}

int CByteEdit::RowEdge(int offset, bool end)
{
    const RowPos p = CaretRow(offset);
    const int start = m_pText->LineStart(p.line);
    LineLayout &l = Layout(p.line);
    const QTextLine row = l.layout->lineAt(p.row);
    if (!end)
        return start + l.offsets[size_t(row.textStart())];
    int ci = row.textStart() + row.textLength();
    // A wrapped row ends before the space it wrapped at, so End stays on the row.
    if (p.row + 1 < l.layout->lineCount() && ci > row.textStart() && l.text.at(ci - 1).isSpace())
        --ci;
    ci = std::min(ci, int(l.text.size()));
    return start + l.offsets[size_t(ci)];
}

int CByteEdit::VerticalMove(int offset, int rows)
{
    RowPos p = CaretRow(offset);
    {
        LineLayout &l = Layout(p.line);
        if (m_preferredX < 0)
            m_preferredX = l.layout->lineAt(p.row).cursorToX(CharIndex(l, offset - m_pText->LineStart(p.line)));
    }
    const RowPos from = p;
    for (; rows > 0; --rows)
        p = NextRow(p);
    for (; rows < 0; ++rows)
        p = PrevRow(p);
    // No row to go to: the caret stays where it is.
    if (p == from)
        return offset;
    LineLayout &l = Layout(p.line);
    const int ci = std::clamp(l.layout->lineAt(p.row).xToCursor(m_preferredX), 0, int(l.text.size()));
    return m_pText->LineStart(p.line) + l.offsets[size_t(ci)];
}

int CByteEdit::PageMove(bool down)
{
    // A page down shows next the first row that did not wholly fit, a page up the rows a
    // pane's height above; the caret then goes up or down by rows to about the height it had.
    ScrollCaret();
    const qreal height = viewport()->height();
    qreal lastY = CaretRect(m_nCaret).top();
    RowPos p{m_nTopLine, m_nTopRow};
    if (down) {
        qreal y = 0;
        bool atEnd = false;
        while (y + RowHeight(p) <= height) {
            const RowPos next = NextRow(p);
            if (next == p) {
                atEnd = true;
                break;
            }
            y += RowHeight(p);
            p = next;
        }
        if (atEnd)
            lastY = height;
        else
            ScrollToRow(p);
    } else {
        if (m_nTopLine == 0 && m_nTopRow == 0)
            lastY = 0;
        qreal y = 0;
        while (true) {
            const RowPos prev = PrevRow(p);
            if (prev == p || y - RowHeight(prev) < -height)
                break;
            y -= RowHeight(prev);
            p = prev;
        }
        ScrollToRow(p);
    }
    int to = m_nCaret;
    while (true) {
        const QRect at = CaretRect(to);
        if (at.isValid() && (down ? at.top() >= lastY : at.top() <= lastY))
            break;
        const int next = VerticalMove(to, down ? 1 : -1);
        if (next == to)
            break;
        to = next;
    }
    return to;
}

bool CByteEdit::KeyCommand(QKeyEvent *event)
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    const int size = GetTextLength();
    if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Undo) {
        undo();
    } else if (event == QKeySequence::Redo) {
        redo();
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::InsertParagraphSeparator || event == QKeySequence::InsertLineSeparator) {
        // Shift+Enter breaks the line as a plain Enter does.
        const std::string brk = TypedBreak();
        Edit(start, end, brk, CSendText::Merge::None, start + int(brk.size()));
    } else if (event == QKeySequence::Delete) {
        if (start != end)
            DeleteSelection();
        else if (m_nCaret < size)
            Edit(m_nCaret, CursorStep(m_nCaret, true), std::string(), CSendText::Merge::Delete, m_nCaret);
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        if (start != end)
            DeleteSelection();
        else if (m_nCaret > 0)
            Edit(m_pText->PrevChar(m_nCaret), m_nCaret, std::string(), CSendText::Merge::Backspace,
                 m_pText->PrevChar(m_nCaret));
    } else if (event == QKeySequence::DeleteStartOfWord) {
        if (start != end)
            DeleteSelection();
        else if (const int from = WordMove(m_nCaret, false); from < m_nCaret)
            Edit(from, m_nCaret, std::string(), CSendText::Merge::None, from);
    } else if (event == QKeySequence::DeleteEndOfWord) {
        if (start != end)
            DeleteSelection();
        else if (const int to = WordMove(m_nCaret, true); to > m_nCaret)
            Edit(m_nCaret, to, std::string(), CSendText::Merge::None, m_nCaret);
    } else {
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
        if (which < 0)
            return false;
        const QKeySequence::StandardKey key = kMoves[which].move;
        const bool vertical = key == QKeySequence::MoveToNextLine || key == QKeySequence::MoveToPreviousLine
                              || key == QKeySequence::MoveToNextPage || key == QKeySequence::MoveToPreviousPage;
        // Up and down keep the x the caret had before the first of them.
        if (!vertical)
            m_preferredX = -1;
        int to = m_nCaret;
        switch (key) {
        case QKeySequence::MoveToNextChar:
            // Without Shift, a selection collapses to its end (its start, going left).
            to = !select && start != end ? end : CursorStep(m_nCaret, true);
            break;
        case QKeySequence::MoveToPreviousChar:
            to = !select && start != end ? start : CursorStep(m_nCaret, false);
            break;
        case QKeySequence::MoveToNextWord:
            to = WordMove(m_nCaret, true);
            break;
        case QKeySequence::MoveToPreviousWord:
            to = WordMove(m_nCaret, false);
            break;
        case QKeySequence::MoveToNextLine:
            to = VerticalMove(m_nCaret, 1);
            // Selecting down from the last row takes the rest of the text, as a plain editor does.
            if (select && to == m_nCaret) {
                to = size;
                m_preferredX = -1;
            }
            break;
        case QKeySequence::MoveToPreviousLine:
            to = VerticalMove(m_nCaret, -1);
            if (select && to == m_nCaret) {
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
            to = RowEdge(m_nCaret, false);
            break;
        case QKeySequence::MoveToEndOfLine:
            to = RowEdge(m_nCaret, true);
            break;
        case QKeySequence::MoveToStartOfBlock:
            to = m_pText->LineStart(m_pText->LineOf(m_nCaret));
            break;
        case QKeySequence::MoveToEndOfBlock:
            to = m_pText->LineEnd(m_pText->LineOf(m_nCaret));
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
        MoveCaret(to, select || (vertical && to == m_nCaret));
    }
    return true;
}

bool CByteEdit::event(QEvent *event)
{
    // Editing keys belong to the text, not to a shortcut of the window with the same keys.
    if (event->type() == QEvent::ShortcutOverride) {
        if (isEditKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void CByteEdit::keyPressEvent(QKeyEvent *event)
{
    if (KeyCommand(event)) {
        event->accept();
        return;
    }
    const QString typed = typedText(event);
    if (typed.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        event->ignore();
        return;
    }
    event->accept();
    if (Accepts(typed))
        TypeText(typed);
}

bool CByteEdit::focusNextPrevChild(bool)
{
    // Tab is typed into the text.
    return false;
}

void CByteEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Nothing composes over a read-only text.
    if (m_bReadOnly) {
        event->accept();
        return;
    }
    const QString commit = event->commitString();
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        if (Accepts(commit)) {
            int start = 0;
            int end = 0;
            GetSel(start, end);
            if (start == end && event->replacementLength() > 0) {
                // The characters the method replaces, counted from the caret in characters.
                for (int i = event->replacementStart(); i < 0 && start > 0; ++i)
                    start = m_pText->PrevChar(start);
                end = start;
                for (int i = 0; i < event->replacementLength() && end < GetTextLength(); ++i)
                    end = m_pText->NextChar(end);
            }
            const std::string bytes = EncodeText(commit);
            Edit(start, end, bytes, CSendText::Merge::None, start + int(bytes.size()));
        }
    }
    m_strPreedit = event->preeditString();
    m_nPreeditCursor = int(m_strPreedit.size());
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute &a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            m_nPreeditCursor = a.start;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            // The method's own look of the composition, such as its underline.
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid())
                m_preeditFormats.append(QTextLayout::FormatRange{a.start, a.length, format});
        }
    }
    DropLayouts();
    viewport()->update();
    event->accept();
}

QVariant CByteEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    auto *self = const_cast<CByteEdit *>(this);
    const int line = m_pText->LineOf(m_nCaret);
    const int start = m_pText->LineStart(line);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle:
        return self->CaretRect(m_nCaret).translated(viewport()->pos());
    case Qt::ImCursorPosition:
        return self->CharIndex(self->Layout(line), m_nCaret - start);
    case Qt::ImAnchorPosition: {
        const int anchor = std::clamp(m_nAnchor, start, m_pText->LineEnd(line));
        return self->CharIndex(self->Layout(line), anchor - start);
    }
    case Qt::ImSurroundingText:
        return self->Layout(line).text;
    case Qt::ImCurrentSelection:
        return SelectedText();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void CByteEdit::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        MoveCaret(OffsetAt(at), false);
        InsertFromMimeData(QApplication::clipboard()->mimeData(QClipboard::Selection));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const int offset = OffsetAt(at);
    int start = 0;
    int end = 0;
    GetSel(start, end);
    m_preferredX = -1;
    if (!(event->modifiers() & Qt::ShiftModifier) && start != end && offset >= start && offset < end) {
        m_bMaybeDrag = true;
        m_dragStart = at;
        return;
    }
    m_bSelecting = true;
    MoveCaret(offset, event->modifiers() & Qt::ShiftModifier);
}

void CByteEdit::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_bMaybeDrag) {
        if ((at - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
            m_bMaybeDrag = false;
            StartDrag();
        }
        return;
    }
    if (!m_bSelecting || !(event->buttons() & Qt::LeftButton))
        return;
    m_lastMouse = at;
    if (viewport()->rect().contains(at))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(50, this);
    MoveCaret(OffsetAt(at), true);
}

void CByteEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_bMaybeDrag) {
        // A click inside the selection places the caret there.
        m_bMaybeDrag = false;
        MoveCaret(OffsetAt(event->position().toPoint()), false);
    }
    if (m_bSelecting && HasSelection() && QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setMimeData(CreateMimeDataFromSelection(), QClipboard::Selection);
    m_bSelecting = false;
    m_autoScroll.stop();
}

void CByteEdit::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

void CByteEdit::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 40; // a notch of 120 scrolls three rows
    if (steps)
        ScrollRows(-steps * std::max(1, QApplication::wheelScrollLines()) / 3);
    event->accept();
}

void CByteEdit::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_bCaretShown = !m_bCaretShown;
        viewport()->update();
    } else if (event->timerId() == m_autoScroll.timerId()) {
        if (m_lastMouse.y() < 0)
            ScrollRows(-1);
        else if (m_lastMouse.y() >= viewport()->height())
            ScrollRows(1);
        MoveCaret(OffsetAt(m_lastMouse), true);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void CByteEdit::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

void CByteEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    viewport()->update();
}
