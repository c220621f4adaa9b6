#pragma once
// What a relay does to one direction's bytes on purpose, after the rules: all off (0)
// unless asked for.
#include <cstdint>

struct RelayDisturbance {
    int64_t delayMs = 0;     // every piece waits this long more before it is written
    int64_t throttleBps = 0; // writes are paced to this many bytes a second
    int64_t splitBytes = 0;  // no write is longer than this; each goes on its own
    int64_t cutAfter = 0;    // after this many bytes both connections end
    bool cutReset = false;   // ... with a reset rather than an orderly close

    bool IsOff() const { return delayMs == 0 && throttleBps == 0 && splitBytes == 0 && cutAfter == 0; }
};

// The two directions of a relay: what the client sends, and what the server answers.
enum RelaySide : int { RelayClient = 0, RelayServer = 1 };

inline RelaySide OtherSide(int side) { return side == RelayClient ? RelayServer : RelayClient; }

struct RelaySettings {
    // UDP Relay: a client's mapping closes after this long without a datagram either way.
    int64_t udpIdleMs = 60000;
    // Per direction, indexed by the side the bytes come from.
    RelayDisturbance disturb[2];
};
