#pragma once
// The window's side of the receive path: the receive view's append, the list rows of
// the entries that received and the receive length are brought up to date at most once
// a frame, showing the latest state, however fast the sockets receive.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class CCommSocket;
class CInfoListView;
class CRxView;
class CStatusPanes;

class CReceivePacer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFrameMs = 20;

    CReceivePacer(CRxView *rx, CInfoListView *list, CStatusPanes *panes, QObject *parent);

    void ViewAppended();
    void RowChanged(CCommSocket *socket);
    void LengthChanged(const QString &text);
    // The entry is gone: its row is not redrawn.
    void Forget(CCommSocket *socket);
    // Brings the window up to date now.
    void Flush();
    bool IsPending() const { return m_timer.isActive(); }

private:
    void Schedule();

    CRxView *m_pRxView;
    CInfoListView *m_pListView;
    CStatusPanes *m_pStatusPanes;
    QTimer m_timer;
    QElapsedTimer m_sinceFlush;
    bool m_bView = false;
    bool m_bLength = false;
    QString m_strLength;
    std::vector<CCommSocket *> m_rows;
};
