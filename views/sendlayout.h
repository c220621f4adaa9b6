#pragma once
// Where the send pane's text goes on screen, without a widget: the layouts of the lines
// near the screen, the rows the scroll bar counts, and the offsets at points of a row.
//
// A line of up to kPiece bytes is laid out whole, wrapped as a plain text editor wraps it.
// A longer one is laid out in pieces of about kPiece bytes, each only when it is needed:
// a piece ends after a space near its nominal end (else after a byte where a character
// must end), and the next piece begins a new row. A piece's cut depends only on the bytes
// around it, so any piece of a line of any length is found at once.
#include "views/rowindex.h"
#include "sockets/sendtext.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPaintDevice;

class CSendLayout
{
public:
    static constexpr int kPiece = 4096;     // bytes, nominal
    static constexpr int kCutReach = 512;   // bytes before the nominal end a cut may go

    // One piece of a line (the whole line when short), decoded and laid out.
    struct Piece {
        QString text;
        // Byte offset (from the line's start) of each character, and the piece's end last.
        std::vector<int> offsets;
        std::unique_ptr<QTextLayout> layout;
        qreal height = 0;
        // What it was made of, so that an edit elsewhere keeps it.
        uint64_t revision = 0;
        int textStart = 0;
        std::string bytes;
        bool preedit = false;
        int Start() const { return offsets.front(); }
        int End() const { return offsets.back(); }
    };
    // A row on screen: a line, a piece of it and a row of that piece.
    struct RowPos {
        int line = 0;
        int piece = 0;
        int row = 0;
        bool operator==(const RowPos &) const = default;
    };

    // width gives the width to wrap at when asked; layouts are remade when it changes.
    CSendLayout(QPaintDevice *device, std::function<qreal()> width);
    ~CSendLayout();

    void SetText(const CSendText *text);
    void SetFont(const QFont &font);
    // The input method's composition, shown at the caret (empty for none).
    void SetPreedit(int caret, const QString &text, int cursor, const QList<QTextLayout::FormatRange> &formats);
    void MovePreedit(int caret);
    bool Composing() const { return !m_strPreedit.isEmpty(); }

    // Bytes as text, one character per unit, and where each character begins.
    static QString DecodeLine(const char *data, int size, std::vector<int> *offsets);
    // Between the tab stops of the pane's font.
    static qreal TabStopDistance(const QFont &font, QPaintDevice *device);

    // Forgets the layouts (the rows found stay); an edit alone keeps those of the pieces
    // whose bytes it left as they were.
    void DropLayouts();
    // Forgets the layouts and the rows.
    void ResetRows();
    // Lines [first, first + removed) became [first, first + added).
    void Replaced(const CSendText::Change &change);
    // Called when the rows the scroll bar counts changed.
    void SetRowsChanged(std::function<void()> changed) { m_rowsChanged = std::move(changed); }
    // Forgets the layouts when they hold more than the screen needs many times over.
    void Trim();
    // Characters laid out so far, ever.
    quint64 LaidOutCharacters() const { return m_nLaidOut; }

    int PieceCount(int line) const;
    // Where the piece begins, from the line's start.
    int PieceStart(int line, int piece) const;
    // The piece holding the offset (from the line's start); the end of the line is in the last.
    int PieceOf(int line, int offsetInLine) const;
    Piece &Layout(int line, int piece);
    int CharIndex(const Piece &l, int offsetInLine) const;
    // Where the caret stands at offset in the piece, after the composition's caret when the
    // input method composes there.
    int CaretIndex(const Piece &l, int line, int offset) const;
    // Byte offset of the piece's character index ci.
    int OffsetOf(int line, const Piece &l, int ci) const;
    // The text's character steps, found in the pieces laid out rather than from the
    // line's start.
    int CharStart(int offset) const;
    int NextChar(int offset);
    int PrevChar(int offset);

    // Rows as the scroll bar counts them: known, or estimated for what is not laid out.
    int TotalRows() const { return m_rowIndex.Total(); }
    int RowsOf(int line) const { return m_rowIndex.RowsOf(line); }
    int RowNumber(RowPos p) const;
    RowPos RowAt(int row) const;
    // The row of a line counted from its first (for parking a text) and back.
    int RowInLine(RowPos p) const;
    RowPos PosInLine(int line, int row);
    // The same row with its row number brought within the piece as laid out.
    RowPos Settle(RowPos p);
    RowPos NextRow(RowPos p);
    // The next piece's first row (of this line or the next); false at the text's end.
    bool NextPiece(RowPos &p) const;
    RowPos PrevRow(RowPos p);
    qreal RowHeight(RowPos p);
    RowPos CaretRow(int offset);

private:
    // Rows of a long line's pieces that were laid out; the others are estimated.
    struct LongRows {
        std::map<int, int> exact;
        int delta = 0; // rows of the exact pieces less their estimates
    };

    int LineLength(int line) const { return m_pText->LineEnd(line) - m_pText->LineStart(line); }
    // The one place the layout reads the text's bytes.
    // The line's bytes in place, its break left out; valid until the text changes.
    const char *LineData(int line) const { return m_pText->LineBytes(line).data(); }
    int PieceEnd(int line, int piece) const;
    int EstimatedRows(int bytes) const;
    int PieceEstimate(int line, int piece) const;
    int RowsBeforePiece(int line, int piece) const;
    int LongLineRows(int line) const;
    void NoteRows(int line, int piece, int rows);
    void EstimateLongLines(int first, int count);
    void Check();
    bool HoldsPreedit(int line, int piece) const;
    bool Reusable(const Piece &l, int line, int piece) const;

    QPaintDevice *m_pDevice;
    std::function<qreal()> m_width;
    std::function<void()> m_rowsChanged;
    const CSendText *m_pText = nullptr;
    QFont m_font;
    qreal m_cellWidth = 8;

    QString m_strPreedit;
    int m_nPreeditAt = -1;
    int m_nPreeditCursor = 0;
    QList<QTextLayout::FormatRange> m_preeditFormats;

    // Layouts of pieces near the screen, for m_layoutRevision and m_layoutWidth.
    std::unordered_map<quint64, Piece> m_layouts;
    uint64_t m_layoutRevision = 0;
    qreal m_layoutWidth = -1;
    quint64 m_nLaidOut = 0;
    // Rows of each line: those laid out so far; one for each other short line.
    CRowIndex m_rowIndex;
    std::unordered_map<int, LongRows> m_long;
    mutable std::unordered_map<quint64, int> m_slowCuts;
    mutable uint64_t m_slowCutsRevision = 0;
};
