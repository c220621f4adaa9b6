#pragma once
// The whole of lumox-cli once Qt Core has started: arguments in, exit status out.
#include <QStringList>

int RunCli(const QStringList &arguments);
