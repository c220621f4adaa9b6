#pragma once
// Screen rows of every line of a text, as far as they are known: a line not laid out yet
// counts one row, as a plain text editor counts it. The lines sit in blocks of a few hundred,
// with Fenwick trees over the blocks' line counts and rows, so that the rows before a line,
// the line at a row and lines put in or taken out cost the blocks, not the lines.
#include <cstddef>
#include <vector>

class CRowIndex
{
public:
    // Every one of count lines unknown.
    void Reset(int count);
    int Count() const { return m_nCount; }
    // The line's rows once laid out; 0 makes it unknown again. True when the sum changed.
    bool Note(int line, int rows);
    // Rows of the line as counted: its rows when known, else 1.
    int RowsOf(int line) const;
    int RowsBefore(int line) const;
    int Total() const { return RowsBefore(Count()); }
    // Lines [first, first + removed) replaced by added unknown ones.
    void Replace(int first, int removed, int added);
    // The line holding row, and the row within it; past the end, the last row.
    void Find(int row, int &line, int &rowInLine) const;

private:
    static constexpr size_t kBlock = 512;
    struct Block {
        std::vector<int> rows; // as noted: 0 for unknown
        int sum = 0;           // rows as counted
    };

    // The block holding line and the line's place in it; past the end, the last block's end.
    size_t BlockOf(int line, int &index) const;
    void Rebuild();
    static void Add(std::vector<int> &tree, size_t block, int delta);
    static int Prefix(const std::vector<int> &tree, size_t blocks);
    // The most blocks whose sum stays at most rest; rest keeps what is left over.
    static size_t Descend(const std::vector<int> &tree, int &rest);

    std::vector<Block> m_blocks;
    std::vector<int> m_lineTree;
    std::vector<int> m_rowTree;
    int m_nCount = 0;
};
