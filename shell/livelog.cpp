#include "shell/livelog.h"

#include "history/recvhistory.h"
#include "history/recvstore.h"
#include "history/segmentmemory.h"
#include "shell/savereceived.h"
#include "sockets/closedcapture.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unordered_map>
#include <unistd.h>

namespace {

// Bytes copied into one piece, and records of a capture piece.
constexpr int64_t kPieceBytes = 1 << 20;
constexpr int64_t kPieceRecords = 1024;
// Reads are taken in once this many bytes have come: while they are still in the cache,
// and not a piece a read.
constexpr int64_t kPumpBytes = 256 << 10;
// What one part may write in a turn while others wait.
constexpr int64_t kTurnBytes = 4 << 20;
// Sent records, idle frames and a queue that has drained are looked at this often.
constexpr int kPumpMs = 100;

bool IsStream(int kind)
{
    return kind == TcpClient || kind == TcpAccept || kind == TlsClient || kind == TlsAccept;
}

} // namespace

CLiveLog::CLiveLog(CSocketTable *table, const Options &options, QObject *parent)
    : QObject(parent), m_pTable(table), m_options(options)
{
    m_timer.setInterval(kPumpMs);
    connect(&m_timer, &QTimer::timeout, this, &CLiveLog::PumpAll);
}

CLiveLog::~CLiveLog()
{
    blockSignals(true);
    if (m_pTable)
        m_pTable->disconnect(this);
    if (m_writer && !m_writer->Failed()) {
        for (auto &part : m_parts)
            Freeze(*part);
        Drain();
    }
    m_writer.reset();
    m_parts.clear();
    m_retired.clear();
}

bool CLiveLog::Start(CCommSocket *entry, QString *error)
{
    // Not blocking on a FIFO without a reader; writes go to the writer's thread anyway.
    const int fd = ::open(QFile::encodeName(m_options.path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_writer = std::make_unique<CLogWriter>(fd, m_options.format == Capture);
    const std::shared_ptr<std::atomic<bool>> posted = m_notePosted;
    m_writer->SetNotify([this, posted] {
        if (!posted->exchange(true))
            QMetaObject::invokeMethod(this, &CLiveLog::WriterNote, Qt::QueuedConnection);
    });
    if (m_options.format == Records) {
        CLogPiece header;
        header.Add(QByteArray(m_options.withSent ? kConversationCsvHeader : kRecordCsvHeader));
        Push(std::move(header));
    }
    connect(m_pTable, &CSocketTable::Received, this, [this](CCommSocket *e, qint64, int) { Received(e); });
    connect(m_pTable, &CSocketTable::Removed, this, &CLiveLog::Removed);
    if (m_options.all) {
        connect(m_pTable, &CSocketTable::Added, this, &CLiveLog::Add);
        for (int i = 0; i < m_pTable->Count(); ++i)
            Add(m_pTable->At(i));
    } else if (entry) {
        Add(entry);
    }
    m_timer.start();
    PumpAll();
    return true;
}

void CLiveLog::Add(CCommSocket *entry)
{
    if (!entry || m_byEntry.count(entry) || m_bStopping)
        return;
    auto part = std::make_unique<Part>();
    part->id = m_nextId++;
    part->entry = entry;
    m_byEntry[entry] = part.get();
    TakeEnds(*part);
    Track(*part);
    m_parts.push_back(std::move(part));
}

void CLiveLog::Track(Part &part)
{
    if (!part.entry)
        return;
    std::shared_ptr<const CRecvStore> store = part.entry->RecvHistory().Store();
    if (part.runs.empty() || part.runs.back().store != store)
        part.runs.push_back(Run{std::move(store)});
}

void CLiveLog::TakeEnds(Part &part)
{
    if (!part.entry)
        return;
    const ReceivedCaptureEnds ends = EntryCaptureEnds(*part.entry);
    part.ends = CLogPartEnds{ends.kind, ends.opener, ends.local, ends.peer, ends.relay};
    part.captured = ends.valid;
    if (IsStream(part.entry->GetKind()))
        part.streamPeer = CClosedCapture::PeerText(part.entry->GetHostIp(), part.entry->GetHostPort());
}

// Nothing more comes to the part: its last store ends where it stands now.
void CLiveLog::Freeze(Part &part)
{
    Track(part);
    if (part.entry)
        m_byEntry.erase(part.entry);
    part.entry = nullptr;
    if (part.runs.empty() || part.runs.back().frozen)
        return;
    Run &run = part.runs.back();
    run.frozen = true;
    run.records = run.store->RecordCount();
    run.raw = run.store->Size();
    run.conv = run.store->ConversationCount();
    if (part.runs.size() == 1 && part.text)
        part.text = std::make_unique<CStampedText>(run.store, m_options.withSent ? run.conv : run.records,
                                                   m_options.mode, m_options.frameGapUs, m_options.withSent);
}

void CLiveLog::Removed(CCommSocket *entry)
{
    const auto it = m_byEntry.find(entry);
    if (it == m_byEntry.end())
        return;
    Part &part = *it->second;
    Freeze(part);
    part.gone = true;
    Pump(part, INT64_MAX);
    CheckFinished();
}

void CLiveLog::Received(CCommSocket *entry)
{
    const auto it = m_byEntry.find(entry);
    if (it == m_byEntry.end())
        return;
    Part &part = *it->second;
    Track(part);
    // Small reads of a lone entry wait for the timer, or for more; with others logged
    // each goes now, so that the file has them in the order they came.
    const CRecvStore &store = *part.runs.back().store;
    if (m_parts.size() == 1 && part.runs.size() == 1 && store.Size() + store.SentSize() - part.pumpedAt < kPumpBytes)
        return;
    Pump(part, INT64_MAX);
}

void CLiveLog::Stop()
{
    if (m_bStopping)
        return;
    m_bStopping = true;
    m_pTable->disconnect(this);
    for (auto &part : m_parts)
        Freeze(*part);
    PumpAll();
}

void CLiveLog::PumpAll()
{
    if (!m_writer || m_writer->Failed())
        return;
    ReleaseRetired();
    for (auto &part : m_parts)
        Track(*part);
    // Turns in order, so that a part with much to catch up does not hold the others back.
    for (bool more = true; more && HasRoom();) {
        more = false;
        for (auto &part : m_parts)
            more = Pump(*part, kTurnBytes) || more;
    }
    CheckFinished();
}

void CLiveLog::Push(CLogPiece piece)
{
    ++m_nPushed;
    m_writer->Push(std::move(piece));
}

// A store the log is done with may still be read in place by pieces in the queue: it is
// let go once they are written.
void CLiveLog::Retire(std::shared_ptr<const CRecvStore> store)
{
    m_retired.emplace_back(uint64_t(m_nPushed), std::move(store));
}

void CLiveLog::ReleaseRetired()
{
    const uint64_t done = m_writer ? m_writer->Done() : UINT64_MAX;
    while (!m_retired.empty() && m_retired.front().first <= done)
        m_retired.pop_front();
}

void CLiveLog::NextRun(Part &part)
{
    Retire(std::move(part.runs.front().store));
    part.runs.pop_front();
    part.raw = part.conv = 0;
    part.text.reset();
    part.textBegun = false;
    part.rowBegun = false;
}

bool CLiveLog::Pump(Part &part, int64_t budget)
{
    if (!part.runs.empty())
        part.pumpedAt = part.runs.back().store->Size() + part.runs.back().store->SentSize();
    while (HasRoom() && budget > 0) {
        if (part.runs.empty())
            return false;
        const Run &run = part.runs.front();
        // A store cleared away or whose entry went takes nothing more.
        const bool frozen = run.frozen || part.runs.size() > 1 || !part.entry;
        const int64_t before = m_writer->Queued();
        bool wrote = false;
        switch (m_options.format) {
        case Raw:
            wrote = StepRaw(part, run);
            break;
        case Capture:
            wrote = StepCapture(part, run);
            break;
        default:
            wrote = StepText(part, run, frozen, budget);
            break;
        }
        budget -= std::max<int64_t>(m_writer->Queued() - before, 1);
        if (!wrote) {
            if (!frozen)
                return false;
            NextRun(part);
        }
    }
    return !part.runs.empty() && budget <= 0;
}

// Received bytes [start, start + count) of store: read in place where they are in
// memory, else copied.
void CLiveLog::AddBytes(CLogPiece &piece, const CRecvStore &store, int64_t start, int64_t count)
{
    while (count > 0) {
        int64_t avail = 0;
        std::shared_ptr<const void> pin;
        if (const char *at = store.Pinned(start, avail, pin)) {
            const int64_t take = std::min(avail, count);
            CLogChunk *last = piece.chunks.empty() ? nullptr : &piece.chunks.back();
            if (last && last->pin && last->data + last->size == at)
                last->size += qsizetype(take); // the same segment, already held
            else
                piece.Add(at, qsizetype(take), std::move(pin));
            start += take;
            count -= take;
            continue;
        }
        // Spilled, or the first segment, which moves as it grows: up to the next segment.
        const int64_t segment = int64_t(kSegmentSize);
        const int64_t take = std::min(count, segment - start % segment);
        QByteArray copy = m_writer->Buffer(qsizetype(take));
        store.Read(start, take, copy.data());
        piece.Add(std::move(copy));
        start += take;
        count -= take;
    }
}

bool CLiveLog::StepRaw(Part &part, const Run &run)
{
    const CRecvStore &store = *run.store;
    const int64_t end = std::min(store.Size(), run.raw);
    if (part.raw >= end)
        return false;
    CLogPiece piece;
    AddBytes(piece, store, part.raw, std::min(kPieceBytes, end - part.raw));
    part.raw += piece.Size();
    Push(std::move(piece));
    return true;
}

bool CLiveLog::StepCapture(Part &part, const Run &run)
{
    const CRecvStore &store = *run.store;
    const int64_t end = std::min(store.ConversationCount(), run.conv);
    if (part.conv >= end)
        return false;
    // A kind a capture has no form for (a listener) gives no packets.
    if (!part.captured) {
        part.conv = end;
        return false;
    }
    CLogPiece piece;
    piece.part = part.id;
    if (!part.endsSent) {
        // Known by now: a client's own port once it connected.
        TakeEnds(part);
        piece.ends = part.ends;
        part.endsSent = true;
    }
    const int64_t n = std::min(kPieceRecords, end - part.conv);
    std::vector<ConversationRecord> records(static_cast<size_t>(n));
    store.ReadConversation(part.conv, n, records.data());
    // A piece holds about so many bytes, and at least one record whatever its size.
    size_t take = 0;
    int64_t size = 0;
    for (; take < records.size(); ++take) {
        const int64_t length = records[take].direction == RecordDirection::Connection ? 0 : records[take].length;
        if (take > 0 && size + length > kPieceBytes)
            break;
        size += length;
    }
    records.resize(take);
    std::unordered_map<uint32_t, uint32_t> peers;
    int64_t at = 0;
    for (ConversationRecord r : records) {
        ++part.conv;
        if (r.direction == RecordDirection::Sent) {
            QByteArray copy = m_writer->Buffer(qsizetype(r.length));
            store.ReadSent(r.offset, int64_t(r.length), copy.data());
            piece.Add(std::move(copy));
        } else if (r.direction == RecordDirection::Received) {
            AddBytes(piece, store, r.offset, int64_t(r.length));
        }
        if (r.direction != RecordDirection::Connection) {
            r.offset = at;
            at += r.length;
        }
        const auto [it, added] = peers.emplace(r.peer, uint32_t(piece.peers.size()));
        if (added)
            piece.peers.push_back(store.PeerName(r.peer));
        r.peer = it->second;
        piece.records.push_back(r);
    }
    Push(std::move(piece));
    return true;
}

// Whole frames only, so that the parts of a log of every entry never cut into each
// other's lines; the last frame once nothing more can join it.
bool CLiveLog::StepText(Part &part, const Run &run, bool frozen, int64_t &budget)
{
    if (!part.text)
        part.text = std::make_unique<CStampedText>(
            run.store, !run.frozen ? INT64_MAX : m_options.withSent ? run.conv : run.records,
            m_options.format == Stamped ? m_options.mode : DisplayMode(0), m_options.frameGapUs, m_options.withSent);
    const CStampedText &text = *part.text;
    const CRecvStore &store = *run.store;
    const int64_t count = text.FrameCount();
    const int64_t gap = m_options.frameGapUs;
    bool wrote = false;
    std::string out;
    const auto push = [&] {
        budget -= int64_t(out.size());
        CLogPiece piece;
        piece.Add(QByteArray::fromStdString(out));
        out.clear();
        Push(std::move(piece));
    };
    while (HasRoom() && budget > 0) {
        const int64_t index = part.textBegun ? part.last.index + 1 : 0;
        if (index >= count || (m_options.withSent ? store.ConversationCount() : store.RecordCount()) == 0)
            break;
        const CStampedText::Frame f = part.textBegun ? text.Next(part.last) : text.FrameAt(0);
        const bool last = index + 1 >= count;
        if (last && !frozen && gap > 0 && RecvClockUs() - f.lastTimeUs < gap)
            break;
        if (m_options.format == Stamped) {
            // Each store's text begins without the line break that parts after it need.
            if (index == 0 && m_bTextWritten)
                out += '\n';
            text.Read(f.shown, f.End() - f.shown, out);
        } else if (f.direction != RecordDirection::Connection) { // a connection line holds no bytes: no row
            if (!part.rowBegun)
                part.firstTimeUs = f.timeUs;
            part.rowBegun = true;
            const bool sent = f.direction == RecordDirection::Sent;
            const int64_t from = sent ? f.sentRaw : f.raw - f.sentRaw;
            out += RecordCsvHead(f.timeUs, part.firstTimeUs, f.peer != 0 ? store.PeerName(f.peer) : part.streamPeer, f.bytes);
            std::string bytes;
            for (int64_t at = 0; at < f.bytes;) {
                const int64_t n = std::min(kPieceBytes / 2, f.bytes - at);
                bytes.resize(size_t(n));
                if (sent)
                    store.ReadSent(from + at, n, bytes.data());
                else
                    store.Read(from + at, n, bytes.data());
                AppendCsvHex(out, bytes.data(), bytes.size());
                at += n;
                if (int64_t(out.size()) >= kPieceBytes)
                    push();
            }
            out += m_options.withSent ? ConversationCsvTail(f.records, sent) : RecordCsvTail(f.records);
        }
        part.last = f;
        part.textBegun = true;
        m_bTextWritten = true;
        wrote = true;
        if (int64_t(out.size()) >= kPieceBytes || last)
            push();
        if (last)
            break;
    }
    if (!out.empty())
        push();
    return wrote;
}

void CLiveLog::WriterNote()
{
    m_notePosted->store(false);
    if (!m_writer)
        return;
    if (m_writer->Failed()) {
        if (m_bFailReported)
            return;
        m_bFailReported = true;
        m_timer.stop();
        m_pTable->disconnect(this);
        m_byEntry.clear();
        const QString error = m_writer->Error();
        // The thread lets go of the histories' memory before the histories go.
        m_writer.reset();
        m_parts.clear();
        m_retired.clear();
        emit Failed(error);
        return;
    }
    PumpAll();
}

void CLiveLog::CheckFinished()
{
    for (auto it = m_parts.begin(); it != m_parts.end();) {
        Part &part = **it;
        if (part.entry || !part.runs.empty() || !HasRoom()) {
            ++it;
            continue;
        }
        // A connection the log stops in the middle of is left as it is.
        if (m_options.format == Capture && part.endsSent && part.gone) {
            CLogPiece piece;
            piece.part = part.id;
            piece.finish = true;
            piece.finishUs = RecvClockUs();
            Push(std::move(piece));
        }
        it = m_parts.erase(it);
    }
    if (!m_bStopping || m_bFinished || !m_parts.empty() || !m_writer || m_writer->Queued() > 0)
        return;
    m_bFinished = true;
    m_timer.stop();
    m_writer.reset();
    m_retired.clear();
    emit Finished();
}

void CLiveLog::Drain()
{
    while (m_writer && !m_writer->Failed()) {
        const int64_t before = m_nPushed;
        PumpAll();
        if (!m_writer)
            return;
        m_writer->Drain();
        if (m_nPushed == before)
            return;
    }
}
