#pragma once
// One send text as the send operations see it: its CP932 bytes exactly as loaded, typed or
// pasted, the lines they make, an undo history, the file it came from and a modified flag.
// No widget: the send pane draws and edits it, and parks one per entry.
//
// The bytes are kept in blocks of whole lines, so an edit costs the size of its block, not
// of the text. Blocks of a loaded text point into the loaded bytes until they are edited.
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
    CSendText() : CSendText(std::string()) {}
    // Finds the lines in one pass over the bytes; nothing else is done per line.
    explicit CSendText(std::string bytes);
    // The same in steps of a few MB: step(bytes scanned so far) runs between them and
    // returns false to give up, which gives null.
    static std::unique_ptr<CSendText> Load(std::string bytes, const std::function<bool(size_t)> &step);

    // The whole text, for saving, sending, printing.
    std::string Text() const;
    // The same into out, in the memory it has when that is enough.
    void CopyText(std::string &out) const;
    bool Equals(std::string_view bytes) const;
    // Bytes [from, from + length), clamped to the text.
    std::string Mid(int from, int length) const;
    // The line without its break, in place: valid until the text changes.
    std::string_view LineBytes(int line) const;
    // The byte at offset, which lies inside the text.
    char At(int offset) const;
    // Lines of [first, first + count) that span more than length bytes with their break,
    // in order: one walk over the blocks' line starts, no lookup per line.
    std::vector<int> LinesLongerThan(int length, int first, int count) const;
    int Size() const { return m_nSize; }
    int LineCount() const { return m_nLines; }
    int LineStart(int line) const;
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
    // Bytes [from, from + length) now stand where removed stood.
    struct Replaced {
        int from = 0;
        int length = 0;
        std::string removed;
    };
    // Replaces bytes [from, to) (clamped, from <= to) and records the step. Every byte outside
    // the range stays as it was.
    Change Replace(int from, int to, std::string_view bytes, Merge merge = Merge::None);
    // Edits between these undo as one step. An undo (or clearing the history) inside ends
    // the step: what is edited after it makes a new one.
    void BeginGroup();
    void EndGroup();

    bool CanUndo() const { return m_undoPos > 0; }
    bool CanRedo() const { return m_undoPos < m_undo.size(); }
    // False when there is nothing to undo (redo); caret: where the caret goes, at the end of
    // the bytes the step put back (took away). change: one range of lines covering all the
    // step's edits; replaced: the same as bytes (asked for only when wanted: it copies).
    bool Undo(int &caret, Change *change = nullptr, Replaced *replaced = nullptr);
    bool Redo(int &caret, Change *change = nullptr, Replaced *replaced = nullptr);
    void ClearUndo();

    // Modified since it was last marked clean: undoing back to that point clears it again.
    bool IsModified() const;
    void SetModified(bool modified);

    // Counts every change of the bytes, so caches can tell a text they knew.
    uint64_t Revision() const { return m_revision; }

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &path) { m_fileName = path; }

    // Cuts the text again into blocks of at most about this many lines and bytes (a line
    // longer than that is a block of its own); small ones put many block joins in a short
    // text for tests.
    void SetBlockLimits(int lines, int bytes);
    int BlockCount() const { return int(m_blocks.size()); }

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
    // Whole lines, each with its break: only the text's last line, the last of the last
    // block, has none, and only the last block may be empty.
    struct Block {
        // The bytes once edited; before, size bytes of m_base from baseFrom.
        std::string own;
        size_t baseFrom = 0;
        bool owned = false;
        int size = 0;
        // Where the block begins in the text; moved on by every edit before it.
        int offset = 0;
        int firstLine = 0;
        // Line starts from the block's first byte; the first is 0.
        std::vector<int> starts{0};
    };
    static constexpr size_t kNoClean = SIZE_MAX;

    bool ScanLines(const std::function<bool(size_t)> *step);
    std::string_view View(const Block &block) const;
    size_t BlockOfLine(int line) const;
    size_t BlockOfOffset(int offset) const;
    // Line start and the start of the next line (the block's end for its last) in block.
    void LineSpan(int line, size_t &block, int &start, int &next) const;
    void MakeOwned(Block &block);
    // Cuts a block that outgrew the limits, or joins a small one to a neighbour.
    void Rebalance(size_t index);
    void Split(size_t index);
    void Join(size_t index);
    Change Apply(int from, int to, std::string_view bytes);
    void Record(Edit edit, Merge merge);
    static bool HasBreak(std::string_view bytes);
    // The one range of lines (or bytes) covering change a then change b.
    static Change Compose(const Change &a, const Change &b);

    // The bytes loaded; blocks not edited since read them here.
    std::string m_base;
    std::vector<Block> m_blocks;
    int m_nSize = 0;
    int m_nLines = 1;
    int m_nMaxLines = 4096;
    int m_nMaxBytes = 256 << 10;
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
