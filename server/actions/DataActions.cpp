#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "BillNumbers.h"
#include "DataSetStream.h"
#include "DataSets.h"
#include "Database.h"
#include "DomainActions.h"
#include "OperatorAccess.h"
#include "ReadQuery.h"
#include "RowUses.h"
#include "SqlTranslator.h"
#include "TablePolicies.h"

#include <limits>

using sqlg::SqlError;

namespace {

const Relation &writableTable(const Schema &schema, const QString &name)
{
    const Relation &r = namedRelation(schema, sqlg::parseTableRef(name));
    if (r.isView || r.keyColumn.isEmpty())
        throw SqlError(QStringLiteral("不能写入视图：") + r.name);
    return r;
}

struct TableScope {
    explicit TableScope(const Relation &r) { scope.add(QString(), QString(), &r); }
    sqlg::Scope scope;
};

QString whereOrAll(const std::optional<sqlg::Fragment> &where)
{
    return where ? QStringLiteral(" WHERE ") + where->sql : QString();
}

qint64 countWhere(Database &db, const Relation &table, const std::optional<sqlg::Fragment> &where,
                  const QString &extra = QString(), const QVariantList &extraParams = {})
{
    QString sql = QStringLiteral("SELECT count(*) FROM ") + sqlg::quoteIdentifier(table.name) + whereOrAll(where);
    QVariantList params = where ? where->params : QVariantList();
    if (!extra.isEmpty()) {
        sql += (where ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + extra;
        params += extraParams;
    }
    return db.scalar(sql, params).toLongLong();
}

const FreeUpdate *freeUpdateFor(const Relation &table, const QString &assignments)
{
    const TablePolicy *policy = tablePolicy(table.name);
    if (!policy)
        return nullptr;
    QSet<QString> assigned;
    for (const sqlg::Assignment &a : sqlg::parseAssignments(assignments))
        assigned.insert(a.column);
    for (const FreeUpdate &f : policy->freeUpdates) {
        QSet<QString> allowed(f.columns.begin(), f.columns.end());
        if (allowed.contains(assigned))
            return &f;
    }
    return nullptr;
}

enum class CounterUse { None, Increments, Forbidden };

bool isIncrementByOne(const sqlg::Assignment &a)
{
    const sqlg::Expr *e = a.value.get();
    if (!e || e->kind != sqlg::Expr::Kind::Binary || e->op != QLatin1String("+") || e->args.size() != 2)
        return false;
    const sqlg::Expr &lhs = *e->args[0];
    const sqlg::Expr &rhs = *e->args[1];
    return lhs.kind == sqlg::Expr::Kind::Column && lhs.qualifier.isEmpty() && lhs.name == a.column
           && rhs.kind == sqlg::Expr::Kind::Integer && rhs.value.toLongLong() == 1;
}

// Counters change only by the exact increment "c=c+1"; an update of nothing else is free.
CounterUse counterUse(const Relation &table, const QString &assignments)
{
    const TablePolicy *policy = tablePolicy(table.name);
    if (!policy || policy->counters.isEmpty())
        return CounterUse::None;
    bool counters = false;
    bool others = false;
    for (const sqlg::Assignment &a : sqlg::parseAssignments(assignments)) {
        if (!policy->counters.contains(a.column, Qt::CaseInsensitive))
            others = true;
        else if (isIncrementByOne(a))
            counters = true;
        else
            return CounterUse::Forbidden;
    }
    return counters && !others ? CounterUse::Increments : CounterUse::None;
}

// Empty when the session may write the table; else the refusal.
QString checkWriteRight(const Session &session, const Relation &table, WriteKind kind)
{
    return hasRight(session, writeRightFor(table.name, kind)) ? QString() : NoRightText;
}

struct PageCounts {
    qint64 rows = 0;
    qint64 pages = 0;
};

// The asked page, or the last one when it lies beyond, into target. A page that
// ends the list before it is full tells the number of rows without a count.
PageCounts readPage(Database &db, const ReadQuery &q, qint64 askedPage, qint64 pageSize, MemTable &target)
{
    const qint64 tried = std::clamp<qint64>(askedPage, 1, std::numeric_limits<qint64>::max() / pageSize);
    readQuery(db, q.selectSql(pageSize, (tried - 1) * pageSize), q.params, q.fields, target);
    PageCounts counts;
    if (target.rowCount() > 0 && target.rowCount() < pageSize)
        counts.rows = (tried - 1) * pageSize + target.rowCount();
    else
        counts.rows = db.scalar(q.countSql(), q.params).toLongLong();
    counts.pages = (counts.rows + pageSize - 1) / pageSize;
    const qint64 shown = std::clamp<qint64>(askedPage, 1, std::max<qint64>(counts.pages, 1));
    if (shown != tried)
        readQuery(db, q.selectSql(pageSize, (shown - 1) * pageSize), q.params, q.fields, target);
    return counts;
}

// The read as the session may make it: every column and row; only lookup columns
// (in the field list, the condition and the sort); or the operator's own rows.
ReadQuery allowedReadQuery(const ActionContext &ctx)
{
    const QString fields = ctx.text("fldname");
    const QString sort = ctx.text("sort");
    const QString condition = ctx.text("condition");
    const sqlg::TableRef ref = sqlg::parseTableRef(ctx.text("tablename"));
    const Relation &relation = namedRelation(ctx.server.schema(), ref);
    ReadSource source{&relation, ref.alias.isEmpty() ? relation.name : ref.alias};
    ReadQuery full = buildReadQuery(source, fields, sort, condition, ctx.now);
    const Session &session = *ctx.session;
    const ReadGrant grant = readGrantFor(relation.name, session.administrator, session.rights);
    if (grant.everything)
        return full;
    if (!grant.lookupColumns.isEmpty()) {
        const Relation lookups = restricted(relation, grant.lookupColumns);
        try {
            ReadQuery q = buildReadQuery(ReadSource{&lookups, source.qualifier}, fields, sort, condition, ctx.now);
            if (q.fields.size() == full.fields.size())   // a "*" selects no column beyond them
                return q;
        } catch (const SqlError &) {
            // it names a column beyond the lookups: the owner's rows may still be read
        }
    }
    if (grant.ownerColumn.isEmpty())
        throw ActionRefusal(NoRightText);
    source.ownerColumn = grant.ownerColumn;
    source.ownerId = session.opId;
    return buildReadQuery(source, fields, sort, condition, ctx.now);
}

Reply getPackData(ActionContext &ctx)
{
    const ReadQuery q = allowedReadQuery(ctx);
    auto db = ctx.server.pool().acquire();
    MemTable rows;
    PageCounts counts;
    if (ctx.integer("flag") == 1) {
        const TablePolicy *policy = tablePolicy(sqlg::parseTableRef(ctx.text("tablename")).name);
        const ServerSettings &settings = ctx.server.settings();
        const int pageSize = policy && policy->lookupSource ? settings.lookupPageSize : settings.pageSize;
        counts = readPage(*db, q, ctx.integer("curpage"), std::max(1, pageSize), rows);
    } else {
        readQuery(*db, q.selectSql(-1, 0), q.params, q.fields, rows);
        counts.rows = rows.rowCount();   // every row was read
        counts.pages = counts.rows > 0 ? 1 : 0;
    }
    return Reply()
        .add(QStringLiteral("msg"), QString())
        .add(QStringLiteral("datacontent"), dataSetToBase64(rows))
        .add(QStringLiteral("datapage"), counts.pages)
        .add(QStringLiteral("datacount"), counts.rows);
}

Reply insertRow(ActionContext &ctx)
{
    const Relation &table = writableTable(ctx.server.schema(), ctx.text("tbname"));
    if (QString refusal = checkWriteRight(*ctx.session, table, WriteKind::Insert); !refusal.isEmpty())
        return Reply::message(refusal).add(QStringLiteral("mytbid"), 0);
    if (ctx.text("tbid").trimmed().compare(table.keyColumn, Qt::CaseInsensitive) != 0)
        throw SqlError(QStringLiteral("主键字段不正确：") + ctx.text("tbid"));
    TableScope ts(table);
    sqlg::Translator translator(ts.scope, ctx.now);
    sqlg::InsertParts parts = translator.insert(ctx.text("fldname"), ctx.text("fldcontent"));
    std::optional<sqlg::Fragment> duplicate = translator.condition(ctx.text("condition"));
    bool numbered = ctx.integer("billflag") == 1 && table.column(u"tablecode");

    auto db = ctx.server.pool().acquire();
    qint64 newId = 0;
    QString msg;
    writeGuardingAccess(*ctx.session, *db, table.name, [&] {
        if (duplicate && countWhere(*db, table, duplicate) > 0) {
            msg = QStringLiteral("【") + ctx.text("repeat") + QStringLiteral("】已存在，请重新输入！");
            return;
        }
        db->run(QStringLiteral("INSERT INTO ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" (")
                    + parts.columns + QStringLiteral(") VALUES (") + parts.values.sql + u')',
                parts.values.params);
        newId = db->lastInsertId();
        if (numbered) {
            QString key = sqlg::quoteIdentifier(table.keyColumn);
            QString code = db->scalar(QStringLiteral("SELECT ifnull(tablecode,'') FROM ") + sqlg::quoteIdentifier(table.name)
                                          + QStringLiteral(" WHERE ") + key + QStringLiteral("=?"),
                                      {newId})
                               .toString();
            if (code.isEmpty())
                db->run(QStringLiteral("UPDATE ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" SET tablecode=? WHERE ")
                            + key + QStringLiteral("=?"),
                        {nextBillNumber(*db, ctx.integer("billid"), table.name, ctx.now), newId});
        }
    });
    return Reply::message(msg).add(QStringLiteral("mytbid"), newId);
}

Reply updateRows(ActionContext &ctx)
{
    const Relation &table = writableTable(ctx.server.schema(), ctx.text("tbname"));
    TableScope ts(table);
    sqlg::Translator translator(ts.scope, ctx.now);
    sqlg::Fragment set = translator.assignments(ctx.text("fldcontent"));
    std::optional<sqlg::Fragment> where = translator.condition(ctx.text("condition"));
    std::optional<sqlg::Fragment> checkId = translator.condition(ctx.text("checkid"));
    std::optional<sqlg::Fragment> checkField = translator.condition(ctx.text("checkfld"));
    if (!where)
        throw SqlError(QStringLiteral("修改条件不能为空"));

    const CounterUse counters = counterUse(table, ctx.text("fldcontent"));
    if (counters == CounterUse::Forbidden)
        return Reply::message(NoRightText);
    QString ownRowCondition;
    QVariantList ownRowParams;
    QString refusal = counters == CounterUse::Increments ? QString() : checkWriteRight(*ctx.session, table, WriteKind::Update);
    if (!refusal.isEmpty()) {
        const FreeUpdate *free = freeUpdateFor(table, ctx.text("fldcontent"));
        if (!free || (!free->right.isEmpty() && !hasRight(*ctx.session, free->right)))
            return Reply::message(refusal);
        if (free->ownRowOnly) {
            ownRowCondition = sqlg::quoteIdentifier(table.keyColumn) + QStringLiteral("=?");
            ownRowParams = {ctx.session->opId};
        }
    }

    auto db = ctx.server.pool().acquire();
    QString msg;
    writeGuardingAccess(*ctx.session, *db, table.name, [&] {
        if (checkField) {
            QString notSelf;
            QVariantList notSelfParams;
            if (checkId) {
                notSelf = QStringLiteral("NOT ") + checkId->sql;
                notSelfParams = checkId->params;
            }
            if (countWhere(*db, table, checkField, notSelf, notSelfParams) > 0) {
                msg = QStringLiteral("数据已存在，请重新输入！");
                return;
            }
        }
        QString sql = QStringLiteral("UPDATE ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" SET ") + set.sql
                      + whereOrAll(where);
        QVariantList params = set.params + where->params;
        if (!ownRowCondition.isEmpty()) {
            sql += QStringLiteral(" AND ") + ownRowCondition;
            params += ownRowParams;
        }
        db->run(sql, params);
    });
    return Reply::message(msg);
}

Reply deleteRows(ActionContext &ctx)
{
    const Relation &table = writableTable(ctx.server.schema(), ctx.text("tbname"));
    if (QString refusal = checkWriteRight(*ctx.session, table, WriteKind::Delete); !refusal.isEmpty())
        return Reply::message(refusal);
    TableScope ts(table);
    sqlg::Translator translator(ts.scope, ctx.now);
    std::optional<sqlg::Fragment> where = translator.condition(ctx.text("condition"));
    if (!where)
        throw SqlError(QStringLiteral("删除条件不能为空"));
    auto db = ctx.server.pool().acquire();
    QString msg;
    writeGuardingAccess(*ctx.session, *db, table.name, [&] {
        msg = rowUseRefusal(*db, table, where->sql, where->params);
        if (msg.isEmpty())
            db->run(QStringLiteral("DELETE FROM ") + sqlg::quoteIdentifier(table.name) + whereOrAll(where), where->params);
    });
    return Reply::message(msg);
}

}  // namespace

void registerDataActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("AA_GetPackData"), getPackData, SessionPolicy::Required);
    registry.add(QStringLiteral("AA_Insert1"), insertRow, SessionPolicy::Required);
    registry.add(QStringLiteral("AA_Update1"), updateRows, SessionPolicy::Required);
    registry.add(QStringLiteral("AA_Delete1"), deleteRows, SessionPolicy::Required);
}
