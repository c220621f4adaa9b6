#pragma once
// The application object: starts the program on the running QApplication, owns the main
// frame, and handles the About command.
#include "views/cmdtarget.h"

#include <QString>
#include <QStringList>

#include <memory>

class CMainFrame;

class CLumotApp : public CCmdTarget
{
public:
    // Entries of the recent-file list.

    CLumotApp();
    ~CLumotApp() override;

    // Start-up; false when the program must end (ExitStatus() tells with what), also
    // after printing the help or the version. arguments: the program's command line, the
    // program name first.
    bool InitInstance(const QStringList &arguments);
    int ExitStatus() const { return m_nExitStatus; }
    // The --lang value ("ja", "en"), empty when not given.
    const QString &Language() const { return m_strLang; }
    CMainFrame *MainFrame() const { return m_pFrame.get(); }

    void OnAppAbout();

    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCmdUI &ui) override;

private:
    std::unique_ptr<CMainFrame> m_pFrame;
    int m_nExitStatus = 0;
    QString m_strLang;
};
