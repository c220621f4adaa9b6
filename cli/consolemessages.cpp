#include "cli/consolemessages.h"

#include "platform/messagebox.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
int g_count = 0;
}

void WriteConsoleLine(const QString &text)
{
    const QByteArray line = (QCoreApplication::applicationName() + QStringLiteral(": ") + text.simplified()).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

void InstallConsoleMessages()
{
    SetMessageBoxHandler([](const QString &text, const QString &, unsigned type) {
        ++g_count;
        WriteConsoleLine(text);
        switch (type & 0xF) {
        case MB_YESNO:
        case MB_YESNOCANCEL:
            return int(IDYES);
        default:
            return int(IDOK);
        }
    });
}

int ConsoleMessageCount() { return g_count; }
