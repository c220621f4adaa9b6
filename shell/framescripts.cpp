// The frame's Scripts command: one dialog, kept while the window lives.
#include "shell/mainframe.h"

#include "scripting/scripthost.h"
#include "views/placement.h"
#include "views/scriptdlg.h"

void CMainFrame::OnScripts()
{
    if (!m_pScriptDlg)
        m_pScriptDlg = new CScriptDlg(this, *m_pScriptHost);
    if (!m_pScriptDlg->isVisible())
        PlaceBesideOwner(m_pScriptDlg, this, kSendDlgDx, kSendDlgDy);
    m_pScriptDlg->show();
    m_pScriptDlg->raise();
}
