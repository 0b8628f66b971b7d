#pragma once

#include "MemTable.h"
#include "SchemaUpgrade.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

class Database;

// A view's column that is a column of a table the view left-joins on that table's key: the
// view's row has the column of the joined row whose key the base table's row names.
struct JoinedColumn {
    FieldDef field;      // as the view names it
    QString table;       // the joined table
    QString key;         // its key
    QString baseColumn;  // the base table's column that names the joined row
    QString column;      // the joined table's column
};

// A trigram index of some of a table's text columns, by the table's key. The texts of a row whose
// state column is 0 are in the index's columns named as the table's, those of the other rows in
// the columns named stoppedPrefix and the table's name.
struct TextSearchIndex {
    QString table;        // the index, an FTS5 table
    QString key;          // the column whose value is the index's rowid
    QStringList columns;  // the indexed columns, named in the index as in the relation
    QString stateColumn;
    QString stoppedPrefix;
};

struct Relation {
    QString name;            // as declared
    bool isView = false;
    QString keyColumn;       // tables: the integer key; empty for views
    QString rowKey;          // a column unique to each row: a table's key, a view's declared one, or empty
    QStringList serverKept;  // columns the server keeps itself: no client writes them
    // Views with one row for each row of one table: that table, and the view's columns that
    // are its columns under their own names. A condition on those alone counts the view's
    // rows from the table, without the view's joins.
    QString baseTable;
    QStringList baseColumns;
    QHash<QString, QString> renamedBaseColumns;   // lower-case view name -> the base's column
    std::vector<JoinedColumn> joinedColumns;
    // Tables whose row count per value of one column a server table keeps (column, table).
    QString countedColumn;
    QString countsTable;
    // Tables whose row count per value of several columns a server table keeps (its column n):
    // that table and the columns.
    QString groupCountsTable;
    QStringList groupCountedColumns;
    TextSearchIndex textSearch;   // its table empty: none
    // For a view with a base table: that table as the view's rows (the view's columns that are
    // the table's, under the view's names, and its joined columns), made once as the schema loads.
    std::shared_ptr<const Relation> baseRows;

    const std::vector<FieldDef> &columns() const { return columns_; }
    void addColumn(FieldDef field);
    void addColumn(FieldDef field, const QString &sqlName);   // read as sqlName, named field.name
    void clearColumns();
    // By a hash of the lower-case name, made as the column is added: every fragment of every
    // read looks its columns up here.
    const FieldDef *column(QStringView columnName) const;   // case-insensitive
    // The column's name as an SQL identifier, quoted once; field is one of columns().
    const QString &quotedName(const FieldDef &field) const { return quotedNames_[size_t(&field - columns_.data())]; }
    bool isServerKept(QStringView columnName) const;
    const JoinedColumn *joinedColumn(QStringView columnName) const;   // case-insensitive

private:
    std::vector<FieldDef> columns_;
    std::vector<QString> quotedNames_;
    QHash<QString, qsizetype> columnIndex_;   // lower-case name
};

// The tables and views that clients may name, with the stream type of every column.
class Schema {
public:
    // Creates the schema in an empty database, or brings one of an earlier version to the
    // current one (SchemaUpgrade.h); throws DbError for a database it cannot bring there.
    static UpgradeReport create(Database &db);
    // Reads the relations of a database prepared by create(); server-only tables are left out,
    // and so are the tables that the schema does not make.
    static Schema load(Database &db);

    const Relation *relation(QStringView name) const;   // case-insensitive; nullptr when unknown
    std::vector<QString> relationNames() const;

private:
    QHash<QString, Relation> relations_;   // lower-case name
};

// Stream type of a declared SQLite column type such as "NVARCHAR(50)" or "DATETIME"; nullopt for
// a type the stream has none for, which fieldFromDeclaredType throws DbError for.
std::optional<FieldDef> streamFieldOf(const QString &name, const QString &declaredType);
FieldDef fieldFromDeclaredType(const QString &name, const QString &declaredType);

// The database's ordinary tables that the schema makes (not the trigram index's own tables).
QStringList schemaTablesIn(Database &db);

// The table's one INTEGER PRIMARY KEY column, which is its rowid; empty when it has none.
QString integerKeyOf(Database &db, const QString &table);

// A column that holds keys of a table's rows: of the rows that condition (SQL over the column's
// own table) picks, or of every row when it is empty.
struct ColumnReference {
    QString table;
    QString column;
    QString condition;
    QString referred;   // the table whose keys it holds
};

// The columns of the schema's tables that hold keys of rows: the declared foreign keys to a
// table's key, the operator columns, and the columns that name rows without a foreign key,
// which may have outlived what they name (a leaver's bills, a deleted sample's log rows).
std::vector<ColumnReference> columnReferences(Database &db);
