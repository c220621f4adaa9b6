#include "sockets/sendtext.h"

#include "platform/cp932.h"

#include <algorithm>
#include <cstring>

namespace {

// Appends the start of every line that begins in [from, to) after a break; the bytes may
// be read up to the end of the text, so a CR at to - 1 sees the LF after it.
void findStarts(const std::string &b, size_t from, size_t to, std::vector<int> &out)
{
    const char *d = b.data();
    const size_t size = b.size();
    for (size_t i = from; i < to; ++i) {
        const char c = d[i];
        if (c == '\n') {
            out.push_back(int(i + 1));
        } else if (c == '\r') {
            if (i + 1 < size && d[i + 1] == '\n')
                ++i;
            out.push_back(int(i + 1));
        }
    }
}

} // namespace

CSendText::CSendText(std::string bytes) : m_bytes(std::move(bytes)) { ScanLines(nullptr); }

std::unique_ptr<CSendText> CSendText::Load(std::string bytes, const std::function<bool(size_t)> &step)
{
    auto text = std::make_unique<CSendText>();
    text->m_bytes = std::move(bytes);
    if (!text->ScanLines(&step))
        return nullptr;
    return text;
}

bool CSendText::ScanLines(const std::function<bool(size_t)> *step)
{
    // Lines are found with memchr: a text of lines runs at memory speed. A search never
    // runs past the next step, so a text with no LF still comes in steps.
    constexpr size_t kStep = 2u << 20;
    const char *d = m_bytes.data();
    const size_t size = m_bytes.size();
    size_t pos = 0;
    size_t nextStep = kStep;
    while (pos < size) {
        const size_t limit = std::min(size, nextStep);
        const void *lf = std::memchr(d + pos, '\n', limit - pos);
        const size_t end = lf ? size_t(static_cast<const char *>(lf) - d) : limit;
        // A CR just before limit sees an LF beyond it and takes it into its break.
        if (std::memchr(d + pos, '\r', end - pos))
            findStarts(m_bytes, pos, end, m_starts);
        if (lf) {
            if (m_starts.back() != int(end + 1))
                m_starts.push_back(int(end + 1));
            pos = end + 1;
        } else {
            pos = end;
        }
        if (pos >= nextStep) {
            nextStep = pos + kStep;
            if (step && !(*step)(pos))
                return false;
        }
    }
    return true;
}

int CSendText::LineEnd(int line) const
{
    return int(size_t(line) + 1 < m_starts.size() ? m_starts[size_t(line) + 1] - BreakLength(line) : Size());
}

int CSendText::BreakLength(int line) const
{
    if (size_t(line) + 1 >= m_starts.size())
        return 0;
    const int next = m_starts[size_t(line) + 1];
    return next >= 2 && m_bytes[size_t(next) - 1] == '\n' && m_bytes[size_t(next) - 2] == '\r' ? 2 : 1;
}

int CSendText::LineOf(int offset) const
{
    offset = std::clamp(offset, 0, Size());
    return int(std::upper_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin()) - 1;
}

int CSendText::UnitLength(int p, int lineEnd) const
{
    // Two bytes only for a pair whose character encodes back to them.
    const unsigned char *d = reinterpret_cast<const unsigned char *>(m_bytes.data());
    return p + 1 < lineEnd && Cp932RoundTripTables().pair[d[p] << 8 | d[p + 1]] ? 2 : 1;
}

int CSendText::CharStart(int offset) const
{
    offset = std::clamp(offset, 0, Size());
    const int line = LineOf(offset);
    const int end = LineEnd(line);
    if (offset >= end)
        return std::min(offset, end);
    int p = LineStart(line);
    while (true) {
        const int len = UnitLength(p, end);
        if (p + len > offset)
            return p;
        p += len;
    }
}

int CSendText::NextChar(int offset) const
{
    offset = CharStart(offset);
    if (offset >= Size())
        return Size();
    const int line = LineOf(offset);
    const int end = LineEnd(line);
    if (offset == end)
        return end + BreakLength(line);
    return offset + UnitLength(offset, end);
}

int CSendText::PrevChar(int offset) const
{
    offset = CharStart(offset);
    if (offset <= 0)
        return 0;
    const int line = LineOf(offset);
    if (offset == LineStart(line))
        return LineEnd(line - 1);
    return CharStart(offset - 1);
}

bool CSendText::HasBreak(std::string_view bytes)
{
    return bytes.find_first_of("\r\n") != std::string_view::npos;
}

CSendText::Change CSendText::Apply(int from, int to, std::string_view bytes)
{
    // The lines to find again: from the line before the edit's (a CR there may meet an LF
    // put in) to the first line starting beyond one byte after it (an LF there may lose its
    // CR); the lines after only move.
    int first = LineOf(from);
    if (first > 0 && LineStart(first) == from)
        --first;
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), to + 1);
    const int last = int(after - m_starts.begin()); // first line kept
    const int delta = int(bytes.size()) - (to - from);
    const int regionStart = LineStart(first);
    m_bytes.replace(size_t(from), size_t(to - from), bytes);
    const size_t regionEnd = last < LineCount() ? size_t(m_starts[size_t(last)] + delta) : m_bytes.size();
    std::vector<int> found;
    findStarts(m_bytes, size_t(regionStart), regionEnd, found);
    // A start at the region's end is the kept line's own.
    if (!found.empty() && last < LineCount() && size_t(found.back()) == regionEnd)
        found.pop_back();
    for (auto it = after; it != m_starts.end(); ++it)
        *it += delta;
    const auto eraseFrom = m_starts.begin() + first + 1;
    const auto eraseTo = m_starts.begin() + last;
    const int removed = int(eraseTo - eraseFrom);
    const auto pos = m_starts.erase(eraseFrom, eraseTo);
    m_starts.insert(pos, found.begin(), found.end());
    ++m_revision;
    return Change{first, removed + 1, int(found.size()) + 1};
}

CSendText::Change CSendText::Replace(int from, int to, std::string_view bytes, Merge merge)
{
    from = std::clamp(from, 0, Size());
    to = std::clamp(to, from, Size());
    if (from == to && bytes.empty())
        return Change{LineOf(from), 0, 0};
    Edit edit{from, m_bytes.substr(size_t(from), size_t(to - from)), std::string(bytes)};
    const Change change = Apply(from, to, bytes);
    Record(std::move(edit), merge);
    return change;
}

void CSendText::Record(Edit edit, Merge merge)
{
    if (m_undoPos < m_undo.size()) {
        m_undo.resize(m_undoPos);
        if (m_cleanPos != kNoClean && m_cleanPos > m_undoPos)
            m_cleanPos = kNoClean;
    }
    if (m_bGroupOpen) {
        m_undo.back().edits.push_back(std::move(edit));
        return;
    }
    // Where a plain editor's text store would keep the inserted text: it joins a typed
    // character to the step before only when nothing was put in between.
    edit.appendedAt = m_nAppended;
    m_nAppended += edit.inserted.size();
    // Joins only a step made after the text was last clean, so undo still reaches it.
    if (m_nGroupDepth == 0 && m_undoPos > 0 && m_cleanPos != m_undoPos && merge != Merge::None) {
        Step &last = m_undo.back();
        Edit &prev = last.edits.back();
        // Typing joins whatever put text right before it (typing, a paste, the input
        // method, typing over a selection), unless that text ended with a break.
        if (merge == Merge::Typing && !last.grouped && edit.removed.empty() && !HasBreak(edit.inserted)
            && !prev.inserted.empty()
            && !HasBreak(prev.inserted.substr(prev.inserted.size() - 1))
            && edit.from == prev.from + int(prev.inserted.size())
            && edit.appendedAt == prev.appendedAt + prev.inserted.size()) {
            prev.inserted += edit.inserted;
            return;
        }
        // Backspace and Delete join one another while they take adjacent bytes.
        const bool deleting = merge == Merge::Backspace || merge == Merge::Delete;
        const bool lastDeleting = last.merge == Merge::Backspace || last.merge == Merge::Delete;
        if (deleting && lastDeleting && last.edits.size() == 1 && edit.inserted.empty() && !HasBreak(edit.removed)) {
            if (edit.from + int(edit.removed.size()) == prev.from) {
                prev.from = edit.from;
                prev.removed.insert(0, edit.removed);
                return;
            }
            if (edit.from == prev.from) {
                prev.removed += edit.removed;
                return;
            }
        }
    }
    const bool joinable = (merge == Merge::Typing && edit.removed.empty() && !HasBreak(edit.inserted))
                          || (merge != Merge::Typing && merge != Merge::None && edit.inserted.empty()
                              && !HasBreak(edit.removed));
    Step step;
    step.merge = joinable && m_nGroupDepth == 0 ? merge : Merge::None;
    step.grouped = m_nGroupDepth > 0;
    step.edits.push_back(std::move(edit));
    m_undo.push_back(std::move(step));
    m_undoPos = m_undo.size();
    if (m_nGroupDepth > 0)
        m_bGroupOpen = true;
}

void CSendText::BeginGroup() { ++m_nGroupDepth; }

void CSendText::EndGroup()
{
    if (m_nGroupDepth > 0 && --m_nGroupDepth == 0)
        m_bGroupOpen = false;
}

bool CSendText::Undo(int &caret)
{
    if (!CanUndo())
        return false;
    const Step &step = m_undo[--m_undoPos];
    for (auto it = step.edits.rbegin(); it != step.edits.rend(); ++it) {
        Apply(it->from, it->from + int(it->inserted.size()), it->removed);
        caret = it->from + int(it->removed.size());
    }
    return true;
}

bool CSendText::Redo(int &caret)
{
    if (!CanRedo())
        return false;
    const Step &step = m_undo[m_undoPos++];
    for (const Edit &e : step.edits) {
        Apply(e.from, e.from + int(e.removed.size()), e.inserted);
        caret = e.from + int(e.inserted.size());
    }
    return true;
}

void CSendText::ClearUndo()
{
    const bool modified = IsModified();
    m_undo.clear();
    m_undoPos = 0;
    m_cleanPos = 0;
    m_bForcedModified = modified;
}

bool CSendText::IsModified() const { return m_bForcedModified || m_cleanPos != m_undoPos; }

void CSendText::SetModified(bool modified)
{
    m_bForcedModified = modified;
    if (!modified)
        m_cleanPos = m_undoPos;
}
