/*
 * Gives clamped stretches of a string and counts its replacements.
 */
#include "history/textsource.h"

#include <algorithm>

void CStringText::Read(int64_t start, int64_t count, std::string &out) const
{
    const int64_t size = Size();
    start = std::clamp<int64_t>(start, 0, size);
    // Uses the clamped start: of 10 bytes, start 8 and count 5 give 2.
    count = std::clamp<int64_t>(count, 0, size - start);
    out.append(m_text, size_t(start), size_t(count));
}

void CStringText::Assign(const std::string &text)
{
    m_text = text;
    ++m_epoch;
}
