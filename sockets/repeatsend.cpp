#include "sockets/repeatsend.h"

#include "sockets/commsocket.h"
#include "sockets/sockettable.h"

#include <QTimer>

CRepeatSender::CRepeatSender(QObject *parent) : QObject(parent), m_pTimer(new QTimer(this))
{
    m_pTimer->setSingleShot(true);
    m_pTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pTimer, &QTimer::timeout, this, &CRepeatSender::SendOne);
}

CRepeatSender::~CRepeatSender() = default;

bool CRepeatSender::Start(CCommSocket *entry, const std::string &bytes, int64_t count, int intervalMs)
{
    if (!entry || bytes.empty() || count < 0 || count > kMaxCount || intervalMs < 1 || intervalMs > kMaxIntervalMs)
        return false;
    m_pEntry = entry;
    m_bytes = bytes;
    m_nCount = count;
    m_nSent = 0;
    m_nIntervalMs = intervalMs;
    m_nWorstLateUs = 0;
    m_nTotalLateUs = 0;
    m_clock.start();
    // The run ends with the entry; one its table does not hold cannot be followed.
    disconnect(m_closing);
    if (CSocketTable *table = entry->Table())
        m_closing = connect(table, &CSocketTable::Removed, this, &CRepeatSender::EntryClosing);
    SendOne();
    return true;
}

void CRepeatSender::Stop()
{
    if (IsRunning())
        Finish(End::Stopped);
}

void CRepeatSender::SendOne()
{
    if (!m_pEntry)
        return;
    const int64_t due = m_nSent * int64_t(m_nIntervalMs) * 1000;
    const int64_t late = m_clock.nsecsElapsed() / 1000 - due;
    if (late > 0) {
        m_nWorstLateUs = std::max(m_nWorstLateUs, late);
        m_nTotalLateUs += late;
    }
    if (m_pEntry->SendData(m_bytes.data(), int(m_bytes.size())) == SOCKET_ERROR) {
        Finish(End::SendFailed);
        return;
    }
    ++m_nSent;
    emit Progress(m_nSent, m_nCount);
    if (m_nCount != kUntilStopped && m_nSent >= m_nCount) {
        Finish(End::Done);
        return;
    }
    ScheduleNext();
}

void CRepeatSender::ScheduleNext()
{
    const int64_t dueUs = m_nSent * int64_t(m_nIntervalMs) * 1000;
    const int64_t nowUs = m_clock.nsecsElapsed() / 1000;
    // Rounded to the nearest millisecond: the timers count in whole ones.
    const int64_t waitMs = dueUs > nowUs ? (dueUs - nowUs + 500) / 1000 : 0;
    m_pTimer->start(int(waitMs));
}

void CRepeatSender::Finish(End end)
{
    m_pTimer->stop();
    m_pEntry = nullptr;
    disconnect(m_closing);
    emit Finished(end);
}

void CRepeatSender::EntryClosing(CCommSocket *entry)
{
    if (m_pEntry == entry)
        Finish(End::EntryClosed);
}
