#pragma once
#include <QApplication>

class CLumotApp : public QApplication
{
    Q_OBJECT
public:
    CLumotApp(int &argc, char **argv);
    int Run();
};
