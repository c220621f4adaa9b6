// The send pane as assistive tools see it: an editable multi-line text whose offsets are
// characters, each line break one, as a plain text editor reports them.
#include "views/sendedit.h"

#include <QAccessibleWidget>

namespace {

// Answers assistive tools from the live state of the pane and keeps no copy of text or caret.
// Tools count characters while the pane counts bytes, so positions coming in pass through
// ByteOffsetOf and positions going out through CharOffsetOf, and screen points are mapped to and
// from the viewport. The factory creates this adapter once InstallAccessibility has registered it.
// In the other direction, NotifyTextChange and NotifyCaret tell the tools what changed in the
// pane.
class CSendEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit CSendEditAccessible(CSendEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    CSendEdit *Edit() const { return static_cast<CSendEdit *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The text interface is the second base, at another address than the object, so the cast
        // is needed before the pointer becomes void.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        s.focusable = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return CSendEdit::DecodeText(Edit()->GetText());
        return QAccessibleWidget::text(t);
    }

    void selection(int index, int *start, int *end) const override
    {
        int from = 0;
        int to = 0;
        Edit()->GetSel(from, to);
        *start = *end = 0;
        if (index == 0 && from != to) {
            *start = Edit()->CharOffsetOf(from);
            *end = Edit()->CharOffsetOf(to);
        }
    }
    int selectionCount() const override { return Edit()->HasSelection() ? 1 : 0; }
    // The pane has a single selection, so adding one replaces it.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override
    {
        const int caret = Edit()->Caret();
        Edit()->SetSel(caret, caret);
    }
    void setSelection(int, int start, int end) override
    {
        // A negative position comes out of ByteOffsetOf as 0, so SetSel does not take -1 for the
        // end of the text.
        Edit()->SetSel(Edit()->ByteOffsetOf(start), Edit()->ByteOffsetOf(end));
    }
    int cursorPosition() const override { return Edit()->CharOffsetOf(Edit()->Caret()); }
    void setCursorPosition(int position) override
    {
        const int offset = Edit()->ByteOffsetOf(position);
        Edit()->SetSel(offset, offset);
    }
    QString text(int start, int end) const override
    {
        const QString all = CSendEdit::DecodeText(Edit()->GetText());
        // mid takes a negative length as all the rest, so an end before the start is turned into
        // length 0.
        return all.mid(start, std::max(end - start, 0));
    }
    int characterCount() const override { return Edit()->CharOffsetOf(Edit()->GetTextLength()); }
    QRect characterRect(int offset) const override
    {
        const QRect r = Edit()->CaretRect(Edit()->ByteOffsetOf(offset));
        // A character that is off screen gives an empty rectangle rather than a mapped one.
        return r.isNull() ? QRect() : QRect(Edit()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return Edit()->CharOffsetOf(Edit()->OffsetAtPoint(Edit()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int end) override
    {
        setSelection(0, start, end);
        Edit()->ScrollCaret();
    }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return QString();
    }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    // Null for other classes leaves them to Qt's other factories. The name must match the widget's
    // meta-object class name.
    if (className == QLatin1String("CSendEdit") && object && object->isWidgetType())
        return new CSendEditAccessible(static_cast<CSendEdit *>(object));
    return nullptr;
}

} // namespace

void CSendEdit::InstallAccessibility()
{
    // The static initialiser runs once, so later calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

int CSendEdit::CharOffsetOf(int offset) const
{
    // Decodes from the start of the text, so the cost grows with the offset. In "Aあ" byte offset 3
    // gives 2, as the kana takes two bytes.
    return int(DecodeText(TextMid(0, std::clamp(offset, 0, GetTextLength()))).size());
}

int CSendEdit::ByteOffsetOf(int position) const
{
    int offset = 0;
    // Steps character by character from the start: position 2 in "Aあ" goes 0, 1, 3. A position
    // past the end stops at the text's length.
    for (int i = 0; i < position && offset < GetTextLength(); ++i)
        offset = m_pText->NextChar(offset);
    return offset;
}

void CSendEdit::NotifyTextChange(int from, const QString &removed, const QString &inserted)
{
    // from is a byte offset, counted in characters over the text as it stands at the call.
    QAccessibleTextUpdateEvent update(this, CharOffsetOf(from), removed, inserted);
    QAccessible::updateAccessibility(&update);
}

void CSendEdit::NotifyCaret()
{
    QAccessibleTextCursorEvent cursor(this, CharOffsetOf(m_nCaret));
    QAccessible::updateAccessibility(&cursor);
}
