#pragma once
// The window's scripts: each started from a file with its arguments, run on the window's
// socket table, and kept with its time-stamped log after it ends until it is removed.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CCommSocket;
class CScript;
class CSocketTable;

class CScriptHost : public QObject
{
    Q_OBJECT
public:
    explicit CScriptHost(CSocketTable &table, QObject *parent = nullptr);
    ~CScriptHost() override;

    // What lumox.current() of every script gives.
    void SetCurrentEntry(std::function<CCommSocket *()> current) { m_current = std::move(current); }

    // Starts the file with the arguments lumox.args gives it: the script, running; or
    // null with why in error (the failed script stays listed with its log).
    CScript *Start(const QString &path, const QStringList &args = {}, QString *error = nullptr);
    // Ends every script still running.
    void StopAll();
    // Forgets an ended script and its log.
    void Remove(CScript *script);

    int Count() const { return int(m_runs.size()); }
    CScript *At(int index) const;
    int IndexOf(const CScript *script) const;
    // "HH:mm:ss.zzz text" lines, the newest kMaxLogLines.
    QStringList Log(const CScript *script) const;
    static constexpr int kMaxLogLines = 10000;

signals:
    void Added(CScript *script);
    // The script ended, or its log grew by line.
    void Changed(CScript *script);
    void LogAdded(CScript *script, const QString &line);
    void Removing(CScript *script);

private:
    struct Run;
    Run *RunOf(const CScript *script) const;
    void AddLine(CScript *script, const QString &text);

    CSocketTable &m_table;
    std::function<CCommSocket *()> m_current;
    std::vector<std::unique_ptr<Run>> m_runs;
};
