#pragma once
// The scripts of the window: a file and its arguments to run, the scripts running and
// ended, and the log of the one chosen (time-stamped lines, selectable and copyable).
// Not modal: the window goes on while scripts run.
#include <QDialog>

class CScript;
class CScriptHost;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class CScriptDlg : public QDialog
{
    Q_OBJECT
public:
    CScriptDlg(QWidget *owner, CScriptHost &host);

    // Runs the file named in the dialog with its arguments.
    void Run();
    // Stops the chosen script.
    void Stop();
    CScript *Chosen() const;

private:
    void Browse();
    void AddRow(CScript *script);
    void UpdateRow(CScript *script);
    void ShowLog();
    void UpdateButtons();

    CScriptHost &m_host;
    QLineEdit *m_pPath = nullptr;
    QLineEdit *m_pArgs = nullptr;
    QListWidget *m_pList = nullptr;
    QPlainTextEdit *m_pLog = nullptr;
    QPushButton *m_pRun = nullptr;
    QPushButton *m_pStop = nullptr;
    QPushButton *m_pRemove = nullptr;
};
