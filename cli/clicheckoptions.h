#pragma once
// The options of lumox-cli that decide when a run has passed and what it tells on the
// way: --expect and its kinds, --stdin, --verbose, the idle and connect time-outs.
#include "cli/clioptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

class CCliCheckOptions
{
public:
    explicit CCliCheckOptions(QCommandLineParser &parser);
    // After the command is known: false with the error line.
    bool Apply(const QCommandLineParser &parser, CliOptions &options, QString *error) const;

private:
    QCommandLineOption m_expect, m_expectRe, m_expectHex, m_stdin, m_verbose, m_idle, m_connect;
};
