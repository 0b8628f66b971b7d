#include "Settings.h"

#include <QDir>
#include <QFileInfo>

void ServerSettings::resolveFolders()
{
    QDir base = QFileInfo(databasePath).absoluteDir();
    if (backupDir.isEmpty())
        backupDir = base.filePath(QStringLiteral("backup"));
    if (filesDir.isEmpty())
        filesDir = base.filePath(QStringLiteral("files"));
    if (templatesDir.isEmpty())
        templatesDir = base.filePath(QStringLiteral("print"));
    for (const QString &dir : {backupDir, filesDir, templatesDir})
        QDir().mkpath(dir);
}
