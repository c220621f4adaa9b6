#include "shell/lumotapp.h"

#include <QMainWindow>

CLumotApp::CLumotApp(int &argc, char **argv) : QApplication(argc, argv) {}

int CLumotApp::Run()
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lumox"));
    window.resize(650, 650);
    window.show();
    return exec();
}
