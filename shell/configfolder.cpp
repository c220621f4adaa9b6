/*
 * Picks the settings folder without creating it; a relative option is resolved against the working
 * folder at the time of the call.
 */
#include "shell/configfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ConfigFolder(const QString &option)
{
    if (!option.isEmpty())
        return QDir(option).absolutePath();
    const QDir here = QDir::current();
    if (QFileInfo::exists(here.filePath(QStringLiteral("Lumox.ini"))))
        return here.absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}
