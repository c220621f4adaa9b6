/*
 * Gathers change notes from the receive path and carries them out together from one single-shot
 * timer. The reporting methods record what changed and start the timer unless it is already
 * running. Flush clears each note before acting on it, so a change reported during the update is
 * kept for the next frame.
 */
#include "shell/receivepacer.h"

#include "shell/statuspanes.h"
#include "views/infolistview.h"
#include "views/rxview.h"

#include <algorithm>

CReceivePacer::CReceivePacer(CRxView *rx, CInfoListView *list, CStatusPanes *panes, QObject *parent)
    : QObject(parent), m_pRxView(rx), m_pListView(list), m_pStatusPanes(panes)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CReceivePacer::Flush);
}

// The first receive after a quiet spell shows at once (on the next turn of the event
// loop); while data pours in, one frame follows the other.
void CReceivePacer::Schedule()
{
    if (m_timer.isActive())
        return;
    const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : kFrameMs;
    // A change 5 ms after the last flush waits 15 ms; one 30 ms after it would give -10, which is
    // clamped to 0.
    m_timer.start(int(std::clamp<qint64>(kFrameMs - since, 0, kFrameMs)));
}

void CReceivePacer::ViewAppended()
{
    m_bView = true;
    Schedule();
}

void CReceivePacer::RowChanged(CCommSocket *socket)
{
    if (std::find(m_rows.begin(), m_rows.end(), socket) == m_rows.end())
        m_rows.push_back(socket);
    Schedule();
}

void CReceivePacer::LengthChanged(const QString &text)
{
    m_strLength = text;
    m_bLength = true;
    Schedule();
}

void CReceivePacer::Forget(CCommSocket *socket) { std::erase(m_rows, socket); }

void CReceivePacer::Flush()
{
    m_timer.stop();
    m_sinceFlush.start();
    if (m_bView) {
        m_bView = false;
        m_pRxView->CatchUp();
    }
    std::vector<CCommSocket *> rows;
    rows.swap(m_rows);
    for (CCommSocket *socket : rows)
        m_pListView->RefreshSocket(socket);
    if (m_bLength) {
        m_bLength = false;
        m_pStatusPanes->SetReceiveLength(m_strLength);
    }
}
