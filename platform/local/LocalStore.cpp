#include "LocalStore.h"

#include "SecretBox.h"

#include <QAtomicInteger>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThreadStorage>
#include <QUrl>

namespace LocalStore {
namespace {

QMutex folderMutex;
QString storeFolder;

// The connection names of one thread; removes them when the thread ends.
struct ThreadConnections {
    QString suffix;
    QStringList names;

    ThreadConnections() {
        static QAtomicInteger<quint64> serial;
        suffix = QStringLiteral("@%1").arg(serial.fetchAndAddRelaxed(1));
    }
    ~ThreadConnections() { removeAll(); }

    void removeAll() {
        for (const QString &name : std::as_const(names)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        names.clear();
    }
};

QThreadStorage<ThreadConnections *> threadConnections;

ThreadConnections &connectionsOfThisThread() {
    if (!threadConnections.hasLocalData())
        threadConnections.setLocalData(new ThreadConnections);
    return *threadConnections.localData();
}

// "mode=rw" keeps SQLite from creating an empty database in place of a missing file.
QString uriOf(const QString &path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw");
}

QSqlDatabase openConnection(const QString &name, const QString &uri) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    db.setDatabaseName(uri);
    db.open();
    return db;
}

// A null QString binds as SQL NULL; the text columns hold '' for "no value".
QString textValue(const QString &text) {
    return text.isNull() ? QStringLiteral("") : text;
}

QString queryError(const QSqlQuery &query) {
    return query.lastError().text();
}

} // namespace

QString fileName(LocalFile file) {
    switch (file) {
    case LocalFile::ConCfg: return QStringLiteral("cltconcfg.mdb");
    case LocalFile::GridCfg: return QStringLiteral("cltgridcfg.mdb");
    case LocalFile::PrintCfg: return QStringLiteral("cltprintcfg.mdb");
    }
    return QString();
}

QString connectionName(LocalFile file) {
    switch (file) {
    case LocalFile::ConCfg: return QStringLiteral("PoolConCfg");
    case LocalFile::GridCfg: return QStringLiteral("PoolGridCfg");
    case LocalFile::PrintCfg: return QStringLiteral("PoolPrintCfg");
    }
    return QString();
}

void setFolder(const QString &folder) {
    QMutexLocker lock(&folderMutex);
    storeFolder = folder;
}

QString folder() {
    QMutexLocker lock(&folderMutex);
    return storeFolder;
}

QString filePath(LocalFile file) {
    return folder() + u'/' + fileName(file);
}

QSqlDatabase database(LocalFile file) {
    ThreadConnections &mine = connectionsOfThisThread();
    const QString name = connectionName(file) + mine.suffix;
    const QString uri = uriOf(filePath(file));
    if (mine.names.contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // A connection that failed or points at an earlier folder is made afresh.
        if (db.isOpen() && db.databaseName() == uri)
            return db;
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        mine.names.removeAll(name);
    }
    mine.names.append(name);
    return openConnection(name, uri);
}

void closeThreadConnections() {
    if (threadConnections.hasLocalData())
        threadConnections.localData()->removeAll();
}

ServerConfigLoad loadServerConfig() {
    ServerConfigLoad result;
    QSqlDatabase db = database(LocalFile::ConCfg);
    if (!db.isOpen()) {
        result.error = db.lastError().text();
        return result;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("select srvflag, srvname, srvport, srvpwd from srvcfg"))) {
        result.error = queryError(query);
        return result;
    }
    if (!query.next())
        return result;
    ServerConfig row;
    row.srvflag = query.value(0).toInt();
    row.srvname = query.value(1).toString();
    row.srvport = query.value(2).toInt();
    SecretBox::Result code = SecretBox::reveal(query.value(3).toString());
    if (code.ok)
        row.srvpwd = code.text;
    else
        result.warning = code.error;
    result.row = row;
    return result;
}

QString saveServerConfig(const ServerConfig &config) {
    SecretBox::Result code = SecretBox::protect(config.srvpwd);
    if (!code.ok)
        return code.error;
    QSqlDatabase db = database(LocalFile::ConCfg);
    if (!db.isOpen())
        return db.lastError().text();
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("select count(*) from srvcfg")) || !count.next())
        return queryError(count);
    const bool empty = count.value(0).toInt() == 0;
    count.finish();
    QSqlQuery write(db);
    write.prepare(empty
        ? QStringLiteral("insert into srvcfg (srvflag, srvname, srvport, srvpwd) values (?, ?, ?, ?)")
        : QStringLiteral("update srvcfg set srvflag = ?, srvname = ?, srvport = ?, srvpwd = ?"));
    write.addBindValue(config.srvflag);
    write.addBindValue(textValue(config.srvname));
    write.addBindValue(config.srvport);
    write.addBindValue(textValue(code.text));
    return write.exec() ? QString() : queryError(write);
}

}
