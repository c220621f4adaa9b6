// The commands the frame carries out itself.
#include "shell/mainframe.h"

#include "platform/adaptertables.h"
#include "shell/autoreplyservice.h"
#include "shell/capturemenu.h"
#include "shell/logcommand.h"
#include "shell/savereceived.h"
#include "sockets/autoreply.h"
#include "sockets/closedcapture.h"
#include "sockets/commsocket.h"
#include "tools/adapterinfodlg.h"
#include "tools/magicpacketdlg.h"
#include "tools/pingdlg.h"
#include "views/framegapdlg.h"
#include "views/multicastdlg.h"
#include "views/placement.h"
#include "views/repeatsenddlg.h"
#include "views/rxview.h"
#include "views/sendcommanddlg.h"
#include "views/tlssettingsdlg.h"

#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Runs a function once a top-level widget first moves or is first exposed, after the
// events that came with it: by then the window manager has put the window where it stays.
class CPlacedWaiter : public QObject
{
public:
    // Filters the widget for Move and its native window for Expose. The native window must exist
    // already, so the caller tests windowHandle() first. The widget owns the waiter.
    CPlacedWaiter(QWidget *widget, std::function<void()> fn) : QObject(widget), m_fn(std::move(fn))
    {
        widget->installEventFilter(this);
        widget->windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        const bool exposed = event->type() == QEvent::Expose && window && window->isExposed();
        // The test of m_fn keeps the function to a single run, since more events can arrive before
        // deleteLater() takes effect.
        if ((exposed || (event->type() == QEvent::Move && watched == parent())) && m_fn) {
            // The function is moved into the timer call, so it outlives this object. With the
            // widget as context it is dropped if the widget is destroyed first.
            QTimer::singleShot(0, parent(), std::exchange(m_fn, nullptr));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_fn;
};

} // namespace

// The dialog lives on the stack and exec() blocks, so nothing in the dialog object carries over to
// the next run.
template<typename Dialog>
void CMainFrame::RunToolDialog()
{
    Dialog dialog(this);
    dialog.exec();
}

template<>
void CMainFrame::RunToolDialog<CMagicPacketDlg>()
{
    CMagicPacketDlg dialog(this, m_pToolService.get());
    dialog.exec();
}

template<>
void CMainFrame::RunToolDialog<CPingDlg>()
{
    // The display-mode buttons of the ping tool act as the frame's.
    CPingDlg dialog(this, m_pToolService.get(), this);
    dialog.exec();
}

void CMainFrame::OnRepeatSend()
{
    if (!m_pRepeatDlg)
        m_pRepeatDlg = new CRepeatSendDlg(this, m_pTxView);
    // Beside the send instruction dialog when it is up, else beside the window.
    if (m_pSendDlg && m_pSendDlg->isVisible())
        PlaceBesideOwner(m_pRepeatDlg, m_pSendDlg, 0, 0);
    else
        PlaceBesideOwner(m_pRepeatDlg, this, kSendDlgDx, kSendDlgDy);
    m_pRepeatDlg->show();
    m_pRepeatDlg->raise();
}

void CMainFrame::OnTlsSettings()
{
    CTlsSettingsDlg dialog(m_socketOptions.tls, this);
    if (dialog.exec() == QDialog::Accepted)
        m_socketOptions.tls = dialog.Settings();
}

void CMainFrame::OnMulticastSettings()
{
    QStringList names;
    std::vector<MibIfRow> rows;
    CAdapterTables().GetIfTable(rows);
    for (const MibIfRow &row : rows)
        names << QString::fromLocal8Bit(row.bDescr.c_str());
    CMulticastDlg dialog(m_socketOptions.multicast, names, this);
    if (dialog.exec() == QDialog::Accepted)
        m_socketOptions.multicast = dialog.Settings();
}

std::string CMainFrame::ShownStreamPeer() const
{
    const auto isStream = [](int kind) {
        return kind == TcpClient || kind == TcpAccept || kind == TlsClient || kind == TlsAccept;
    };
    if (const CCommSocket *entry = m_pCurrentSocket)
        return isStream(entry->GetKind()) ? CClosedCapture::PeerText(entry->GetHostIp(), entry->GetHostPort())
                                          : std::string();
    if (const CClosedCapture *capture = m_pRxView->ShownCapture())
        return isStream(capture->Kind()) ? capture->PeerText() : std::string();
    return std::string();
}

ReceivedCaptureEnds CMainFrame::ShownCaptureEnds() const
{
    if (const CCommSocket *entry = m_pCurrentSocket)
        return EntryCaptureEnds(*entry);
    if (const CClosedCapture *capture = m_pRxView->ShownCapture())
        return CaptureEndsOf(capture->Kind(), std::string(), capture->PeerText());
    return ReceivedCaptureEnds();
}

void CMainFrame::SetFrameGap(int ms)
{
    ms = std::max(ms, 0);
    m_pRxView->SetFrameGap(ms);
    m_pAutoReply->Engine().SetFrameGapUs(int64_t(ms) * 1000);
}

void CMainFrame::OnFrameGap()
{
    CFrameGapDlg dialog(m_pRxView->GetFrameGap(), this);
    if (dialog.exec() != QDialog::Accepted || dialog.GapMs() == m_pRxView->GetFrameGap())
        return;
    SetFrameGap(dialog.GapMs());
    // The stamped text is cut anew; without stamps the pane shows no frames.
    if (m_pRxView->ShowsStamps())
        m_pRxView->Refresh();
}

void CMainFrame::OnSendDlg()
{
    if (!m_pSendDlg)
        m_pSendDlg = new CSendCommandDlg(this, m_pTxView);
    PlaceBesideOwner(m_pSendDlg, this, kSendDlgDx, kSendDlgDy);
    if (m_bSendDlgShown) {
        m_pSendDlg->hide();
    } else {
        m_pSendDlg->show();
        // The command posted at start-up runs before the window manager has put the
        // window in its place: the dialog is placed again once it has.
        if (windowHandle() && isVisible() && !windowHandle()->isExposed())
            new CPlacedWaiter(this, [this] {
                if (m_bSendDlgShown && m_pSendDlg)
                    PlaceBesideOwner(m_pSendDlg, this, kSendDlgDx, kSendDlgDy);
            });
    }
    m_bSendDlgShown ^= 1;
}

// Moves the active view by step through the router's views and wraps at both ends. Adding count
// keeps the remainder from going negative: with 3 views, view 0 active and step -1, (0 - 1 + 3) %
// 3 gives view 2.
void CMainFrame::OnNextPane(int step)
{
    const int count = m_router.ViewCount();
    if (count == 0)
        return;
    // If no listed view is active, counting starts from the first.
    int active = 0;
    for (int i = 0; i < count; ++i)
        if (m_router.ViewAt(i) == m_router.ActiveView())
            active = i;
    SetActiveView(m_router.ViewAt((active + step + count) % count));
}

bool CMainFrame::OnCommand(int id)
{
    switch (id) {
    case ID_DISP_HEX:
    case ID_DISP_CHR:
    case ID_DISP_TXT:
    case ID_DISP_TXT2:
        m_pRxView->SetDispMode(id - ID_DISP_HEX);
        m_pRxView->Refresh();
        return true;
    case ID_CLEAR_MAIN:
        ClearMainWindow();
        return true;
    case ID_FILE_SAVE_RECEIVED:
        if (const CRecvHistory *history = m_pRxView->ShownHistory())
            SaveReceivedData(this, history->Store(), m_pRxView->GetDispMode(),
                             int64_t(std::max(m_pRxView->GetFrameGap(), 0)) * 1000, ShownStreamPeer(),
                             ShownCaptureEnds(), m_pRxView->GetShowSentFlag());
        return true;
    case ID_CLEAR_SUB:
        ClearSubWindow();
        return true;
    case ID_SEND_DLG:
        OnSendDlg();
        return true;
    case ID_VIEW_CHANGE_LOCK:
        m_pRxView->ToggleViewChangeFlag();
        return true;
    case ID_TIME_STAMP:
        m_pRxView->ToggleTimeStampFlag();
        m_pRxView->Refresh();
        return true;
    case ID_SHOW_SENT:
        m_pRxView->ToggleShowSentFlag();
        m_pRxView->Refresh();
        return true;
    case ID_FRAME_GAP:
        OnFrameGap();
        return true;
    case ID_AUTO_REPLY:
        m_pAutoReply->RunDialog(this);
        return true;
    case ID_REPEAT_SEND:
        OnRepeatSend();
        return true;
    case ID_SCRIPTS:
        OnScripts();
        return true;
    case ID_ADAPTER_INFO:
        RunToolDialog<CAdapterInfoDlg>();
        return true;
    case ID_MAGIC_PACKET:
        RunToolDialog<CMagicPacketDlg>();
        return true;
    case ID_PING:
        RunToolDialog<CPingDlg>();
        return true;
    case ID_SEND_CANCEL:
        if (m_pCurrentSocket)
            m_pCurrentSocket->CancelSend();
        return true;
    case ID_FIND:
        m_pRxView->OpenFind();
        return true;
    case ID_FIND_NEXT:
        m_pRxView->FindNext();
        return true;
    case ID_FIND_PREV:
        m_pRxView->FindPrevious();
        return true;
    case ID_TLS_SETTINGS:
        OnTlsSettings();
        return true;
    case ID_MULTICAST_SETTINGS:
        OnMulticastSettings();
        return true;
    case ID_APP_EXIT:
        close();
        return true;
    case ID_NEXT_PANE:
        OnNextPane(1);
        return true;
    case ID_PREV_PANE:
        OnNextPane(-1);
        return true;
    case ID_VIEW_TOOLBAR:
        m_pMainToolBar->setVisible(m_pMainToolBar->isHidden());
        return true;
    case ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(statusBar()->isHidden());
        return true;
    default:
        return OnWorkspaceCommand(id) || (m_pCaptureMenu && m_pCaptureMenu->OnCommand(id))
               || (m_pLogCommand && m_pLogCommand->OnCommand(id));
    }
}

bool CMainFrame::OnUpdateCommand(CCmdUI &ui)
{
    switch (ui.m_nID) {
    case ID_DISP_HEX:
    case ID_DISP_CHR:
    case ID_DISP_TXT:
    case ID_DISP_TXT2:
        ui.SetCheck(m_pRxView->GetDispMode() == ui.m_nID - ID_DISP_HEX ? 1 : 0);
        ui.Enable(true);
        return true;
    case ID_SEND_DLG:
        if (m_pSendDlg)
            ui.SetCheck(m_bSendDlgShown == 1 ? 1 : 0);
        ui.Enable(true);
        return true;
    case ID_VIEW_CHANGE_LOCK:
        ui.SetCheck(m_pRxView->GetViewChangeFlag() == 0 ? 1 : 0);
        ui.Enable(true);
        return true;
    case ID_TIME_STAMP:
        ui.SetCheck(m_pRxView->GetTimeStampFlag() ? 1 : 0);
        ui.Enable(true);
        return true;
    case ID_SHOW_SENT:
        ui.SetCheck(m_pRxView->GetShowSentFlag() ? 1 : 0);
        ui.Enable(true);
        return true;
    case ID_FILE_SAVE_RECEIVED: {
        const CRecvHistory *history = m_pRxView->ShownHistory();
        ui.Enable(history
                  && (m_pRxView->GetShowSentFlag() ? history->StoreRef().ConversationBytes() : history->Size()) > 0);
        return true;
    }
    case ID_SEND_CANCEL:
        ui.Enable(m_pCurrentSocket && m_pCurrentSocket->PendingSendBytes() > 0);
        return true;
    case ID_FIND:
    case ID_FIND_NEXT:
    case ID_FIND_PREV:
        ui.Enable(true);
        return true;
    case ID_VIEW_TOOLBAR:
        ui.SetCheck(m_pMainToolBar->isHidden() ? 0 : 1);
        ui.Enable(true);
        return true;
    case ID_VIEW_STATUS_BAR:
        ui.SetCheck(statusBar()->isHidden() ? 0 : 1);
        ui.Enable(true);
        return true;
    case ID_CLEAR_MAIN:
    case ID_CLEAR_SUB:
    case ID_FRAME_GAP:
    case ID_AUTO_REPLY:
    case ID_REPEAT_SEND:
    case ID_SCRIPTS:
    case ID_ADAPTER_INFO:
    case ID_MAGIC_PACKET:
    case ID_PING:
    case ID_TLS_SETTINGS:
    case ID_MULTICAST_SETTINGS:
    case ID_APP_EXIT:
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        ui.Enable(true);
        return true;
    default:
        return OnWorkspaceUpdate(ui) || (m_pCaptureMenu && m_pCaptureMenu->OnUpdateCommand(ui))
               || (m_pLogCommand && m_pLogCommand->OnUpdateCommand(ui));
    }
}
