#pragma once
// File › "ﾛｸﾞ記録(&L)...": opens the log dialog and starts a live log; while one runs the
// same item stops it. A pane of the status bar says that a log runs and how much it
// wrote; a log that cannot write stops with one message.
#include "shell/livelog.h"
#include "views/cmdtarget.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

class CMainFrame;
class CSocketTable;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;

class CLogCommand : public QObject, public CCmdTarget
{
    Q_OBJECT
public:
    // The item goes into fileMenu right after the action after; the pane into bar.
    CLogCommand(CMainFrame &frame, CSocketTable *table, QMenu *fileMenu, QAction *after, QStatusBar *bar);
    ~CLogCommand() override;

    QAction *Action() const { return m_pAction; }
    QLabel *Pane() const { return m_pPane; }
    // The running log, or null.
    CLiveLog *Log() const { return m_log.get(); }
    static QString PaneText(int64_t bytes);
    // What the dialog's OK does; false after telling why in a message.
    bool StartLog(const CLiveLog::Options &options);
    void StopLog();

    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCmdUI &ui) override;

private:
    void Update();
    void Failed(const QString &error);
    void Finished();
    void Discard();

    CMainFrame &m_frame;
    CSocketTable *m_pTable;
    QAction *m_pAction;
    QLabel *m_pPane;
    QTimer m_timer;
    std::unique_ptr<CLiveLog> m_log;
};
