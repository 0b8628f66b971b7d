#pragma once

#include "MemTable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class Database;

struct Relation {
    QString name;            // as declared
    bool isView = false;
    QString keyColumn;       // tables: the integer key; empty for views
    QString rowKey;          // a column unique to each row: a table's key, a view's declared one, or empty
    std::vector<FieldDef> columns;
    QStringList serverKept;  // columns the server keeps itself: no client writes them
    // Views with one row for each row of one table: that table, and the view's columns that
    // are its columns under their own names. A condition on those alone counts the view's
    // rows from the table, without the view's joins.
    QString baseTable;
    QStringList baseColumns;
    // Tables whose row count per value of one column a server table keeps (column, table).
    QString countedColumn;
    QString countsTable;

    const FieldDef *column(QStringView columnName) const;   // case-insensitive
    bool isServerKept(QStringView columnName) const;
};

// The tables and views that clients may name, with the stream type of every column.
class Schema {
public:
    // Creates the schema in an empty database, or brings one of an earlier version to the
    // current one (SchemaUpgrade.h); throws DbError for a database it cannot bring there.
    static void create(Database &db);
    // Reads the relations of a database prepared by create(); server-only tables are left out.
    static Schema load(Database &db);

    const Relation *relation(QStringView name) const;   // case-insensitive; nullptr when unknown
    std::vector<QString> relationNames() const;

private:
    QHash<QString, Relation> relations_;   // lower-case name
};

// Stream type of a declared SQLite column type such as "NVARCHAR(50)" or "DATETIME".
FieldDef fieldFromDeclaredType(const QString &name, const QString &declaredType);
