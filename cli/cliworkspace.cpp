// lumox-cli --workspace: the workspace's entries opened in the run's table, and its
// scripts started only when asked for.
#include "cli/clirunner.h"

#include "cli/consolemessages.h"
#include "sockets/workspacefile.h"

#include <QCoreApplication>

namespace {

CCliRunner::ScriptStarter &Starter()
{
    static CCliRunner::ScriptStarter starter;
    return starter;
}

} // namespace

void CCliRunner::SetWorkspace(std::unique_ptr<CWorkspace> workspace) { m_pWorkspace = std::move(workspace); }

void CCliRunner::SetScriptStarter(ScriptStarter starter) { Starter() = std::move(starter); }

bool CCliRunner::OpenWorkspace()
{
    if (!m_pWorkspace)
        return false;
    QStringList failures;
    const std::vector<CCommSocket *> opened = OpenWorkspaceEntries(m_table, *m_pWorkspace, &failures);
    // Not translated, as for a single entry: scripts read it.
    bool any = false;
    for (size_t i = 0; i < opened.size(); ++i) {
        const CWorkspaceEntry &e = m_pWorkspace->entries[i];
        any = any || opened[i];
        if (opened[i] && e.localPort == 0 && !CCommSocket::CanReconnect(e.kind))
            WriteConsoleLine(QStringLiteral("listening on %1").arg(opened[i]->GetLocalPort()));
    }
    for (const QString &failure : std::as_const(failures))
        WriteConsoleLine(
            QCoreApplication::translate("CCliRunner", "ワークスペースのソケットを開けません: %1").arg(failure));
    for (const CWorkspaceScript &script : m_pWorkspace->scripts) {
        QString error = QCoreApplication::translate("CCliRunner", "スクリプトはこの版では開始できません");
        if (!m_options.m_bRunScripts)
            WriteConsoleLine(
                QCoreApplication::translate("CCliRunner",
                                            "ワークスペースのスクリプトは開始しません (--run-scripts で開始します): %1")
                    .arg(script.path));
        else if (!Starter() || !Starter()(script.path, script.arguments, m_table, &error))
            WriteConsoleLine(QCoreApplication::translate("CCliRunner", "スクリプトを開始できません: %1 (%2)")
                                 .arg(script.path, error));
    }
    // Nothing to run with: the run ends as a failed open does.
    return any || (m_pWorkspace->entries.empty() && !m_pWorkspace->scripts.empty());
}
