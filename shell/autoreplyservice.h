#pragma once
// The window's automatic replies: the engine, its rules file (AutoReply.json in the
// configuration folder) and the rules dialog. A rules file that cannot be read is
// reported once, naming the line, and is never written over in that run.
#include "sockets/autoreplyrule.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class CAutoReplyEngine;
class CFrameLink;
class CSocketTable;
class QWidget;

class CAutoReplyService : public QObject
{
    Q_OBJECT
public:
    CAutoReplyService(CFrameLink &frame, CSocketTable *table, QObject *parent);
    ~CAutoReplyService() override;

    CAutoReplyEngine &Engine() const { return *m_pEngine; }
    // Reads the rules; a message after the window is up when the file is not valid.
    void Load(const QString &path);
    bool FileKept() const { return m_bFileKept; }
    // Rules that come from elsewhere (a workspace): in use from now on, and what the
    // dialog saves goes to save, never to the rules file. false (rules unchanged) after
    // the engine's refusal in error.
    using RulesSink = std::function<bool(const std::vector<CAutoReplyRule> &, QString *)>;
    bool UseRules(const std::vector<CAutoReplyRule> &rules, RulesSink save, QString *error);
    void RunDialog(QWidget *owner);

private:
    CFrameLink &m_frame;
    CAutoReplyEngine *m_pEngine = nullptr;
    QString m_strPath;
    bool m_bFileKept = false;
    RulesSink m_sink;
};
