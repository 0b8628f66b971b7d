/*
 * Start-up gates: the first configuration file missing from ExeDir, reported through a
 * caller-given tip function, and a process-wide lock that lets only one client run.
 */
#include "StartupChecks.h"

#include "LoginState.h"
#include "SingleInstance.h"

#include <QFileInfo>

QString MissingConfigFileText()
{
    static const struct { const char *name; const char *message; } files[] = {
        {"cltconcfg.mdb", "客户端连接配置文件丢失！"},
        {"cltgridcfg.mdb", "客户端表格配置文件丢失！"},
        {"cltprintcfg.mdb", "客户端打印配置文件丢失！"},
    };
    for (const auto &file : files) {
        // ExeDir has no trailing slash, so exactly one "/" is added; isFile is false for a missing
        // entry and also for a directory with that name.
        if (!QFileInfo(ExeDir + QLatin1Char('/') + QLatin1String(file.name)).isFile())
            return QString::fromUtf8(file.message);
    }
    return QString();
}

bool CheckConfigFiles(const std::function<void(const QString &)> &showTip)
{
    const QString message = MissingConfigFileText();
    if (message.isEmpty())
        return true;
    showTip(message);
    return false;
}

bool ClaimSingleInstance()
{
    // The function-local static is built on the first call and lives until the process ends, so
    // the lock stays held after the start.
    static SingleInstance lock(ApplicationTitle());
    return lock.tryLock();
}
