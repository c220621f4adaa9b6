#pragma once
// What a stream socket could not take yet, kept in order until it becomes writable.
#include <cstddef>
#include <deque>
#include <string>

class CSendQueue
{
public:
    // Bytes one socket may have waiting; a send that would pass it is refused whole.
    static constexpr size_t kLimit = size_t(256) << 20;

    bool IsEmpty() const { return m_nSize == 0; }
    size_t Size() const { return m_nSize; }
    bool Fits(size_t count) const { return count <= kLimit - m_nSize; }
    void Append(const char *data, size_t count);
    // The oldest waiting bytes, as one piece.
    const char *Front() const { return m_chunks.front().data() + m_nFrontOffset; }
    size_t FrontSize() const { return m_chunks.front().size() - m_nFrontOffset; }
    void Consume(size_t count);
    void Clear();

private:
    std::deque<std::string> m_chunks;
    size_t m_nFrontOffset = 0;
    size_t m_nSize = 0;
};
