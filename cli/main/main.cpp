/*
 * Builds the Qt application and returns RunCli's result as the exit status.
 */
#include "cli/cliapp.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication qt(argc, argv);
    return RunCli(QCoreApplication::arguments());
}
