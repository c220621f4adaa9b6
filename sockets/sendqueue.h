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
    // gone: bytes of the same send that went before the rest had to wait.
    void Append(const char *data, size_t count, size_t gone = 0);
    // The oldest waiting bytes, as one piece.
    const char *Front() const { return m_chunks.front().data() + m_nFrontOffset; }
    size_t FrontSize() const { return m_chunks.front().size() - m_nFrontOffset; }
    void Consume(size_t count);
    void Clear();
    // Bytes of the sends since the queue was last empty, and how many of them have gone.
    size_t RunQueued() const { return m_nRunQueued; }
    size_t RunGone() const { return m_nRunQueued - m_nSize; }

private:
    std::deque<std::string> m_chunks;
    size_t m_nFrontOffset = 0;
    size_t m_nSize = 0;
    size_t m_nRunQueued = 0;
};
