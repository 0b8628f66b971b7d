/*
 * Sets up a throwaway program folder for one test: a bin folder holding copies of the three
 * database files from the build tree, and a keys folder named by CLIENT_KEY_DIR. ExeDir and
 * LocalStore are aimed at bin. Build one before any store access. The destructor body closes the
 * store's per-thread connections, and only after that is the temporary folder removed, because
 * members are destroyed after the body runs.
 */
#pragma once

#include "LocalStore.h"
#include "LoginState.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// A temporary program folder with the three factory database files and its own key folder;
// ExeDir and the local store point at it while it lives.
class ClientFolder {
public:
    ClientFolder()
    {
        const QString folder = dir_.path() + QStringLiteral("/bin");
        QDir().mkpath(folder);
        QDir().mkpath(dir_.path() + QStringLiteral("/keys"));
        qputenv("CLIENT_KEY_DIR", QFile::encodeName(dir_.path() + QStringLiteral("/keys")));
        // Each copy is tried even after an earlier failure, because the copy stands left of &&; a
        // single failure leaves ok_ false, and isReady reports it.
        for (const char *name : {"cltconcfg.mdb", "cltgridcfg.mdb", "cltprintcfg.mdb"})
            ok_ = QFile::copy(QStringLiteral(TEST_BINARY_DIR "/bin/") + QLatin1String(name),
                              folder + QLatin1Char('/') + QLatin1String(name)) && ok_;
        ExeDir = folder;
        LocalStore::setFolder(folder);
    }
    ~ClientFolder() { LocalStore::closeThreadConnections(); }

    bool isReady() const { return ok_ && dir_.isValid(); }
    QString path() const { return ExeDir; }
    QString iniPath() const { return ExeDir + QStringLiteral("/config.ini"); }

    // The srvcfg rows as stored: srvflag|srvname|srvport|srvpwd.
    static QStringList storedServerRows()
    {
        QStringList rows;
        // Reads through the ConCfg connection of whatever folder LocalStore currently points at,
        // so call it while a ClientFolder lives; an empty table gives an empty list.
        QSqlQuery query(LocalStore::database(LocalFile::ConCfg));
        query.exec(QStringLiteral("select srvflag, srvname, srvport, srvpwd from srvcfg"));
        while (query.next())
            rows << QStringLiteral("%1|%2|%3|%4").arg(query.value(0).toString(), query.value(1).toString(),
                                                        query.value(2).toString(), query.value(3).toString());
        return rows;
    }

private:
    QTemporaryDir dir_;
    bool ok_ = true;
};
