#include "cli/cliapp.h"

#include "cli/clioptions.h"
#include "cli/clirunner.h"
#include "cli/consolemessages.h"
#include "cli/sendpayload.h"
#include "cli/stopsignals.h"
#include "codecs/escapeencoder.h"
#include "platform/language.h"
#include "platform/openfilelimit.h"
#include "sockets/autoreply.h"
#include "sockets/autoreplyfile.h"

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
    std::unique_ptr<CAutoReplyEngine> replies;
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

    CStopSignals stopSignals;
    CCliRunner runner(options, std::move(payload), std::move(replies));
    QObject::connect(&stopSignals, &CStopSignals::Caught, &runner, &CCliRunner::StopBySignal);
    QObject::connect(&runner, &CCliRunner::Finished, QCoreApplication::instance(), &QCoreApplication::exit,
                     Qt::QueuedConnection);
    const int status = runner.Start();
    if (status >= 0)
        return status;
    return QCoreApplication::exec();
}
