#pragma once
// The status bar's account of the histories: the memory and spill file space they hold,
// shown once they use the disk, and reading stopped while the disk has no room for more
// (said once in a message, and in the pane until it goes on); datagrams the kernel
// dropped are told as they are seen.
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

class CCommSocket;
class CHistoryBudget;
class CMainFrame;
class CSocketTable;
class QLabel;
class QStatusBar;

class CHistoryStatus : public QObject
{
    Q_OBJECT
public:
    CHistoryStatus(CMainFrame &frame, CSocketTable *table, QStatusBar *bar);

    QLabel *Pane() const { return m_pPane; }
    static QString PaneText(int64_t memory, int64_t disk, bool held);
    // Three figures at most, in the unit that fits ("12.3 MB").
    static QString Amount(int64_t bytes);
    // What the message says when reading stops.
    static QString HeldMessage(const CHistoryBudget &budget);
    void Update();

private:
    void ReadsHeldChanged(bool held);
    void DatagramsDropped(CCommSocket *entry, qint64 total);

    CMainFrame &m_frame;
    CSocketTable *m_pTable;
    QLabel *m_pPane;
    QTimer m_timer;
    bool m_bBoxPending = false;
};
