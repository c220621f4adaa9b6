#include "shell/lumotapp.h"

#include "codecs/escapeencoder.h"
#include "platform/profile.h"
#include "shell/aboutdlg.h"
#include "shell/appicon.h"
#include "shell/autoreplyservice.h"
#include "shell/commandline.h"
#include "shell/configfolder.h"
#include "shell/lumotdoc.h"
#include "shell/mainframe.h"
#include "shell/settings.h"
#include "tools/magicpacketdlg.h"
#include "views/framepanel.h"

#include <QApplication>
#include <QDir>

#include <clocale>
#include <cstdio>

CLumotApp::CLumotApp() = default;

CLumotApp::~CLumotApp() = default;

bool CLumotApp::InitInstance(const QStringList &arguments)
{
    // The name gives the configuration folder (~/.config/lumox) and the version line.
    QCoreApplication::setApplicationName(QStringLiteral("lumox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMOX_VERSION));
    // QApplication has set the user's locale; printf-style numbers stay "0.5" under any.
    std::setlocale(LC_NUMERIC, "C");

    const CommandLine command = ParseCommandLine(arguments);
    if (command.m_nOutcome != CommandLine::Run) {
        std::fputs(command.m_strOutput.toLocal8Bit().constData(),
                   command.m_nOutcome == CommandLine::Print ? stdout : stderr);
        m_nExitStatus = command.m_nExitCode;
        return false;
    }
    m_strLang = command.m_strLang;

    // Sockets need no start-up here; sends never raise SIGPIPE.
    QApplication::setWindowIcon(AppIcon());
    const QString folder = ConfigFolder(command.m_strConfigDir);
    QDir().mkpath(folder);
    SetProfilePath(QDir(folder).filePath(QStringLiteral("Lumox.ini")));
    CMagicPacketDlg::SetMacListPath(QDir(folder).filePath(QStringLiteral("Mac.lst")));

    m_pFrame = std::make_unique<CMainFrame>();
    m_pFrame->SetApp(this);

    // The document is the frame's child and joins its routing.
    auto *document = new CLumotDoc(*m_pFrame);

    // No file: a new, empty send text; a file name: that file's text.
    const QString &file = command.m_strFile;
    const bool workspace = CMainFrame::IsWorkspaceFile(file);
    if (!(file.isEmpty() || workspace ? document->OnNewDocument() : document->OpenDocumentFile(file))) {
        m_pFrame.reset();
        m_nExitStatus = 1;
        return false;
    }

    m_pFrame->show();
    m_pFrame->activateWindow();
    m_pFrame->SetActiveView(m_pFrame->ActiveView());

    InitControlCodeTable();
    LoadSettings(*m_pFrame);
    m_pFrame->AutoReply()->Load(QDir(folder).filePath(QStringLiteral("AutoReply.json")));
    m_pFrame->FramePanel()->Load(QDir(folder).filePath(QStringLiteral("Frames.json")));
    if (workspace)
        m_pFrame->OpenWorkspace(file);
    return true;
}

void CLumotApp::OnAppAbout()
{
    CAboutDlg about(m_pFrame.get());
    about.exec();
}

bool CLumotApp::OnCommand(int id)
{
    if (id != ID_APP_ABOUT)
        return false;
    OnAppAbout();
    return true;
}

bool CLumotApp::OnUpdateCommand(CCmdUI &ui)
{
    if (ui.m_nID != ID_APP_ABOUT)
        return false;
    ui.Enable(true);
    return true;
}
