#include "cli/cliscript.h"

#include "cli/clioptions.h"
#include "cli/clirunner.h"
#include "scripting/script.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"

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
    : m_runner(runner), m_pScript(std::make_unique<CScript>(runner.Table(), options.m_strScript, options.m_scriptArgs))
{
    CScript *script = m_pScript.get();
    // The runner drops each read once written out: the script takes it just before.
    connect(&runner, &CCliRunner::Taking, script, &CScript::EntryReceived);
    connect(script, &CScript::Log, this, &WriteLine);
    connect(script, &CScript::Finished, this, [this, script](int status) {
        if (!script->Error().isEmpty())
            WriteLine(QCoreApplication::applicationName() + QStringLiteral(": ") + script->Error());
        EndWhenSent(status == CScript::kExitStopped ? CliExitOk : status);
    });
    connect(&runner.Table(), &CSocketTable::SendFinished, this, [this] {
        if (m_nStatus >= 0)
            EndWhenSent(m_nStatus);
    });
    connect(&runner.Table(), &CSocketTable::Removed, this, [this] {
        // The entry is still counted while the signal runs.
        if (m_nStatus >= 0)
            QMetaObject::invokeMethod(this, [this] { EndWhenSent(m_nStatus); }, Qt::QueuedConnection);
    });
    // A script that cannot be read ends the run from the event loop, like any other end.
    QMetaObject::invokeMethod(script, [script] { script->Start(); }, Qt::QueuedConnection);
}

CCliScript::~CCliScript() = default;

void CCliScript::EndWhenSent(int status)
{
    m_nStatus = status;
    CSocketTable &table = m_runner.Table();
    for (int i = 0; i < table.Count(); ++i)
        if (table.At(i)->PendingSendBytes() > 0)
            return;
    m_runner.Stop(status);
}

std::unique_ptr<CScript> CCliScript::StartBeside(CCliRunner &runner, const QString &path, const QStringList &args,
                                                 QString *error)
{
    auto script = std::make_unique<CScript>(runner.Table(), path, args);
    CScript *s = script.get();
    QObject::connect(&runner, &CCliRunner::Taking, s, &CScript::EntryReceived);
    QObject::connect(s, &CScript::Log, s, &WriteLine);
    if (!s->Start()) {
        if (error)
            *error = s->Error();
        return nullptr;
    }
    // Start only loads the file: the script runs from the event loop, after this.
    QObject::connect(s, &CScript::Finished, s, [s] {
        if (!s->Error().isEmpty())
            WriteLine(QCoreApplication::applicationName() + QStringLiteral(": ") + s->Error());
    });
    return script;
}
