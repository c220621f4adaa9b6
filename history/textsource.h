#pragma once
// A text read by stretches: what the receive pane, the hex code display and saving read.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CTextSource
{
public:
    virtual ~CTextSource() = default;

    virtual int64_t Size() const = 0;
    // Appends the text from start, at most count bytes (clamped to the text), to out.
    virtual void Read(int64_t start, int64_t count, std::string &out) const = 0;
    // Changes whenever the text is emptied or replaced, so that readers drop what
    // they cached of it.
    virtual uint64_t Epoch() const = 0;
    // Stretches within [start, end) that are not data but lines about it (time stamp
    // headers), in order; a view draws them dimmer. Appended to out.
    virtual void HeaderRanges(int64_t, int64_t, std::vector<std::pair<int64_t, int64_t>> &) const {}
    // Stretches within [start, end) that show what the entry sent (a conversation), in
    // order; a view draws them in a colour of their own. Appended to out.
    virtual void SentRanges(int64_t, int64_t, std::vector<std::pair<int64_t, int64_t>> &) const {}
};

// A text held in a string of its own.
class CStringText : public CTextSource
{
public:
    int64_t Size() const override { return int64_t(m_text.size()); }
    void Read(int64_t start, int64_t count, std::string &out) const override;
    uint64_t Epoch() const override { return m_epoch; }

    const std::string &Text() const { return m_text; }
    void Assign(const std::string &text);
    void Append(const std::string &text) { m_text += text; }

private:
    std::string m_text;
    uint64_t m_epoch = 1;
};
