#pragma once

#include <QString>
#include <QVariantList>

class Database;
struct Relation;

// Why rows of table may not be deleted: the refusal when any of the rows that where selects
// (all rows for an empty where) is still used by another table, or is a category with children
// outside the selection; empty when they may go. Runs inside the delete's transaction.
QString rowUseRefusal(Database &db, const Relation &table, const QString &where, const QVariantList &params);
