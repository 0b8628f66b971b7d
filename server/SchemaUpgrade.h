#pragma once

class Database;

// PRAGMA user_version holds the schema version: 0 for the databases that servers made before
// it was counted, one more with every upgrade step.
int currentSchemaVersion();

// Creates the tables, views, indexes and triggers of the schema files in an empty database, at
// the current version.
void createCurrentSchema(Database &db);

// Brings a database of an earlier version to the current one in place: first a backup copy of
// the file beside it, named after the version it holds, then every step from that version on in
// one transaction. Does nothing to a database at the current version. Throws DbError for a newer
// database, and for a step that fails: the transaction is rolled back, so the file stays as it
// was, and the message names the backup.
void upgradeSchema(Database &db);
