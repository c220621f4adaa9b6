/*
 * Replays recorded connection marks and data from a history, a store or another source into a
 * pcapng writer. The Feed overloads choose a range of records and FeedRange walks it, turning
 * connection marks into conversation begins and ends, and data into writes on the conversation it
 * resolves. Conversation maps a pair of endpoints to one writer id, so repeated pairs share it.
 * With a relay, bytes received from one side are also written as sent on the other side's
 * conversation, waiting in a queue until that one begins. Finish comes after the last Feed and
 * ends what is still open.
 */
#include "history/capturefeed.h"

#include "history/recvhistory.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Records read per step, and the most of one record's bytes held at once.
constexpr int64_t kRecordsPerStep = 1024;
// Caps the pieces of TCP records; the other kinds are read at their full record length.
constexpr int64_t kBytesPerPiece = 1 << 20;

// The fallback replaces the endpoint as a whole: a good address with a bad port is not kept in
// part.
CCaptureEndpoint EndpointOr(const std::string &text, const CCaptureEndpoint &fallback)
{
    const std::optional<CCaptureEndpoint> e = CCaptureEndpoint::Parse(text);
    return e ? *e : fallback;
}

// Both addresses of a conversation are of one family: an IPv4 one beside an IPv6 one
// (a dual-stack socket) is written in its mapped form.
void OneFamily(CCaptureAddress &a, const CCaptureAddress &other)
{
    // Acts when a is IPv4 and other is IPv6. The mapped form is ten zero bytes, two 0xff bytes,
    // then the four IPv4 bytes at 12 to 15.
    if (a.v6 || !other.v6)
        return;
    std::array<uint8_t, 16> b{};
    b[10] = b[11] = 0xff;
    std::memcpy(b.data() + 12, a.bytes.data(), 4);
    a.v6 = true;
    a.bytes = b;
}

} // namespace

std::optional<CCaptureEndpoint> CCaptureEndpoint::Parse(const std::string &text)
{
    // The last colon separates the port, since an IPv6 host has colons of its own. Such a host
    // needs its brackets: without them it is parsed as IPv4 and rejected.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size())
        return std::nullopt;
    std::string host = text.substr(0, colon);
    const bool v6 = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (v6)
        host = host.substr(1, host.size() - 2);
    unsigned port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        // Testing port before it is multiplied keeps a long run of digits from overflowing. For
        // "70000" the loop ends with 70000 and the test after it rejects the value; one more digit
        // would be refused here.
        if (text[i] < '0' || text[i] > '9' || port > 65535)
            return std::nullopt;
        port = port * 10 + unsigned(text[i] - '0');
    }
    if (port > 65535)
        return std::nullopt;
    CCaptureEndpoint e;
    e.port = uint16_t(port);
    e.address.v6 = v6;
    if (inet_pton(v6 ? AF_INET6 : AF_INET, host.c_str(), e.address.bytes.data()) != 1)
        return std::nullopt;
    return e;
}

CCaptureFeed::CCaptureFeed(CPcapngWriter &writer, CCaptureKind kind, const std::string &local,
                           const std::string &peer, CCaptureSide opener)
    : m_writer(writer), m_kind(kind), m_opener(opener), m_local(EndpointOr(local, {})), m_peer(EndpointOr(peer, {}))
{
}

// Returns the id for this pair, adding a conversation to the writer the first time the pair is
// seen. The opener is not part of the key, so a later call with another opener still gets the
// conversation as first added.
int CCaptureFeed::Conversation(const CCaptureEndpoint &local, const CCaptureEndpoint &peer, CCaptureSide opener)
{
    // The key is built from the addresses as given, before OneFamily, with the family flag beside
    // the bytes. The space between the ports keeps 1 and 23 apart from 12 and 3.
    std::string key(reinterpret_cast<const char *>(local.address.bytes.data()), 16);
    key += char(local.address.v6);
    key.append(reinterpret_cast<const char *>(peer.address.bytes.data()), 16);
    key += char(peer.address.v6);
    key += std::to_string(local.port) + ' ' + std::to_string(peer.port);
    if (const auto it = m_conversations.find(key); it != m_conversations.end())
        return it->second;
    CCaptureConversation c;
    c.kind = m_kind;
    c.local = local.address;
    c.peer = peer.address;
    // At most one of these two calls changes an address, so their order does not matter.
    OneFamily(c.local, c.peer);
    OneFamily(c.peer, c.local);
    c.localPort = local.port;
    c.peerPort = peer.port;
    c.opener = opener;
    const int id = m_writer.AddConversation(c);
    m_conversations.emplace(std::move(key), id);
    return id;
}

// names: a connection record's "LOCAL PEER", or empty for the entry's own endpoints.
bool CCaptureFeed::BeginTcp(const std::string &names, int64_t timeUs)
{
    // The two halves of names fall back separately: an unreadable local part still leaves a
    // readable peer in use.
    CCaptureEndpoint local = m_local, peer = m_peer;
    if (const size_t space = names.find(' '); space != std::string::npos) {
        local = EndpointOr(names.substr(0, space), m_local);
        peer = EndpointOr(names.substr(space + 1), m_peer);
    }
    CCaptureSide opener = m_opener;
    if (m_bRelay) {
        // The entry's peer connected to the relay; the relay connected to its server.
        const std::string peerText = names.substr(names.find(' ') + 1);
        // Side 0 is the client and side 1 the server. A peer text that does not parse has already
        // become m_peer, and so counts as the client.
        const bool client = peer.port == m_peer.port && peer.address.bytes == m_peer.address.bytes;
        opener = client ? CCaptureSide::Peer : CCaptureSide::Local;
        m_current = Conversation(local, peer, opener);
        m_relayOpen[peerText] = m_current;
        const int side = client ? 0 : 1;
        // Unlike m_relayOpen, this entry stays after the connection ends, so a later record naming
        // the peer still finds its side.
        m_relaySide[peerText] = side;
        m_relayConv[side] = m_current;
        m_bRelayEnded[side] = false;
        if (!m_writer.Begin(m_current, timeUs))
            return false;
        // Queued bytes go out after Begin, stamped with the time of the begin rather than of their
        // arrival. Forward writes them now because m_relayConv[side] is already set; the exchange
        // leaves the queue empty.
        const std::string pending = std::exchange(m_relayPending[side], std::string());
        return pending.empty() || Forward(side, pending.data(), int64_t(pending.size()), timeUs);
    }
    m_current = Conversation(local, peer, opener);
    return m_writer.Begin(m_current, timeUs);
}

bool CCaptureFeed::Forward(int side, const char *data, int64_t count, int64_t timeUs)
{
    // side is the destination. Its bytes are written as Local, since the relay itself sends them
    // there.
    if (m_relayConv[side] < 0) {
        // Bytes for a connection that ended never left; for one still to come, they wait.
        if (!m_bRelayEnded[side])
            m_relayPending[side].append(data, size_t(count));
        return true;
    }
    return m_writer.Write(m_relayConv[side], CCaptureRecord{timeUs, CCaptureSide::Local, QByteArrayView(data, qsizetype(count))});
}

bool CCaptureFeed::AtEnd(const CRecvHistory &history) const
{
    // A changed epoch means there may be records to read from the start, so the old cursor says
    // nothing about the end.
    return history.Epoch() == m_epoch && m_cursor >= history.ConversationCount();
}

bool CCaptureFeed::Feed(const CRecvHistory &history, int64_t limit)
{
    // Offsets into an earlier epoch mean nothing in the new one, so reading restarts at record 0.
    // Conversation ids already given out are kept.
    if (history.Epoch() != m_epoch) {
        m_epoch = history.Epoch();
        m_cursor = 0;
    }
    // Held so that a clear while this runs leaves the bytes read here in place.
    const std::shared_ptr<const CRecvStore> held = history.Store();
    return Feed(*held, limit);
}

namespace {

// Presents a store as a capture source. It keeps a reference, so the store must outlive it.
class CStoreSource : public CCaptureSource
{
public:
    explicit CStoreSource(const CRecvStore &store) : m_store(store) {}
    int64_t Count() const override { return m_store.ConversationCount(); }
    void Records(int64_t first, int64_t count, ConversationRecord *out) const override
    {
        m_store.ReadConversation(first, count, out);
    }
    const std::string &PeerName(uint32_t id) const override { return m_store.PeerName(id); }
    void Bytes(bool sent, int64_t offset, int64_t count, char *out) const override
    {
        if (sent)
            m_store.ReadSent(offset, count, out);
        else
            m_store.Read(offset, count, out);
    }

private:
    const CRecvStore &m_store;
};

bool Unspecified(const CCaptureAddress &a)
{
    return std::all_of(a.bytes.begin(), a.bytes.end(), [](uint8_t b) { return b == 0; });
}

} // namespace

bool CCaptureFeed::Feed(const CRecvStore &store, int64_t limit)
{
    const CStoreSource source(store);
    // A negative limit or a cursor beyond the count gives an empty range. With the cursor at 10
    // and 15 records, a limit of 3 ends at 13 and a limit of 100 at 15.
    const int64_t end = m_cursor + std::clamp<int64_t>(limit, 0, std::max<int64_t>(store.ConversationCount() - m_cursor, 0));
    return FeedRange(source, m_cursor, end, m_cursor);
}

bool CCaptureFeed::Feed(const CCaptureSource &source)
{
    // A local cursor, so feeding a separate source leaves the position in the history alone.
    int64_t at = 0;
    return FeedRange(source, 0, source.Count(), at);
}

bool CCaptureFeed::Finish(int64_t timeUs)
{
    if (m_bRelay && m_kind == CCaptureKind::Tcp) {
        // The map is emptied before the ends are written, so a second Finish does not end these
        // conversations again.
        for (const auto &[name, conversation] : std::exchange(m_relayOpen, {}))
            if (!m_writer.End(conversation, timeUs, CCaptureEnd::Fin, CCaptureSide::Local))
                return false;
        m_current = m_relayConv[0] = m_relayConv[1] = -1;
        return !m_writer.Failed();
    }
    if (m_kind != CCaptureKind::Tcp || m_current < 0)
        return !m_writer.Failed();
    // Cleared before the write, so that calling Finish again adds no second end.
    const int current = std::exchange(m_current, -1);
    return m_writer.End(current, timeUs, CCaptureEnd::Fin, CCaptureSide::Local);
}

bool CCaptureFeed::WriteReply(const std::string &packet, int64_t timeUs)
{
    const auto *p = reinterpret_cast<const uint8_t *>(packet.data());
    CCaptureEndpoint from, to;
    size_t header = 0;
    // The low nibble of the first byte counts header words of four bytes: 0x45 gives 5 words, or
    // 20 bytes. Fewer than 5 is no valid IPv4 header, and the size test keeps the copies below
    // within the packet.
    if (!packet.empty() && p[0] >> 4 == 4 && packet.size() >= size_t(p[0] & 15) * 4 && (p[0] & 15) >= 5) {
        header = size_t(p[0] & 15) * 4;
        std::memcpy(from.address.bytes.data(), p + 12, 4);
        std::memcpy(to.address.bytes.data(), p + 16, 4);
    } else if (packet.size() >= 40 && p[0] >> 4 == 6) {
        // The fixed IPv6 header is 40 bytes; extension headers, if present, stay in the payload.
        header = 40;
        from.address.v6 = to.address.v6 = true;
        std::memcpy(from.address.bytes.data(), p + 8, 16);
        std::memcpy(to.address.bytes.data(), p + 24, 16);
    } else {
        // Not a packet as the ping socket keeps them: written as it stands.
        return m_writer.Write(Conversation(m_local, m_peer, m_opener),
                              CCaptureRecord{timeUs, CCaptureSide::Peer, QByteArrayView(packet.data(), qsizetype(packet.size()))});
    }
    // The socket is bound to no address: the replies tell which one the requests left from.
    if (Unspecified(m_local.address) && !Unspecified(to.address))
        m_local.address = to.address;
    // The destination of a reply is the local end, hence to before from. The IP header is cut off
    // and the rest is written.
    return m_writer.Write(Conversation(to, from, m_opener),
                          CCaptureRecord{timeUs, CCaptureSide::Peer,
                                         QByteArrayView(packet.data() + header, qsizetype(packet.size() - header))});
}

bool CCaptureFeed::FeedRange(const CCaptureSource &source, int64_t first, int64_t end, int64_t &cursor)
{
    // cursor may be m_cursor itself; first is passed by value, so this assignment is harmless.
    cursor = first;
    std::vector<ConversationRecord> records;
    std::string bytes;
    while (cursor < end && !m_writer.Failed()) {
        const int64_t n = std::min(kRecordsPerStep, end - cursor);
        records.resize(size_t(n));
        source.Records(cursor, n, records.data());
        for (const ConversationRecord &r : records) {
            // Advanced before the record is handled, so skipped records count as read, and one
            // whose write fails is not retried by the next Feed.
            ++cursor;
            const std::string &name = source.PeerName(r.peer);
            if (r.direction == RecordDirection::Connection) {
                if (m_kind != CCaptureKind::Tcp)
                    continue;
                if (r.mark == ConnectionMark::Begin || r.mark == ConnectionMark::Reconnected) {
                    if (!BeginTcp(name, r.timeUs))
                        return false;
                } else if (m_bRelay) {
                    // Relay connections are keyed by the peer part of the name. An end with no
                    // matching open connection is ignored.
                    const auto it = m_relayOpen.find(name.substr(name.find(' ') + 1));
                    if (it == m_relayOpen.end())
                        continue;
                    const bool reset = r.mark == ConnectionMark::Reset;
                    const CCaptureSide by = r.mark == ConnectionMark::ClosedHere ? CCaptureSide::Local
                                                                                 : CCaptureSide::Peer;
                    if (!m_writer.End(it->second, r.timeUs, reset ? CCaptureEnd::Reset : CCaptureEnd::Fin, by))
                        return false;
                    // The side is marked ended so that Forward drops later bytes instead of
                    // queueing them for the next connection. A side already taken over by a newer
                    // conversation does not match and is left alone.
                    for (int side : {0, 1})
                        if (m_relayConv[side] == it->second) {
                            m_relayConv[side] = -1;
                            m_bRelayEnded[side] = true;
                            m_relayPending[side].clear();
                        }
                    m_relayOpen.erase(it);
                    // Falls back to the first connection still open in the map, or to -1, which
                    // makes later unnamed data begin a conversation.
                    m_current = m_relayOpen.empty() ? -1 : m_relayOpen.begin()->second;
                } else if (m_current >= 0) {
                    const bool reset = r.mark == ConnectionMark::Reset;
                    const CCaptureSide by = r.mark == ConnectionMark::ClosedHere ? CCaptureSide::Local
                                                                                 : CCaptureSide::Peer;
                    if (!m_writer.End(m_current, r.timeUs, reset ? CCaptureEnd::Reset : CCaptureEnd::Fin, by))
                        return false;
                    m_current = -1;
                }
                continue;
            }
            const bool sent = r.direction == RecordDirection::Sent;
            // Received echo records hold the IP header too, so they are read whole for WriteReply
            // to parse. Sent ones take the ordinary path below.
            if (m_kind == CCaptureKind::IcmpEcho && !sent) {
                bytes.resize(r.length);
                source.Bytes(false, r.offset, int64_t(r.length), bytes.data());
                if (!WriteReply(bytes, r.timeUs))
                    return false;
                continue;
            }
            int conversation = m_current;
            // A relay's record belongs to the connection of the side it names.
            int forwardTo = -1;
            if (m_bRelay && !name.empty()) {
                if (const auto it = m_relayOpen.find(name); it != m_relayOpen.end())
                    conversation = it->second;
                // Received data that is not marked resent is mirrored to the opposite side: 1 - 0
                // is the server, 1 - 1 the client.
                if (const auto it = m_relaySide.find(name); it != m_relaySide.end() && !sent && !r.resent)
                    forwardTo = 1 - it->second;
            }
            // Without connections, the conversation is looked up per record from the peer it
            // names.
            if (m_kind != CCaptureKind::Tcp)
                conversation = Conversation(m_local, name.empty() ? m_peer : EndpointOr(name, m_peer), m_opener);
            else if (conversation < 0) {
                // No connection records (or data after the end): begun at its first record.
                if (!BeginTcp(std::string(), r.timeUs))
                    return false;
                conversation = m_current;
            }
            // A relay's drop is an empty sent record: nothing went on the wire.
            if (m_bRelay && r.length == 0 && m_kind == CCaptureKind::Tcp)
                continue;
            const CCaptureSide from = sent ? CCaptureSide::Local : CCaptureSide::Peer;
            // A stream's record goes in pieces; a datagram is whole.
            const int64_t piece = m_kind == CCaptureKind::Tcp ? kBytesPerPiece : int64_t(r.length);
            int64_t at = 0;
            // The body runs at least once, so an empty datagram is still written. A TCP record of
            // 2.5 MiB goes out as pieces of 1, 1 and 0.5 MiB.
            do {
                const int64_t count = std::min<int64_t>(piece, int64_t(r.length) - at);
                // A null result means the bytes cannot be lent in place, and they are copied into
                // the reused buffer.
                const char *data = source.Direct(sent, r.offset + at, count);
                if (!data) {
                    bytes.resize(size_t(count));
                    source.Bytes(sent, r.offset + at, count, bytes.data());
                    data = bytes.data();
                }
                if (!m_writer.Write(conversation, CCaptureRecord{r.timeUs, from, QByteArrayView(data, qsizetype(count))}))
                    return false;
                // Forwarded piece by piece while data still points at these bytes; the next pass
                // may overwrite the buffer.
                if (forwardTo >= 0 && !Forward(forwardTo, data, count, r.timeUs))
                    return false;
                at += count;
            } while (at < int64_t(r.length));
        }
    }
    // The loop also stops when the writer has failed, so reaching this point does not by itself
    // mean success.
    return !m_writer.Failed();
}
