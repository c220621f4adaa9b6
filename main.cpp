#include "platform/language.h"
#include "shell/lumotapp.h"
#include "views/widgetmessagebox.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication qt(argc, argv);
    QStringList arguments = QApplication::arguments();
    // "--lang ja|en" overrides the locale; the rest goes on as before.
    QString lang;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--lang")); at > 0 && at + 1 < arguments.size()) {
        lang = arguments.takeAt(at + 1);
        arguments.removeAt(at);
    }
    InstallTranslations(ChooseLanguage(lang));
    InstallWidgetMessageBox();
    CLumotApp app;
    if (!app.InitInstance(arguments))
        return app.ExitStatus();
    return QApplication::exec();
}
