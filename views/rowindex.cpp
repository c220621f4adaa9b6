#include "views/rowindex.h"

#include <algorithm>

namespace {

size_t lowBit(size_t i) { return i & (~i + 1); }

int counted(int rows) { return std::max(rows, 1); }

} // namespace

void CRowIndex::Add(std::vector<int> &tree, size_t block, int delta)
{
    for (size_t i = block + 1; i < tree.size(); i += lowBit(i))
        tree[i] += delta;
}

int CRowIndex::Prefix(const std::vector<int> &tree, size_t blocks)
{
    int sum = 0;
    for (size_t i = blocks; i > 0; i -= lowBit(i))
        sum += tree[i];
    return sum;
}

size_t CRowIndex::Descend(const std::vector<int> &tree, int &rest)
{
    size_t pos = 0;
    size_t bit = 1;
    while (bit * 2 < tree.size())
        bit *= 2;
    for (; bit; bit /= 2) {
        if (pos + bit < tree.size() && tree[pos + bit] <= rest) {
            pos += bit;
            rest -= tree[pos];
        }
    }
    return pos;
}

void CRowIndex::Rebuild()
{
    const size_t n = m_blocks.size();
    m_lineTree.assign(n + 1, 0);
    m_rowTree.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        m_lineTree[i] += int(m_blocks[i - 1].rows.size());
        m_rowTree[i] += m_blocks[i - 1].sum;
        if (const size_t j = i + lowBit(i); j <= n) {
            m_lineTree[j] += m_lineTree[i];
            m_rowTree[j] += m_rowTree[i];
        }
    }
}

void CRowIndex::Reset(int count)
{
    m_nCount = std::max(count, 0);
    m_blocks.assign(std::max<size_t>((size_t(m_nCount) + kBlock - 1) / kBlock, 1), Block());
    size_t left = size_t(m_nCount);
    for (Block &b : m_blocks) {
        b.rows.assign(std::min(left, kBlock), 0);
        b.sum = int(b.rows.size());
        left -= b.rows.size();
    }
    Rebuild();
}

size_t CRowIndex::BlockOf(int line, int &index) const
{
    int rest = std::clamp(line, 0, m_nCount);
    const size_t block = Descend(m_lineTree, rest);
    if (block >= m_blocks.size()) {
        index = int(m_blocks.back().rows.size());
        return m_blocks.size() - 1;
    }
    index = rest;
    return block;
}

bool CRowIndex::Note(int line, int rows)
{
    int index = 0;
    const size_t block = BlockOf(line, index);
    int &known = m_blocks[block].rows[size_t(index)];
    const int delta = counted(rows) - counted(known);
    known = rows;
    if (!delta)
        return false;
    m_blocks[block].sum += delta;
    Add(m_rowTree, block, delta);
    return true;
}

int CRowIndex::RowsOf(int line) const
{
    int index = 0;
    const size_t block = BlockOf(line, index);
    return counted(m_blocks[block].rows[size_t(index)]);
}

int CRowIndex::RowsBefore(int line) const
{
    int index = 0;
    const size_t block = BlockOf(line, index);
    int sum = Prefix(m_rowTree, block);
    const std::vector<int> &rows = m_blocks[block].rows;
    for (int i = 0; i < index; ++i)
        sum += counted(rows[size_t(i)]);
    return sum;
}

void CRowIndex::Replace(int first, int removed, int added)
{
    if (removed == added) {
        for (int i = 0; i < added; ++i)
            Note(first + i, 0);
        return;
    }
    int index = 0;
    const size_t block = BlockOf(first, index);
    size_t last = block;
    for (int left = removed, at = index; left > 0 && last < m_blocks.size(); ++last, at = 0) {
        std::vector<int> &rows = m_blocks[last].rows;
        const int taken = std::min(left, int(rows.size()) - at);
        rows.erase(rows.begin() + at, rows.begin() + at + taken);
        left -= taken;
    }
    std::vector<int> &rows = m_blocks[block].rows;
    rows.insert(rows.begin() + index, size_t(added), 0);
    m_nCount += added - removed;
    // The blocks touched count again; one grown past twice the size is cut in pieces of
    // at least the size (so blocks only multiply with lines put in), emptied ones go.
    const size_t end = std::min(std::max(last, block + 1), m_blocks.size());
    std::vector<Block> touched;
    for (size_t b = block; b < end; ++b) {
        const std::vector<int> &r = m_blocks[b].rows;
        const size_t pieces = r.size() > 2 * kBlock ? r.size() / kBlock : 1;
        for (size_t p = 0, from = 0; p < pieces && from < r.size(); ++p) {
            const size_t to = from + (r.size() - from) / (pieces - p);
            Block piece;
            piece.rows.assign(r.begin() + from, r.begin() + to);
            for (const int n : piece.rows)
                piece.sum += counted(n);
            touched.push_back(std::move(piece));
            from = to;
        }
    }
    m_blocks.erase(m_blocks.begin() + block, m_blocks.begin() + end);
    m_blocks.insert(m_blocks.begin() + block, std::make_move_iterator(touched.begin()),
                    std::make_move_iterator(touched.end()));
    if (m_blocks.empty())
        m_blocks.emplace_back();
    Rebuild();
}

void CRowIndex::Find(int row, int &line, int &rowInLine) const
{
    int rest = std::max(row, 0);
    const size_t block = Descend(m_rowTree, rest);
    if (block >= m_blocks.size() || m_nCount == 0) {
        line = std::max(m_nCount - 1, 0);
        rowInLine = m_nCount ? RowsOf(line) - 1 : 0;
        return;
    }
    line = Prefix(m_lineTree, block);
    for (const int n : m_blocks[block].rows) {
        if (rest < counted(n)) {
            rowInLine = rest;
            return;
        }
        rest -= counted(n);
        ++line;
    }
    // Not reached: a block's rows make its sum.
    line = std::max(line - 1, 0);
    rowInLine = RowsOf(line) - 1;
}
