#include "platform/language.h"
#include "platform/openfilelimit.h"
#include "shell/commandline.h"
#include "shell/lumotapp.h"
#include "views/widgetmessagebox.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    UseOffscreenForTextOnly(argc, argv);
    QApplication qt(argc, argv);
    const QStringList arguments = QApplication::arguments();
    // The language comes first: the window and the messages of the start-up use it.
    InstallTranslations(ChooseLanguage(ParseCommandLine(arguments).m_strLang));
    InstallWidgetMessageBox();
    // A relay holds two descriptors per connection.
    RaiseOpenFileLimit();
    CLumotApp app;
    if (!app.InitInstance(arguments))
        return app.ExitStatus();
    return QApplication::exec();
}
