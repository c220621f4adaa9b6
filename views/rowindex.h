#pragma once
// Screen rows of every line of a text, as far as they are known: a line not laid out yet
// counts one row, as a plain text editor counts it. A Fenwick tree over the lines gives the
// rows before a line, and the line at a row, without a walk over the text.
#include <vector>

class CRowIndex
{
public:
    // Every one of count lines unknown.
    void Reset(int count);
    int Count() const { return int(m_rows.size()); }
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
    void Build();

    std::vector<int> m_rows;
    std::vector<int> m_tree;
};
