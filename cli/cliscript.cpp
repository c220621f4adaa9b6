#include "cli/cliscript.h"

#include "cli/clioptions.h"
#include "cli/clirunner.h"
#include "scripting/script.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void WriteLine(const QString &text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

CCliScript::CCliScript(CCliRunner &runner, const CliOptions &options)
    : m_pScript(std::make_unique<CScript>(runner.Table(), options.m_strScript, options.m_scriptArgs))
{
    CScript *script = m_pScript.get();
    // The runner drops each read once written out: the script takes it just before.
    connect(&runner, &CCliRunner::Taking, script, &CScript::EntryReceived);
    connect(script, &CScript::Log, this, &WriteLine);
    connect(script, &CScript::Finished, this, [script, &runner](int status) {
        if (!script->Error().isEmpty())
            WriteLine(QCoreApplication::applicationName() + QStringLiteral(": ") + script->Error());
        runner.Stop(status == CScript::kExitStopped ? CliExitOk : status);
    });
    // A script that cannot be read ends the run from the event loop, like any other end.
    QMetaObject::invokeMethod(script, [script] { script->Start(); }, Qt::QueuedConnection);
}

CCliScript::~CCliScript() = default;
