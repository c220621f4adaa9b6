// The conversation of a store: the sent bytes in a store of their own, and an index of
// the records of both directions and the connection marks in arrival order.
#include "history/recvstore.h"

#include <algorithm>

// Makes the sent store and the conversation index on the first send or connection mark; later
// calls do nothing. m_convBase freezes the number of records received by then: conversation record
// i is received record i below it, and record i - m_convBase of m_conv from it on.
void CRecvStore::StartConversation()
{
    if (m_conv)
        return;
    m_sent = std::make_unique<CRecvStore>(m_budget);
    m_conv = std::make_unique<CRecvStore>(m_budget);
    m_convBase = m_recordCount;
}

// sentBefore: the sent stream's size before the record's bytes.
void CRecvStore::PushConversation(const RecvRecord &record, int64_t sentBefore)
{
    // Mark k holds the received and sent sizes before record k * kConvMarkEvery of m_conv, so
    // m_recordedBytes must not yet count the record being pushed. If the push fails the mark is
    // taken back, or the next try would add a second one and shift all later marks.
    if (m_conv->m_recordCount % kConvMarkEvery == 0)
        m_convMarks.emplace_back(m_recordedBytes, sentBefore);
    if (!m_conv->PushRecord(record) && m_conv->m_recordCount % kConvMarkEvery == 0)
        m_convMarks.pop_back();
}

void CRecvStore::AddSent(const char *data, size_t count, int64_t timeUs, uint32_t peer)
{
    // An empty send without a peer leaves no trace; with a peer it still gets a record of length
    // 0.
    if (count == 0 && peer == 0)
        return;
    StartConversation();
    const int64_t before = m_sent->Size();
    m_sent->Append(data, count);
    // The record takes the length that was really stored, whatever count was, so that the lengths
    // keep adding up to offsets in m_sent.
    const int64_t length = m_sent->Size() - before;
    if (length == 0 && count > 0)
        return; // no memory for it, already told
    PushConversation(RecvRecord{timeUs, uint32_t(length), (peer & kRecordPeerMask) | kRecordSent}, before);
    const size_t word = size_t(m_recordCount / 64);
    if (m_sentBefore.size() <= word)
        m_sentBefore.resize(word + 1);
    // Bit m_recordCount stands for the next record to be received: after 130 received records a
    // send sets bit 2 of word 2, and SentBefore(130) is then true.
    m_sentBefore[word] |= uint64_t(1) << (m_recordCount % 64);
}

void CRecvStore::AddConnection(int64_t timeUs, ConnectionMark mark, const std::string &local, const std::string &peer)
{
    StartConversation();
    const uint32_t id = InternPeer(local + ' ' + peer);
    // The length field carries the mark here, not a byte count, so readers must test
    // kRecordConnection before they use it.
    PushConversation(RecvRecord{timeUs, uint32_t(mark), (id & kRecordPeerMask) | kRecordConnection}, m_sent->Size());
    if (mark == ConnectionMark::Reconnected)
        m_reconnections.push_back(Reconnection{m_recordCount, timeUs, id & kRecordPeerMask});
}

void CRecvStore::ReadSent(int64_t start, int64_t count, char *out) const
{
    if (m_sent)
        m_sent->Read(start, count, out);
}

int64_t CRecvStore::ConversationCount() const
{
    return m_conv ? m_convBase + m_conv->RecordCount() : m_recordCount;
}

bool CRecvStore::SentBefore(int64_t index) const
{
    const size_t word = size_t(index / 64);
    return index >= 0 && word < m_sentBefore.size() && (m_sentBefore[word] >> (index % 64) & 1) != 0;
}

// The range is not clamped: it must lie within ConversationCount(), and out must have room for
// count records.
void CRecvStore::ReadConversation(int64_t first, int64_t count, ConversationRecord *out) const
{
    std::vector<RecvRecord> run;
    // Received records before the conversation began (all of them while nothing was
    // sent): offsets summed from their segment.
    const int64_t base = m_conv ? m_convBase : m_recordCount;
    if (first < base && count > 0) {
        const int64_t n = std::min(count, base - first);
        // Records hold lengths, not offsets, so reading starts at the segment's first record,
        // whose offset is known. With 100 records a segment and first = 250, records 200 to 249
        // are read only to add up their lengths.
        const int64_t segFirst = first / int64_t(kRecordsPerSegment) * int64_t(kRecordsPerSegment);
        run.resize(size_t(first + n - segFirst));
        ReadRecords(segFirst, int64_t(run.size()), run.data());
        int64_t offset = RecordSegmentStart(size_t(segFirst / int64_t(kRecordsPerSegment)));
        for (int64_t i = 0; i < int64_t(run.size()); ++i) {
            if (segFirst + i >= first)
                *out++ = ConversationRecord{run[size_t(i)].timeUs, offset, run[size_t(i)].length, run[size_t(i)].peer,
                                            RecordDirection::Received, ConnectionMark::Begin};
            offset += run[size_t(i)].length;
        }
        first += n;
        count -= n;
    }
    if (count <= 0 || !m_conv)
        return;
    const int64_t at = first - m_convBase;
    // The same method from the last mark at or before at: both stream offsets are carried on from
    // it, and only records from at on are put out.
    const int64_t markFirst = at / kConvMarkEvery * kConvMarkEvery;
    run.resize(size_t(at + count - markFirst));
    m_conv->ReadRecords(markFirst, int64_t(run.size()), run.data());
    auto [received, sent] = m_convMarks[size_t(at / kConvMarkEvery)];
    for (int64_t i = 0; i < int64_t(run.size()); ++i) {
        const RecvRecord &r = run[size_t(i)];
        ConversationRecord c{r.timeUs, 0, r.length, r.peer & kRecordPeerMask, RecordDirection::Received,
                             ConnectionMark::Begin, (r.peer & kRecordResent) != 0};
        if (r.peer & kRecordConnection) {
            c.direction = RecordDirection::Connection;
            c.mark = ConnectionMark(r.length);
            c.length = 0;
        } else if (r.peer & kRecordSent) {
            c.direction = RecordDirection::Sent;
            c.offset = sent;
            sent += r.length;
        } else {
            c.offset = received;
            received += r.length;
        }
        if (markFirst + i >= at)
            *out++ = c;
    }
}

void CRecvStore::ConversationPieces(int64_t start, int64_t end, std::vector<ConversationPiece> &out) const
{
    start = std::clamp<int64_t>(start, 0, ConversationBytes());
    end = std::clamp<int64_t>(end, start, ConversationBytes());
    // Joins a piece that continues the last one in the same stream. As out is not cleared, the
    // first piece may also extend one the caller left there.
    auto add = [&out](bool sent, int64_t offset, int64_t length) {
        if (!out.empty() && out.back().sent == sent && out.back().offset + out.back().length == offset)
            out.back().length += length;
        else
            out.push_back(ConversationPiece{sent, offset, length});
    };
    // Before the first sent or connection record the stream is the received bytes alone.
    const bool conv = m_conv && m_conv->RecordCount() > 0 && !m_convMarks.empty();
    const int64_t base = conv ? m_convMarks.front().first : m_recordedBytes;
    if (start < base) {
        const int64_t take = std::min(end, base) - start;
        if (take > 0)
            add(false, start, take);
        start += take;
    }
    if (start >= end)
        return;
    // A mark's two sizes add up to its position in the mixed stream. This finds the first mark
    // past start, so the walk begins at the one before it.
    auto mark =
        std::upper_bound(m_convMarks.begin(), m_convMarks.end(), start,
                         [](int64_t v, const std::pair<int64_t, int64_t> &m) { return v < m.first + m.second; });
    const size_t k = size_t(std::prev(mark) - m_convMarks.begin());
    auto [received, sent] = m_convMarks[k];
    std::vector<RecvRecord> run(static_cast<size_t>(kConvMarkEvery));
    const int64_t count = m_conv->RecordCount();
    for (int64_t i = int64_t(k) * kConvMarkEvery; i < count && start < end;) {
        const int64_t n = std::min<int64_t>(kConvMarkEvery, count - i);
        m_conv->ReadRecords(i, n, run.data());
        for (int64_t j = 0; j < n && start < end; ++j) {
            const RecvRecord &r = run[size_t(j)];
            if (r.peer & kRecordConnection)
                continue;
            const bool isSent = (r.peer & kRecordSent) != 0;
            int64_t &at = isSent ? sent : received;
            // With 10 received and 4 sent bytes behind it, a 6-byte sent record covers positions
            // 14 to 20. For start 16 and a later end that gives sent offset 4 + 2 = 6 and length
            // 4, and start moves to 20.
            const int64_t v0 = received + sent, v1 = v0 + r.length;
            if (v1 > start) {
                const int64_t b = std::min(end, v1);
                add(isSent, at + (start - v0), b - start);
                start = b;
            }
            at += r.length;
        }
        i += n;
    }
}

// ConversationPieces clamps the range, so a part asked for past the end leaves its place in out
// untouched.
void CRecvStore::ReadConversationBytes(int64_t start, int64_t count, char *out) const
{
    std::vector<ConversationPiece> pieces;
    ConversationPieces(start, start + count, pieces);
    for (const ConversationPiece &p : pieces) {
        if (p.sent)
            ReadSent(p.offset, p.length, out);
        else
            Read(p.offset, p.length, out);
        out += p.length;
    }
}
