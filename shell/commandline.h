#pragma once
// The program's command line: [options] [file].
#include <QString>
#include <QStringList>

struct CommandLine {
    enum Outcome { Run, Print, Fail };
    Outcome m_nOutcome = Run;
    QString m_strFile;      // the first positional argument, opened as the send text
    QString m_strConfigDir; // --config DIR; empty when not given
    QString m_strLang;      // --lang: "ja", "en", or empty when not given
    // Print: the help or version text, for the standard output. Fail: the error line,
    // followed by the usage for an unknown option, for the standard error.
    QString m_strOutput;
    int m_nExitCode = 0; // what the program ends with unless the outcome is Run
};

// arguments: the program name first. The program's name and version are the
// application's (QCoreApplication::applicationName and applicationVersion).
CommandLine ParseCommandLine(const QStringList &arguments);

// Help and version are text only: for such a command line (argv as main has it) Qt is
// started on its offscreen platform, so they work without a display, over ssh too.
void UseOffscreenForTextOnly(int argc, char *argv[]);
