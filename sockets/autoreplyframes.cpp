#include "sockets/autoreply.h"

#include "history/recvrecord.h"
#include "sockets/commsocket.h"

#include <QTimer>

#include <algorithm>

// A stream's frames for the whole-record rules: held while the frame gap may still join
// more reads to them, then compared whole, or handed to the other rules.

void CAutoReplyEngine::SetFrameGapUs(int64_t gapUs)
{
    gapUs = std::max<int64_t>(gapUs, 0);
    if (gapUs == m_nFrameGapUs)
        return;
    m_nFrameGapUs = gapUs;
    std::vector<CCommSocket *> open;
    for (auto &[entry, frame] : m_frames)
        open.push_back(entry);
    for (CCommSocket *entry : open)
        EndFrame(*entry);
}

void CAutoReplyEngine::DropFrames()
{
    for (auto &[entry, frame] : m_frames)
        delete frame.timer;
    m_frames.clear();
}

void CAutoReplyEngine::StreamRead(CCommSocket &entry, const char *data, size_t size, int64_t timeUs)
{
    if (m_nFrameGapUs <= 0 || !AnyExactInScope(entry)) {
        if (!MatchFrame(entry, data, size))
            MatchWindow(entry, data, size);
        return;
    }
    auto it = m_frames.find(&entry);
    if (it != m_frames.end() && it->second.open && timeUs - it->second.lastUs >= m_nFrameGapUs) {
        EndFrame(entry);
        it = m_frames.find(&entry);
    }
    if (it == m_frames.end())
        it = m_frames.emplace(&entry, Frame{}).first;
    Frame &f = it->second;
    if (!f.open) {
        f.open = true;
        f.passed = false;
        f.bytes.clear();
    }
    f.lastUs = timeUs;
    if (!f.timer) {
        f.timer = new QTimer(this);
        f.timer->setSingleShot(true);
        f.timer->setTimerType(Qt::PreciseTimer);
        CCommSocket *target = &entry;
        connect(f.timer, &QTimer::timeout, this, [this, target] { FrameDue(target); });
    }
    f.timer->start(int((m_nFrameGapUs + 999) / 1000));
    if (f.passed) {
        MatchWindow(entry, data, size);
        return;
    }
    f.bytes.append(data, size);
    if (f.bytes.size() > m_nLongestExact) {
        // No whole-record rule can match it any more: the others see it now.
        f.passed = true;
        const std::string held = std::move(f.bytes);
        f.bytes.clear();
        MatchWindow(entry, held.data(), held.size());
    }
}

void CAutoReplyEngine::FrameDue(CCommSocket *entry)
{
    auto it = m_frames.find(entry);
    if (it == m_frames.end() || !it->second.open)
        return;
    // A timer may come a little early; the frame ends only once the gap has passed.
    // (Wall-clock time: a clock set back waits no longer than one gap.)
    const int64_t left = std::min(it->second.lastUs + m_nFrameGapUs - RecvClockUs(), m_nFrameGapUs);
    if (left > 0) {
        it->second.timer->start(int((left + 999) / 1000));
        return;
    }
    EndFrame(*entry);
}

void CAutoReplyEngine::EndFrame(CCommSocket &entry)
{
    auto it = m_frames.find(&entry);
    if (it == m_frames.end() || !it->second.open)
        return;
    Frame &f = it->second;
    f.open = false;
    f.timer->stop();
    if (f.passed)
        return;
    const std::string bytes = std::move(f.bytes);
    f.bytes.clear();
    if (!bytes.empty() && !MatchFrame(entry, bytes.data(), bytes.size()))
        MatchWindow(entry, bytes.data(), bytes.size());
}

bool CAutoReplyEngine::MatchFrame(CCommSocket &entry, const char *data, size_t size)
{
    // A frame a whole-record rule answers is answered whole: the other rules never
    // see its bytes.
    for (int i : m_exactRules) {
        const CAutoReplyRule &rule = m_rules[size_t(i)];
        if (!InScope(rule, entry) || !m_compiled[size_t(i)]->EqualsRecord(data, size))
            continue;
        if (auto it = m_streams.find(&entry); it != m_streams.end()) {
            Stream &s = it->second;
            s.next += size;
            s.answered = s.literalsFrom = s.carryBase = s.next;
            s.carry.clear();
        }
        CCompiledRule::Match match;
        match.end = size;
        match.groups.assign(10, std::string());
        match.groups[0].assign(data, size);
        Answer(entry, i, match);
        return true;
    }
    return false;
}
