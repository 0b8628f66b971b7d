#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

class Database;
struct Relation;

// Why rows of table may not be deleted: the refusal when any of the rows that where selects
// (all rows for an empty where) is still used by another table, or is a category with children
// outside the selection; empty when they may go. Runs inside the delete's transaction.
QString rowUseRefusal(Database &db, const Relation &table, const QString &where, const QVariantList &params);

// Deletes the rows that rows of ownerTable own (its policy's owned rows: private notes, grid
// rows, rights rows, attachments), of the owners whose keys owners picks: a condition on the
// owning column such as "IN (SELECT ...)". Returns the attachment files to remove once the
// transaction has committed (FileStore.h).
QStringList deleteOwnedRows(Database &db, const QString &ownerTable, const QString &owners, const QVariantList &params);

// The same for the owners that are gone: what a delete that kept the owned rows left behind.
QStringList deleteOrphanedRows(Database &db);
