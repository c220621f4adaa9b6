#pragma once
// A read-only view of CP932 bytes that keeps up with histories of any size: it reads a
// text it does not own by stretches (or shows a text of its own), lays out only what is
// on screen and a bounded stretch before it, and speaks byte offsets for the selection.
#include "history/textsource.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CByteTextView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kMargin = 10;    // left and right
    static constexpr int kTopMargin = 2;
    static constexpr int kTabStop = 8; // columns, as an edit view sets them

    explicit CByteTextView(QWidget *parent = nullptr);
    ~CByteTextView() override;

    // A text of the view's own; the view shows it from the top, caret at 0.
    void SetText(const std::string &bytes);
    // Shows source from the top, caret at 0. The source must outlive its use here; it
    // may grow (TextAppended) or be emptied between calls.
    void SetSource(const CTextSource *source);
    bool IsShowing(const CTextSource *source) const { return m_src == source; }
    bool ShowsOwnText() const { return m_src == &m_own; }
    // The whole text, read from the source.
    std::string Text() const;
    qint64 TextLength() const { return m_src->Size(); }

    // Selection in byte offsets; start <= end. The int form clamps to INT_MAX.
    void GetSel(qint64 &start, qint64 &end) const;
    void GetSel(int &start, int &end) const;
    // Anchor at start, caret at end; both clamped to the text and moved off the middle
    // of a double-byte character or a CR LF pair.
    void SetSel(qint64 start, qint64 end);
    void ScrollCaret();
    // The receive append: caret to the end, append chunk, caret into view. When the
    // view shows a source of another, it has already grown and chunk is not copied.
    void ReplaceSelAtEnd(const std::string &chunk);
    // The shown text grew: caret to the end and into view.
    void TextAppended();
    void SelectAll();
    QString SelectedText() const;
    // The text from its start up to maxBytes, one paragraph per screen line.
    QString LinesText(qint64 maxBytes) const;
    // The selection to the clipboard; a long one is read in pieces behind a progress
    // dialog that can cancel it (false then, and the clipboard is left alone).
    bool Copy();

    // Layout as it stands: characters per line, cell size, first shown byte, and the
    // starts of the lines on screen (at most maxLines).
    int Columns() const;
    qreal CellWidth() const { return m_cellWidth; }
    int LineHeight() const { return m_lineHeight; }
    qint64 TopOffset() const { return m_top; }
    std::vector<qint64> VisibleLineStarts(int maxLines = -1) const;
    // Byte offset under a point of the viewport.
    qint64 OffsetAt(const QPoint &pos) const;

protected:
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

public:
    // One unit of text: a character, a placeholder byte or a line break.
    struct Unit {
        int len;   // bytes
        int cells; // screen cells (0 for a line break; a tab's depend on its column)
        enum Kind : uint8_t { Normal, Space, Placeholder, Break, Tab } kind;
        // Cells the unit takes at column col: a tab reaches the next tab stop.
        int CellsAt(int col) const { return kind == Tab ? kTabStop - col % kTabStop : cells; }
    };
    struct Line {
        qint64 start;
        qint64 contentEnd; // before the line break, or where the line wraps
        qint64 next;       // start of the following line
        bool hard;         // ended by a line break
    };
    Unit UnitAt(qint64 p, qint64 end) const;
    Line LayoutLine(qint64 start, qint64 end) const;

private:
    // Layout restarts at one sync point per block, so that no operation lays out more
    // than about a block, however long the history. A sync point is the end of the first
    // line break in the block's first kSyncScan bytes (a true line start), else a point
    // after a space there, else after a byte that is never the second of a pair, else
    // the block's first byte.
    static constexpr qint64 kBlock = 256 * 1024;
    static constexpr qint64 kSyncScan = 4096;
    static constexpr qint64 kWindow = kBlock + kSyncScan + 2;

    // A stretch of the text read from the source: one block, the sync scan of the next
    // and the two bytes a unit may look at, so that every line of a region lies within
    // the stretch of its first byte.
    struct Window {
        qint64 base = -1;
        const CTextSource *src = nullptr;
        uint64_t epoch = 0;
        quint64 lastUse = 0;
        std::string bytes;
    };
    const unsigned char *Bytes(qint64 p) const;
    qint64 WindowEnd(qint64 p) const;
    Unit UnitIn(const unsigned char *d, qint64 base, qint64 p, qint64 end) const;

    struct Block {
        qint64 index = -1;
        qint64 end = 0;
        int cols = 0;
        quint64 generation = 0;
        quint64 lastUse = 0;
        std::vector<qint64> starts;
    };

    void SyncSize();
    void ResetLayout();
    qint64 SyncPoint(qint64 k) const;
    qint64 BlockOf(qint64 p) const;
    qint64 RegionEnd(qint64 k) const;
    const Block &BlockLines(qint64 k) const;
    void FillBlock(Block &b, qint64 from) const;
    qint64 LineStartOf(qint64 p) const;
    qint64 NextLineStart(qint64 start) const; // -1 after the last line
    qint64 PrevLineStart(qint64 start) const; // -1 before the first line
    qint64 Snap(qint64 p) const;
    qint64 PrevBoundary(qint64 p) const;
    qint64 NextBoundary(qint64 p) const;
    int ColumnOf(qint64 lineStart, qint64 p) const;
    qint64 OffsetAtColumn(qint64 lineStart, double col) const;
    qint64 MaxTop() const;
    int Rows() const;
    void SetTop(qint64 top);
    void ScrollLines(int n);
    void UpdateScrollBar();
    void OnScrollAction(int action);
    void OnScrollValue(int value);
    void MoveCaret(qint64 pos, bool extend);
    QString Decode(qint64 start, qint64 end) const;
    void UpdateMetrics();
    void RequestPaint();
    void ScrollBarChanged();
    void FlushPaint();
    void PaintLine(class QPainter &p, const Line &line, int y, qint64 selStart, qint64 selEnd) const;
    qint64 FollowingStart(const Line &line) const;

    CStringText m_own;
    const CTextSource *m_src = &m_own;
    uint64_t m_knownEpoch = 0;
    QFont m_font;
    qreal m_cellWidth = 8;
    int m_lineHeight = 16;
    int m_ascent = 12;

    qint64 m_top = 0;       // first shown byte, a line start
    qint64 m_selAnchor = 0; // fixed end of the selection
    qint64 m_caret = 0;     // moving end of the selection
    int m_goalCol = -1;     // column kept by up and down moves
    bool m_dragging = false;
    bool m_settingScroll = false;
    int m_wheelRemainder = 0;
    // Appends repaint at most once per interval, however fast data arrives.
    bool m_throttlePaint = false;
    bool m_scrollBarDirty = false;
    QElapsedTimer m_sincePaint;
    QTimer m_paintTimer;

    // Layout caches, rebuilt lazily; the text may change under a store pointer.
    mutable qint64 m_knownSize = 0;
    mutable quint64 m_generation = 1;
    mutable quint64 m_useClock = 0;
    mutable std::vector<Block> m_blocks;
    mutable std::array<Window, 8> m_windows;
    mutable Window *m_lastWindow = nullptr;
    mutable std::vector<qint64> m_syncPoints; // by block, -2 not yet known
    mutable qint64 m_maxTopSize = -1;
    mutable int m_maxTopCols = 0;
    mutable int m_maxTopRows = 0;
    mutable qint64 m_maxTop = 0;
};
