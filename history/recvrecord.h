#pragma once
// One stream read or one datagram of a history: when it came (wall clock, microseconds
// since the epoch), how many bytes it brought and, for a datagram, who sent it (an id
// in the store's peer table; 0 for a stream read).
#include <cstdint>

struct RecvRecord {
    int64_t timeUs = 0;
    uint32_t length = 0;
    uint32_t peer = 0;
};
static_assert(sizeof(RecvRecord) == 16, "the record index keeps 16 bytes per record");

// Microseconds since the epoch, now.
int64_t RecvClockUs();
