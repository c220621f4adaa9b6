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
struct ConversationRecord;

// Records of a conversation and their bytes as a feed reads them: a store, or a piece a
// live log copied out of one for its writer thread.
class CCaptureSource
{
public:
    virtual ~CCaptureSource() = default;
    virtual int64_t Count() const = 0;
    virtual void Records(int64_t first, int64_t count, ConversationRecord *out) const = 0;
    virtual const std::string &PeerName(uint32_t id) const = 0;
    // Bytes of the received (or the sent) stream from offset on.
    virtual void Bytes(bool sent, int64_t offset, int64_t count, char *out) const = 0;
    // The same bytes in place when the source holds them so, else nullptr.
    virtual const char *Direct(bool sent, int64_t offset, int64_t count) const
    {
        (void)sent, (void)offset, (void)count;
        return nullptr;
    }
};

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
    // Every record of a source, the cursor left alone.
    bool Feed(const CCaptureSource &source);
    // A connection still open when its entry went is closed by a FIN from this side.
    bool Finish(int64_t timeUs);
    // A relay's history: two TCP connections at once (the one from the entry's peer, and
    // the relay's own to its server), each record naming the side it came from. A read
    // arrives on its side's connection and, unless marked resent, leaves on the other;
    // a sent record leaves on the connection it names.
    void SetRelay() { m_bRelay = true; }
    // Records of the history's current contents already written.
    int64_t Cursor() const { return m_cursor; }
    bool AtEnd(const CRecvHistory &history) const;

private:
    // The writer's conversation for these endpoints, added on first use.
    int Conversation(const CCaptureEndpoint &local, const CCaptureEndpoint &peer, CCaptureSide opener);
    bool BeginTcp(const std::string &names, int64_t timeUs);
    bool FeedRange(const CCaptureSource &source, int64_t first, int64_t end, int64_t &cursor);
    // An echo reply as received (its IP header first): the ICMP message alone, and the
    // conversation of the header's addresses.
    bool WriteReply(const std::string &packet, int64_t timeUs);

    CPcapngWriter &m_writer;
    CCaptureKind m_kind;
    CCaptureSide m_opener;
    CCaptureEndpoint m_local, m_peer;
    std::map<std::string, int> m_conversations; // by "LOCAL PEER"
    int m_current = -1;                          // TCP: the open connection, or -1
    // A relay read's bytes on the other connection; kept while that one has not begun.
    bool Forward(int side, const char *data, int64_t count, int64_t timeUs);

    bool m_bRelay = false;
    std::map<std::string, int> m_relayOpen; // a relay's open connections, by peer text
    std::map<std::string, int> m_relaySide; // 0: the client's connection, 1: the server's
    int m_relayConv[2] = {-1, -1};
    bool m_bRelayEnded[2] = {false, false};
    std::string m_relayPending[2];
    uint64_t m_epoch = 0;
    int64_t m_cursor = 0;
};
