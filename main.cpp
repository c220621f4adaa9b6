#include "shell/commandline.h"
#include "shell/lumotapp.h"
#include "views/widgetmessagebox.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    UseOffscreenForTextOnly(argc, argv);
    QApplication qt(argc, argv);
    InstallWidgetMessageBox();
    CLumotApp app;
    if (!app.InitInstance(QApplication::arguments()))
        return app.ExitStatus();
    return QApplication::exec();
}
