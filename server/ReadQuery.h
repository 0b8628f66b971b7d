#pragma once

#include "Schema.h"
#include "SqlTranslator.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

class Database;

// A read of one table or view as "AA_GetPackData/" asks for it, checked and
// translated; nothing of the client's text reaches SQLite unparsed.
struct ReadQuery {
    QString relationSql;              // "v_aa_goodslist" AS "a"
    QString fromSql;                  // relationSql [WHERE ...]
    QString rowKeySql;                // "a"."goodsid": unique to each row; may be empty
    QString selectList;
    QString orderBy;                  // may be empty
    QVariantList params;              // of the WHERE part
    // What countSql() counts and its bound values: fromSql; the view's base table with the
    // same condition when that names only the base's columns (the view's joins cannot change
    // the number of rows, and counting them costs); or the counts the triggers keep.
    QString countFromSql;
    QVariantList countParams;
    bool countsBaseTable = false;
    bool countsKept = false;          // countFromSql is the table of counts the triggers keep
    std::vector<FieldDef> fields;
    std::optional<qint64> top;
    bool usesNow = false;             // getdate() is bound: the query holds for this moment only

    QString countSql() const;
    // limit < 0: no limit (top still applies).
    QString selectSql(qint64 limit, qint64 offset) const;
};

// A relation as one reader may see it: all its columns or fewer, all rows or those of one owner.
struct ReadSource {
    const Relation *relation = nullptr;   // the schema's, or a copy with fewer columns
    QString qualifier;                    // the alias the client's fragments use
    QString ownerColumn;                  // empty: every row
    qint64 ownerId = 0;
    QString sharedFlag;                   // with ownerColumn: others' rows whose flag is 0 too
    QString hiddenFlag;                   // rows whose flag is not 0 are left out; empty: none
    const Schema *schema = nullptr;       // lets the condition search the lines' samples
};

// Throws sqlg::SqlError for any fragment outside the grammar or the source's columns.
ReadQuery buildReadQuery(const ReadSource &source, QStringView fieldList, QStringView sort, QStringView condition,
                         const QDateTime &now);
// Every column and row of the relation that tableName ("name [alias]") names.
ReadQuery buildReadQuery(const Schema &schema, QStringView tableName, QStringView fieldList, QStringView sort,
                         QStringView condition, const QDateTime &now);

// The relation named by "name [alias]"; throws sqlg::SqlError when unknown.
const Relation &namedRelation(const Schema &schema, const sqlg::TableRef &ref);
