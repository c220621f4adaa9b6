#pragma once
// Feeds an entry's history into a capture writer: its received and sent records in
// order, and for TCP the connection's beginnings and ends. A cursor remembers how far it
// got, so a live log calls Feed again as records arrive and a save calls it until done;
// either way the bytes go through in pieces, never the whole history at once.
#include "history/pcapngwriter.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class CRecvHistory;
class CRecvStore;

struct CCaptureEndpoint {
    CCaptureAddress address;
    uint16_t port = 0;

    // "ADDRESS:PORT" as the peer table names it, an IPv6 address in brackets.
    static std::optional<CCaptureEndpoint> Parse(const std::string &text);
};

class CCaptureFeed
{
public:
    // local, peer: the entry's own ADDRESS:PORT texts. A TCP conversation takes its
    // addresses from the connection records when there are any; opener tells who sent
    // the SYN. A datagram's peer is the one of its record, else peer.
    CCaptureFeed(CPcapngWriter &writer, CCaptureKind kind, const std::string &local, const std::string &peer,
                 CCaptureSide opener = CCaptureSide::Local);

    // Writes at most limit records from the cursor on; a history cleared since the last
    // call is taken from its start. False once the writer has failed.
    bool Feed(const CRecvHistory &history, int64_t limit = INT64_MAX);
    // The same over a store the caller holds still (a save's snapshot).
    bool Feed(const CRecvStore &store, int64_t limit = INT64_MAX);
    // A relay's history: two TCP connections at once (the one from the entry's peer, and
    // the relay's own to its server), each record naming the side it came from.
    void SetRelay() { m_bRelay = true; }
    // Records of the history's current contents already written.
    int64_t Cursor() const { return m_cursor; }
    bool AtEnd(const CRecvHistory &history) const;

private:
    // The writer's conversation for these endpoints, added on first use.
    int Conversation(const CCaptureEndpoint &local, const CCaptureEndpoint &peer, CCaptureSide opener);
    bool BeginTcp(const std::string &names, int64_t timeUs);

    CPcapngWriter &m_writer;
    CCaptureKind m_kind;
    CCaptureSide m_opener;
    CCaptureEndpoint m_local, m_peer;
    std::map<std::string, int> m_conversations; // by "LOCAL PEER"
    int m_current = -1;                          // TCP: the open connection, or -1
    bool m_bRelay = false;
    std::map<std::string, int> m_relayOpen; // a relay's open connections, by peer text
    uint64_t m_epoch = 0;
    int64_t m_cursor = 0;
};
