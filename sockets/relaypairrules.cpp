#include "sockets/autoreply.h"
#include "sockets/relaypair.h"
#include "sockets/sockettable.h"

// A pair's rules: what each side sends goes through that side's rewriter, whose pieces
// are queued as they come (replies back to the sender, the rest on), in order.

void CRelayPair::SetReplyEngine(CAutoReplyEngine *engine) { m_pReplies = engine; }

CRelayRewriter *CRelayPair::Rewriter(RelaySide from)
{
    const std::shared_ptr<const CRelayRules> &rules =
        m_pReplies ? m_pReplies->RelayRules() : std::shared_ptr<const CRelayRules>();
    if (rules != m_rules) {
        // New rules: what the old ones held goes on as they leave it.
        for (RelaySide side : {RelayClient, RelayServer})
            FlushRewriter(side);
        m_rules = rules;
        for (RelaySide side : {RelayClient, RelayServer}) {
            m_rewriter[side].reset();
            if (!m_rules)
                continue;
            auto rewriter = std::make_unique<CRelayRewriter>(m_rules, side, int(m_nKind), int(m_nLocalPort), false,
                                                             int(m_nRelayKind));
            rewriter->SetFrameGapUs(m_pReplies->FrameGapUs());
            if (rewriter->Active())
                m_rewriter[side] = std::move(rewriter);
        }
    }
    if (m_rewriter[from] && m_pReplies)
        m_rewriter[from]->SetFrameGapUs(m_pReplies->FrameGapUs());
    return m_rewriter[from].get();
}

void CRelayPair::Deliver(RelaySide from, std::vector<CRelayRewriter::Piece> &pieces)
{
    // The side is not read again until its pieces are all queued, in their order.
    const bool wasReading = m_bReading[from];
    m_bReading[from] = true;
    DeliverPieces(from, pieces);
    m_bReading[from] = wasReading;
}

void CRelayPair::DeliverPieces(RelaySide from, std::vector<CRelayRewriter::Piece> &pieces)
{
    CRelayRewriter *rewriter = m_rewriter[from].get();
    if (m_pReplies && rewriter)
        for (int rule : rewriter->TakeLimitRules())
            m_pReplies->ReportRelayLimit(m_rules.get(), rule);
    const int64_t now = RelayPieceClockUs();
    for (CRelayRewriter::Piece &p : pieces) {
        if (m_bFinished)
            return;
        if (p.rule >= 0 && m_pReplies)
            m_pReplies->CountRelayHit(m_rules.get(), p.rule);
        const int mark = p.rule >= 0 ? p.rule : kUnchanged;
        if (p.bytes.empty()) {
            // Nothing goes on: an empty sent record marked with the rule says so.
            if (p.rule >= 0 && !p.back) {
                RelayPiece dropped;
                dropped.mark = mark;
                Wrote(OtherSide(from), dropped, "", 0);
            }
            continue;
        }
        Queue(from, p.bytes.data(), p.bytes.size(), p.delayMs > 0 ? now + int64_t(p.delayMs) * 1000 : 0, p.back, mark);
    }
}

void CRelayPair::ArmRewriteTimer(RelaySide from)
{
    CRelayRewriter *rewriter = m_rewriter[from].get();
    const int ms = rewriter && !m_bFinished ? rewriter->HoldMs() : -1;
    if (ms < 0) {
        if (m_rewriteTimer[from])
            m_rewriteTimer[from]->stop();
        return;
    }
    if (!m_rewriteTimer[from]) {
        m_rewriteTimer[from] = std::make_unique<QTimer>();
        m_rewriteTimer[from]->setSingleShot(true);
        m_rewriteTimer[from]->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_rewriteTimer[from].get(), &QTimer::timeout, m_rewriteTimer[from].get(), [this, from] {
            const HandlerScope scope;
            if (m_bFinished || !m_rewriter[from])
                return;
            std::vector<CRelayRewriter::Piece> pieces;
            m_rewriter[from]->Release(pieces);
            Deliver(from, pieces);
            // A timer that came a little early tries again.
            ArmRewriteTimer(from);
            // Reads held back for room while the pieces went in.
            ReadSide(from);
        });
    }
    m_rewriteTimer[from]->start(ms);
}

void CRelayPair::FlushRewriter(RelaySide from)
{
    if (!m_rewriter[from] || m_bFinished)
        return;
    std::vector<CRelayRewriter::Piece> pieces;
    m_rewriter[from]->Finish(pieces);
    Deliver(from, pieces);
    if (m_rewriteTimer[from])
        m_rewriteTimer[from]->stop();
}
