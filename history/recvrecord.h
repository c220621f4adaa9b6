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

// The conversation of an entry (what it received, what it sent, where its connections
// began and ended) is an index of the same records in arrival order; two bits of peer
// tell a record's direction. A connection record's length is its ConnectionMark and
// its peer names "LOCAL PEER" (each ADDRESS:PORT).
constexpr uint32_t kRecordSent = 0x80000000u;
constexpr uint32_t kRecordConnection = 0x40000000u;
// A relay's read whose bytes went on as the sent records after it (changed or paced),
// not as they came; set in the conversation index only.
constexpr uint32_t kRecordResent = 0x20000000u;
constexpr uint32_t kRecordPeerMask = 0x1fffffffu;

// Reconnected: a client entry's connection begun again after one ended.
enum class ConnectionMark : uint32_t { Begin = 0, ClosedByPeer = 1, ClosedHere = 2, Reset = 3, Reconnected = 4 };
enum class RecordDirection : uint8_t { Received, Sent, Connection };

// A conversation record as read: offset is where its bytes begin in the stream of its
// direction (the received bytes or the sent bytes; 0 for a connection record).
struct ConversationRecord {
    int64_t timeUs = 0;
    int64_t offset = 0;
    uint32_t length = 0;
    uint32_t peer = 0; // an id of the peer table, without the direction bits
    RecordDirection direction = RecordDirection::Received;
    ConnectionMark mark = ConnectionMark::Begin;
    bool resent = false; // a received record: see kRecordResent
};

// A stretch of the conversation's bytes within one direction's stream.
struct ConversationPiece {
    bool sent = false;
    int64_t offset = 0; // in the stream of its direction
    int64_t length = 0;
};
