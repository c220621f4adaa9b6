#pragma once
// A plain text editor over CP932 bytes, addressed the way the send operations think of
// text: byte offsets, lines ended by CR LF, a lone LF or a lone CR. The text is held as its
// bytes (CSendText), so any bytes save back exactly as they came; only the lines on screen
// (of a long line, the pieces on screen) are decoded and laid out, so a text of any size
// opens and switches at once:
//  - a break the user types (or pastes) takes the kind of the break before the line it
//    splits (the first line: the kind of the text's first break), so a file keeps its style;
//  - a byte 0x80..0xFF that does not decode (or a pair whose character would encode back
//    to other bytes) is shown as the private-use character U+F700 + byte;
//  - nothing that CP932 cannot hold can be typed; a paste, a drop or an input method's
//    commit goes in without such characters, and the status bar names them.
// A line is the text between two line breaks, never a wrapped screen line.
//
// The widget paints and scrolls; where the text goes on screen is its CSendLayout, and
// what the keys, the mouse and the input method do is its CSendEditController.
#include "views/sendeditcontroller.h"
#include "views/sendlayout.h"
#include "sockets/sendtext.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <climits>
#include <functional>
#include <memory>
#include <string>

class QMimeData;
class QMenu;

// What the editor keeps of a text it does not show: caret, anchor and scroll position, to
// show it again as it was. The text itself stays with its owner.
struct CParkedText {
    int caret = 0;
    int anchor = 0;
    int topLine = 0;
    int topRow = 0;
};

class CSendEdit : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CSendEdit(QWidget *parent = nullptr);
    ~CSendEdit() override;

    // The whole text as CP932 bytes.
    std::string GetText() const { return m_pText->Text(); }
    // Replaces the whole text; the undo history is cleared, the modified flag and the file
    // name kept. Over kBigText bytes its lines are found in steps behind a progress dialog;
    // false when the user cancelled it (or another text took the pane meanwhile), with the
    // pane's text as it was.
    // A text over kMaxText bytes is refused with a message, the pane's text kept.
    bool SetText(const std::string &bytes);
    static constexpr size_t kBigText = 8u << 20;
    static constexpr size_t kMaxText = size_t(INT_MAX) - 1;

    // Shows text, owned elsewhere and living while it is shown (the editor's own text for
    // null), as parked; gives back where the editor stood in the text it showed.
    CParkedText ShowText(CSendText *text, const CParkedText &view = CParkedText());
    CSendText *ShownText() const { return m_pText; }
    CParkedText Parked() const;
    // The editor's own text, shown when no other is. Taken over, it goes on being shown
    // (if it was) and the editor makes itself a new empty one.
    CSendText *OwnText() const { return m_pOwnText.get(); }
    std::unique_ptr<CSendText> TakeOwnText();
    // A read-only text can be read, selected and copied; nothing changes its bytes.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_bReadOnly; }

    // The file the text came from or went to; empty for none.
    // A read-only text is nobody's to save: never modified, its name not changed.
    QString FileName() const { return m_pText->FileName(); }
    void SetFileName(const QString &path)
    {
        if (!m_bReadOnly)
            m_pText->SetFileName(path);
    }
    bool IsModified() const { return !m_bReadOnly && m_pText->IsModified(); }
    void SetModified(bool modified)
    {
        if (!m_bReadOnly)
            m_pText->SetModified(modified);
    }
    int GetTextLength() const { return m_pText->Size(); }

    // Selection in byte offsets, start <= end.
    void GetSel(int &start, int &end) const;
    // Anchor at start, caret at end; -1 (or beyond the text) means the end of the text.
    // Offsets inside a character or a CR LF go to its start.
    void SetSel(int start, int end);
    bool HasSelection() const { return m_nCaret != m_nAnchor; }
    // The selection as text, line breaks as '\n'.
    QString SelectedText() const;
    // Line holding the byte offset; -1: the caret's line, or the line where the selection
    // begins when there is one.
    int LineFromChar(int offset = -1) const;
    // Byte offset of the line's first byte; -1: the caret's line; -1 when out of range.
    int LineIndex(int line = -1) const;
    // Bytes of the line without its break; 0 when out of range.
    int LineLength(int line) const;
    std::string GetLine(int line) const;
    int GetLineCount() const { return m_pText->LineCount(); }
    void ScrollCaret();
    void ReplaceSel(const std::string &bytes);
    // Screen rows the line takes at the pane's width; a long line's pieces not laid out yet
    // are estimated.
    int RowCount(int line);
    // Where the caret stands when it is at offset, in the viewport; empty when not shown.
    QRect CaretRect(int offset);

    int Caret() const { return m_nCaret; }
    // Offsets as assistive tools count them: one per character, one per line break.
    int CharOffsetOf(int offset) const;
    int ByteOffsetOf(int position) const;
    // The offset under a point of the viewport.
    int OffsetAtPoint(QPoint point) { return OffsetAt(point); }

    bool IsUndoAvailable() const { return m_pText->CanUndo(); }
    bool IsRedoAvailable() const { return m_pText->CanRedo(); }
    bool CanPaste() const;
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();

    // Bytes as editable text and back, every byte kept (as the pane keeps them); for
    // one-line fields such as the host name.
    static QString DecodeText(const std::string &bytes);
    static std::string EncodeText(const QString &text);

    // True when ch may be typed or pasted: CP932 holds it.
    static bool IsCp932Char(QChar ch);
    // The refusal shown in the status bar.
    static QString RefusedInputText();
    // What the status bar says when the characters CP932 lacks were left out of an insert.
    static QString LeftOutText(const QStringList &leftOut);

    // Where the text goes on screen.
    const CSendLayout &TextLayout() const { return m_layout; }

signals:
    // Another text (and with it another file name and modified flag) is in the editor.
    void textSwapped();
    // Typed, pasted or dropped text that CP932 cannot hold was refused or left out; the
    // message says what.
    void inputRefused(const QString &message);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool focusNextPrevChild(bool next) override;

    bool CanInsertFromMimeData(const QMimeData *source) const;
    void InsertFromMimeData(const QMimeData *source);
    QMimeData *CreateMimeDataFromSelection() const;
    // What a drag of the selection within the pane does at its drop.
    void MoveSelectionTo(int offset);

private:
    friend class CSendEditController;
    using RowPos = CSendLayout::RowPos;
    using Piece = CSendLayout::Piece;

    // The text's bytes [from, to), read in one place.
    std::string TextMid(int from, int to) const;
    qreal TextWidth() const;
    void ScheduleAdjust();
    void AdjustScrollBar();
    void ScrollToRow(RowPos p);
    void ScrollRows(int rows);
    // Calls visit with each piece on screen, its line and its top, while it returns true.
    void VisitScreen(const std::function<bool(int, Piece &, qreal)> &visit);
    // Offset at a point of the viewport.
    int OffsetAt(QPoint point);

    static void InstallAccessibility();
    void NotifyTextChange(int from, const QString &removed, const QString &inserted);
    void NotifyCaret();

    // Editing.
    void Edit(int from, int to, const std::string &bytes, CSendText::Merge merge, int caret);
    void AfterChange(const CSendText::Change &change);
    void UndoRedo(bool back);
    // before: the text shown so far, for assistive tools.
    void Install(CSendText *text, const QString &before, const CParkedText &view);
    QString AccessibleText() const;
    void MoveCaret(int offset, bool keepAnchor);
    void TypeText(const QString &text);
    std::string TypedBreak() const;
    bool Accepts(const QString &text);
    // The characters of text CP932 can hold; the status bar names the others.
    QString Encodable(const QString &text);
    void RestartBlink();
    void CaretChanged();
    void StartDrag();
    void DeleteSelection();
    std::string SelectedBytes() const;
    QMenu *CreateContextMenu();

    std::unique_ptr<CSendText> m_pOwnText;
    // The text shown: the own text or one owned elsewhere; never null.
    CSendText *m_pText = nullptr;
    bool m_bReadOnly = false;
    int m_nCaret = 0;
    int m_nAnchor = 0;
    RowPos m_top;
    CSendLayout m_layout;
    CSendEditController m_controller{*this};
    bool m_bAdjustPending = false;
    bool m_bSettingBar = false;

    QBasicTimer m_blink;
    bool m_bCaretShown = true;
    // Where a drop would go while something is dragged over; -1 for none.
    int m_nDropCaret = -1;
    // Counts the texts put in; a stepped load is dropped when another came meanwhile.
    int m_nEpoch = 0;
};
