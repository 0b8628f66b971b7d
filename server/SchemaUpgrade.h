#pragma once

#include <QString>
#include <QStringList>

class Database;

// PRAGMA user_version holds the schema version: 0 for the databases that servers made before
// it was counted, one more with every upgrade step.
int currentSchemaVersion();

// "table", "view", "index" or "trigger" for what the schema files make under that name
// (case-insensitive), empty for anything else: the tables a database has beside them are its
// own, kept as they are and never served.
QString typeInCurrentSchema(const QString &name);

// Creates the tables, views, indexes and triggers of the schema files in an empty database, at
// the current version, with the free pages given back by incremental vacuum.
void createCurrentSchema(Database &db);

// What an upgrade leaves to the server once it has committed.
struct UpgradeReport {
    QStringList freedFiles;   // the stored files of the attachments it removed
    QStringList keptMisfits;  // for the server's log: the values kept though their column cannot read them
};

// Brings a database of an earlier version to the current one in place: first a backup copy of
// the file beside it, named after the version it holds, then every step from that version on in
// one transaction, then one VACUUM for incremental vacuum when the file has none yet. Does
// nothing else to a database at the current version. Throws DbError for a newer database, and
// for a step that fails: the transaction is rolled back, so the file stays as it was, and the
// message names the backup.
UpgradeReport upgradeSchema(Database &db);
