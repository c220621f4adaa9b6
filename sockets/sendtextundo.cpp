// The undo history of a send text: steps of edits, how typing joins them, the clean point.
#include "sockets/sendtext.h"

#include <algorithm>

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

CSendText::Change CSendText::Compose(const Change &a, const Change &b)
{
    // Both ends in the text between the two, then each taken to its side.
    const int first = std::min(a.first, b.first);
    const int end = std::max(a.first + a.added, b.first + b.removed);
    return Change{first, end - (a.added - a.removed) - first, end + (b.added - b.removed) - first};
}

bool CSendText::Undo(int &caret, Change *change, Replaced *replaced)
{
    if (!CanUndo())
        return false;
    // Inside a group the step ends here: what is edited next would join the step undone,
    // or one before it.
    m_bGroupOpen = false;
    const Step &step = m_undo[--m_undoPos];
    if (replaced) {
        Change span;
        for (auto it = step.edits.rbegin(); it != step.edits.rend(); ++it) {
            const Change c{it->from, int(it->inserted.size()), int(it->removed.size())};
            span = it == step.edits.rbegin() ? c : Compose(span, c);
        }
        *replaced = Replaced{span.first, span.added, Mid(span.first, span.removed)};
    }
    Change lines;
    for (auto it = step.edits.rbegin(); it != step.edits.rend(); ++it) {
        const Change c = Apply(it->from, it->from + int(it->inserted.size()), it->removed);
        lines = it == step.edits.rbegin() ? c : Compose(lines, c);
        caret = it->from + int(it->removed.size());
    }
    if (change)
        *change = lines;
    return true;
}

bool CSendText::Redo(int &caret, Change *change, Replaced *replaced)
{
    if (!CanRedo())
        return false;
    const Step &step = m_undo[m_undoPos++];
    if (replaced) {
        Change span;
        for (const Edit &e : step.edits) {
            const Change c{e.from, int(e.removed.size()), int(e.inserted.size())};
            span = &e == &step.edits.front() ? c : Compose(span, c);
        }
        *replaced = Replaced{span.first, span.added, Mid(span.first, span.removed)};
    }
    Change lines;
    for (const Edit &e : step.edits) {
        const Change c = Apply(e.from, e.from + int(e.removed.size()), e.inserted);
        lines = &e == &step.edits.front() ? c : Compose(lines, c);
        caret = e.from + int(e.inserted.size());
    }
    if (change)
        *change = lines;
    return true;
}

void CSendText::ClearUndo()
{
    const bool modified = IsModified();
    m_bGroupOpen = false;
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
