/*
 * Gives each thread its own named SQLite connections to the local files and opens them on demand.
 * database builds a name from the file and a per-thread suffix. It reuses that connection while it
 * is open on the current folder's file and otherwise replaces it. ThreadConnections records the
 * names so they are removed when the thread ends or closeThreadConnections runs. Opening
 * cltprintcfg.mdb also upgrades its layout inside a write transaction, filling in template file
 * digests. The srvcfg functions read and write the server row, passing the access code through
 * SecretBox.
 */
#include "LocalStore.h"

#include "SecretBox.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThreadStorage>
#include <QUrl>

#include <stdexcept>

namespace LocalStore {
namespace {

// Guards storeFolder, which setFolder and folder may reach from different threads.
QMutex folderMutex;
QString storeFolder;

// The connection names of one thread; removes them when the thread ends.
struct ThreadConnections {
    QString suffix;
    QStringList names;

    ThreadConnections() {
        // The counter is shared by all threads, so each thread's object gets its own suffix such
        // as "@3", and its connection names never clash with another thread's.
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

// QThreadStorage deletes the object when its thread ends, and the destructor then removes that
// thread's connections.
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
    // QSQLITE_OPEN_URI makes the driver read the name as a file: URI, so that mode=rw takes
    // effect. The busy timeout makes a statement on a locked file wait up to 5000 ms before it
    // fails. Whether open succeeded is left in the returned object, for callers to check with
    // isOpen.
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

// The version of cltprintcfg.mdb's layout in its user_version: 1 keeps the files' digests.
constexpr int kPrintCfgVersion = 1;

void runOrThrow(QSqlQuery &query, const QString &sql) {
    if (!query.exec(sql))
        throw std::runtime_error(queryError(query).toStdString());
}

int userVersion(QSqlDatabase db) {
    QSqlQuery query(db);
    runOrThrow(query, QStringLiteral("pragma user_version"));
    return query.next() ? query.value(0).toInt() : 0;
}

bool hasColumn(QSqlDatabase db, const QString &table, const QString &column) {
    QSqlQuery query(db);
    // Column 1 of each row that table_info returns is the column's name.
    runOrThrow(query, QStringLiteral("pragma table_info(%1)").arg(table));
    while (query.next())
        if (query.value(1).toString().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Every row without a digest takes that of its file as it is now.
void takePrintFileDigests(QSqlDatabase db) {
    QSqlQuery rows(db);
    runOrThrow(rows, QStringLiteral("select RecID, PrintFile from printcfg where filedigest=''"));
    const QString printFolder = folder() + QStringLiteral("/Print/");
    QSqlQuery update(db);
    update.prepare(QStringLiteral("update printcfg set filedigest=? where RecID=?"));
    while (rows.next()) {
        const QString printFile = rows.value(1).toString();
        // An empty PrintFile, or a file that cannot be read, leaves the digest as ''.
        update.addBindValue(textValue(printFile.isEmpty() ? QString() : printFileDigestOf(printFolder + printFile)));
        update.addBindValue(rows.value(0));
        if (!update.exec())
            throw std::runtime_error(queryError(update).toStdString());
    }
}

// A file of an older layout is brought to the current one in one transaction; one that cannot be
// (read-only, locked) stays as it is and is read as before.
void upgradePrintCfg(QSqlDatabase db) {
    if (!db.isOpen())
        return;
    QSqlQuery query(db);
    try {
        if (userVersion(db) >= kPrintCfgVersion)
            return;
        // begin immediate takes the write lock at once, so no two connections can run the upgrade
        // together.
        runOrThrow(query, QStringLiteral("begin immediate"));
        if (userVersion(db) < kPrintCfgVersion) {   // another connection may have been first
            // The check keeps the alter from failing on a file that already has filedigest but
            // still reports an older user_version.
            if (!hasColumn(db, QStringLiteral("printcfg"), QStringLiteral("filedigest")))
                runOrThrow(query, QStringLiteral("alter table printcfg add column filedigest TEXT NOT NULL DEFAULT ''"));
            takePrintFileDigests(db);
            runOrThrow(query, QStringLiteral("pragma user_version = %1").arg(kPrintCfgVersion));
        }
        runOrThrow(query, QStringLiteral("commit"));
    } catch (const std::exception &error) {
        qWarning("cltprintcfg.mdb could not be upgraded: %s", error.what());
        // Rolls back whatever part of the upgrade ran, so the file keeps its old layout and
        // version.
        query.exec(QStringLiteral("rollback"));
    }
}

} // namespace

QString fileName(LocalFile file) {
    switch (file) {
    case LocalFile::ConCfg: return QStringLiteral("cltconcfg.mdb");
    case LocalFile::GridCfg: return QStringLiteral("cltgridcfg.mdb");
    case LocalFile::PrintCfg: return QStringLiteral("cltprintcfg.mdb");
    }
    // Reached only for a value outside the enum's three.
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
    // Example: PrintCfg on the thread whose suffix is "@2" is named "PoolPrintCfg@2".
    const QString name = connectionName(file) + mine.suffix;
    const QString uri = uriOf(filePath(file));
    if (mine.names.contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // A connection that failed or points at an earlier folder is made afresh.
        if (db.isOpen() && db.databaseName() == uri)
            return db;
        // The local handle is dropped before removeDatabase, which Qt warns about while a
        // connection is still referenced.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        mine.names.removeAll(name);
    }
    // The name is recorded before opening, so a connection that fails to open is still removed and
    // tried again on the next call.
    mine.names.append(name);
    QSqlDatabase db = openConnection(name, uri);
    if (file == LocalFile::PrintCfg)
        upgradePrintCfg(db);
    return db;
}

QString printFileDigest(const QByteArray &bytes) {
    // Lowercase hex of SHA-256, 64 characters.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString printFileDigestOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the file in pieces, and a read error part way gives an empty result instead of
    // a digest of part of the file.
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return QString();
    return QString::fromLatin1(hash.result().toHex());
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
    // An empty table leaves row unset and gives no error; only the first row is read.
    if (!query.next())
        return result;
    ServerConfig row;
    row.srvflag = query.value(0).toInt();
    row.srvname = query.value(1).toString();
    row.srvport = query.value(2).toInt();
    // A code that cannot be revealed keeps the rest of the row, with srvpwd empty and the reason
    // in warning.
    SecretBox::Result code = SecretBox::reveal(query.value(3).toString());
    if (code.ok)
        row.srvpwd = code.text;
    else
        result.warning = code.error;
    result.row = row;
    return result;
}

QString saveServerConfig(const ServerConfig &config) {
    // The code is protected before the file is touched, so a key failure changes nothing. An empty
    // code gives a null string, which textValue stores as ''.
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
    // Releases the select's result before the write runs on the same connection.
    count.finish();
    QSqlQuery write(db);
    // The update has no where clause, so it rewrites every row of srvcfg.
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
