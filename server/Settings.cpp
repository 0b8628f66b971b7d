/*
 * Derives start-up defaults: a memory budget from physical memory, and the backup, files and print
 * folders beside the database, made with the database file's modes.
 */
#include "Settings.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>

qint64 defaultMemoryBudget()
{
    constexpr qint64 GiB = 1024ll * 1024 * 1024;
    const qint64 machine = qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    // Example: 2 GiB of RAM gives 512 MiB; 16 GiB gives 4 GiB, capped to 1 GiB.
    return machine > 0 ? std::min(machine / 4, GiB) : GiB;
}

void ServerSettings::resolveFolders()
{
    QDir base = QFileInfo(databasePath).absoluteDir();
    if (backupDir.isEmpty())
        backupDir = base.filePath(QStringLiteral("backup"));
    if (filesDir.isEmpty())
        filesDir = base.filePath(QStringLiteral("files"));
    if (templatesDir.isEmpty())
        templatesDir = base.filePath(QStringLiteral("print"));
    fileModes = FileModes::ofDatabase(databasePath);
    for (const QString &dir : {backupDir, filesDir, templatesDir})
        fileModes.makeFolder(dir);
}
