#include "cli/consolemessages.h"

#include <QCoreApplication>

#include <cstdio>

void WriteConsoleLine(const QString &text)
{
    const QByteArray line = (QCoreApplication::applicationName() + QStringLiteral(": ") + text.simplified()).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}
