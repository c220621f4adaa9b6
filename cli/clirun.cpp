/*
 * Takes one command line to its exit status: parsing may end it at once with text and a code,
 * otherwise the payload is built, a runner opens the sockets, and the event loop turns until
 * Finished supplies the status. The QCoreApplication must already exist.
 */
#include "cli/clirun.h"

#include "cli/clioptions.h"
#include "cli/clirunner.h"
#include "cli/consolemessages.h"
#include "cli/sendpayload.h"
#include "cli/stopsignals.h"
#include "codecs/escapeencoder.h"
#include "platform/language.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int RunCli(const QStringList &arguments)
{
    QCoreApplication::setApplicationName(QStringLiteral("lumox-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMOX_VERSION));
    const CliCommandLine line = ParseCliCommandLine(arguments);
    if (line.m_nOutcome != CliCommandLine::Run) {
        const QByteArray text = line.m_strOutput.toUtf8();
        std::fputs(text.constData(), line.m_nOutcome == CliCommandLine::Print ? stdout : stderr);
        return line.m_nExitCode;
    }
    const CliOptions &options = line.m_options;
    InstallTranslations(ChooseLanguage(options.m_strLang));
    InstallConsoleMessages();
    InitControlCodeTable();

    std::string payload;
    QString error;
    // Done before the runner exists, so a bad payload ends with the usage status and no socket
    // opened.
    if (!BuildSendPayload(options, payload, &error)) {
        const QByteArray text = (QCoreApplication::applicationName() + QStringLiteral(": ") + error + u'\n').toUtf8();
        std::fputs(text.constData(), stderr);
        return CliExitUsage;
    }
    // A reader of stdout that goes away is seen as EPIPE, and ends the run cleanly.
    std::signal(SIGPIPE, SIG_IGN);

    CStopSignals stopSignals;
    CCliRunner runner(options, std::move(payload));
    QObject::connect(&stopSignals, &CStopSignals::Caught, &runner, &CCliRunner::StopBySignal);
    // Queued because exit() does nothing before exec(): a Finished emitted inside Start() would
    // otherwise be lost and the loop would never end.
    QObject::connect(&runner, &CCliRunner::Finished, QCoreApplication::instance(), &QCoreApplication::exit,
                     Qt::QueuedConnection);
    const int status = runner.Start();
    // Start() gives -1 once running; zero or more is already the final status, so the loop is not
    // entered.
    if (status >= 0)
        return status;
    return QCoreApplication::exec();
}
