/*
 * Renders a history as text in which records, grouped into frames, stand under header lines giving
 * time, gap, size and peer, for the received bytes alone or for both directions of a conversation.
 * Sync takes in new records step by step: Scan starts a frame at a record, Extend joins further
 * reads to it, Following goes on to the next, and sparse marks give look-ups a nearby start. A
 * shown offset is the length of the headers before it plus the length of the rendered bytes before
 * it. Headers are built only when read, so their computed lengths must match the built text to the
 * character. FrameAtShown and FrameAtRaw do not sync themselves; their callers do so first,
 * through Size().
 */
#include "history/stampedtext.h"

#include "codecs/renderings.h"
#include "history/modetext.h"
#include "history/recvhistory.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// A mark every so many frames bounds the walk of any look-up.
constexpr int64_t kMarkEvery = 64;
// Records are cached in stretches that begin at a multiple of this, so a walk from frame to frame
// reads the store once per stretch rather than once per record.
constexpr int64_t kCacheRecords = 4096;

// Decimal digits of a value that is not negative: 0 gives 1 and 1000 gives 4. The sign of a gap is
// counted apart, in PrefixLength.
int Digits(int64_t v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

uint64_t NextEpoch()
{
    static uint64_t epoch = uint64_t(1) << 62; // apart from the histories' own
    return ++epoch;
}

// The gap's sign is printed by hand from its magnitude: formatting -500000 as seconds and
// remainder directly would lose the minus in front of the 0 and put one after the point. A gap is
// negative when the clock was set back between two frames.
std::string StampPrefix(int64_t timeUs, int64_t gapUs)
{
    const time_t secs = time_t(timeUs / 1000000);
    tm local{};
    localtime_r(&secs, &local);
    const int64_t gap = gapUs < 0 ? -gapUs : gapUs;
    char text[80];
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%06lld %c%lld.%06lld] ", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long long>(timeUs % 1000000), gapUs < 0 ? '-' : '+',
                  static_cast<long long>(gap / 1000000), static_cast<long long>(gap % 1000000));
    return text;
}

// The length of what StampPrefix builds, without building it: 16 for "[12:00:00.000000", 2 for the
// space and sign, the digits of the seconds, 7 for the point and microseconds, 2 for "] ". A gap
// of 0 gives 16 + 2 + 1 + 7 + 2 = 28. A change to either format must be made in both.
int64_t PrefixLength(int64_t gapUs) { return 16 + 2 + Digits((gapUs < 0 ? -gapUs : gapUs) / 1000000) + 7 + 2; }

// names: "LOCAL PEER".
std::string ConnectionText(ConnectionMark mark, const std::string &names)
{
    std::string text;
    switch (mark) {
    case ConnectionMark::Begin: text = "connection opened"; break;
    case ConnectionMark::ClosedByPeer: text = "connection closed by the peer"; break;
    case ConnectionMark::ClosedHere: text = "connection closed here"; break;
    case ConnectionMark::Reset: text = "connection reset"; break;
    case ConnectionMark::Reconnected: text = "reconnected"; break;
    }
    // The first space parts the local from the peer name, so "A B" is shown as ", A - B"; a name
    // without a space is shown as it is.
    const size_t space = names.find(' ');
    if (space == std::string::npos)
        return names.empty() ? text : text + ", " + names;
    return text + ", " + names.substr(0, space) + " - " + names.substr(space + 1);
}

} // namespace

// The wording is counted by hand in HeaderLength: 6 characters for " bytes" and 6 for " from ".
// The line break is not part of it; Read adds that.
std::string StampHeader(int64_t timeUs, int64_t gapUs, int64_t bytes, const std::string &peer)
{
    std::string header = StampPrefix(timeUs, gapUs) + std::to_string(bytes) + " bytes";
    if (!peer.empty())
        header += " from " + peer;
    return header;
}

std::string ConversationHeader(int64_t timeUs, int64_t gapUs, RecordDirection direction, ConnectionMark mark,
                               int64_t bytes, const std::string &names)
{
    switch (direction) {
    case RecordDirection::Received: return StampHeader(timeUs, gapUs, bytes, names);
    case RecordDirection::Connection: return StampPrefix(timeUs, gapUs) + ConnectionText(mark, names);
    case RecordDirection::Sent: break;
    }
    // The sent header borrows the received one with an empty peer, so that no " from " gets in,
    // and appends " sent" and " to "; OtherHeaderLength counts these as 5 and 4.
    std::string header = StampHeader(timeUs, gapUs, bytes, std::string()) + " sent";
    if (!names.empty())
        header += " to " + names;
    return header;
}

// No store is taken here: the first Sync finds that the history's store differs from the one held
// and sets everything up through Rebuild.
CStampedText::CStampedText(const CRecvHistory &history, DisplayMode mode, int64_t frameGapUs, bool conversation)
    : m_history(&history), m_mode(mode), m_gapUs(std::max<int64_t>(frameGapUs, 0)), m_conversation(conversation)
{
}

CStampedText::CStampedText(std::shared_ptr<const CRecvStore> store, int64_t records, DisplayMode mode,
                           int64_t frameGapUs, bool conversation)
    : m_recordLimit(records), m_mode(mode), m_gapUs(std::max<int64_t>(frameGapUs, 0)), m_conversation(conversation),
      m_store(std::move(store)), m_epoch(NextEpoch())
{
    // With a record limit, the reconnections are frozen as well. Reconnections() counts one whose
    // `before` equals the limit, so one that came later could otherwise add a shown record to a
    // text meant to stay as it is.
    if (records != INT64_MAX)
        m_reconnectionLimit = m_store->Reconnections().size();
    // Rebuild runs only for a text made from a history, so the renderer has to be made here.
    m_data = std::make_unique<CModeText>(m_store, m_mode);
    SyncSent();
}

CStampedText::~CStampedText() = default;

// The store has no sent side until something is sent, so this is tried again at each Sync. The
// pointer made here refers to the sent store but shares ownership of the whole store, which keeps
// the sent store alive with it.
void CStampedText::SyncSent() const
{
    if (m_conversation && !m_sentData && m_store->SentStore())
        m_sentData = std::make_unique<CModeText>(
            std::shared_ptr<const CRecvStore>(m_store, m_store->SentStore()), m_mode);
}

// Record i as shown, where i counts conversation records, or received records with the
// reconnections put in between. It must be below the current count. The stretch holding it is
// loaded on a miss: i = 5000 loads from 4096 on.
RecvRecord CStampedText::RecordAt(int64_t i) const
{
    if (m_cacheFirst < 0 || i < m_cacheFirst || i >= m_cacheFirst + int64_t(m_cache.size())) {
        m_cacheFirst = i / kCacheRecords * kCacheRecords;
        int64_t count = m_conversation ? m_store->ConversationCount() : m_store->RecordCount();
        if (!m_conversation && !m_store->Reconnections().empty())
            count += Reconnections(count);
        const int64_t n = std::min(kCacheRecords, count - m_cacheFirst);
        m_cache.resize(size_t(n));
        if (m_conversation) {
            m_readBuffer.resize(size_t(n));
            m_store->ReadConversation(m_cacheFirst, n, m_readBuffer.data());
            for (size_t k = 0; k < size_t(n); ++k) {
                const ConversationRecord &c = m_readBuffer[k];
                const bool mark = c.direction == RecordDirection::Connection;
                // RecvRecord has no field for a direction, so it travels in high bits of the peer
                // id, and a connection record carries its mark in place of a length. Scan takes
                // both apart again.
                m_cache[k] = RecvRecord{c.timeUs, mark ? uint32_t(c.mark) : c.length,
                                        c.peer | (mark                                      ? kRecordConnection
                                                  : c.direction == RecordDirection::Sent ? kRecordSent
                                                                                         : 0u)};
            }
        } else if (m_store->Reconnections().empty()) {
            m_store->ReadRecords(m_cacheFirst, n, m_cache.data());
        } else {
            ReadWithReconnections(m_cacheFirst, n, m_cache.data());
        }
    }
    return m_cache[size_t(i - m_cacheFirst)];
}

// How many shown records there are. The limit counts conversation records in a conversation and
// received records otherwise; in the latter case the reconnections up to that point come on top.
int64_t CStampedText::RecordLimit() const
{
    if (m_conversation)
        return std::min(m_recordLimit, m_store->ConversationCount());
    const int64_t received = std::min(m_recordLimit, m_store->RecordCount());
    return m_store->Reconnections().empty() ? received : received + Reconnections(received);
}

// How many reconnections stand among the first `received` records, including one that came after
// the last of them (`before` equal to `received`), so that it shows before more data arrives. The
// search needs the list in order of `before`.
int64_t CStampedText::Reconnections(int64_t received) const
{
    const auto &all = m_store->Reconnections();
    const auto end = all.begin() + std::ptrdiff_t(std::min(all.size(), m_reconnectionLimit));
    return std::upper_bound(all.begin(), end, received,
                            [](int64_t r, const CRecvStore::Reconnection &c) { return r < c.before; })
        - all.begin();
}

// Reconnection j is shown record before + j.
int64_t CStampedText::ReconnectionsBefore(int64_t v) const
{
    const auto &all = m_store->Reconnections();
    int64_t lo = 0, hi = int64_t(std::min(all.size(), m_reconnectionLimit));
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (all[size_t(mid)].before + mid < v)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void CStampedText::ReadWithReconnections(int64_t first, int64_t count, RecvRecord *out) const
{
    const auto &all = m_store->Reconnections();
    const int64_t marks = int64_t(std::min(all.size(), m_reconnectionLimit));
    int64_t j = ReconnectionsBefore(first);
    // The stretch holds as many received records as are left once its reconnections are taken off.
    // With one reconnection before record 3, shown records 0 to 4 need four received ones: 0, 1,
    // 2, then the reconnection, then 3.
    std::vector<RecvRecord> received(size_t(count - (ReconnectionsBefore(first + count) - j)));
    m_store->ReadRecords(first - j, int64_t(received.size()), received.data());
    size_t k = 0;
    for (int64_t v = first; v < first + count; ++v) {
        if (j < marks && all[size_t(j)].before + j == v) {
            const CRecvStore::Reconnection &c = all[size_t(j++)];
            *out++ = RecvRecord{c.timeUs, uint32_t(ConnectionMark::Reconnected), c.peer | kRecordConnection};
        } else {
            *out++ = received[k++];
        }
    }
}

// The two streams are rendered apart, so the text before a spot in the conversation is the sum of
// both lengths, whatever order the pieces came in.
int64_t CStampedText::DataAt(int64_t received, int64_t sent) const
{
    return m_data->OffsetOf(received) + (sent > 0 && m_sentData ? m_sentData->OffsetOf(sent) : 0);
}

int64_t CStampedText::ModeOffset(const Frame &f, int64_t raw) const
{
    if (!m_conversation)
        return m_data->OffsetOf(raw);
    // f.raw counts the bytes of both directions and f.sentRaw the sent ones among them. The step
    // from f.raw to raw lies within one frame and so belongs to its direction: with f.raw 100,
    // f.sentRaw 30 and a sent frame, raw 105 means 70 received and 35 sent bytes.
    int64_t received = f.raw - f.sentRaw, sent = f.sentRaw;
    (f.direction == RecordDirection::Sent ? sent : received) += raw - f.raw;
    return DataAt(received, sent);
}

const CModeText &CStampedText::OwnText(const Frame &f) const
{
    return f.direction == RecordDirection::Sent && m_sentData ? *m_sentData : *m_data;
}

// Every frame's header is measured as the frames are indexed: the received one is
// counted without a call.
int64_t CStampedText::HeaderLength(const Frame &f) const
{
    if (f.direction != RecordDirection::Received)
        return OtherHeaderLength(f);
    // Must equal the length of StampHeader's text. For a first frame of 5 bytes without a peer it
    // is 28 + 1 + 6, and 1 for the line break, so 36.
    int64_t len = PrefixLength(f.timeUs - f.prevTimeUs) + Digits(f.bytes) + 6;
    if (f.peer != 0)
        len += 6 + int64_t(m_store->PeerName(f.peer).size());
    return len + (f.index > 0 ? 2 : 1); // its line break, and the one that ends the frame before
}

int64_t CStampedText::OtherHeaderLength(const Frame &f) const
{
    int64_t len = PrefixLength(f.timeUs - f.prevTimeUs);
    if (f.direction == RecordDirection::Connection)
        len += int64_t(ConnectionText(ConnectionMark(f.mark), m_store->PeerName(f.peer)).size());
    else
        len += Digits(f.bytes) + 6 + 5 + (f.peer != 0 ? 4 + int64_t(m_store->PeerName(f.peer).size()) : 0);
    return len + (f.index > 0 ? 2 : 1);
}

// Builds the frame that starts at a record from the totals before it: bytes of both directions,
// sent bytes and header lengths. It leaves shown and dataLen to Measure, so that walking over
// frames does not cost a rendering look-up each.
CStampedText::Frame CStampedText::Scan(int64_t index, int64_t record, int64_t raw, int64_t sentRaw, int64_t headCum,
                                       int64_t prevTimeUs, bool first) const
{
    Frame f;
    f.index = index;
    f.record = record;
    f.raw = raw;
    f.sentRaw = sentRaw;
    f.headCum = headCum;
    const RecvRecord r = RecordAt(record);
    f.timeUs = r.timeUs;
    // The first frame has none before it and shows a gap of zero.
    f.prevTimeUs = first ? r.timeUs : prevTimeUs;
    f.peer = r.peer;
    f.records = 1;
    f.bytes = r.length;
    // High bits in the peer mark a record that is not a received one. They are masked off before
    // the id is used to look up a name, and a connection's length is its mark, so it counts no
    // bytes.
    if ((r.peer & ~kRecordPeerMask) != 0) {
        f.peer = r.peer & kRecordPeerMask;
        if (r.peer & kRecordConnection) {
            f.direction = RecordDirection::Connection;
            f.mark = uint8_t(r.length);
            f.bytes = 0;
        } else {
            f.direction = RecordDirection::Sent;
        }
    }
    f.lastTimeUs = r.timeUs;
    Extend(f);
    return f;
}

// Starts after the records the frame already holds, so Sync can call it again on the last frame
// when more have come.
void CStampedText::Extend(Frame &f) const
{
    // Stream reads that follow the one before within the gap make one frame.
    if (m_gapUs > 0 && f.peer == 0 && f.direction == RecordDirection::Received) {
        const int64_t count = RecordLimit();
        while (f.record + f.records < count) {
            const RecvRecord next = RecordAt(f.record + f.records);
            // In the conversation whatever came between is a record of its own (and a
            // record of another direction has peer bits that keep it apart).
            const int64_t at = f.record + f.records;
            // SentBefore takes an index among the received records, so the reconnections shown
            // earlier are subtracted first.
            const bool between = !m_conversation
                && m_store->SentBefore(m_store->Reconnections().empty() ? at : at - ReconnectionsBefore(at));
            if (!JoinsFrame(f.peer, f.lastTimeUs, next, m_gapUs, between))
                break;
            f.lastTimeUs = next.timeUs;
            f.bytes += next.length;
            ++f.records;
        }
    }
    // Set even when nothing was joined, and only after the joining, since the byte count is part
    // of the header: growing from 999 to 1000 bytes makes it one character longer.
    f.headLen = HeaderLength(f);
}

// Only what is looked at is measured: the CHR text of a spot costs a block of bytes.
void CStampedText::Measure(Frame &f, int64_t modeAt) const
{
    if (modeAt < 0)
        modeAt = ModeOffset(f, f.raw);
    f.shown = f.headCum + modeAt;
    f.dataLen = ModeOffset(f, f.raw + f.bytes) - modeAt;
}

CStampedText::Frame CStampedText::Following(const Frame &f) const
{
    const int64_t sentRaw = f.sentRaw + (f.direction == RecordDirection::Sent ? f.bytes : 0);
    // The time handed on is that of the frame's first record, so a header shows the gap from start
    // to start, while Extend compares with the last record joined.
    return Scan(f.index + 1, f.record + f.records, f.raw + f.bytes, sentRaw, f.headCum + f.headLen, f.timeUs, false);
}

CStampedText::Frame CStampedText::MeasuredFollowing(const Frame &f) const
{
    Frame g = Following(f);
    // Taking both header sums off the end of f leaves the rendered length up to there, which is
    // where g's data begins. That saves one of the two look-ups.
    Measure(g, f.End() - f.headCum - f.headLen);
    return g;
}

CStampedText::Frame CStampedText::FromMark(const Mark &m) const
{
    Frame f = Scan(m.frame, m.record, m.raw, m.sentRaw, m.headCum, m.prevTimeUs, m.frame == 0);
    Measure(f);
    return f;
}

// Marks do not store a shown position; it is worked out when a search asks for it, which spares
// indexing the cost of rendering look-ups.
int64_t CStampedText::MarkShown(const Mark &m) const { return m.headCum + DataAt(m.raw - m.sentRaw, m.sentRaw); }

void CStampedText::Rebuild() const
{
    // The store was replaced, so nothing derived from the old one holds: renderers, marks and
    // cached records go, and a new epoch tells users of the text that what they hold is outdated.
    // SyncSent makes the sent renderer again afterwards.
    m_store = m_history->Store();
    m_data = std::make_unique<CModeText>(m_store, m_mode);
    m_sentData.reset();
    m_epoch = NextEpoch();
    m_marks.clear();
    m_empty = true;
    m_recordsSeen = 0;
    m_cacheFirst = -1;
    m_cache.clear();
}

// Takes in the records that came since the last look: the last frame is scanned again
// (it may have grown), then every new frame, each mark-th of them marked.
void CStampedText::Sync() const
{
    if (m_history && m_store != m_history->Store())
        Rebuild();
    SyncSent();
    // With no records yet the count equals the zero seen, so the first Scan below runs only when
    // record 0 exists.
    const int64_t count = RecordLimit();
    if (count == m_recordsSeen)
        return;
    m_cacheFirst = -1; // the last cached stretch may have been short
    Frame f;
    if (m_empty) {
        f = Scan(0, 0, 0, 0, 0, 0, true);
        m_marks.push_back(Mark{0, 0, 0, 0, 0, f.timeUs});
        m_empty = false;
    } else {
        const int64_t oldBytes = m_last.bytes;
        // Only the records after it are looked at: a frame may hold millions of reads.
        f = m_last;
        Extend(f);
        if (f.bytes != oldBytes)
            m_epoch = NextEpoch(); // its header changed under what was shown
    }
    while (f.record + f.records < count) {
        f = Following(f);
        // A mark holds only what lies before its frame, so it stays right when that frame grows
        // later. Frame 0 got its mark above, which makes frame i's mark number i / 64.
        if (f.index % kMarkEvery == 0)
            m_marks.push_back(Mark{f.index, f.record, f.raw, f.sentRaw, f.headCum, f.prevTimeUs});
    }
    Measure(f);
    m_last = f;
    m_recordsSeen = count;
}

int64_t CStampedText::Size() const
{
    Sync();
    return m_empty ? 0 : m_last.End();
}

uint64_t CStampedText::Epoch() const
{
    Sync();
    return m_epoch;
}

int64_t CStampedText::FrameCount() const
{
    Sync();
    return m_empty ? 0 : m_last.index + 1;
}

// Needs at least one frame. Frame 150 is reached from mark 2, which is frame 128, in 22 steps.
CStampedText::Frame CStampedText::FrameAt(int64_t index) const
{
    Sync();
    index = std::clamp<int64_t>(index, 0, m_last.index);
    Frame f = FromMark(m_marks[size_t(index / kMarkEvery)]);
    while (f.index < index)
        f = MeasuredFollowing(f);
    return f;
}

CStampedText::Frame CStampedText::FrameAtShown(int64_t pos) const
{
    if (pos >= m_last.shown)
        return m_last;
    // Finds the last mark at or before pos. The first mark stands at the start of the text, so
    // with pos not negative there is one to step back to.
    auto it = std::upper_bound(m_marks.begin(), m_marks.end(), pos,
                               [this](int64_t p, const Mark &m) { return p < MarkShown(m); });
    Frame f = FromMark(*std::prev(it));
    while (pos >= f.End() && f.index < m_last.index)
        f = MeasuredFollowing(f);
    return f;
}

CStampedText::Frame CStampedText::FrameAtRaw(int64_t raw) const
{
    if (raw >= m_last.raw)
        return m_last;
    auto it = std::upper_bound(m_marks.begin(), m_marks.end(), raw, [](int64_t p, const Mark &m) { return p < m.raw; });
    auto mark = std::prev(it);
    // Walks without measuring, since raw offsets are enough for the search, and measures only the
    // frame found.
    Frame f = Scan(mark->frame, mark->record, mark->raw, mark->sentRaw, mark->headCum, mark->prevTimeUs,
                   mark->frame == 0);
    // Frames of no bytes (empty datagrams) share their raw offset with the next one.
    while (raw >= f.raw + f.bytes && f.index < m_last.index)
        f = Following(f);
    Measure(f);
    return f;
}

std::string CStampedText::Header(const Frame &f) const
{
    if (m_conversation || f.direction != RecordDirection::Received)
        return ConversationHeader(f.timeUs, f.timeUs - f.prevTimeUs, f.direction, ConnectionMark(f.mark), f.bytes,
                                  m_store->PeerName(f.peer));
    return StampHeader(f.timeUs, f.timeUs - f.prevTimeUs, f.bytes, m_store->PeerName(f.peer));
}

void CStampedText::Read(int64_t start, int64_t count, std::string &out) const
{
    const int64_t size = Size();
    start = std::clamp<int64_t>(start, 0, size);
    count = std::clamp<int64_t>(count, 0, size - start);
    if (count == 0)
        return;
    Frame f = FrameAtShown(start);
    const int64_t end = start + count;
    while (start < end) {
        const int64_t dataAt = f.shown + f.headLen;
        if (start < dataAt) {
            // The break in front ends the data of the frame before, yet is counted to this header,
            // as in HeaderLength. If the two disagreed, the append would cut the header short or
            // run into the data.
            std::string head = (f.index > 0 ? "\n" : "") + Header(f) + "\n";
            const int64_t skip = start - f.shown;
            const int64_t take = std::min(end, dataAt) - start;
            out.append(head, size_t(skip), size_t(take));
            start += take;
        }
        if (start < end && start < f.End()) {
            const int64_t take = std::min(end, f.End()) - start;
            const CModeText &own = OwnText(f);
            // The frame's bytes are looked up in its own stream's rendering, where they begin at a
            // different offset than in the conversation.
            own.Read(own.OffsetOf(OwnRaw(f)) + (start - dataAt), take, out);
            start += take;
        }
        // The count was clamped to the size, so while something is left to read there is a
        // following frame.
        if (start < end)
            f = MeasuredFollowing(f);
    }
}

// Appends the header parts of [start, end) as half-open ranges, cut to it. The line breaks around
// a header belong to its range.
void CStampedText::HeaderRanges(int64_t start, int64_t end, std::vector<std::pair<int64_t, int64_t>> &out) const
{
    const int64_t size = Size();
    start = std::clamp<int64_t>(start, 0, size);
    end = std::clamp<int64_t>(end, start, size);
    if (start == end)
        return;
    Frame f = FrameAtShown(start);
    while (f.shown < end) {
        const int64_t a = std::max(start, f.shown), b = std::min(end, f.shown + f.headLen);
        if (a < b)
            out.emplace_back(a, b);
        // The last frame has no record after it to scan, and end may be the very end of the text,
        // so the loop condition alone would not stop here.
        if (f.index >= m_last.index)
            break;
        f = MeasuredFollowing(f);
    }
}

void CStampedText::SentRanges(int64_t start, int64_t end, std::vector<std::pair<int64_t, int64_t>> &out) const
{
    if (!m_conversation)
        return;
    const int64_t size = Size();
    start = std::clamp<int64_t>(start, 0, size);
    end = std::clamp<int64_t>(end, start, size);
    if (start == end)
        return;
    Frame f = FrameAtShown(start);
    while (f.shown < end) {
        // The data only, without the header; a sent frame of which just the header lies in the
        // range adds nothing.
        const int64_t a = std::max(start, f.shown + f.headLen), b = std::min(end, f.End());
        if (f.direction == RecordDirection::Sent && a < b)
            out.emplace_back(a, b);
        if (f.index >= m_last.index)
            break;
        f = MeasuredFollowing(f);
    }
}

int64_t CStampedText::RawOffsetAt(int64_t pos) const
{
    const int64_t size = Size();
    if (m_empty || pos >= size)
        return m_empty ? 0 : m_last.raw + m_last.bytes;
    const Frame f = FrameAtShown(std::max<int64_t>(pos, 0));
    // The position within the frame's data; in the header it is negative and maps to the frame's
    // first byte.
    const int64_t d = pos - (f.shown + f.headLen);
    if (d <= 0)
        return f.raw;
    switch (m_mode) {
    // Three characters a byte: positions 6, 7 and 8 of the data all belong to byte 2.
    case HEX: return f.raw + d / 3;
    case TXT: return f.raw + d;
    case CHR: {
        int64_t chrStart = 0;
        const CModeText &own = OwnText(f);
        // The store answers in offsets of its own stream; taking off where the frame starts there
        // and adding f.raw brings the byte back to the offsets used here.
        const int64_t at = own.Store()->RawAtChr(own.OffsetOf(OwnRaw(f)) + d, chrStart);
        return std::min(f.raw + (at - OwnRaw(f)), f.raw + f.bytes);
    }
    default: return f.raw;
    }
}

int64_t CStampedText::ShownOffsetOf(int64_t raw) const
{
    const int64_t size = Size();
    if (m_empty)
        return 0;
    if (raw >= m_last.raw + m_last.bytes)
        return size;
    const Frame f = FrameAtRaw(std::max<int64_t>(raw, 0));
    // A byte maps to its own text, so the first byte of a frame gives the position after the
    // header. The difference of the two offsets is the length rendered within the frame.
    return f.shown + f.headLen + ModeOffset(f, raw) - ModeOffset(f, f.raw);
}

void CStampedText::RawRange(int64_t start, int64_t end, int64_t &rawBegin, int64_t &rawEnd) const
{
    rawBegin = RawOffsetAt(start);
    rawEnd = rawBegin;
    // Works from the last character inside the range, so a byte shown only in part counts whole.
    // In HEX with data from 36 on, [36, 40) ends on character 39, which is in byte 1, and gives
    // bytes [0, 2).
    const int64_t last = std::min(end, Size()) - 1;
    if (m_empty || last < start)
        return;
    const Frame f = FrameAtShown(last);
    // A range that ends in a header takes in no byte of that frame.
    rawEnd = last < f.shown + f.headLen ? f.raw : RawOffsetAt(last) + 1;
    rawEnd = std::clamp(rawEnd, rawBegin, f.raw + f.bytes);
}
