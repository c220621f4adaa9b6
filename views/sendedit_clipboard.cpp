// The send pane's clipboard, drag and drop and context menu.
#include "views/sendedit.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStyleHints>

namespace {

// The bytes themselves, beside the text, so that a copy within Lumox keeps every byte.
const QString kMimeBytes = QStringLiteral("application/x-lumox-cp932");

} // namespace

// The menu's Paste entry and the paste itself both rest on this test, so a read-only pane offers
// no Paste.
bool CSendEdit::CanPaste() const { return CanInsertFromMimeData(QApplication::clipboard()->mimeData()); }

void CSendEdit::copy()
{
    // With no selection the clipboard keeps what it held. Otherwise it takes ownership of the new
    // mime data.
    if (HasSelection())
        QApplication::clipboard()->setMimeData(CreateMimeDataFromSelection());
}

void CSendEdit::cut()
{
    if (!HasSelection())
        return;
    // The copy has to come first: it reads the selection that the next line deletes.
    copy();
    DeleteSelection();
}

void CSendEdit::paste() { InsertFromMimeData(QApplication::clipboard()->mimeData()); }

bool CSendEdit::CanInsertFromMimeData(const QMimeData *source) const
{
    // A null source is refused before it is read. The byte format is enough by itself, even when
    // it holds no bytes, while plain text has to be non-empty.
    return !m_bReadOnly && source && (source->hasFormat(kMimeBytes) || (source->hasText() && !source->text().isEmpty()));
}

void CSendEdit::InsertFromMimeData(const QMimeData *source)
{
    if (!CanInsertFromMimeData(source))
        return;
    // The byte format is preferred to the text. Its bytes go in without the CP932 filter and
    // without a change of line breaks, so CR LF copied from one pane stays CR LF in another.
    if (source->hasFormat(kMimeBytes)) {
        const QByteArray bytes = source->data(kMimeBytes);
        // The length is passed along because the data may hold zero bytes.
        ReplaceSel(std::string(bytes.constData(), size_t(bytes.size())));
        return;
    }
    // What CP932 lacks is left out, and the status bar says so; nothing left, nothing done.
    QString text = Encodable(source->text());
    if (text.isEmpty())
        return;
    // CR LF must be folded before the lone CR, or "a\r\nb" would become two breaks instead of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Pasted lines are broken as a typed Enter would break them.
    const std::string brk = TypedBreak();
    std::string bytes;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The break goes between the parts. "a\nb\n" splits into "a", "b" and an empty part, so its
    // last break is kept.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            bytes += brk;
        bytes += EncodeText(lines.at(i));
    }
    ReplaceSel(bytes);
}

QMimeData *CSendEdit::CreateMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(SelectedText());
    const std::string bytes = SelectedBytes();
    // QByteArray copies the bytes, as the local string is gone when the caller uses the data.
    data->setData(kMimeBytes, QByteArray(bytes.data(), qsizetype(bytes.size())));
    return data;
}

void CSendEdit::StartDrag()
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    auto *drag = new QDrag(this);
    drag->setMimeData(CreateMimeDataFromSelection());
    // The drag runs an event loop inside exec, in which this widget may be destroyed, so the
    // pointer is tested before any member is read.
    const QPointer<CSendEdit> self(this);
    const uint64_t revision = m_pText->Revision();
    // The revision tells of edits to a text and the epoch of another text put in its place. Either
    // one makes start and end stale.
    const int epoch = m_nEpoch;
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Moved out to another widget: the bytes leave this text, unless it changed meanwhile.
    if (self && action == Qt::MoveAction && drag->target() != viewport() && m_nEpoch == epoch
        && m_pText->Revision() == revision)
        Edit(start, end, std::string(), CSendText::Merge::None, start);
}

void CSendEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (!CanInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CSendEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (!CanInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    // The offset under the pointer is renewed at each move, and the repaint lets the drop mark
    // follow it.
    m_nDropCaret = OffsetAt(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void CSendEdit::dragLeaveEvent(QDragLeaveEvent *)
{
    m_nDropCaret = -1;
    viewport()->update();
}

void CSendEdit::dropEvent(QDropEvent *event)
{
    // Cleared before the checks, so that a refused drop leaves no mark behind.
    m_nDropCaret = -1;
    const QMimeData *source = event->mimeData();
    if (!CanInsertFromMimeData(source)) {
        event->ignore();
        return;
    }
    const int at = OffsetAt(event->position().toPoint());
    const bool internalMove = event->source() == this && event->dropAction() == Qt::MoveAction;
    // This call sets the drop action to the proposed one, so internalMove is worked out before it
    // and the change to a copy comes after it.
    event->acceptProposedAction();
    if (internalMove) {
        MoveSelectionTo(at);
        // Tell the drag it was a copy, so it does not take the bytes away a second time.
        event->setDropAction(Qt::CopyAction);
        return;
    }
    // The caret goes to the drop point without its anchor, so the insert does not replace what was
    // selected before.
    MoveCaret(at, false);
    InsertFromMimeData(source);
}

void CSendEdit::MoveSelectionTo(int at)
{
    int start = 0;
    int end = 0;
    GetSel(start, end);
    at = m_layout.CharStart(at);
    // A drop inside the selection or at either edge would move nothing, so it just places the
    // caret.
    if (at >= start && at <= end) {
        MoveCaret(at, false);
        return;
    }
    // One undo step: the bytes leave their place and arrive at the drop.
    const std::string bytes = SelectedBytes();
    m_pText->BeginGroup();
    Edit(start, end, std::string(), CSendText::Merge::None, start);
    // Removing the selection shifts what follows it. In "abcdef" with 1 to 3 selected and a drop
    // at 5, "bc" goes in at 3 and gives "adebcf".
    const int to = at > end ? at - (end - start) : at;
    Edit(to, to, bytes, CSendText::Merge::None, to + int(bytes.size()));
    m_pText->EndGroup();
    // The second edit leaves the caret behind the moved bytes. With the anchor at their start they
    // stay selected.
    m_nAnchor = to;
    CaretChanged();
}

QMenu *CSendEdit::CreateContextMenu()
{
    auto *menu = new QMenu(this);
    const bool showKeys = !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)
                          && QGuiApplication::styleHints()->showShortcutsInContextMenus();
    // The label is looked up in the context of Qt's own text widgets, so their translations serve
    // here. The key after the tab is just shown, not bound.
    auto add = [&](const char *text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QString label = QCoreApplication::translate("QWidgetTextControl", text);
        if (showKeys && key != QKeySequence::UnknownKey)
            label += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *a = menu->addAction(label);
        connect(a, &QAction::triggered, this, slot);
        a->setEnabled(enabled);
        return a;
    };
    add("&Undo", QKeySequence::Undo, IsUndoAvailable(), &CSendEdit::undo);
    add("&Redo", QKeySequence::Redo, IsRedoAvailable(), &CSendEdit::redo);
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, HasSelection(), &CSendEdit::cut);
    add("&Copy", QKeySequence::Copy, HasSelection(), &CSendEdit::copy);
    add("&Paste", QKeySequence::Paste, CanPaste(), &CSendEdit::paste);
    add("Delete", QKeySequence::UnknownKey, HasSelection(), &CSendEdit::DeleteSelection);
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, GetTextLength() > 0, &CSendEdit::selectAll);
    return menu;
}

void CSendEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = CreateContextMenu();
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
