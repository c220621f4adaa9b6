// The frame's part in saved frames, reconnecting entries and workspaces: the frame
// panel's dock, the workspace commands and what opening a workspace does.
#include "shell/mainframe.h"

#include "shell/autoreplyservice.h"
#include "sockets/autoreply.h"
#include "sockets/sockettable.h"
#include "sockets/workspacefile.h"
#include "views/currententry.h"
#include "views/framepanel.h"
#include "views/messagebox.h"
#include "views/problemboxes.h"

#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

void CMainFrame::BuildFramePanel()
{
    m_pFramePanel = new CFramePanel(this, *m_pCurrentEntry);
    connect(m_pFramePanel, &CFramePanel::statusMessage, this, &CMainFrame::SetStatusMessage);
    addDockWidget(Qt::RightDockWidgetArea, m_pFramePanel);
    m_pFramePanel->hide();
}

bool CMainFrame::IsWorkspaceFile(const QString &path)
{
    return QFileInfo(path).suffix().compare("lumox"_L1, Qt::CaseInsensitive) == 0;
}

bool CMainFrame::OnWorkspaceCommand(int id)
{
    switch (id) {
    case ID_FRAME_PANEL:
        m_pFramePanel->setVisible(m_pFramePanel->isHidden());
        return true;
    case ID_WORKSPACE_OPEN: {
        const QString path =
            QFileDialog::getOpenFileName(this, tr("ﾜｰｸｽﾍﾟｰｽを開く"), QString(), tr("ﾜｰｸｽﾍﾟｰｽ (*.lumox)"));
        if (!path.isEmpty())
            OpenWorkspace(path);
        return true;
    }
    case ID_WORKSPACE_SAVE: {
        QString path =
            QFileDialog::getSaveFileName(this, tr("ﾜｰｸｽﾍﾟｰｽの保存"), m_strWorkspacePath, tr("ﾜｰｸｽﾍﾟｰｽ (*.lumox)"));
        if (path.isEmpty())
            return true;
        if (!IsWorkspaceFile(path))
            path += ".lumox"_L1;
        SaveWorkspace(path);
        return true;
    }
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
    case ID_WORKSPACE_OPEN:
    case ID_WORKSPACE_SAVE:
        ui.Enable(true);
        return true;
    default:
        return false;
    }
}

bool CMainFrame::WriteBackWorkspace(QString *error)
{
    return m_pWorkspace && WriteWorkspaceFile(m_strWorkspacePath, *m_pWorkspace, error);
}

bool CMainFrame::OpenWorkspace(const QString &path)
{
    auto workspace = std::make_unique<CWorkspace>();
    QString error;
    if (!ReadWorkspaceFile(path, *workspace, &error)) {
        LxMessageBox(error);
        return false;
    }
    // The window's own self-signed pair stays where it is kept.
    const std::string selfSigned = m_socketOptions.tls.selfSignedFolder;
    m_socketOptions = workspace->options;
    m_socketOptions.tls.selfSignedFolder = selfSigned;

    m_pFramePanel->Flush();
    m_pWorkspace = std::move(workspace);
    m_strWorkspacePath = QFileInfo(path).absoluteFilePath();
    CWorkspace &w = *m_pWorkspace;
    QStringList problems;
    if (!m_pAutoReply->UseRules(
            w.rules,
            [this](const std::vector<CAutoReplyRule> &rules, QString *why) {
                m_pWorkspace->rules = rules;
                return WriteBackWorkspace(why);
            },
            &error))
        problems << error;
    m_pFramePanel->UseFrames(w.frames, [this](const std::vector<CSavedFrame> &frames, QString *why) {
        m_pWorkspace->frames = frames;
        return WriteBackWorkspace(why);
    });

    QStringList failures;
    {
        const CHeldTableProblems held(m_pSocketTable);
        m_pCurrentEntry->Store();
        OpenWorkspaceEntries(*m_pSocketTable, w, &failures);
    }
    if (!failures.isEmpty())
        problems
            << tr("ﾜｰｸｽﾍﾟｰｽの %1 個のｿｹｯﾄを開けませんでした　　\n\n%2").arg(failures.size()).arg(failures.join(u'\n'));
    if (!problems.isEmpty())
        LxMessageBox(problems.join("\n\n"_L1), MB_OK | MB_ICONEXCLAMATION);
    SetStatusMessage(tr("ﾜｰｸｽﾍﾟｰｽ %1 を開きました").arg(QFileInfo(path).fileName()));
    StartWorkspaceScripts(w.scripts);
    return true;
}

void CMainFrame::StartWorkspaceScripts(const std::vector<CWorkspaceScript> &scripts)
{
    if (scripts.empty())
        return;
    // A workspace may come from anyone: its scripts run only when the user says so.
    QStringList list;
    for (const CWorkspaceScript &s : scripts)
        list << u"  "_s + (QStringList{s.path} + s.arguments).join(u' ');
    if (LxMessageBox(tr("このﾜｰｸｽﾍﾟｰｽには次のｽｸﾘﾌﾟﾄがあります。開始しますか?　　\n\n%1").arg(list.join(u'\n')),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    QStringList failed;
    for (const CWorkspaceScript &s : scripts) {
        QString error = tr("ｽｸﾘﾌﾟﾄはこの版では開始できません");
        if (!m_startScript || !m_startScript(s.path, s.arguments, &error))
            failed << u"  %1: %2"_s.arg(s.path, error);
    }
    if (!failed.isEmpty())
        LxMessageBox(tr("ｽｸﾘﾌﾟﾄを開始できませんでした　　\n\n%1").arg(failed.join(u'\n')), MB_OK | MB_ICONEXCLAMATION);
}

bool CMainFrame::SaveWorkspace(const QString &path)
{
    CWorkspace w;
    for (int i = 0; i < m_pSocketTable->Count(); ++i)
        if (const CCommSocket *entry = m_pSocketTable->At(i); IsWorkspaceKind(entry->GetKind()))
            w.entries.push_back(WorkspaceEntryOf(*entry));
    w.options = m_socketOptions;
    w.options.tls.selfSignedFolder.clear();
    w.rules = m_pAutoReply->Engine().Rules();
    w.frames = m_pFramePanel->Frames();
    if (m_pWorkspace)
        w.scripts = m_pWorkspace->scripts;
    QString error;
    if (!WriteWorkspaceFile(path, w, &error)) {
        LxMessageBox(error);
        return false;
    }
    // The open workspace now lives in the new file; without one, the window's rules and
    // frames stay with their own files.
    if (m_pWorkspace) {
        *m_pWorkspace = std::move(w);
        m_strWorkspacePath = QFileInfo(path).absoluteFilePath();
    }
    SetStatusMessage(tr("ﾜｰｸｽﾍﾟｰｽ %1 を保存しました").arg(QFileInfo(path).fileName()));
    return true;
}
