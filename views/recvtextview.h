#pragma once
// The receive pane's widget: a read-only view of bytes that keeps up with histories of
// any size. It reads a text it does not own by stretches (or shows a text of its own),
// lays out only what is on screen and a bounded stretch before it (CTextLayout), and
// speaks byte offsets for the selection. Keys and the mouse go through its controller
// (CTextViewController).
#include "history/textsource.h"
#include "views/textlayout.h"
#include "views/textviewcontroller.h"

#include <QAbstractScrollArea>

#include <functional>
#include <string>
#include <vector>

class CRecvTextView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kMargin = 10;    // left and right
    static constexpr int kTopMargin = 2;

    explicit CRecvTextView(QWidget *parent = nullptr);
    ~CRecvTextView() override;

    // A text of the view's own; the view shows it from the top, caret at 0.
    void SetText(const std::string &bytes);
    // Shows source from the top, caret at 0. The source must outlive its use here; it
    // may grow (TextAppended) or be emptied between calls.
    void SetSource(const CTextSource *source);
    bool IsShowing(const CTextSource *source) const { return m_src == source; }
    bool ShowsOwnText() const { return m_src == &m_own; }
    const CTextSource &Source() const { return *m_src; }
    // The whole text, read from the source.
    std::string Text() const;
    qint64 TextLength() const { return m_src->Size(); }
    // How the bytes are read as characters; offsets stay byte offsets either way.
    void SetEncoding(TextEncoding encoding);
    TextEncoding Encoding() const { return m_layout.Encoding(); }

    // Selection in byte offsets; start <= end. The int form clamps to INT_MAX.
    void GetSel(qint64 &start, qint64 &end) const;
    void GetSel(int &start, int &end) const;
    // Anchor at start, caret at end; both clamped to the text and moved off the middle
    // of a character or a CR LF pair.
    void SetSel(qint64 start, qint64 end);
    qint64 Caret() const { return m_caret; }
    // Caret to pos (the anchor too unless extend), into view.
    void MoveCaret(qint64 pos, bool extend);
    // Caret to pos, the anchor kept, without scrolling.
    void DragCaret(qint64 pos);
    void ScrollCaret();
    // The receive append: caret to the end, append chunk, caret into view. When the
    // view shows a source of another, it has already grown and chunk is not copied.
    void ReplaceSelAtEnd(const std::string &chunk);
    // The shown text grew: caret to the end and into view.
    void TextAppended();
    void SelectAll();
    // The selection as shown, line breaks as "\n".
    QString SelectedText() const;
    // The selection to the clipboard; a long one is read in pieces behind a progress
    // dialog that can cancel it (false then, and the clipboard is left alone).
    bool Copy();

    // Layout as it stands: characters per line, rows on screen, cell size, first shown
    // byte, and the starts of the lines on screen (at most maxLines).
    const CTextLayout &Layout() const;
    int Columns() const { return Layout().Columns(); }
    int Rows() const;
    qreal CellWidth() const { return m_cellWidth; }
    int LineHeight() const { return m_lineHeight; }
    qint64 TopOffset() const { return m_top; }
    std::vector<qint64> VisibleLineStarts(int maxLines = -1) const;
    // Byte offset under a point of the viewport.
    qint64 OffsetAt(const QPoint &pos) const;
    void ScrollLines(int n);
    // Catches up with a source that grew or was emptied since the last look.
    void SyncSize();

protected:
    // Appends chunk to the view's own text without moving the caret or repainting; the
    // next TextAppended shows it.
    void AppendOwnText(const std::string &chunk);
    // Text [s, e) to the clipboard as read gives it, piece by piece; pieces end where
    // snap (when given) moves them. A long text goes behind a progress dialog that can
    // cancel it (false then, and the clipboard is left alone).
    bool CopyPieces(qint64 s, qint64 e, const std::function<QString(qint64, qint64)> &read,
                    const std::function<qint64(qint64)> &snap);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QString Decode(qint64 start, qint64 end) const;
    qint64 MaxTop() const;
    void SetTop(qint64 top);
    void UpdateScrollBar();
    void OnScrollAction(int action);
    void OnScrollValue(int value);
    void UpdateMetrics();
    void PaintLine(class QPainter &p, const CTextLayout::Line &line, int y, qint64 selStart, qint64 selEnd) const;

    CStringText m_own;
    const CTextSource *m_src = &m_own;
    // Columns follow the viewport's width, which may change under a const call.
    mutable CTextLayout m_layout;
    CTextViewController m_controller{*this};
    qreal m_cellWidth = 8;
    int m_lineHeight = 16;
    int m_ascent = 12;

    qint64 m_top = 0;       // first shown byte, a line start
    qint64 m_selAnchor = 0; // fixed end of the selection
    qint64 m_caret = 0;     // moving end of the selection
    bool m_settingScroll = false;
};
