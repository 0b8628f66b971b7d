#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

// The three local database files beside the program (SQLite 3 databases under their
// historical names). Each thread gets its own connection to each file.
enum class LocalFile { ConCfg, GridCfg, PrintCfg };

namespace LocalStore {

QString fileName(LocalFile file);         // "cltconcfg.mdb", "cltgridcfg.mdb", "cltprintcfg.mdb"
QString connectionName(LocalFile file);   // "PoolConCfg", "PoolGridCfg", "PoolPrintCfg"

// The folder that holds the files (the program folder); set at start-up.
void setFolder(const QString &folder);
QString folder();
QString filePath(LocalFile file);

// The calling thread's connection to the file, opened on first use. A missing file is not
// created: the result is then not open and lastError() says why.
QSqlDatabase database(LocalFile file);
// Closes the calling thread's connections (worker threads do it by themselves when they end).
void closeThreadConnections();

// printcfg keeps in filedigest the digest of each style's template file as it was last installed,
// synced or uploaded on this computer: a file that differs from it was changed here since. A file
// from before the column gets it when first opened, each row with the digest of its file then.
QString printFileDigest(const QByteArray &bytes);
// Of the file at path; empty when it does not exist or cannot be read.
QString printFileDigestOf(const QString &path);

// Yes/no columns sorted on keep the Access convention: set is -1.
constexpr int accessBool(bool value) { return value ? -1 : 0; }

// The one row of srvcfg, with the access code in clear.
struct ServerConfig {
    int srvflag = 0;
    QString srvname;
    int srvport = 0;
    QString srvpwd;
};

struct ServerConfigLoad {
    std::optional<ServerConfig> row;   // none when the table is empty
    QString error;                     // the file could not be read
    QString warning;                   // the stored code could not be unlocked; srvpwd is empty
};

ServerConfigLoad loadServerConfig();
// Inserts the row or updates the one there is, with the access code protected.
// Empty on success, else why it failed.
QString saveServerConfig(const ServerConfig &config);

}
