#include "sockets/sendqueue.h"

#include <algorithm>

void CSendQueue::Append(const char *data, size_t count, size_t gone)
{
    if (count == 0)
        return;
    if (m_nSize == 0)
        m_nRunQueued = gone;
    m_nRunQueued += count;
    m_chunks.emplace_back(data, count);
    m_nSize += count;
}

void CSendQueue::Consume(size_t count)
{
    while (count > 0 && !m_chunks.empty()) {
        const size_t take = std::min(count, FrontSize());
        m_nFrontOffset += take;
        m_nSize -= take;
        count -= take;
        // Of a 10-byte chunk, consuming 4 leaves offset 4; 6 more drop it.
        if (m_nFrontOffset == m_chunks.front().size()) {
            m_chunks.pop_front();
            m_nFrontOffset = 0;
        }
    }
}

void CSendQueue::Clear()
{
    m_chunks.clear();
    m_nFrontOffset = 0;
    m_nSize = 0;
    m_nRunQueued = 0;
}
