#include "sockets/autoreply.h"

#include "platform/cp932.h"
#include "sockets/commsocket.h"

#include <QTimer>

// The engine's replies: batched with the others of their read, sent at once, or held
// for their delay.

void CAutoReplyEngine::Answer(CCommSocket &entry, int index, const CCompiledRule::Match &match, ReplyBatch *batch)
{
    ++m_hits[size_t(index)];
    const CCompiledRule &rule = *m_compiled[size_t(index)];
    const int delay = m_rules[size_t(index)].delayMs;
    if (delay <= 0 && batch) {
        if (!m_inBatch[size_t(index)]) {
            m_inBatch[size_t(index)] = 1;
            batch->rules.push_back(index);
        }
        const size_t before = batch->bytes.size();
        rule.AppendReply(match, batch->bytes);
        if (batch->bytes.size() > before) {
            ++batch->count;
            batch->lastBytes = int(batch->bytes.size() - before);
        }
        if (batch->bytes.size() >= kBatchBytes)
            SendBatch(entry, *batch);
        return;
    }
    emit RuleHit(index);
    const std::string reply = rule.ComposeReply(match);
    if (delay <= 0) {
        SendReply(&entry, reply);
        return;
    }
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    CCommSocket *target = &entry;
    m_pending.emplace(target, PendingReply{timer, reply.size()});
    connect(timer, &QTimer::timeout, this, [this, target, timer, reply] {
        for (auto it = m_pending.lower_bound(target); it != m_pending.end() && it->first == target; ++it) {
            if (it->second.timer == timer) {
                m_pending.erase(it);
                break;
            }
        }
        timer->deleteLater();
        SendReply(target, reply);
    });
    timer->start(delay);
}

void CAutoReplyEngine::SendReply(CCommSocket *entry, const std::string &bytes)
{
    if (bytes.empty())
        return;
    const int result = entry->SendData(bytes.data(), int(bytes.size()));
    emit Replied(entry, 1, qint64(bytes.size()), int(bytes.size()), result);
}

void CAutoReplyEngine::SendBatch(CCommSocket &entry, ReplyBatch &batch)
{
    // Taken out first: a handler of the signals below may not find them half sent.
    std::vector<int> rules;
    rules.swap(batch.rules);
    for (int index : rules)
        m_inBatch[size_t(index)] = 0;
    for (int index : rules)
        emit RuleHit(index);
    if (batch.bytes.empty())
        return;
    const int result = entry.SendData(batch.bytes.data(), int(batch.bytes.size()));
    const int count = batch.count;
    const int last = batch.lastBytes;
    const qint64 bytes = qint64(batch.bytes.size());
    batch.bytes.clear();
    batch.count = 0;
    emit Replied(&entry, count, bytes, last, result);
}

void CAutoReplyEngine::ReportLimit(int index)
{
    if (m_bLimitReported[size_t(index)])
        return;
    m_bLimitReported[size_t(index)] = true;
    emit Problem(tr("自動応答の規則 %1「%2」は照合の上限に達しました。この規則は受信データの一部を照合できません。")
                     .arg(index + 1)
                     .arg(DecodeCp932(m_rules[size_t(index)].name)));
}

void CAutoReplyEngine::EntryClosing(CCommSocket &entry)
{
    m_streams.erase(&entry);
    if (auto it = m_frames.find(&entry); it != m_frames.end()) {
        delete it->second.timer;
        m_frames.erase(it);
    }
    auto [first, last] = m_pending.equal_range(&entry);
    for (auto it = first; it != last; ++it)
        delete it->second.timer;
    m_pending.erase(first, last);
}

uint64_t CAutoReplyEngine::PendingReplyBytes(const CCommSocket *entry) const
{
    uint64_t bytes = 0;
    for (const auto &[target, pending] : m_pending)
        if (!entry || target == entry)
            bytes += pending.bytes;
    return bytes;
}
