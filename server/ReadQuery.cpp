#include "ReadQuery.h"

#include "Database.h"

using sqlg::SqlError;

const Relation &namedRelation(const Schema &schema, const sqlg::TableRef &ref)
{
    const Relation *r = schema.relation(ref.name);
    if (!r)
        throw SqlError(QStringLiteral("未知的表或视图：") + ref.name);
    return *r;
}

namespace {

// The rows a condition selects by the kept counts of column: every row (an empty value), the
// rows of one value, or nullopt when it says more than "1=1 and column=value".
struct CountedRows {
    std::optional<QVariant> value;
};
std::optional<CountedRows> countedRows(const sqlg::Expr *e, const QString &qualifier, const QString &column)
{
    using K = sqlg::Expr::Kind;
    if (!e || sqlg::isConstantTrue(*e))
        return CountedRows{};
    if (e->kind == K::Binary && e->op == QLatin1String("and")) {
        std::optional<CountedRows> rows = CountedRows{};
        for (const sqlg::ExprPtr &term : e->args) {
            const std::optional<CountedRows> part = countedRows(term.get(), qualifier, column);
            if (!part || (part->value && rows->value))
                return std::nullopt;
            if (part->value)
                rows = part;
        }
        return rows;
    }
    if (e->kind != K::Binary || e->op != QLatin1String("=") || e->args.size() != 2)
        return std::nullopt;
    const sqlg::Expr *col = e->args[0].get(), *literal = e->args[1].get();
    if (col->kind != K::Column)
        std::swap(col, literal);
    if (col->kind != K::Column || col->name.compare(column, Qt::CaseInsensitive) != 0
        || (!col->qualifier.isEmpty() && col->qualifier != qualifier) || literal->kind != K::Integer)
        return std::nullopt;
    return CountedRows{sqlg::boundValue(*literal)};
}

// The count from the table the triggers keep, when the condition needs nothing more.
void setKeptCount(ReadQuery &q, const Relation &table, const ReadSource &source, QStringView condition)
{
    if (table.countsTable.isEmpty() || q.top || source.limitsRows())
        return;
    const sqlg::ExprPtr where = sqlg::parseCondition(condition);
    const std::optional<CountedRows> rows = countedRows(where.get(), source.qualifier.toLower(), table.countedColumn);
    if (!rows)
        return;
    q.countFromSql = sqlg::quoteIdentifier(table.countsTable);
    q.countParams.clear();
    if (rows->value) {
        q.countFromSql += QStringLiteral(" WHERE ") + sqlg::quoteIdentifier(table.countedColumn) + QStringLiteral("=?");
        q.countParams << *rows->value;
    }
    q.countsKept = true;
}

// The count of a condition that names only columns whose rows the triggers count together: the
// sum of the counts that pass it, since a row passes just when its columns' count does.
void setGroupedCount(ReadQuery &q, const Relation &table, const ReadSource &source, QStringView condition,
                     const QDateTime &now)
{
    if (q.countsKept || table.groupCountsTable.isEmpty() || q.top || source.limitsRows())
        return;
    Relation counts;
    counts.name = table.groupCountsTable;
    for (const FieldDef &f : table.columns())
        if (table.groupCountedColumns.contains(f.name, Qt::CaseInsensitive) && table.quotedName(f) == sqlg::quoteIdentifier(f.name))
            counts.addColumn(f);
    for (const JoinedColumn &j : table.joinedColumns)
        if (table.groupCountedColumns.contains(j.baseColumn, Qt::CaseInsensitive))
            counts.joinedColumns.push_back(j);
    ReadSource countsSource = source;
    countsSource.relation = &counts;
    try {
        const ReadQuery c = buildReadQuery(countsSource, u"", u"", condition, now);
        q.countFromSql = c.fromSql;
        q.countParams = c.params;
        q.countsKept = true;
    } catch (const sqlg::SqlError &) {
        // it names a column beyond the counted ones
    }
}

// The page's keys from the base table's rows alone, in the list's order: where that order
// names the row key (so that it is whole and the same rows come in the same order) and only the
// base table's own columns, which the key's table holds. SQLite then walks an index of the base
// table, or sorts its keys alone, and joins only the page's rows.
void setPageKeys(ReadQuery &q, const ReadQuery &base, const Relation &view, const ReadSource &baseSource,
                 QStringView sort, const QDateTime &now)
{
    const Relation &rows = *baseSource.relation;
    if (q.reversedOrderBy.isEmpty() || q.top || rows.keyColumn.compare(view.rowKey, Qt::CaseInsensitive) != 0)
        return;
    sqlg::Scope scope;
    scope.add(baseSource.qualifier, baseSource.qualifier, &rows);
    const sqlg::Translator translator(scope, now);
    try {
        for (const sqlg::SortItem &item : sqlg::parseSortList(sort))
            if (scope.resolve(item.column.qualifier, item.column.name).joined)
                return;
        q.keysOrderBy = translator.sortList(sort);
        q.keysReversedOrderBy = translator.sortList(sort, true);
    } catch (const sqlg::SqlError &) {
        return;   // it sorts by a column the view adds
    }
    q.keysFromSql = base.fromSql;
    q.keysParams = base.params;
    q.keySql = sqlg::quoteIdentifier(baseSource.qualifier) + u'.' + sqlg::quoteIdentifier(rows.keyColumn);
}

// The order of the keys a search finds: their own where the list is in the order of its key
// alone and they come in it; else the base table's order of the page's keys.
struct KeysOrder {
    QString order;
    QString reversed;
    bool ownOrder = false;   // the keys' own: a page is read from the first of them
};
std::optional<KeysOrder> searchKeysOrder(const ReadQuery &q, const sqlg::IndexedSearch &search, const sqlg::Scope &scope,
                                         QStringView sort)
{
    const std::vector<sqlg::SortItem> items = sqlg::parseSortList(sort);
    if (search.keysInOrder && items.size() == 1
        && scope.resolve(items.front().column.qualifier, items.front().column.name).sql == search.keySql) {
        const QString k = QStringLiteral("\"mox_found\".\"k\"");
        const bool descending = items.front().descending;
        return KeysOrder{k + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")),
                         k + (descending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")), true};
    }
    if (!q.keysOrderBy.isEmpty())
        return KeysOrder{q.keysOrderBy, q.keysReversedOrderBy};
    if (!q.reversedOrderBy.isEmpty() && !q.rowKeySql.isEmpty())
        return KeysOrder{q.orderBy, q.reversedOrderBy};
    return std::nullopt;
}

// Where the condition holds a search of a text index: the read that walks the keys it finds,
// joined to the rows (rowsSql, of rows as source reads them) that the other terms test, for
// the page and the count; where the search is the whole condition, counted from the keys alone.
void setIndexedSearch(ReadQuery &q, const ReadSource &source, const QString &rowsSql, QStringView sort,
                      QStringView condition, const QDateTime &now)
{
    if (q.top || source.limitsRows())
        return;
    sqlg::Scope scope;
    scope.add(source.qualifier, source.qualifier, source.relation);
    scope.allowLineSubqueries(source.schema);
    const std::optional<sqlg::IndexedSearch> search = sqlg::Translator(scope, now).indexedSearch(condition);
    if (!search)
        return;
    auto indexed = std::make_shared<ReadQuery>(q);
    const QString found = search->keys.sql + QStringLiteral(" AS \"mox_found\"");
    QString keysFrom = found + QStringLiteral(" CROSS JOIN ") + rowsSql + QStringLiteral(" ON ") + search->keySql
                       + QStringLiteral("=\"mox_found\".\"k\"");
    QVariantList keysParams = search->keys.params;
    if (search->rest) {
        keysFrom += QStringLiteral(" WHERE ") + search->rest->sql;
        keysParams += search->rest->params;
    }
    // Every key the index holds is a row's, and every line's names its row.
    indexed->countFromSql = search->rest ? keysFrom : found;
    indexed->countParams = search->rest ? keysParams : search->keys.params;
    indexed->countsBaseTable = true;
    indexed->countsKept = false;
    if (const std::optional<KeysOrder> order = searchKeysOrder(q, *search, scope, sort)) {
        indexed->keysFromSql = keysFrom;
        indexed->keysParams = keysParams;
        indexed->keySql = QStringLiteral("\"mox_found\".\"k\"");
        indexed->keysOrderBy = order->order;
        indexed->keysReversedOrderBy = order->reversed;
        indexed->countsWithPage = !order->ownOrder;
    }
    q.indexed = std::move(indexed);
    q.indexedWhen = search->whenNoJoinedRow.sql;
    q.indexedWhenParams = search->whenNoJoinedRow.params;
}

// What countSql() counts: the rows as read; for a row-preserving view whose condition names
// only its base table's columns (under their own names or the view's) and terms on the
// columns of the tables it joins, the base table's rows; and where the triggers keep the
// count the condition asks for (per use state, or per use state and category), that count. The
// same base rows give the pages' keys.
void setCount(ReadQuery &q, const ReadSource &source, QStringView sort, QStringView condition, const QDateTime &now)
{
    q.countFromSql = q.fromSql;
    q.countParams = q.params;
    const Relation &relation = *source.relation;
    const Relation *baseRows = source.schema ? relation.baseRows.get() : nullptr;
    if (baseRows) {
        ReadSource baseSource = source;
        baseSource.relation = baseRows;
        try {
            const ReadQuery b = buildReadQuery(baseSource, u"", u"", condition, now);
            q.countFromSql = b.fromSql;
            q.countParams = b.params;
            q.countsBaseTable = true;
            setPageKeys(q, b, relation, baseSource, sort, now);
            setIndexedSearch(q, baseSource, b.relationSql, sort, condition, now);
        } catch (const sqlg::SqlError &) {
            return;   // it names a column the view adds: counted over the view
        }
    } else if (!relation.isView) {
        setIndexedSearch(q, source, q.relationSql, sort, condition, now);
    }
    const Relation &table = baseRows ? *baseRows : relation;
    setKeptCount(q, table, source, condition);
    setGroupedCount(q, table, source, condition, now);
}

bool namesRowKey(const sqlg::Scope &scope, QStringView sort, const QString &rowKeySql)
{
    if (rowKeySql.isEmpty())
        return false;
    const std::vector<sqlg::SortItem> items = sqlg::parseSortList(sort);
    return std::any_of(items.begin(), items.end(), [&](const sqlg::SortItem &item) {
        return scope.resolve(item.column.qualifier, item.column.name).sql == rowKeySql;
    });
}

}  // namespace

ReadQuery buildReadQuery(const ReadSource &source, QStringView fieldList, QStringView sort, QStringView condition,
                         const QDateTime &now)
{
    const Relation &relation = *source.relation;
    sqlg::Scope scope;
    scope.add(source.qualifier, source.qualifier, &relation);
    scope.allowLineSubqueries(source.schema);
    sqlg::Translator translator(scope, now);

    ReadQuery q;
    sqlg::Selection selection = translator.fieldList(fieldList.trimmed().isEmpty() ? u"*" : fieldList);
    q.selectList = selection.sql;
    q.fields = std::move(selection.fields);
    q.top = selection.top;
    q.orderBy = translator.sortList(sort);
    const QString qualifier = sqlg::quoteIdentifier(source.qualifier);
    q.relationSql = sqlg::quoteIdentifier(relation.name) + QStringLiteral(" AS ") + qualifier;
    q.fromSql = q.relationSql;
    if (!relation.rowKey.isEmpty())
        q.rowKeySql = qualifier + u'.' + sqlg::quoteIdentifier(relation.rowKey);
    if (namesRowKey(scope, sort, q.rowKeySql))
        q.reversedOrderBy = translator.sortList(sort, true);
    std::optional<sqlg::Fragment> where = translator.condition(condition);
    QString whereSql = where ? where->sql : QString();
    if (where)
        q.params = where->params;
    if (!source.ownerColumn.isEmpty()) {
        QString owner = qualifier + u'.' + sqlg::quoteIdentifier(source.ownerColumn) + QStringLiteral("=?");
        if (!source.sharedFlag.isEmpty())
            owner = u'(' + owner + QStringLiteral(" OR ") + qualifier + u'.' + sqlg::quoteIdentifier(source.sharedFlag)
                    + QStringLiteral("=0)");
        whereSql = where ? owner + QStringLiteral(" AND (") + whereSql + u')' : owner;
        q.params.prepend(source.ownerId);
    }
    if (!source.hiddenFlag.isEmpty()) {
        const QString shown = qualifier + u'.' + sqlg::quoteIdentifier(source.hiddenFlag) + QStringLiteral("=0");
        whereSql = whereSql.isEmpty() ? shown : shown + QStringLiteral(" AND (") + whereSql + u')';
    }
    if (!whereSql.isEmpty())
        q.fromSql += QStringLiteral(" WHERE ") + whereSql;
    q.usesNow = translator.usedNow();
    setCount(q, source, sort, condition, now);
    return q;
}

ReadQuery buildReadQuery(const Schema &schema, QStringView tableName, QStringView fieldList, QStringView sort,
                         QStringView condition, const QDateTime &now)
{
    sqlg::TableRef ref = sqlg::parseTableRef(tableName);
    const Relation &relation = namedRelation(schema, ref);
    ReadSource source{&relation, ref.alias.isEmpty() ? relation.name : ref.alias};
    source.schema = &schema;
    return buildReadQuery(source, fieldList, sort, condition, now);
}

const ReadQuery &ReadQuery::planned(Database &db) const
{
    if (!indexed || (!indexedWhen.isEmpty() && !db.scalar(QStringLiteral("SELECT ") + indexedWhen, indexedWhenParams).toBool()))
        return *this;
    return *indexed;
}

QString ReadQuery::countSql() const
{
    if (countsKept)
        return QStringLiteral("SELECT ifnull(sum(n), 0) FROM ") + countFromSql;
    if (countsBaseTable && !top)
        return QStringLiteral("SELECT count(*) FROM ") + countFromSql;
    // Counted over a subquery that keeps its LIMIT (so SQLite does not flatten it
    // into the aggregate): there SQLite omits a view's left joins that cannot
    // change the number of rows, which it does not do under count(*) itself.
    const qint64 limit = top ? *top : -1;
    return QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 LIMIT %2)").arg(countFromSql).arg(limit);
}

sqlg::Fragment ReadQuery::selectSql(qint64 limit, qint64 offset) const
{
    if (top) {
        // top N limits the whole result; a page is cut from within it.
        qint64 remaining = std::max<qint64>(0, *top - offset);
        limit = limit < 0 ? remaining : std::min(limit, remaining);
    }
    const bool paged = limit >= 0 || offset > 0;
    if (paged && !keysFromSql.isEmpty())
        return pageByKeys(keySql, keysFromSql, keysParams, keysOrderBy, limit, offset);
    // A later page: the rows skipped are found by their keys alone (so SQLite drops the joins
    // the condition and sort do not need).
    if (offset > 0 && !orderBy.isEmpty() && !rowKeySql.isEmpty())
        return pageByKeys(rowKeySql, fromSql, params, orderBy, limit, offset);
    const QString order = orderBy.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderBy;
    sqlg::Fragment read{QStringLiteral("SELECT ") + selectList + QStringLiteral(" FROM ") + fromSql + order, params};
    if (paged) {
        read.sql += QStringLiteral(" LIMIT ? OFFSET ?");
        read.params << limit << offset;
    }
    return read;
}

sqlg::Fragment ReadQuery::selectSqlFromEnd(qint64 limit, qint64 offsetFromEnd) const
{
    if (!keysFromSql.isEmpty())
        return pageByKeys(keySql, keysFromSql, keysParams, keysReversedOrderBy, limit, offsetFromEnd);
    return pageByKeys(rowKeySql, fromSql, params, reversedOrderBy, limit, offsetFromEnd);
}

sqlg::Fragment ReadQuery::pageByKeys(const QString &key, const QString &keysFrom, const QVariantList &keysFromParams,
                                     const QString &keysOrder, qint64 limit, qint64 offset) const
{
    const QString pageKeys = QStringLiteral(" FROM ") + keysFrom + QStringLiteral(" ORDER BY ") + keysOrder
                             + QStringLiteral(" LIMIT ? OFFSET ?");
    const QString order = QStringLiteral(" ORDER BY ") + orderBy;
    // Where every key is found and ordered for the page anyway, a window counts them there.
    sqlg::Fragment read{
        countsWithPage ? QStringLiteral("SELECT ") + selectList + QStringLiteral(",\"mox_page\".\"n\" FROM (SELECT ") + key
                             + QStringLiteral(" AS \"k\",count(*) OVER () AS \"n\"") + pageKeys + QStringLiteral(") AS \"mox_page\" CROSS JOIN ")
                             + relationSql + QStringLiteral(" ON ") + rowKeySql + QStringLiteral("=\"mox_page\".\"k\"") + order
                       : QStringLiteral("SELECT ") + selectList + QStringLiteral(" FROM ") + relationSql + QStringLiteral(" WHERE ")
                             + rowKeySql + QStringLiteral(" IN (SELECT ") + key + pageKeys + u')' + order,
        keysFromParams};
    read.params << limit << offset;
    return read;
}
