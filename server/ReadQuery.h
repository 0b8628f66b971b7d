#pragma once

#include "Schema.h"
#include "SqlTranslator.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <memory>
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
    // orderBy with every direction turned, where orderBy names the row key (so that it orders
    // the rows wholly, and the turned order is the same rows from the end); else empty.
    QString reversedOrderBy;
    QVariantList params;              // of the WHERE part
    // What countSql() counts and its bound values: fromSql; the view's base table with the
    // same condition when that names only the base's columns (the view's joins cannot change
    // the number of rows, and counting them costs); or the counts the triggers keep.
    QString countFromSql;
    QVariantList countParams;
    bool countsBaseTable = false;
    bool countsKept = false;          // countFromSql is the table of counts the triggers keep
    // Where the view's rows are its base table's and the order needs only the table's columns:
    // the table with the condition, its key and the order on it, which find a page's keys
    // without the view's joins (pageByKeys). Else keysFromSql is empty.
    QString keysFromSql;
    QVariantList keysParams;
    QString keySql;
    QString keysOrderBy;
    QString keysReversedOrderBy;
    std::vector<FieldDef> fields;
    std::optional<qint64> top;
    bool usesNow = false;             // getdate() is bound: the query holds for this moment only
    // Where the condition holds a search of a text index (sqlg::IndexedSearch): the same read with
    // its count and the page's keys from the keys that search finds, used while indexedWhen
    // holds (empty: always). Null where there is none.
    std::shared_ptr<const ReadQuery> indexed;
    QString indexedWhen;
    QVariantList indexedWhenParams;
    // Where a page's keys are picked from every key the search finds (which do not come in the
    // page's order): each row of a page's read holds, after the fields, the number of rows of
    // the whole list, counted along with the keys instead of by a second search.
    bool countsWithPage = false;

    // The read to run now: indexed where it applies.
    const ReadQuery &planned(Database &db) const;

    QString countSql() const;
    // The page's read with every bound value: limit and offset are bound too, so that one
    // prepared statement serves every page. limit < 0: no limit (top still applies).
    sqlg::Fragment selectSql(qint64 limit, qint64 offset) const;
    // Whether a page may be read from the end of the list (reversedOrderBy, and no top).
    bool readsFromEnd() const { return !reversedOrderBy.isEmpty() && !top; }
    // The page of limit rows that ends offsetFromEnd rows before the end, in orderBy's order.
    sqlg::Fragment selectSqlFromEnd(qint64 limit, qint64 offsetFromEnd) const;

private:
    // The page's keys (key, read from keysFrom in keysOrder), then only the page's own rows,
    // read whole, in orderBy's order: the rows skipped are found without the view's joins.
    sqlg::Fragment pageByKeys(const QString &key, const QString &keysFrom, const QVariantList &keysFromParams,
                              const QString &keysOrder, qint64 limit, qint64 offset) const;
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

    // Whether the read rules leave rows out: a count made beside the rows (the triggers' kept
    // counts, the text index's keys) would count those too.
    bool limitsRows() const { return !ownerColumn.isEmpty() || !hiddenFlag.isEmpty(); }
};

// Throws sqlg::SqlError for any fragment outside the grammar or the source's columns.
ReadQuery buildReadQuery(const ReadSource &source, QStringView fieldList, QStringView sort, QStringView condition,
                         const QDateTime &now);
// Every column and row of the relation that tableName ("name [alias]") names.
ReadQuery buildReadQuery(const Schema &schema, QStringView tableName, QStringView fieldList, QStringView sort,
                         QStringView condition, const QDateTime &now);

// The relation named by "name [alias]"; throws sqlg::SqlError when unknown.
const Relation &namedRelation(const Schema &schema, const sqlg::TableRef &ref);
