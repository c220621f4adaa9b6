#pragma once
// One send text as the send operations see it: its CP932 bytes exactly as loaded, typed or
// pasted, the lines they make, an undo history, the file it came from and a modified flag.
// No widget: the send pane draws and edits it, and parks one per entry.
//
// A line ends at a line break: CR LF, a lone LF or a lone CR. A character is a CP932 pair
// whose character encodes back to the same pair, a CR LF, or any other single byte; the
// caret and the ends of a selection only ever sit between characters.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CSendText
{
public:
    CSendText() = default;
    // Finds the lines in one pass over the bytes; nothing else is done per line.
    explicit CSendText(std::string bytes);
    // The same in steps of a few MB: step(bytes scanned so far) runs between them and
    // returns false to give up, which gives null.
    static std::unique_ptr<CSendText> Load(std::string bytes, const std::function<bool(size_t)> &step);

    const std::string &Bytes() const { return m_bytes; }
    int Size() const { return int(m_bytes.size()); }
    int LineCount() const { return int(m_starts.size()); }
    int LineStart(int line) const { return m_starts[size_t(line)]; }
    // Where the line's break begins; the size of the text for the last line.
    int LineEnd(int line) const;
    // Bytes of the break after the line: 0 for the last, 1 or 2.
    int BreakLength(int line) const;
    // The line holding offset; a break belongs to the line it ends. Offsets are clamped.
    int LineOf(int offset) const;

    // Start of the character holding offset.
    int CharStart(int offset) const;
    // Offset after the character at offset; the size at the end.
    int NextChar(int offset) const;
    // Start of the character before offset; 0 at the start.
    int PrevChar(int offset) const;

    // How an edit may join the undo step before it, as typing does: characters typed one
    // after another undo together, and so do characters deleted one after another.
    enum class Merge { None, Typing, Backspace, Delete };
    // Lines [first, first + removed) were replaced by [first, first + added); the lines after
    // them only moved.
    struct Change {
        int first = 0;
        int removed = 0;
        int added = 0;
    };
    // Replaces bytes [from, to) (clamped, from <= to) and records the step. Every byte outside
    // the range stays as it was.
    Change Replace(int from, int to, std::string_view bytes, Merge merge = Merge::None);
    // Edits between these undo as one step.
    void BeginGroup();
    void EndGroup();

    bool CanUndo() const { return m_undoPos > 0; }
    bool CanRedo() const { return m_undoPos < m_undo.size(); }
    // False when there is nothing to undo (redo); caret: where the caret goes, at the end of
    // the bytes the step put back (took away).
    bool Undo(int &caret);
    bool Redo(int &caret);
    void ClearUndo();

    // Modified since it was last marked clean: undoing back to that point clears it again.
    bool IsModified() const;
    void SetModified(bool modified);

    // Counts every change of the bytes, so caches can tell a text they knew.
    uint64_t Revision() const { return m_revision; }

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &path) { m_fileName = path; }

private:
    struct Edit {
        int from;
        std::string removed;
        std::string inserted;
        size_t appendedAt = 0;
    };
    struct Step {
        std::vector<Edit> edits;
        Merge merge = Merge::None;
        // Made between BeginGroup and EndGroup: nothing typed later joins it.
        bool grouped = false;
    };
    static constexpr size_t kNoClean = SIZE_MAX;

    bool ScanLines(const std::function<bool(size_t)> *step);
    // Bytes of the character at p, which lies before the line's end.
    int UnitLength(int p, int lineEnd) const;
    Change Apply(int from, int to, std::string_view bytes);
    void Record(Edit edit, Merge merge);
    static bool HasBreak(std::string_view bytes);

    std::string m_bytes;
    std::vector<int> m_starts{0};
    std::vector<Step> m_undo;
    size_t m_undoPos = 0;
    // Undo position of the clean state; kNoClean when no undo reaches it.
    size_t m_cleanPos = 0;
    bool m_bForcedModified = false;
    int m_nGroupDepth = 0;
    bool m_bGroupOpen = false;
    uint64_t m_revision = 0;
    // Bytes ever inserted by new edits (not by undo or redo).
    size_t m_nAppended = 0;
    QString m_fileName;
};
