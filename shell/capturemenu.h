#pragma once
// File › "閉じた接続の受信データ": an item per closed capture, newest first, with its kind,
// peer, bytes and the time it closed, that shows it read-only in the receive pane (and its
// send text in the send pane); "破棄" discards the capture shown, "すべて破棄" every one,
// after a question when a send text would go unsaved.
#include "views/cmdtarget.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>

class CClosedCapture;
class CMainFrame;
class CSocketTable;
class QAction;
class QMenu;

class CCaptureMenu : public QObject, public CCmdTarget
{
    Q_OBJECT
public:
    // The popup goes into fileMenu right after the action after.
    CCaptureMenu(CMainFrame &frame, CSocketTable *table, QMenu *fileMenu, QAction *after);

    QMenu *Menu() const { return m_pMenu; }
    static QString ItemText(const CClosedCapture &capture);
    static QString ItemText(int kind, const std::string &peer, int64_t bytes, int64_t closedUs);
    // The capture an item's command shows, or null.
    std::shared_ptr<const CClosedCapture> CaptureOf(int id) const;
    // No entry is current any more (its typed text stays with it); the receive pane
    // shows the capture, the send pane its send text, read-only.
    void Show(std::shared_ptr<const CClosedCapture> capture);

    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCmdUI &ui) override;

private:
    void Rebuild();
    void CapturesChanged();
    void CaptureDropped(const CClosedCapture *capture);
    bool ConfirmDiscard(bool modified);

    void ShowDropNote();

    CMainFrame &m_frame;
    CSocketTable *m_pTable;
    QMenu *m_pMenu;
    // Many connections ending in one turn of the loop change the list many times: the
    // items are built again once, after it, and the note names the last capture dropped.
    QTimer m_rebuildLater;
    QTimer m_noteLater;
    bool m_bNotePending = false;
    int m_nDroppedKind = 0;
    std::string m_strDroppedPeer;
    int64_t m_nDroppedBytes = 0;
    int64_t m_nDroppedUs = 0;
};
