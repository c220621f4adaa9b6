#pragma once
// One relayed connection: the client's connection that a relay listener accepted and the
// relay's own connection to the server, listed as one entry whose history holds both
// (each read stamped as it arrived, its record naming the side it came from).
//
// How the bytes pass. Every read of a side goes through Route(from, data, size), the one
// place that decides what becomes of them (today: forwarded unchanged; the rewriter of
// the rules plugs in there). Route hands Queue pieces. A piece has its bytes, a time
// before which it may not be written (a rule's delay; the delay disturbance adds to it),
// whether it goes on to the other side or back to the side it came from (an answer), and
// a mark: kUnchanged, or what changed it (a rule's index, or one of the marks below),
// in which case its bytes are recorded as sent when they are written. Each side has one
// queue of the pieces to be written to it, in order: a piece waits behind a delayed one.
// The disturbances act on the pieces after that: throttle paces the writes, split cuts
// them, cut-after ends both connections after that many bytes of a direction.
//
// Back-pressure: a side is not read while more than kQueueLimit bytes it sent wait to be
// written (to the other side, or back to it), and is read again once they are under
// half that; the kernel's buffers then slow its peer. So each pair holds at most about
// kQueueLimit + one read per direction, and nothing is dropped.
// One side's end passes on as the other's half-close once what it sent has been written;
// a reset passes on as a reset. The entry ends when both directions have ended.
#include "sockets/commsocket.h"
#include "sockets/relaydisturb.h"
#include "sockets/relayrewriter.h"

#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class CAutoReplyEngine;
class CRelayPair;
class CTlsContext;

// One side's connection: what happens to it is the pair's to handle.
class CRelayEnd : public CAsyncSocket
{
public:
    CRelayEnd(CRelayPair &pair, RelaySide side) : m_pair(pair), m_nSide(side) {}

protected:
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnConnect(int error) override;
    void OnClose(int error) override;

private:
    CRelayPair &m_pair;
    RelaySide m_nSide;
};

struct RelayPiece {
    std::string bytes;
    size_t done = 0;         // written already
    int64_t notBeforeUs = 0; // on RelayPieceClockUs; 0: at once
    bool back = false;       // to the side the bytes came from
    int mark = -1;
};

// Microseconds of a steady clock, for the pieces' times.
int64_t RelayPieceClockUs();

class CRelayPair : public CCommSocket
{
public:
    static constexpr int kUnchanged = -1;
    // What changed forwarded bytes other than a rule (rules are 0 and up).
    static constexpr int kMarkSendPane = -2;
    static constexpr int kMarkDelayed = -3;
    static constexpr int kMarkSplit = -4;
    static constexpr int kMarkThrottled = -5;
    // Passed unchanged by the rules, of a read they changed in part.
    static constexpr int kMarkPassed = -6;
    static constexpr size_t kQueueLimit = size_t(4) << 20;

    // listener: the relay entry accepting; server: where each client is relayed to, with
    // TLS when serverTls is set (serverName: SNI and the name its certificate must have).
    CRelayPair(const CCommSocket &listener, const RelaySettings &settings, std::shared_ptr<CTlsContext> serverTls,
               std::string serverName);
    ~CRelayPair() override;

    // Takes the connection waiting on listener and starts the one to the server (ip,
    // port); false when no connection was taken.
    bool Start(CCommSocket &listener, const std::string &serverIp, uint32_t serverPort);

    // The seam: one side's bytes as they were read, turned into pieces for Queue.
    void Route(RelaySide from, const char *data, size_t size);
    // A piece of bytes that came from a side: written to the other side (or back, to
    // the same one), not before notBeforeUs, recorded as sent when mark is not kUnchanged.
    void Queue(RelaySide from, const char *data, size_t size, int64_t notBeforeUs = 0, bool back = false,
               int mark = kUnchanged);

    const std::string &ServerIp() const { return m_strServerIp; }
    uint32_t ServerPort() const { return m_nServerPort; }
    // The relay's own address towards the server.
    const std::string &OutgoingIp() const { return m_strOutIp; }
    uint32_t OutgoingPort() const { return m_nOutPort; }
    bool IsServerConnected() const { return m_bReady[RelayServer]; }
    // Bytes waiting to be written to a side.
    size_t QueuedTo(RelaySide to) const { return m_nQueued[to]; }
    // Bytes of a direction written on so far.
    int64_t Forwarded(RelaySide from) const { return m_nForwarded[from]; }

    // Per direction (the side the bytes come from); a change applies to the bytes that
    // come from now on.
    const RelayDisturbance &Disturbance(RelaySide from) const { return m_disturb[from]; }
    void SetDisturbance(RelaySide from, const RelayDisturbance &disturbance);

    // Where a sent record of the history came from: its first byte in the sent stream,
    // and the mark of the piece it was written of.
    struct SentMark {
        int64_t offset;
        int mark;
    };
    const std::vector<SentMark> &SentMarks() const { return m_sentMarks; }

    // The rules that rewrite what passes: the engine's, taken anew when they change.
    void SetReplyEngine(CAutoReplyEngine *engine);

protected:
    // The table resumes reads it held for room in the histories.
    void OnReceive(int error) override;
    // The send pane's bytes go to the server, as the client's would.
    int SendRelayed(const char *data, int count) override;

private:
    friend class CRelayEnd;

    void Readable(RelaySide side);
    void Writable(RelaySide side);
    void Connected(RelaySide side, int error);
    void Ended(RelaySide side, int error);

    // Reads a side while its bytes have room to wait.
    // notified: the side said it has something to read.
    void ReadSide(RelaySide side, bool notified = false);
    bool MustHold(RelaySide side) const;
    bool Recording() const;
    bool Resends(RelaySide side) const;
    // A read through the side's rules; true when they changed or hold any of it.
    bool Rewrite(RelaySide from, const char *data, size_t size, std::vector<CRelayRewriter::Piece> &pieces);
    void Pass(RelaySide from, const char *data, size_t size, std::vector<CRelayRewriter::Piece> &pieces);
    // Writes what is due of the pieces to a side.
    void Pump(RelaySide to);
    // Bytes of the front piece the disturbances let go now (0: a timer is started).
    size_t Allowance(RelaySide to, const RelayPiece &piece);
    void StartPumpTimer(RelaySide to, int64_t dueUs);
    void Wrote(RelaySide to, const RelayPiece &piece, const char *data, size_t count);
    void ResumeReads(RelaySide to);
    void HalfCloseIfDone(RelaySide to);
    // Both connections end (reset: as a reset); the entry goes once the handler returns.
    void Finish(bool reset, ConnectionMark clientMark, ConnectionMark serverMark);
    void RecordBegin(RelaySide side);
    void RecordEnd(RelaySide side, ConnectionMark mark);
    std::string SideLocal(RelaySide side) const;
    std::string SidePeer(RelaySide side) const;

    CRelayEnd m_end[2];
    std::deque<RelayPiece> m_queue[2]; // indexed by the side written to
    size_t m_nQueued[2] = {0, 0};
    int64_t m_nForwarded[2] = {0, 0};  // indexed by the side the bytes came from
    size_t m_nFromWaiting[2] = {0, 0}; // bytes from a side not yet written anywhere
    size_t m_nMarkedWaiting[2] = {0, 0}; // pieces from a side to be recorded when written
    bool m_bResend[2] = {false, false};  // the side's current read goes on as sent records
    RelayDisturbance m_disturb[2];
    std::unique_ptr<QTimer> m_pumpTimer[2];
    // Throttle: bytes allowed since the pacing began.
    int64_t m_nPaceStartUs[2] = {0, 0};
    int64_t m_nPaced[2] = {0, 0};
    bool m_bReady[2] = {false, false};    // connected, handshake done
    bool m_bEof[2] = {false, false};      // the side sent its end
    bool m_bShut[2] = {false, false};     // our end has gone to the side
    bool m_bReadHeld[2] = {false, false}; // not read for back-pressure
    bool m_bReading[2] = {false, false};
    bool m_bBegun[2] = {false, false};
    bool m_bFinished = false;
    std::shared_ptr<CTlsContext> m_serverTls;
    std::string m_strServerName;
    std::string m_strServerIp;
    uint32_t m_nServerPort = 0;
    std::string m_strOutIp;
    uint32_t m_nOutPort = 0;
    std::unique_ptr<QTimer> m_pHoldTimer; // the history's memory or spill is behind
    std::vector<SentMark> m_sentMarks;

    // The rules' part (relaypairrules.cpp): each side's rewriter, and the timer that lets
    // go what it holds for a match.
    CRelayRewriter *Rewriter(RelaySide from);
    void Deliver(RelaySide from, std::vector<CRelayRewriter::Piece> &pieces);
    void DeliverPieces(RelaySide from, std::vector<CRelayRewriter::Piece> &pieces);
    void ArmRewriteTimer(RelaySide from);
    void FlushRewriter(RelaySide from);
    QPointer<CAutoReplyEngine> m_pReplies;
    std::shared_ptr<const CRelayRules> m_rules;
    std::unique_ptr<CRelayRewriter> m_rewriter[2];
    std::unique_ptr<QTimer> m_rewriteTimer[2];
    SocketKind m_nRelayKind = TcpRelay; // the listener's
};
