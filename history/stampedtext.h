#pragma once
// The text of a display mode with time stamps: every record (or frame of stream reads
// joined by the idle gap) starts on a line of its own, led by a header line
//   [HH:MM:SS.uuuuuu +S.uuuuuu] N bytes[ from ADDRESS:PORT]
// and followed by the mode's text of its bytes. It maps shown offsets to raw offsets and
// back, and tells where the headers are, so that a view can dim them and take only
// data bytes from a selection. It follows its history through clears.
//
// As a conversation it shows the records of both directions in order, a sent record's
// header ending in " sent" (" sent to ADDRESS:PORT" for a datagram), and a line for
// each connection mark. Its raw offsets are then those of the store's conversation
// bytes (ConversationBytes), which ConversationPieces maps to the two streams.
//
// Otherwise it shows the received records, and among them a line for each
// reconnection of a client entry (a frame of no bytes, as in the conversation).
#include "codecs/renderings.h"
#include "history/recvrecord.h"
#include "history/textsource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CModeText;
class CRecvHistory;
class CRecvStore;

class CStampedText : public CTextSource
{
public:
    // frameGapUs 0: every record is a frame of its own.
    CStampedText(const CRecvHistory &history, DisplayMode mode, int64_t frameGapUs = 0, bool conversation = false);
    // The text of a store as it stands, up to its first records records (conversation
    // records for a conversation: a save that must not see the last frame change under it).
    CStampedText(std::shared_ptr<const CRecvStore> store, int64_t records, DisplayMode mode, int64_t frameGapUs,
                 bool conversation = false);
    ~CStampedText() override;

    int64_t Size() const override;
    void Read(int64_t start, int64_t count, std::string &out) const override;
    uint64_t Epoch() const override;
    void HeaderRanges(int64_t start, int64_t end, std::vector<std::pair<int64_t, int64_t>> &out) const override;
    void SentRanges(int64_t start, int64_t end, std::vector<std::pair<int64_t, int64_t>> &out) const override;

    DisplayMode Mode() const { return m_mode; }
    int64_t FrameGapUs() const { return m_gapUs; }
    bool IsConversation() const { return m_conversation; }
    // The raw byte whose text holds shown position pos (the frame's first byte for a
    // position in a header; the history's size at the end).
    int64_t RawOffsetAt(int64_t pos) const;
    // The raw bytes [rawBegin, rawEnd) whose text lies in shown [start, end), a byte
    // partly in counting; headers hold none.
    void RawRange(int64_t start, int64_t end, int64_t &rawBegin, int64_t &rawEnd) const;
    // Where the text of raw byte raw begins in the shown text.
    int64_t ShownOffsetOf(int64_t raw) const;
    // Frames shown (a frame is a record unless the gap joins stream reads).
    int64_t FrameCount() const;

    // One shown frame: its records, bytes and where its header and data are shown.
    struct Frame {
        int64_t index = 0;
        int64_t record = 0;  // first record
        int64_t records = 0;
        int64_t raw = 0;     // first byte
        int64_t sentRaw = 0; // sent bytes before it (a conversation)
        int64_t bytes = 0;
        int64_t timeUs = 0;
        int64_t prevTimeUs = 0; // of the frame before (its own time for the first)
        int64_t lastTimeUs = 0; // of its last record
        uint32_t peer = 0;
        RecordDirection direction = RecordDirection::Received;
        uint8_t mark = 0; // a connection record's ConnectionMark
        int64_t headCum = 0; // header text of the frames before
        int64_t headLen = 0;
        // Known once measured: the mode's text of the bytes is not looked at otherwise.
        int64_t shown = 0;   // where its header (with the line break before it) starts
        int64_t dataLen = 0;
        int64_t End() const { return shown + headLen + dataLen; }
    };
    Frame FrameAt(int64_t index) const;
    // The frame after f, f being one of this text's (a reader going through in order).
    Frame Next(const Frame &f) const { return MeasuredFollowing(f); }
    // The header line of a frame, without line breaks.
    std::string Header(const Frame &f) const;

private:
    struct Mark {
        int64_t frame, record, raw, sentRaw, headCum, prevTimeUs;
    };
    void Sync() const;
    void Rebuild() const;
    // The frame starting at record r, after a frame at prevTimeUs (index, raw, shown set).
    Frame Scan(int64_t index, int64_t record, int64_t raw, int64_t sentRaw, int64_t headCum, int64_t prevTimeUs,
               bool first) const;
    Frame Following(const Frame &f) const;
    // Joins the stream reads that follow f within the gap.
    void Extend(Frame &f) const;
    // Where a frame is shown; modeAt is the mode's text offset of its first byte when
    // known (-1 otherwise).
    void Measure(Frame &f, int64_t modeAt = -1) const;
    Frame MeasuredFollowing(const Frame &f) const;
    int64_t MarkShown(const Mark &m) const;
    Frame FromMark(const Mark &m) const;
    Frame FrameAtShown(int64_t pos) const;
    Frame FrameAtRaw(int64_t raw) const;
    // A record as the indexes keep it: in a conversation the top bits of peer tell its
    // direction, and a connection record's length is its mark.
    RecvRecord RecordAt(int64_t i) const;
    int64_t RecordLimit() const;
    // Without the conversation, records are the received ones with the reconnections
    // among them: those up to received record `received`, those before shown record v,
    // and shown records [first, first + count) read.
    int64_t Reconnections(int64_t received) const;
    int64_t ReconnectionsBefore(int64_t v) const;
    void ReadWithReconnections(int64_t first, int64_t count, RecvRecord *out) const;
    // The mode's text offset, in the data of all frames, of raw byte raw of frame f.
    int64_t ModeOffset(const Frame &f, int64_t raw) const;
    int64_t DataAt(int64_t received, int64_t sent) const;
    // The text of a frame's direction, and where in its stream the frame's bytes begin.
    const CModeText &OwnText(const Frame &f) const;
    int64_t OwnRaw(const Frame &f) const
    {
        return f.direction == RecordDirection::Sent ? f.sentRaw : f.raw - f.sentRaw;
    }
    void SyncSent() const;
    int64_t HeaderLength(const Frame &f) const;
    int64_t OtherHeaderLength(const Frame &f) const; // of a sent or a connection record

    const CRecvHistory *m_history = nullptr;
    int64_t m_recordLimit = INT64_MAX;
    size_t m_reconnectionLimit = SIZE_MAX; // a save's: those there when it began
    DisplayMode m_mode;
    int64_t m_gapUs;
    bool m_conversation = false;

    mutable std::shared_ptr<const CRecvStore> m_store;
    mutable std::unique_ptr<CModeText> m_data; // the mode's text of the whole store
    mutable std::unique_ptr<CModeText> m_sentData; // and of its sent bytes, once there are any
    mutable uint64_t m_epoch = 0;
    mutable std::vector<Mark> m_marks; // one per kMarkEvery frames
    mutable Frame m_last;              // the last frame, which may still grow
    mutable bool m_empty = true;
    mutable int64_t m_recordsSeen = 0;
    mutable std::vector<RecvRecord> m_cache;
    mutable std::vector<ConversationRecord> m_readBuffer;
    mutable int64_t m_cacheFirst = -1;
};

// Whether read next belongs to the frame before it: stream reads (no peer) that follow
// the frame's last read, at lastTimeUs, within gapUs are one frame; datagrams never join,
// nor do reads with something sent between them (sentBefore: the store's SentBefore of
// next), which answered the one before.
inline bool JoinsFrame(uint32_t framePeer, int64_t lastTimeUs, const RecvRecord &next, int64_t gapUs,
                       bool sentBefore)
{
    return gapUs > 0 && framePeer == 0 && next.peer == 0 && !sentBefore && next.timeUs - lastTimeUs < gapUs;
}

// The header of a record at timeUs, gapUs after the one before, of bytes bytes from
// peer (empty for a stream read).
std::string StampHeader(int64_t timeUs, int64_t gapUs, int64_t bytes, const std::string &peer);
// The same for a record of the conversation: a sent record's ends in " sent" (" sent to
// PEER" for a datagram), a connection mark's tells the mark and "LOCAL PEER" (names).
std::string ConversationHeader(int64_t timeUs, int64_t gapUs, RecordDirection direction, ConnectionMark mark,
                               int64_t bytes, const std::string &names);
