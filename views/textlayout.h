#pragma once
// Where the screen lines of a text begin at a width in cells, and which byte lies at a
// line and column, for texts of any size. It has no widget: the receive pane and
// printing each keep one, at their own width.
//
// Layout restarts at one sync point per block, so that no operation lays out more than
// about a block, however long the text. A sync point is the end of the first line break
// in the block's first kSyncScan bytes (a true line start), else a point after a space
// there, else a point where a character must begin, else the block's first byte.
#include "history/textsource.h"
#include "platform/textencoding.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTextLayout
{
public:
    static constexpr int kTabStop = 8; // columns, as an edit view sets them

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
        // Where the shown characters end: a wrapped line shows up to the wrap point.
        qint64 ShownEnd() const { return hard ? contentEnd : next; }
    };
    // What a line shows: runs of characters at their cells, dim dots for bytes that are
    // no character, and the cells of the selection (from < 0: none).
    struct Run {
        int col;
        QString text;
        bool header = false; // a line about the data (a time stamp), drawn dimmer
        bool sent = false;   // what the entry sent, drawn in a colour of its own
    };
    struct LineCells {
        std::vector<Run> runs;
        std::vector<int> dots;
        int selFrom = -1;
        int selTo = -1;
    };

    // A text of no bytes until SetSource.
    CTextLayout();
    CTextLayout(const CTextLayout &) = delete;
    CTextLayout &operator=(const CTextLayout &) = delete;

    // The source must outlive its use here; it may grow or be emptied between calls
    // (Sync picks that up).
    void SetSource(const CTextSource *source);
    const CTextSource *Source() const { return m_src; }
    qint64 Size() const { return m_src->Size(); }
    // Characters per line; at least 1.
    void SetColumns(int columns);
    int Columns() const { return m_cols; }
    void SetEncoding(TextEncoding encoding);
    TextEncoding Encoding() const { return m_encoding; }
    // Catches up with the source: growth is picked up lazily, and true tells that the
    // text shrank or was replaced, which drops all layout.
    bool Sync();
    // Drops everything laid out or read so far.
    void Reset();

    Unit UnitAt(qint64 p, qint64 end) const;
    Line LayoutLine(qint64 start, qint64 end) const;
    // The screen line that starts at start.
    Line LineAt(qint64 start) const;
    // Start of the line after line, or -1 after the last one.
    qint64 FollowingStart(const Line &line) const;
    qint64 LineStartOf(qint64 p) const;
    qint64 NextLineStart(qint64 start) const; // -1 after the last line
    qint64 PrevLineStart(qint64 start) const; // -1 before the first line
    // The line n lines after (before, for n < 0) line, stopping at either end.
    qint64 WalkLines(qint64 line, int n) const;
    // The unit boundary at or before p.
    qint64 Snap(qint64 p) const;
    qint64 PrevBoundary(qint64 p) const;
    qint64 NextBoundary(qint64 p) const;
    int ColumnOf(qint64 lineStart, qint64 p) const;
    // The unit boundary nearest to col in the line; past a wrapped line's end, its wrap
    // point.
    qint64 OffsetAtColumn(qint64 lineStart, double col) const;
    // The top at which the last line sits on the bottom row of rows.
    qint64 MaxTop(int rows) const;
    // The largest top as last worked out for the text's present size, or -1.
    qint64 LastMaxTop() const { return m_maxTopSize == Size() ? m_maxTop : -1; }

    // The text of [start, end) as read by the encoding, line breaks as they are.
    QString Decode(qint64 start, qint64 end) const;
    LineCells Cells(const Line &line, qint64 selStart, qint64 selEnd) const;

private:
    static constexpr qint64 kBlock = 256 * 1024;
    static constexpr qint64 kSyncScan = 4096;
    static constexpr qint64 kUnitReach = 4; // bytes a unit may look at
    static constexpr qint64 kWindow = kBlock + kSyncScan + kUnitReach;

    // A stretch of the text read from the source: one block, the sync scan of the next
    // and the bytes a unit may look at, so that every line of a region lies within the
    // stretch of its first byte.
    struct Window {
        qint64 base = -1;
        const CTextSource *src = nullptr;
        uint64_t epoch = 0;
        quint64 lastUse = 0;
        std::string bytes;
    };
    struct Block {
        qint64 index = -1;
        qint64 end = 0;
        int cols = 0;
        quint64 generation = 0;
        quint64 lastUse = 0;
        std::vector<qint64> starts;
    };

    const unsigned char *Bytes(qint64 p) const;
    qint64 WindowEnd(qint64 p) const;
    Unit UnitIn(const unsigned char *d, qint64 base, qint64 p, qint64 end) const;
    qint64 SyncPoint(qint64 k) const;
    qint64 BlockOf(qint64 p) const;
    qint64 RegionEnd(qint64 k) const;
    const Block &BlockLines(qint64 k) const;
    void FillBlock(Block &b, qint64 from) const;

    CStringText m_empty;
    const CTextSource *m_src = &m_empty;
    uint64_t m_knownEpoch = 0;
    int m_cols = 1;
    TextEncoding m_encoding = TextEncoding::Cp932;

    // Caches, rebuilt lazily; the text may change under a source pointer.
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
