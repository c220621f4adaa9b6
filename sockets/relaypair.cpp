#include "sockets/relaypair.h"

#include "history/recvrecord.h"
#include "platform/cp932.h"
#include "platform/hostaddress.h"
#include "platform/tlscontext.h"
#include "sockets/problemline.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// A read takes at most this much; a full one is followed by more in the same wake-up.
constexpr int kReadLimit = 65536;
constexpr int kReadsPerWake = 8;
// While the spill writer or the segment memory is behind, reads wait this long.
constexpr int kHoldPauseMs = 1;
// Throttled writes go in pieces of at most this share of a second's bytes, so that the
// pace is even rather than a burst each second.
constexpr int64_t kPaceSlicesPerSecond = 20;

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

char g_readBuffer[kReadLimit];

} // namespace

int64_t RelayPieceClockUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void CRelayEnd::OnReceive(int) { m_pair.Readable(m_nSide); }
void CRelayEnd::OnSend(int) { m_pair.Writable(m_nSide); }
void CRelayEnd::OnConnect(int error) { m_pair.Connected(m_nSide, error); }
void CRelayEnd::OnClose(int error) { m_pair.Ended(m_nSide, error); }

CRelayPair::CRelayPair(const CCommSocket &listener, const RelaySettings &settings,
                       std::shared_ptr<CTlsContext> serverTls, std::string serverName)
    : CCommSocket(listener),
      m_end{CRelayEnd(*this, RelayClient), CRelayEnd(*this, RelayServer)},
      m_disturb{settings.disturb[RelayClient], settings.disturb[RelayServer]},
      m_serverTls(std::move(serverTls)),
      m_strServerName(std::move(serverName))
{
    m_nRelayKind = listener.GetKind();
    m_nKind = RelayPair;
    m_nSocketType = SOCK_TYPE_STREAM;
}

CRelayPair::~CRelayPair() = default;

bool CRelayPair::Start(CCommSocket &listener, const std::string &serverIp, uint32_t serverPort)
{
    if (!listener.Accept(m_end[RelayClient]))
        return false;
    AdoptTableOf(listener);
    m_end[RelayClient].AsyncSelect(FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE);
    m_strServerIp = serverIp;
    m_nServerPort = serverPort;
    m_end[RelayClient].GetSockName(m_strLocalIp, m_nLocalPort);
    m_end[RelayClient].GetPeerName(m_strHostIp, m_nHostPort);
    // The row shows the client as its host and where it is relayed to beside it.
    m_strHostPc = "-> " + AddressPortText(serverIp, serverPort);
    // A plain client is ready at once; a TLS one once its handshake is done.
    m_bReady[RelayClient] = !m_end[RelayClient].IsTls();
    if (m_bReady[RelayClient])
        RecordBegin(RelayClient);

    CRelayEnd &server = m_end[RelayServer];
    const int family = IsIpv6Literal(serverIp) ? AF_INET6 : AF_INET;
    if (!server.Socket(SOCK_TYPE_STREAM, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE, 0, family)) {
        Connected(RelayServer, GetLastError());
        return true;
    }
    if (m_serverTls)
        server.SetTls(m_serverTls, m_strServerName.empty() ? serverIp : m_strServerName);
    if (!server.Connect(serverIp.c_str(), serverPort) && GetLastError() != EINPROGRESS && !WouldBlock(GetLastError())) {
        const int error = GetLastError();
        // Told after the accept handler has listed the entry.
        const std::shared_ptr<bool> alive = AliveFlag();
        QTimer::singleShot(0, Table(), [this, alive, error] {
            if (*alive)
                Connected(RelayServer, error);
        });
    }
    return true;
}

std::string CRelayPair::SideLocal(RelaySide side) const
{
    return side == RelayClient ? AddressPortText(m_strLocalIp, m_nLocalPort) : AddressPortText(m_strOutIp, m_nOutPort);
}

std::string CRelayPair::SidePeer(RelaySide side) const
{
    return side == RelayClient ? AddressPortText(m_strHostIp, m_nHostPort)
                               : AddressPortText(m_strServerIp, m_nServerPort);
}

void CRelayPair::RecordBegin(RelaySide side)
{
    if (m_bBegun[side] || (Table() && !Table()->RecordsSent()))
        return;
    m_bBegun[side] = true;
    RecvHistory().AddConnection(RecvClockUs(), ConnectionMark::Begin, SideLocal(side), SidePeer(side));
}

void CRelayPair::RecordEnd(RelaySide side, ConnectionMark mark)
{
    if (!m_bBegun[side])
        return;
    m_bBegun[side] = false;
    RecvHistory().AddConnection(RecvClockUs(), mark, SideLocal(side), SidePeer(side));
}

void CRelayPair::Connected(RelaySide side, int error)
{
    const HandlerScope scope;
    if (m_bFinished)
        return;
    if (error != 0) {
        // The client learns at once that its server is not there: its connection is reset.
        const bool server = side == RelayServer;
        const QString what =
            server ? PeerAddressText(m_strServerIp, m_nServerPort) : PeerAddressText(m_strHostIp, m_nHostPort);
        const QString reason = m_end[side].IsTls() && !m_end[side].TlsFailure().empty()
            ? QString::fromStdString(m_end[side].TlsFailure())
            : ErrnoText(error);
        CSocketTable *table = Table();
        Finish(true, server ? ConnectionMark::ClosedHere : ConnectionMark::Reset,
               server ? ConnectionMark::Reset : ConnectionMark::ClosedHere);
        if (server)
            ReportTo(table,
                     QCoreApplication::translate("CRelayPair",
                                                 "Relay Connect Error !!   \n\n IP= %1   Port= %2   \n\n %3   ")
                         .arg(DecodeCp932(m_strServerIp), QString::number(m_nServerPort), reason),
                     FailureLine(QT_TRANSLATE_NOOP("CRelayPair", "Relay Connect"), what, reason));
        return;
    }
    m_bReady[side] = true;
    if (side == RelayServer)
        m_end[RelayServer].GetSockName(m_strOutIp, m_nOutPort);
    RecordBegin(side);
    if (Table())
        emit Table()->Changed(this);
    Pump(side);
    // What came before the other side was ready has waited unread.
    ReadSide(side);
}

void CRelayPair::Readable(RelaySide side)
{
    const HandlerScope scope;
    ReadSide(side, true);
}

void CRelayPair::OnReceive(int)
{
    ReadSide(RelayClient);
    ReadSide(RelayServer);
}

bool CRelayPair::Recording() const { return !Table() || Table()->RecordsSent(); }

// The history holds what went on of a read instead of the read itself when its bytes
// are changed (a rule touched them or holds some) or paced, or must wait behind bytes
// that were: so each direction's bytes on the wire are its unmarked reads and its sent
// records, in the history's order.
bool CRelayPair::Resends(RelaySide side) const
{
    const RelayDisturbance &d = m_disturb[side];
    return d.delayMs > 0 || d.splitBytes > 0 || d.throttleBps > 0 || m_nMarkedWaiting[side] > 0;
}

bool CRelayPair::MustHold(RelaySide side) const { return m_nFromWaiting[side] > kQueueLimit; }

void CRelayPair::ReadSide(RelaySide side, bool notified)
{
    if (m_bFinished || m_bReading[side] || m_bEof[side] || !m_bReady[side])
        return;
    CRecvHistory &history = RecvHistory();
    CSocketTable *table = Table();
    const std::shared_ptr<bool> alive = AliveFlag();
    m_bReading[side] = true;
    for (int piece = 0; piece < kReadsPerWake; ++piece) {
        if (MustHold(side)) {
            m_bReadHeld[side] = true;
            break;
        }
        if (table && history.Budget()->ReadsHeld()) {
            table->HoldRead(this);
            break;
        }
        if (history.Budget()->SpillBacklogged() || !history.StoreRef().HasRoomAtHand(size_t(kReadLimit))) {
            if (!m_pHoldTimer) {
                m_pHoldTimer = std::make_unique<QTimer>();
                m_pHoldTimer->setSingleShot(true);
                QObject::connect(m_pHoldTimer.get(), &QTimer::timeout, m_pHoldTimer.get(), [this] {
                    ReadSide(RelayClient);
                    ReadSide(RelayServer);
                });
            }
            m_pHoldTimer->start(kHoldPauseMs);
            break;
        }
        // As for any entry: the window may make this one current before it reads what
        // came (not on a read that only looks whether anything waits).
        if (table && (notified || piece > 0)) {
            emit table->Receiving(this);
            if (!*alive)
                return;
        }
        char *room = history.TailRoom(size_t(kReadLimit));
        char *into = room ? room : g_readBuffer;
        const int n = m_end[side].Receive(into, kReadLimit);
        if (n == 0) {
            m_bReading[side] = false;
            Ended(side, 0);
            return;
        }
        if (n < 0) {
            const int error = GetLastError();
            m_bReading[side] = false;
            if (!WouldBlock(error))
                Ended(side, error);
            return;
        }
        if (room)
            history.CommitTail(size_t(n));
        else
            history.Append(into, size_t(n));
        const int64_t at = history.Size() - n;
        const std::string peer = SidePeer(side);
        std::vector<CRelayRewriter::Piece> pieces;
        m_bResend[side] = Rewrite(side, into, size_t(n), pieces) || Resends(side);
        history.AddRecord(RecvClockUs(), history.InternPeer(peer), m_bResend[side] && Recording());
        ++m_nRecvCount;
        // Passed on before anyone is told: a listener may drop the history's bytes.
        Pass(side, into, size_t(n), pieces);
        if (m_bFinished)
            break;
        if (table) {
            emit table->Received(this, at, n);
            if (!*alive)
                return;
        }
        if (m_bFinished || n < kReadLimit) {
            m_bReading[side] = false;
            return;
        }
    }
    m_bReading[side] = false;
}

void CRelayPair::Route(RelaySide from, const char *data, size_t size)
{
    std::vector<CRelayRewriter::Piece> pieces;
    Rewrite(from, data, size, pieces);
    Pass(from, data, size, pieces);
}

bool CRelayPair::Rewrite(RelaySide from, const char *data, size_t size, std::vector<CRelayRewriter::Piece> &pieces)
{
    CRelayRewriter *rewriter = Rewriter(from);
    if (!rewriter)
        return false;
    const bool held = rewriter->Held() > 0;
    rewriter->Feed(data, size, pieces);
    if (held || rewriter->Held() > 0 || pieces.size() != 1)
        return true;
    const CRelayRewriter::Piece &p = pieces.front();
    return p.rule >= 0 || p.back || p.delayMs > 0 || p.bytes.size() != size;
}

void CRelayPair::Pass(RelaySide from, const char *data, size_t size, std::vector<CRelayRewriter::Piece> &pieces)
{
    if (!m_rewriter[from]) {
        Queue(from, data, size);
        return;
    }
    Deliver(from, pieces);
    ArmRewriteTimer(from);
}

void CRelayPair::Queue(RelaySide from, const char *data, size_t size, int64_t notBeforeUs, bool back, int mark)
{
    if (m_bFinished || size == 0)
        return;
    const RelaySide to = back ? from : OtherSide(from);
    if (m_bShut[to])
        return;
    const RelayDisturbance &d = m_disturb[from];
    if (d.delayMs > 0) {
        notBeforeUs = std::max(notBeforeUs, RelayPieceClockUs()) + d.delayMs * 1000;
        if (mark == kUnchanged)
            mark = kMarkDelayed;
    }
    // A read that goes on as sent records has every piece of it recorded.
    if (mark == kUnchanged && m_bResend[from] && !back)
        mark = d.splitBytes > 0    ? kMarkSplit
               : d.throttleBps > 0 ? kMarkThrottled
               : m_rewriter[from]  ? kMarkPassed
                                   : kMarkDelayed;
    // Nothing waits and nothing paces: written straight from where it was read.
    if (m_queue[to].empty() && m_bReady[to] && notBeforeUs == 0 && d.throttleBps == 0 && d.splitBytes == 0
        && d.cutAfter == 0) {
        const int n = m_end[to].Send(data, int(size), 0);
        if (n < 0 && !WouldBlock(GetLastError())) {
            Ended(to, GetLastError());
            return;
        }
        const size_t sent = n > 0 ? size_t(n) : 0;
        if (sent > 0) {
            RelayPiece written;
            written.mark = mark;
            Wrote(to, written, data, sent);
        }
        data += sent;
        size -= sent;
        if (size == 0)
            return;
    }
    RelayPiece piece;
    piece.bytes.assign(data, size);
    piece.notBeforeUs = notBeforeUs;
    piece.back = back;
    piece.mark = mark;
    if (mark != kUnchanged && !back)
        ++m_nMarkedWaiting[from];
    m_queue[to].push_back(std::move(piece));
    m_nQueued[to] += size;
    m_nFromWaiting[back ? to : from] += size;
    Pump(to);
}

void CRelayPair::SetDisturbance(RelaySide from, const RelayDisturbance &disturbance)
{
    m_disturb[from] = disturbance;
    m_nPaceStartUs[from] = 0;
    m_nPaced[from] = 0;
    Pump(OtherSide(from));
}

void CRelayPair::Writable(RelaySide side)
{
    const HandlerScope scope;
    Pump(side);
}

size_t CRelayPair::Allowance(RelaySide to, const RelayPiece &piece)
{
    const RelaySide from = piece.back ? to : OtherSide(to);
    const RelayDisturbance &d = m_disturb[from];
    size_t want = piece.bytes.size() - piece.done;
    if (d.splitBytes > 0)
        want = std::min(want, size_t(d.splitBytes));
    if (d.cutAfter > 0 && !piece.back)
        want = std::min(want, size_t(std::max<int64_t>(d.cutAfter - m_nForwarded[from], 0)));
    if (d.throttleBps > 0) {
        const int64_t now = RelayPieceClockUs();
        const int64_t slice = std::max<int64_t>(d.throttleBps / kPaceSlicesPerSecond, 1);
        // A pace that has been idle starts again rather than owing a burst.
        if (m_nPaceStartUs[from] == 0
            || m_nPaced[from] * 1000000 / d.throttleBps + 1000000 / kPaceSlicesPerSecond < now - m_nPaceStartUs[from]) {
            m_nPaceStartUs[from] = now;
            m_nPaced[from] = 0;
        }
        const int64_t allowed = (now - m_nPaceStartUs[from]) * d.throttleBps / 1000000 + slice - m_nPaced[from];
        if (allowed <= 0) {
            const int64_t dueUs = m_nPaceStartUs[from] + (m_nPaced[from] - slice + 1) * 1000000 / d.throttleBps;
            StartPumpTimer(to, std::max(dueUs, now + 1000));
            return 0;
        }
        want = std::min(want, size_t(std::min(allowed, slice)));
    }
    return want;
}

void CRelayPair::StartPumpTimer(RelaySide to, int64_t dueUs)
{
    if (!m_pumpTimer[to]) {
        m_pumpTimer[to] = std::make_unique<QTimer>();
        m_pumpTimer[to]->setSingleShot(true);
        m_pumpTimer[to]->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_pumpTimer[to].get(), &QTimer::timeout, m_pumpTimer[to].get(), [this, to] {
            const HandlerScope scope;
            Pump(to);
        });
    }
    const int64_t waitUs = std::max<int64_t>(dueUs - RelayPieceClockUs(), 0);
    m_pumpTimer[to]->start(int(std::min<int64_t>((waitUs + 999) / 1000, INT32_MAX)));
}

void CRelayPair::Wrote(RelaySide to, const RelayPiece &piece, const char *data, size_t count)
{
    const RelaySide from = piece.back ? to : OtherSide(to);
    if (!piece.back)
        m_nForwarded[from] += int64_t(count);
    if (m_disturb[from].throttleBps > 0)
        m_nPaced[from] += int64_t(count);
    if (piece.mark != kUnchanged && (!Table() || Table()->RecordsSent())) {
        CRecvHistory &history = RecvHistory();
        m_sentMarks.push_back({history.SentSize(), piece.mark});
        history.AddSent(data, count, RecvClockUs(), history.InternPeer(SidePeer(to)));
    }
}

void CRelayPair::Pump(RelaySide to)
{
    if (m_bFinished || !m_bReady[to])
        return;
    std::deque<RelayPiece> &queue = m_queue[to];
    CRelayEnd &end = m_end[to];
    const std::shared_ptr<bool> alive = AliveFlag();
    while (!queue.empty()) {
        RelayPiece &piece = queue.front();
        if (piece.notBeforeUs > 0 && piece.notBeforeUs > RelayPieceClockUs()) {
            StartPumpTimer(to, piece.notBeforeUs);
            break;
        }
        const size_t want = Allowance(to, piece);
        const RelaySide from = piece.back ? to : OtherSide(to);
        const RelayDisturbance &d = m_disturb[from];
        if (want == 0) {
            if (d.cutAfter > 0 && m_nForwarded[from] >= d.cutAfter) {
                Finish(d.cutReset, ConnectionMark::ClosedHere, ConnectionMark::ClosedHere);
                return;
            }
            break;
        }
        const char *data = piece.bytes.data() + piece.done;
        const int n = end.Send(data, int(std::min<size_t>(want, 1 << 30)), 0);
        if (n < 0) {
            if (!WouldBlock(GetLastError()))
                Ended(to, GetLastError());
            return; // OnSend follows once the side can take more
        }
        const size_t sent = size_t(n);
        const bool back = piece.back;
        Wrote(to, piece, data, sent);
        piece.done += sent;
        m_nQueued[to] -= sent;
        m_nFromWaiting[from] -= sent;
        const bool whole = piece.done == piece.bytes.size();
        if (whole) {
            if (piece.mark != kUnchanged && !piece.back)
                --m_nMarkedWaiting[from];
            queue.pop_front();
        }
        if (d.cutAfter > 0 && !back && m_nForwarded[from] >= d.cutAfter) {
            Finish(d.cutReset, ConnectionMark::ClosedHere, ConnectionMark::ClosedHere);
            return;
        }
        if (sent < want)
            break;
        // A split piece goes on its own: the next one after a turn of the loop.
        if (d.splitBytes > 0 && !queue.empty()) {
            StartPumpTimer(to, 0);
            break;
        }
    }
    ResumeReads(to);
    if (*alive && !m_bFinished)
        HalfCloseIfDone(to);
}

void CRelayPair::ResumeReads(RelaySide to)
{
    for (RelaySide from : {OtherSide(to), to}) {
        if (!m_bReadHeld[from] || m_nFromWaiting[from] > kQueueLimit / 2)
            continue;
        m_bReadHeld[from] = false;
        ReadSide(from);
        if (m_bFinished)
            return;
    }
}

void CRelayPair::HalfCloseIfDone(RelaySide to)
{
    const RelaySide from = OtherSide(to);
    if (!m_bEof[from] || m_bShut[to] || !m_queue[to].empty())
        return;
    m_bShut[to] = true;
    m_end[to].ShutdownSend();
    if (m_bShut[RelayClient] && m_bShut[RelayServer])
        Finish(false, ConnectionMark::ClosedByPeer, ConnectionMark::ClosedByPeer);
}

void CRelayPair::Ended(RelaySide side, int error)
{
    const HandlerScope scope;
    if (m_bFinished)
        return;
    // A TLS peer that closes without its close_notify ends its stream all the same (many
    // do); what it sent still goes on before the other side learns of the end. An alert
    // or a broken record is no end: the other side is reset.
    if (error != 0 && m_end[side].IsTls() && m_end[side].TlsStreamFailure().empty() && error != ECONNRESET
        && error != EPIPE)
        error = 0;
    if (error != 0) {
        // A reset, or a connection that broke: the other side is reset too.
        Finish(true, side == RelayClient ? ConnectionMark::Reset : ConnectionMark::ClosedHere,
               side == RelayServer ? ConnectionMark::Reset : ConnectionMark::ClosedHere);
        return;
    }
    if (m_bEof[side])
        return;
    // What the rules still held for a match goes on before the end does.
    FlushRewriter(side);
    if (m_bFinished)
        return;
    m_bEof[side] = true;
    HalfCloseIfDone(OtherSide(side));
}

void CRelayPair::Finish(bool reset, ConnectionMark clientMark, ConnectionMark serverMark)
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    for (RelaySide side : {RelayClient, RelayServer}) {
        if (m_pumpTimer[side])
            m_pumpTimer[side]->stop();
        if (m_rewriteTimer[side])
            m_rewriteTimer[side]->stop();
        m_queue[side].clear();
        m_nQueued[side] = 0;
        m_nMarkedWaiting[side] = 0;
        if (reset)
            m_end[side].Abort();
        else
            m_end[side].Close();
    }
    RecordEnd(RelayClient, clientMark);
    RecordEnd(RelayServer, serverMark);
    if (m_pHoldTimer)
        m_pHoldTimer->stop();
    CSocketTable *table = Table();
    if (!table)
        return;
    // Gone once the handler that ended it has returned.
    const std::shared_ptr<bool> alive = AliveFlag();
    QTimer::singleShot(0, table, [this, alive, table] {
        if (*alive)
            table->Closed(this);
    });
}

int CRelayPair::SendRelayed(const char *data, int count)
{
    if (count < 0 || m_bFinished || m_bShut[RelayServer]) {
        SetLastError(ENOTCONN);
        return SOCKET_ERROR;
    }
    if (m_nFromWaiting[RelayClient] + size_t(count) > kQueueLimit * 2) {
        SetLastError(ENOBUFS);
        return SOCKET_ERROR;
    }
    Queue(RelayClient, data, size_t(count), 0, false, kMarkSendPane);
    return count;
}
