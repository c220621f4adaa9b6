/*
 * Turns the arguments into a CommandLine that says whether to run, print or fail, and leaves the
 * printing and exiting to the caller. Parse errors are checked first, then the values of --config
 * and --lang, then help and version, so a bad value wins over --help. UseOffscreenForTextOnly
 * works on the raw argv instead, because it has to run before the Qt application object is created
 * and picks its platform.
 */
#include "shell/commandline.h"

#include "shell/configfolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

constexpr int kUsageExit = 2;

// Names the folder that applies to this very command line, so help combined with --config shows
// the given one. The single arg call fills both %1 marks.
QString filesText(const QString &configDir)
{
    const QString folder = QDir::toNativeSeparators(ConfigFolder(configDir));
    return QStringLiteral("\nFiles:\n"
                          "  %1/Lumox.ini  settings\n"
                          "  %1/Mac.lst    MAC address list of the magic packet sender\n"
                          "The folder is the one given with --config; without it, the working folder\n"
                          "when it holds a Lumox.ini; otherwise the user's configuration folder\n"
                          "($XDG_CONFIG_HOME/lumox, by default ~/.config/lumox).\n")
        .arg(folder);
}

// Without a usage text the output is the error line alone, as for a bad option value.
CommandLine failure(const QString &line, const QString &usage = QString())
{
    CommandLine c;
    c.m_nOutcome = CommandLine::Fail;
    c.m_nExitCode = kUsageExit;
    c.m_strOutput = QCoreApplication::applicationName() + QStringLiteral(": ") + line + u'\n' + usage;
    return c;
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Socket tester: TCP server and client, UDP and broadcast sockets."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Keep Lumox.ini and Mac.lst in <dir>."), QStringLiteral("dir"));
    const QCommandLineOption lang(QStringLiteral("lang"),
                                  QStringLiteral("Interface language: ja or en."), QStringLiteral("ja|en"));
    parser.addOption(config);
    parser.addOption(lang);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Send text to open."),
                                 QStringLiteral("[file]"));

    // parse only reports errors, whereas process would print the message and end the program by
    // itself.
    if (!parser.parse(arguments))
        return failure(parser.errorText(), parser.helpText());

    CommandLine c;
    if (parser.isSet(config)) {
        c.m_strConfigDir = parser.value(config);
        const QFileInfo dir(c.m_strConfigDir);
        // A folder that does not exist yet is accepted; an empty value or the path of an existing
        // plain file is not.
        if (c.m_strConfigDir.isEmpty() || (dir.exists() && !dir.isDir()))
            return failure(QStringLiteral("--config needs a folder: '%1'").arg(c.m_strConfigDir));
    }
    if (parser.isSet(lang)) {
        c.m_strLang = parser.value(lang);
        // The match is exact: "JA" and "ja_JP" are refused, although a locale from the environment
        // may be longer.
        if (c.m_strLang != QStringLiteral("ja") && c.m_strLang != QStringLiteral("en"))
            return failure(QStringLiteral("--lang takes ja or en, not '%1'").arg(c.m_strLang));
    }
    // --help-all is the parser's own too; the Qt options it would add are QApplication's.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        c.m_nOutcome = CommandLine::Print;
        c.m_strOutput = parser.helpText() + filesText(c.m_strConfigDir);
        return c;
    }
    // Tested after help, so help wins when both are given. The exit code stays 0 for either.
    if (parser.isSet(version)) {
        c.m_nOutcome = CommandLine::Print;
        c.m_strOutput = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
        return c;
    }
    // Further file names are ignored: "a.txt b.txt" opens a.txt.
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty())
        c.m_strFile = files.first();
    return c;
}

void UseOffscreenForTextOnly(int argc, char *argv[])
{
    // Starts at 1, since argv[0] is the program name.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            return; // the rest are file names
        for (const char *flag : {"-h", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(arg, flag) == 0) {
                // Replaces a platform already set in the environment, which might need a display.
                qputenv("QT_QPA_PLATFORM", "offscreen");
                return;
            }
        }
    }
}
