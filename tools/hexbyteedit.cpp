/*
 * Holds typed and pasted text down to two hex digits, whichever way it arrives. Key presses are
 * tested before QLineEdit sees them, while pastes, the middle button and input methods go through
 * one loop that tests each character against the field as the previous one left it. Both routes
 * share the same test, so a change to it alters typing and pasting together.
 */
#include "tools/hexbyteedit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

CHexByteEdit::CHexByteEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignCenter);
    // Dropped text would bypass the filter.
    setAcceptDrops(false);
}

bool CHexByteEdit::AcceptsChar(QChar ch) const
{
    const bool backspace = ch == u'\b';
    const qsizetype length = text().size();
    // With a selection the length is not tested, because the character replaces what is selected.
    // Without one, a field holding "12" refuses another digit but still takes Backspace.
    if (!hasSelectedText() && (length > 2 || (length == 2 && !backspace)))
        return false;
    return backspace || hexValue(ch) >= 0;
}

void CHexByteEdit::InsertFiltered(const QString &text)
{
    bool refused = false;
    for (const QChar ch : text) {
        // '\b' passes AcceptsChar as a key, yet here it would be inserted as a character, so it is
        // refused first.
        if (ch == u'\b' || !AcceptsChar(ch)) {
            refused = true;
            continue;
        }
        // insert() replaces a selection and changes the length the next test sees: "1G2F" into an
        // empty field leaves "12" and sounds one tone.
        insert(QString(ch));
    }
    if (refused)
        RefuseTone();
}

int CHexByteEdit::ByteValue() const
{
    const QString t = text();
    const int high = t.size() > 0 ? hexValue(t[0]) : 0;
    const int low = t.size() > 1 ? hexValue(t[1]) : 0;
    // "1A" gives 16 + 10 = 26. A lone "5" gives 80 here, while PaddedText turns it into "05".
    return std::max(high, 0) * 16 + std::max(low, 0);
}

QString CHexByteEdit::PaddedText() const
{
    return text().rightJustified(2, u'0');
}

void CHexByteEdit::RefuseTone()
{
    QApplication::beep();
}

void CHexByteEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        InsertFiltered(QGuiApplication::clipboard()->text());
        return;
    }
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo)
        || event->matches(QKeySequence::Redo)) {
        QLineEdit::keyPressEvent(event); // editing keys, not typed characters
        return;
    }
    // Shift is left out of the mask since typing A to F may need it.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QChar ch;
    if (event->key() == Qt::Key_Backspace)
        ch = u'\b';
    else if (!event->text().isEmpty() && event->text()[0].isPrint() && !mods)
        ch = event->text()[0];
    if (!ch.isNull() && !AcceptsChar(ch)) {
        RefuseTone();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CHexByteEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"))) {
        // Drops the action's own connection, which would insert the clipboard unfiltered as well.
        paste->disconnect();
        connect(paste, &QAction::triggered, this,
                [this] { InsertFiltered(QGuiApplication::clipboard()->text()); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CHexByteEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle-button paste of the selection buffer goes through the filter too.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        InsertFiltered(QGuiApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CHexByteEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Text committed by an input method is typed text as well; the composition is not shown.
    if (!event->commitString().isEmpty())
        InsertFiltered(event->commitString());
    // The base handler is not called, as it would insert the committed text again without the
    // filter.
    event->accept();
}

void CHexByteEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Focus given by the dialog (opening, reactivation, Tab) selects the text, so a typed
    // digit replaces the two there; a click only places the caret.
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::PopupFocusReason:
        break;
    default:
        selectAll();
        break;
    }
}
