#include "scripting/scriptentry.h"

void CScriptEntry::Append(const char *data, size_t count)
{
    bytes.append(data, count);
    readEnds.push_back(End());
}

void CScriptEntry::Consume(int64_t to)
{
    position = std::max(position, std::min(to, End()));
    while (!readEnds.empty() && readEnds.front() <= position)
        readEnds.pop_front();
    // Dropped in steps, so that a long exchange costs linear time, not quadratic.
    const size_t dead = size_t(position - base);
    if (dead >= 65536 && dead * 2 >= bytes.size()) {
        bytes.erase(0, dead);
        base = position;
    }
}
