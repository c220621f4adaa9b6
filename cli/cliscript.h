#pragma once
// lumox-cli script FILE [ARGS...]: the script runs on the runner's table, so the output
// options apply to the entries it opens; its end ends the run with its status.
#include <QObject>

#include <QStringList>

#include <memory>

class CCliRunner;
class CScript;
struct CliOptions;

class CCliScript : public QObject
{
    Q_OBJECT
public:
    CCliScript(CCliRunner &runner, const CliOptions &options);
    ~CCliScript() override;

    // A workspace's script (--run-scripts): runs on the runner's table beside its entries,
    // its log and error on stderr; the run's stop conditions end it.
    static std::unique_ptr<CScript> StartBeside(CCliRunner &runner, const QString &path, const QStringList &args,
                                                QString *error);

private:
    // The run ends once what the script's entries still queue has gone (or -w ends it).
    void EndWhenSent(int status);

    CCliRunner &m_runner;
    std::unique_ptr<CScript> m_pScript;
    int m_nStatus = -1;
};
