#include "scripting/scripthost.h"

#include "scripting/script.h"
#include "sockets/sockettable.h"

#include <QCoreApplication>
#include <QDateTime>

#include <deque>

struct CScriptHost::Run {
    std::unique_ptr<CScript> script;
    std::deque<QString> log;
};

CScriptHost::CScriptHost(CSocketTable &table, QObject *parent) : QObject(parent), m_table(table) {}

CScriptHost::~CScriptHost() = default;

CScript *CScriptHost::Start(const QString &path, const QStringList &args, QString *error)
{
    auto run = std::make_unique<Run>();
    run->script = std::make_unique<CScript>(m_table, path, args);
    CScript *script = run->script.get();
    script->SetCurrentEntry([this] { return m_current ? m_current() : nullptr; });
    connect(&m_table, &CSocketTable::Received, script, &CScript::EntryReceived);
    connect(script, &CScript::Log, this, [this, script](const QString &line) { AddLine(script, line); });
    connect(script, &CScript::Finished, this, [this, script](int status) {
        if (!script->Error().isEmpty())
            AddLine(script, script->Error());
        else if (status == CScript::kExitStopped)
            AddLine(script, QCoreApplication::translate("CScript", "停止しました"));
        else
            AddLine(script, QCoreApplication::translate("CScript", "終了しました (%1)").arg(status));
        emit Changed(script);
    });
    m_runs.push_back(std::move(run));
    emit Added(script);
    if (!script->Start()) {
        if (error)
            *error = script->Error();
        return nullptr;
    }
    return script;
}

void CScriptHost::StopAll()
{
    for (const auto &run : m_runs)
        run->script->Stop();
}

void CScriptHost::Remove(CScript *script)
{
    for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
        if ((*it)->script.get() != script)
            continue;
        if (script->GetState() == CScript::State::Running)
            return;
        emit Removing(script);
        m_runs.erase(it);
        return;
    }
}

CScript *CScriptHost::At(int index) const
{
    return index >= 0 && index < Count() ? m_runs[size_t(index)]->script.get() : nullptr;
}

int CScriptHost::IndexOf(const CScript *script) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_runs[size_t(i)]->script.get() == script)
            return i;
    return -1;
}

CScriptHost::Run *CScriptHost::RunOf(const CScript *script) const
{
    const int i = IndexOf(script);
    return i < 0 ? nullptr : m_runs[size_t(i)].get();
}

QStringList CScriptHost::Log(const CScript *script) const
{
    QStringList lines;
    if (const Run *run = RunOf(script))
        lines = QStringList(run->log.begin(), run->log.end());
    return lines;
}

void CScriptHost::AddLine(CScript *script, const QString &text)
{
    Run *run = RunOf(script);
    if (!run)
        return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + text;
    run->log.push_back(line);
    if (run->log.size() > size_t(kMaxLogLines))
        run->log.pop_front();
    emit LogAdded(script, line);
}
