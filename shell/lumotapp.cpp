#include "shell/lumotapp.h"

#include "codecs/escapeencoder.h"
#include "platform/profile.h"
#include "shell/aboutdlg.h"
#include "shell/appicon.h"
#include "shell/lumotdoc.h"
#include "shell/mainframe.h"
#include "shell/settings.h"

#include <QApplication>
#include <QDir>

CLumotApp::CLumotApp() = default;

CLumotApp::~CLumotApp() = default;

bool CLumotApp::InitInstance(const QStringList &arguments)
{
    // Sockets need no start-up here; sends never raise SIGPIPE.
    QApplication::setWindowIcon(AppIcon());
    SetProfilePath(QDir::currentPath() + QStringLiteral("/Lumox.ini"));

    m_pFrame = std::make_unique<CMainFrame>();
    m_pFrame->SetApp(this);

    // The document is the frame's child and joins its routing.
    auto *document = new CLumotDoc(*m_pFrame);

    // No argument: a new, empty send text; a file name: that file's text.
    const QStringList files = arguments.mid(1);
    if (!(files.isEmpty() ? document->OnNewDocument() : document->OpenDocumentFile(files.first()))) {
        m_pFrame.reset();
        m_nExitStatus = 1;
        return false;
    }

    m_pFrame->show();
    m_pFrame->activateWindow();
    m_pFrame->SetActiveView(m_pFrame->ActiveView());

    InitControlCodeTable();
    LoadSettings(*m_pFrame);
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
