/*
 * Puts a CRowIndex and a plain vector of row counts through the same 3000 seeded random edits and
 * checks that they still agree. A line counts as at least one row, so the vector may hold 0 and
 * rowsOf lifts it to 1. The line count is compared after every step. Totals, prefix sums and
 * lookups need a walk over the vector, so they are compared at every fiftieth step.
 */
#include "views/rowindex.h"

#include <QTest>

#include <algorithm>
#include <random>
#include <vector>

// The row index against a plain list of each line's rows, through random notes and
// replacements of every size, big enough to cut and empty many blocks.
class TestRowIndex : public QObject
{
    Q_OBJECT
private slots:
    void matchesAPlainList_data();
    void matchesAPlainList();
};

namespace {

int rowsOf(const std::vector<int> &ref, int line) { return std::max(ref[size_t(line)], 1); }

int rowsBefore(const std::vector<int> &ref, int line)
{
    int sum = 0;
    for (int i = 0; i < line; ++i)
        sum += rowsOf(ref, i);
    return sum;
}

} // namespace

void TestRowIndex::matchesAPlainList_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("maxReplace");
    QTest::newRow("one line, small edits") << 1 << 3;
    QTest::newRow("a few blocks, small edits") << 3000 << 4;
    QTest::newRow("a few blocks, big edits") << 3000 << 1500;
    QTest::newRow("lines put in by the thousand") << 10 << 2500;
}

void TestRowIndex::matchesAPlainList()
{
    QFETCH(int, lines);
    QFETCH(int, maxReplace);
    // The seed comes from the data row, so a failing row repeats with the same edits.
    std::mt19937 rng(uint32_t(lines + maxReplace));
    std::vector<int> ref(size_t(lines), 0);
    CRowIndex index;
    index.Reset(lines);
    for (int step = 0; step < 3000; ++step) {
        const int count = int(ref.size());
        if (rng() % 3 == 0 && count > 0) {
            const int line = int(rng() % uint32_t(count));
            const int rows = int(rng() % 5);
            // Taken before ref is overwritten. Noting 0 on a line that counts 1 changes nothing,
            // so Note must then return false.
            const bool changed = std::max(rows, 1) != rowsOf(ref, line);
            ref[size_t(line)] = rows;
            QCOMPARE(index.Note(line, rows), changed);
        } else {
            // first may equal count, which appends; removed can then only be 0.
            const int first = int(rng() % uint32_t(count + 1));
            // A text keeps at least one line.
            int removed = int(rng() % uint32_t(std::min(maxReplace, count - first) + 1));
            int added = int(rng() % uint32_t(maxReplace + 1));
            if (count - removed + added == 0)
                added = 1;
            ref.erase(ref.begin() + first, ref.begin() + first + removed);
            ref.insert(ref.begin() + first, size_t(added), 0);
            index.Replace(first, removed, added);
        }
        QCOMPARE(index.Count(), int(ref.size()));
        if (step % 50 != 0)
            continue;
        const int total = rowsBefore(ref, int(ref.size()));
        QCOMPARE(index.Total(), total);
        for (int probe = 0; probe < 20; ++probe) {
            const int line = int(rng() % uint32_t(ref.size()));
            QCOMPARE(index.RowsOf(line), rowsOf(ref, line));
            const int before = rowsBefore(ref, line);
            QCOMPARE(index.RowsBefore(line), before);
            const int within = int(rng() % uint32_t(rowsOf(ref, line)));
            int foundLine = -1;
            int foundRow = -1;
            // Find must split the row number again: with 7 rows before the line and within 2, row
            // 9 gives that line and its row 2.
            index.Find(before + within, foundLine, foundRow);
            QCOMPARE(foundLine, line);
            QCOMPARE(foundRow, within);
        }
        int lastLine = -1;
        int lastRow = -1;
        // A row past the end lands on the last row of the last line.
        index.Find(total + 7, lastLine, lastRow);
        QCOMPARE(lastLine, int(ref.size()) - 1);
        QCOMPARE(lastRow, rowsOf(ref, lastLine) - 1);
    }
}

QTEST_GUILESS_MAIN(TestRowIndex)
#include "tst_rowindex.moc"
