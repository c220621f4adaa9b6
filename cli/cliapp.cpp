#include "cli/cliapp.h"

#include "cli/cliexpect.h"
#include "cli/clioptions.h"
#include "cli/clirunner.h"
#include "cli/cliscript.h"
#include "cli/consolemessages.h"
#include "cli/sendpayload.h"
#include "cli/stdinreader.h"
#include "cli/stdoutwriter.h"
#include "cli/stopsignals.h"
#include "codecs/escapeencoder.h"
#include "platform/language.h"
#include "platform/openfilelimit.h"
#include "scripting/script.h"
#include "sockets/autoreply.h"
#include "sockets/autoreplyfile.h"
#include "sockets/problemline.h"
#include "sockets/workspacefile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

int RunCli(const QStringList &arguments)
{
    QCoreApplication::setApplicationName(QStringLiteral("lumox-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMOX_VERSION));
    // The language comes first: the help and the command line's errors use it.
    InstallTranslations(ChooseLanguage(CliLanguageOverride(arguments)));
    const CliCommandLine line = ParseCliCommandLine(arguments);
    if (line.m_nOutcome != CliCommandLine::Run) {
        const QByteArray text = line.m_strOutput.toUtf8();
        std::fputs(text.constData(), line.m_nOutcome == CliCommandLine::Print ? stdout : stderr);
        return line.m_nExitCode;
    }
    const CliOptions &options = line.m_options;
    InitControlCodeTable();

    std::string payload;
    QString error;
    if (!BuildSendPayload(options, payload, &error)) {
        const QByteArray text = (QCoreApplication::applicationName() + QStringLiteral(": ") + error + u'\n').toUtf8();
        std::fputs(text.constData(), stderr);
        return CliExitUsage;
    }
    std::unique_ptr<CCliExpect> expect = CCliExpect::Make(options, &error);
    if (!error.isEmpty()) {
        WriteConsoleLine(error);
        return CliExitUsage;
    }
    // Sent as text, as the window sends them; said once each.
    for (const QString &warning : UnknownEscapeWarnings(options))
        WriteConsoleLine(warning);
    std::unique_ptr<CAutoReplyEngine> replies;
    std::unique_ptr<CWorkspace> workspace;
    if (!options.m_strWorkspace.isEmpty()) {
        workspace = std::make_unique<CWorkspace>();
        if (!ReadWorkspaceFile(options.m_strWorkspace, *workspace, &error)) {
            WriteConsoleLine(JoinedSentences(error));
            return CliExitUsage;
        }
        // The workspace's rules unless --rules names others.
        int bad = -1;
        QString why;
        if (options.m_strRules.isEmpty() && !workspace->rules.empty()) {
            replies = std::make_unique<CAutoReplyEngine>();
            if (!replies->SetRules(workspace->rules, &bad, &why)) {
                WriteConsoleLine(QCoreApplication::translate("CCliRunner", "自動応答の規則 %1 は使えません: %2").arg(bad + 1).arg(why));
                return CliExitUsage;
            }
        }
    }
    if (!options.m_strRules.isEmpty()) {
        // A file named on the command line that is not there is an error, not no rules.
        std::vector<CAutoReplyRule> rules;
        if (!QFileInfo::exists(options.m_strRules))
            error = QCoreApplication::translate("CCliRunner", "自動応答の規則ファイルがありません: %1").arg(options.m_strRules);
        else if (ReadAutoReplyFile(options.m_strRules, rules, &error))
            replies = std::make_unique<CAutoReplyEngine>();
        int bad = -1;
        QString why;
        if (replies && !replies->SetRules(rules, &bad, &why))
            error = QCoreApplication::translate("CCliRunner", "自動応答の規則 %1 は使えません: %2").arg(bad + 1).arg(why);
        if (!error.isEmpty()) {
            WriteConsoleLine(error);
            return CliExitUsage;
        }
    }
    // A relay holds two descriptors per connection.
    RaiseOpenFileLimit();
    // A reader of stdout that goes away is seen as EPIPE, and ends the run cleanly.
    std::signal(SIGPIPE, SIG_IGN);

    // Outlives the runner: the sockets close first, then what waits for stdout is
    // written before the program exits.
    CStdoutWriter writer;
    int status = -1;
    {
        CStopSignals stopSignals;
        // A datagram takes one read of stdin.
        CStdinReader input(0, options.m_nCommand == CliOptions::UdpCommand ? 65507 : 256 * 1024);
        CCliRunner runner(options, std::move(payload), std::move(replies));
        if (workspace)
            runner.SetWorkspace(std::move(workspace));
        runner.SetStdoutWriter(&writer);
        runner.SetExpect(std::move(expect));
        if (options.m_bStdin)
            runner.SetStdin(&input);
        QObject::connect(&stopSignals, &CStopSignals::Caught, &runner, &CCliRunner::StopBySignal);
        QObject::connect(&runner, &CCliRunner::Finished, QCoreApplication::instance(), &QCoreApplication::exit,
                         Qt::QueuedConnection);
        // A workspace's scripts go before the runner and its entries.
        std::vector<std::unique_ptr<CScript>> workspaceScripts;
        CCliRunner::SetScriptStarter(
            [&](const QString &path, const QStringList &arguments, CSocketTable &, QString *error) {
                std::unique_ptr<CScript> started = CCliScript::StartBeside(runner, path, arguments, error);
                if (!started)
                    return false;
                workspaceScripts.push_back(std::move(started));
                return true;
            });
        status = runner.Start();
        if (status < 0) {
            // Goes before the runner and its entries.
            std::unique_ptr<CCliScript> script;
            if (options.m_nCommand == CliOptions::ScriptCommand)
                script = std::make_unique<CCliScript>(runner, options);
            status = QCoreApplication::exec();
        }
    }
    writer.Finish();
    return status;
}
