#pragma once
// The window's automatic replies: the engine, its rules file (AutoReply.json in the
// configuration folder) and the rules dialog. A rules file that cannot be read is
// reported once, naming the line, and is never written over in that run.
#include <QObject>
#include <QString>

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
    void RunDialog(QWidget *owner);

private:
    CFrameLink &m_frame;
    CAutoReplyEngine *m_pEngine = nullptr;
    QString m_strPath;
    bool m_bFileKept = false;
};
