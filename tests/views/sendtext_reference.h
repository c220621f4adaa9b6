#pragma once
// What a send text's lines and characters must be, found again from its bytes alone, to
// compare the text with.
#include "sockets/sendtext.h"

#include "platform/cp932.h"

#include <QString>

#include <string>
#include <vector>

namespace sendtextref {

// The lines of bytes found again from nothing: a line ends at CR LF, a lone LF or a lone CR.
struct Lines {
    std::vector<int> starts{0};
    std::vector<int> breaks; // bytes of the break after each line; 0 for the last
};

inline Lines splitLines(const std::string &b)
{
    Lines out;
    const size_t n = b.size();
    for (size_t i = 0; i < n; ++i) {
        int len = 0;
        if (b[i] == '\r')
            len = i + 1 < n && b[i + 1] == '\n' ? 2 : 1;
        else if (b[i] == '\n')
            len = 1;
        if (len) {
            out.breaks.push_back(len);
            i += size_t(len - 1);
            out.starts.push_back(int(i + 1));
        }
    }
    out.breaks.push_back(0);
    return out;
}

inline QString lineText(const CSendText &t, int line)
{
    return QStringLiteral("%1-%2+%3").arg(t.LineStart(line)).arg(t.LineEnd(line)).arg(t.BreakLength(line));
}

inline QString lineText(const Lines &l, int line)
{
    const int start = l.starts[size_t(line)];
    const int end = size_t(line) + 1 < l.starts.size() ? l.starts[size_t(line) + 1] - l.breaks[size_t(line)] : -1;
    return QStringLiteral("%1-%2+%3").arg(start).arg(end).arg(l.breaks[size_t(line)]);
}

// Empty when the text's lines are the ones found from scratch, else what differs.
inline QString compareLines(const CSendText &t)
{
    const Lines ref = splitLines(t.Text());
    if (t.LineCount() != int(ref.starts.size()))
        return QStringLiteral("%1 lines, expected %2").arg(t.LineCount()).arg(ref.starts.size());
    for (int i = 0; i < t.LineCount(); ++i) {
        const int end = i + 1 < t.LineCount() ? ref.starts[size_t(i) + 1] - ref.breaks[size_t(i)] : t.Size();
        if (t.LineStart(i) != ref.starts[size_t(i)] || t.LineEnd(i) != end || t.BreakLength(i) != ref.breaks[size_t(i)])
            return QStringLiteral("line %1 is %2, expected %3").arg(i).arg(lineText(t, i), lineText(ref, i));
    }
    int line = 0;
    for (int off = 0; off <= t.Size(); ++off) {
        // The break belongs to the line it ends.
        while (size_t(line) + 1 < ref.starts.size() && ref.starts[size_t(line) + 1] <= off)
            ++line;
        if (t.LineOf(off) != line)
            return QStringLiteral("LineOf(%1) = %2, expected %3").arg(off).arg(t.LineOf(off)).arg(line);
    }
    if (t.LineOf(-5) != 0 || t.LineOf(t.Size() + 5) != t.LineCount() - 1)
        return QStringLiteral("LineOf does not clamp");
    // Long lines, found from any first line on, for lengths around those of the text.
    for (const int length : {0, 1, 2, 5}) {
        for (int first = 0; first <= t.LineCount(); first += std::max(t.LineCount() / 3, 1)) {
            std::vector<int> want;
            for (int i = first; i < t.LineCount(); ++i) {
                const int next = i + 1 < t.LineCount() ? ref.starts[size_t(i) + 1] : t.Size();
                if (next - ref.starts[size_t(i)] > length)
                    want.push_back(i);
            }
            if (t.LinesLongerThan(length, first, t.LineCount()) != want)
                return QStringLiteral("LinesLongerThan(%1, %2) is wrong").arg(length).arg(first);
        }
    }
    return {};
}

// Empty when after, made from before by an edit reported as change, kept the lines before
// the change as they were and only moved those after it.
inline QString checkChange(const std::string &before, const CSendText &after, const CSendText::Change &change)
{
    const Lines old = splitLines(before);
    const Lines fresh = splitLines(after.Text());
    const int delta = after.Size() - int(before.size());
    const int oldCount = int(old.starts.size());
    if (after.LineCount() != oldCount - change.removed + change.added)
        return QStringLiteral("%1 lines, the change says %2").arg(after.LineCount()).arg(oldCount - change.removed + change.added);
    if (change.first < 0 || change.first + change.removed > oldCount)
        return QStringLiteral("change out of the lines");
    for (int i = 0; i < change.first; ++i)
        if (fresh.starts[size_t(i)] != old.starts[size_t(i)] || fresh.breaks[size_t(i)] != old.breaks[size_t(i)])
            return QStringLiteral("line %1 before the change moved").arg(i);
    for (int i = change.first + change.removed; i < oldCount; ++i) {
        const size_t j = size_t(i - change.removed + change.added);
        if (fresh.starts[j] != old.starts[size_t(i)] + delta || fresh.breaks[j] != old.breaks[size_t(i)])
            return QStringLiteral("line %1 after the change changed").arg(i);
    }
    return {};
}

// Character starts of bytes, left to right from the first byte, plus the end.
inline std::vector<int> charBoundaries(const std::string &b)
{
    const Cp932RoundTrip &t = Cp932RoundTripTables();
    std::vector<int> out;
    size_t i = 0;
    while (i < b.size()) {
        out.push_back(int(i));
        size_t len = 1;
        if (i + 1 < b.size()) {
            const unsigned code = unsigned(uchar(b[i])) << 8 | uchar(b[i + 1]);
            if (b[i] == '\r' && b[i + 1] == '\n')
                len = 2;
            else if (t.pair[code] != 0 && t.code[t.pair[code]] == code)
                len = 2;
        }
        i += len;
    }
    out.push_back(int(b.size()));
    return out;
}

} // namespace sendtextref
