#include "views/rowindex.h"

#include <algorithm>

namespace {

size_t lowBit(size_t i) { return i & (~i + 1); }

} // namespace

void CRowIndex::Reset(int count)
{
    m_rows.assign(size_t(std::max(count, 0)), 0);
    // Every line counts one row: each node holds the width of its range.
    m_tree.resize(m_rows.size() + 1);
    m_tree[0] = 0;
    for (size_t i = 1; i < m_tree.size(); ++i)
        m_tree[i] = int(lowBit(i));
}

void CRowIndex::Build()
{
    const size_t n = m_rows.size();
    m_tree.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        m_tree[i] += std::max(m_rows[i - 1], 1);
        if (const size_t j = i + lowBit(i); j <= n)
            m_tree[j] += m_tree[i];
    }
}

bool CRowIndex::Note(int line, int rows)
{
    int &known = m_rows[size_t(line)];
    const int delta = std::max(rows, 1) - std::max(known, 1);
    known = rows;
    if (!delta)
        return false;
    for (size_t i = size_t(line) + 1; i < m_tree.size(); i += lowBit(i))
        m_tree[i] += delta;
    return true;
}

int CRowIndex::RowsOf(int line) const { return std::max(m_rows[size_t(line)], 1); }

int CRowIndex::RowsBefore(int line) const
{
    int sum = 0;
    for (size_t i = size_t(line); i > 0; i -= lowBit(i))
        sum += m_tree[i];
    return sum;
}

void CRowIndex::Replace(int first, int removed, int added)
{
    if (removed == added) {
        for (int i = 0; i < added; ++i)
            Note(first + i, 0);
        return;
    }
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + removed);
    m_rows.insert(m_rows.begin() + first, size_t(added), 0);
    Build();
}

void CRowIndex::Find(int row, int &line, int &rowInLine) const
{
    // The last line whose rows before it are at most row.
    size_t pos = 0;
    int rest = std::max(row, 0);
    size_t bit = 1;
    while (bit * 2 < m_tree.size())
        bit *= 2;
    for (; bit; bit /= 2) {
        if (pos + bit < m_tree.size() && m_tree[pos + bit] <= rest) {
            pos += bit;
            rest -= m_tree[pos];
        }
    }
    line = std::min(int(pos), Count() - 1);
    if (int(pos) > line) // past the end
        rest = RowsOf(line) - 1;
    rowInLine = std::min(rest, RowsOf(line) - 1);
}
