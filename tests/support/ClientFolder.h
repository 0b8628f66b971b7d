#pragma once

#include "DemoServer.h"
#include "LocalStore.h"
#include "LoginState.h"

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
        qputenv("CLIENT_KEY_DIR", QFile::encodeName(keys_.path()));
        ExeDir = files_.path();
        LocalStore::setFolder(files_.path());
    }
    ~ClientFolder() { LocalStore::closeThreadConnections(); }

    bool isReady() const { return files_.isValid() && keys_.isValid(); }
    QString path() const { return ExeDir; }
    QString iniPath() const { return ExeDir + QStringLiteral("/config.ini"); }

    // The srvcfg rows as stored: srvflag|srvname|srvport|srvpwd.
    static QStringList storedServerRows()
    {
        QStringList rows;
        QSqlQuery query(LocalStore::database(LocalFile::ConCfg));
        query.exec(QStringLiteral("select srvflag, srvname, srvport, srvpwd from srvcfg"));
        while (query.next())
            rows << QStringLiteral("%1|%2|%3|%4").arg(query.value(0).toString(), query.value(1).toString(),
                                                        query.value(2).toString(), query.value(3).toString());
        return rows;
    }

private:
    ProgramFolder files_;
    QTemporaryDir keys_;
};
