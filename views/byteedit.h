#pragma once
// A plain text editor addressed the way the send operations think of text: byte offsets
// into its CP932 bytes with CR LF line breaks. The widget holds Unicode with one block per
// line; this layer maps every offset both ways and keeps the bytes exact:
//  - a line break is CR LF unless the loaded bytes had a lone LF or a lone CR there; the
//    kind of the break before each line is kept per line, so such a file saves back
//    unchanged (a break the user types takes the kind of the break before the line it
//    splits, so a file keeps its style). An edit changes no break outside its range: the
//    kinds follow the document's changes here, since the widget, on removing from a
//    line's start across a break, gives the surviving line the last removed line's format;
//  - a byte 0x80..0xFF that does not decode (or a pair whose character would encode back
//    to other bytes) is held as the private-use character U+F700 + byte and encodes back
//    to that byte;
//  - nothing that CP932 cannot hold can be typed, pasted or dropped in.
// A line is the text between two line breaks, never a wrapped screen line.
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A text taken out of the editor with everything that belongs to it (document, undo
// history, caret, modified flag, file name), to be put back later as it was.
struct CParkedText {
    std::unique_ptr<QTextDocument> doc;
    std::vector<int> kinds;
    bool formatsStale = false;
    int defaultKind = 0;
    QTextCursor cursor;
    int scroll = 0;
    std::string cache;
    bool cacheValid = false;
};

class CByteEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CByteEdit(QWidget *parent = nullptr);
    ~CByteEdit() override;

    // The whole text as CP932 bytes.
    std::string GetText() const;
    // The same without a copy; valid until the text changes.
    const std::string &TextBytes() const;
    // Replaces the whole text; the undo history is cleared, the modified flag and the file
    // name kept. Over kBigText bytes the text is built in steps behind a progress dialog;
    // false when the user cancelled it (or another text took the pane meanwhile), with the
    // pane's text as it was.
    bool SetText(const std::string &bytes);
    static constexpr size_t kBigText = 8u << 20;
    // Lines from which a text shows the vertical scroll bar whatever the pane's height.
    static constexpr int kLongTextLines = 10000;

    // Puts text in (a fresh empty, unnamed text for null) and gives back the text the
    // editor held, without laying anything out again.
    std::unique_ptr<CParkedText> SwapText(std::unique_ptr<CParkedText> text);

    // The file the text came from or went to; empty for none.
    QString FileName() const;
    void SetFileName(const QString &path);
    int GetTextLength() const;

    // Selection in byte offsets, start <= end.
    void GetSel(int &start, int &end) const;
    // Anchor at start, caret at end; -1 (or beyond the text) means the end of the text.
    void SetSel(int start, int end);
    // Line holding the byte offset; -1: the caret's line, or the line where the selection
    // begins when there is one.
    int LineFromChar(int offset = -1) const;
    // Byte offset of the line's first byte; -1: the caret's line; -1 when out of range.
    int LineIndex(int line = -1) const;
    // Bytes of the line without its break; 0 when out of range.
    int LineLength(int line) const;
    std::string GetLine(int line) const;
    int GetLineCount() const;
    void ScrollCaret();
    void ReplaceSel(const std::string &bytes);

    // Offsets of the document (one position per character, one per break) to and from
    // byte offsets. A byte offset inside a character or a CR LF maps to its start.
    int ToByteOffset(int position) const;
    int ToPosition(int offset) const;

    // Bytes as editable text and back, every byte kept (as the pane keeps them); for
    // one-line fields such as the host name.
    static QString DecodeText(const std::string &bytes);
    static std::string EncodeText(const QString &text);

    // True when ch may be typed or pasted: CP932 holds it.
    static bool IsCp932Char(QChar ch);
    // The refusal shown in the status bar.
    static QString RefusedInputText();

signals:
    // Another text (and with it another file name and modified flag) is in the editor.
    void textSwapped();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    struct LineMap {
        std::vector<int> start;       // byte offset of each line
        std::vector<unsigned char> breakLen; // bytes of the break after it (0 for the last)
        int length = 0;
    };
    const LineMap &Map() const;
    std::string BytesOfRange(int from, int to) const;
    void InsertBytes(const std::string &bytes);
    bool Accepts(const QString &text);
    void OnContentsChange(int position, int removed, int added);
    void RebuildKinds();
    void SyncBreakFormats();
    void RunGrouped(bool grouped, const std::function<void()> &edit);
    void KeyPress(QKeyEvent *event);
    void InputMethod(QInputMethodEvent *event);
    void InsertMime(const QMimeData *source);

    void Install(std::unique_ptr<QTextDocument> doc);
    void FitScrollBar(int lines);
    void FitLayoutWidth(QTextDocument *doc);
    std::unique_ptr<QTextDocument> NewDocument() const;
    std::unique_ptr<QTextDocument> Build(const std::string &bytes, int epoch);
    QMetaObject::Connection m_contents;
    // Content changes of the document in the editor; the cache holds the bytes of
    // m_nCacheChanges.
    int m_nChanges = 0;
    mutable int m_nCacheChanges = 0;

    mutable LineMap m_map;
    mutable bool m_mapValid = false;
    // Kind of the break before each line; the first line's is what a break typed in it gets.
    std::vector<int> m_kinds;
    // Some line's block format no longer tells its kind (see above).
    bool m_bFormatsStale = false;
    // The kind of a line whose block carries none: the text's most common one, so a file
    // of one kind needs no format at all.
    int m_nDefaultKind = 0;
    // The bytes of the text as last loaded or encoded, so an unchanged text is not encoded
    // again.
    mutable std::string m_cache;
    // Counts the texts put in; a stepped build is dropped when another came meanwhile.
    int m_nEpoch = 0;
    std::unique_ptr<QTextDocument> m_pDocument;
    // Every text's layout is registered with this hidden editor, so the pane never lays a
    // whole text out again when it takes the document back; the pane sets the width itself.
    QPlainTextEdit *m_pLayoutKeeper = nullptr;
    QTextDocument *m_pKeeperDocument = nullptr;
};
