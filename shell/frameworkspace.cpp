// The frame's part in saved frames, reconnecting entries and workspaces: the frame
// panel's dock and the commands behind them.
#include "shell/mainframe.h"

#include "views/framepanel.h"

void CMainFrame::BuildFramePanel()
{
    m_pFramePanel = new CFramePanel(this);
    addDockWidget(Qt::RightDockWidgetArea, m_pFramePanel);
    m_pFramePanel->hide();
}

bool CMainFrame::OnWorkspaceCommand(int id)
{
    switch (id) {
    case ID_FRAME_PANEL:
        m_pFramePanel->setVisible(m_pFramePanel->isHidden());
        return true;
    default:
        return false;
    }
}

bool CMainFrame::OnWorkspaceUpdate(CCmdUI &ui)
{
    switch (ui.m_nID) {
    case ID_FRAME_PANEL:
        ui.SetCheck(m_pFramePanel->isHidden() ? 0 : 1);
        ui.Enable(true);
        return true;
    default:
        return false;
    }
}
