#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "Base64.h"
#include "BillNumbers.h"
#include "CommittedCache.h"
#include "DataSetStream.h"
#include "DataSets.h"
#include "Database.h"
#include "DomainActions.h"
#include "FileStore.h"
#include "OperatorAccess.h"
#include "ReadQuery.h"
#include "RowUses.h"
#include "SqlTranslator.h"
#include "StaffRules.h"
#include "TablePolicies.h"

#include <limits>

using sqlg::SqlError;

namespace {

struct TableScope {
    explicit TableScope(const Relation &r) { scope.add(QString(), QString(), &r); }
    sqlg::Scope scope;
};

// The rows of rows (a condition on the table) that also meet extra, counted.
qint64 countWhere(Database &db, const Relation &table, const sqlg::Fragment &rows, const QString &extra = QString(),
                  const QVariantList &extraParams = {})
{
    QString sql = QStringLiteral("SELECT count(*) FROM ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" WHERE ")
                  + rows.sql;
    if (!extra.isEmpty())
        sql += QStringLiteral(" AND (") + extra + u')';
    return db.scalar(sql, rows.params + extraParams).toLongLong();
}

struct LoggedRow {
    qint64 id = 0;
    QString code;
};

const TablePolicy *loggedPolicy(const Relation &table)
{
    const TablePolicy *policy = tablePolicy(table.name);
    return policy && policy->logFlag >= 0 ? policy : nullptr;
}

// The rows a write is about to change, for the operation log; none when the table keeps no log.
std::vector<LoggedRow> rowsToLog(Database &db, const Relation &table, const sqlg::Fragment &rows)
{
    std::vector<LoggedRow> logged;
    if (!loggedPolicy(table))
        return logged;
    const QString code = table.column(u"tablecode") ? QStringLiteral("ifnull(tablecode,'')") : QStringLiteral("''");
    Statement s = db.query(QStringLiteral("SELECT ") + sqlg::quoteIdentifier(table.keyColumn) + u',' + code
                               + QStringLiteral(" FROM ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" WHERE ")
                               + rows.sql,
                           rows.params);
    while (s.step())
        logged.push_back({s.integer(0), s.text(1)});
    return logged;
}

void logRows(Database &db, const Relation &table, const std::vector<LoggedRow> &rows, const QString &verb,
             const ActionContext &ctx)
{
    if (const TablePolicy *policy = loggedPolicy(table))
        for (const LoggedRow &r : rows)
            writeLog(db, policy->logFlag, r.id, ctx.session->opId, ctx.now, r.code, verb + policy->logNoun);
}

// The refusal when another table still names one of the rows; empty when none does.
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

const QString NotOwnChangeText = QStringLiteral("只能修改自己新增的记录！");
const QString NotOwnDeleteText = QStringLiteral("只能删除自己新增的记录！");

// The column whose operator alone writes the table's rows; empty when anybody with the right may.
QString ownerWritesColumn(const Relation &table, const Session &session)
{
    const TablePolicy *policy = tablePolicy(table.name);
    if (!policy || (policy->administratorsWriteAll && session.administrator))
        return QString();
    return policy->ownerWrites;
}

// "owner=?" for the session's operator, for duplicate tests limited to the own rows; empty
// when they look at every row the operator may read.
struct DuplicateScope {
    QString sql;
    QVariantList params;
};
DuplicateScope ownDuplicateScope(const Relation &table, const Session &session)
{
    const TablePolicy *policy = tablePolicy(table.name);
    if (!policy || !policy->ownDuplicates)
        return {};
    return {sqlg::quoteIdentifier(policy->ownerWrites) + QStringLiteral("=?"), {session.opId}};
}

// True when rows hold a row of another operator (a null owner counts as another's).
bool touchesOthersRows(Database &db, const Relation &table, const QString &ownerColumn, const sqlg::Fragment &rows,
                       qint64 opId)
{
    return countWhere(db, table, rows, QStringLiteral("ifnull(") + sqlg::quoteIdentifier(ownerColumn) + QStringLiteral(",0)<>?"),
                      {opId})
           > 0;
}

bool assignsColumn(const QString &assignments, const QString &column)
{
    for (const sqlg::Assignment &a : sqlg::parseAssignments(assignments))
        if (a.column.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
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

// The read's SQL with its bound values: what makes two reads the same.
QString readKey(const QString &sql, const QVariantList &params)
{
    QString key;
    appendKeyPart(key, sql);
    for (const QVariant &p : params) {
        appendKeyPart(key, QString::fromLatin1(p.typeName()));
        appendKeyPart(key, p.toString());
    }
    return key;
}

qint64 cachedCount(Database &db, const ReadQuery &q)
{
    static CommittedCache<qint64> counts;
    return counts.get(readKey(q.countSql(), q.countParams),
                      [&] { return db.scalar(q.countSql(), q.countParams).toLongLong(); });
}

struct PageCounts {
    qint64 rows = 0;
    qint64 pages = 0;
};

PageCounts countedPages(qint64 rows, qint64 pageSize)
{
    return {rows, (rows + pageSize - 1) / pageSize};
}

// A page's rows as their stream, and the list's counts.
struct Page {
    StreamedRows rows;
    PageCounts counts;
};

// A page's rows, with the list's count where the read makes it along (ReadQuery::countsWithPage).
StreamedRows readStream(Database &db, const ReadQuery &q, const sqlg::Fragment &read, BudgetHold &room)
{
    return streamQuery(db, read.sql, read.params, q.fields, room, q.countsWithPage);
}

StreamedRows readAllRows(Database &db, const ReadQuery &q, BudgetHold &room)
{
    const sqlg::Fragment read = q.selectSql(-1, 0);
    return streamQuery(db, read.sql, read.params, q.fields, room);
}

// A later page of a list in a whole order, counted first: read from the end of the list when
// that is nearer, so that the last pages skip few rows.
Page readLaterPage(Database &db, const ReadQuery &q, qint64 askedPage, qint64 pageSize, BudgetHold &room)
{
    const PageCounts counts = countedPages(cachedCount(db, q), pageSize);
    const qint64 offset = (std::clamp<qint64>(askedPage, 1, std::max<qint64>(counts.pages, 1)) - 1) * pageSize;
    const qint64 rowsOfPage = std::clamp<qint64>(counts.rows - offset, 0, pageSize);
    const qint64 afterPage = counts.rows - offset - rowsOfPage;
    const sqlg::Fragment read = afterPage < offset ? q.selectSqlFromEnd(rowsOfPage, afterPage) : q.selectSql(pageSize, offset);
    return {readStream(db, q, read, room), counts};
}

// The asked page, or the last one when it lies beyond. A page that ends the list before it is
// full, or a read that counts along, tells the number of rows without a count; such a read finds
// every key for any page, so that it has nothing to gain from the list's end.
Page readPage(Database &db, const ReadQuery &q, qint64 askedPage, qint64 pageSize, BudgetHold &room)
{
    if (askedPage > 1 && q.readsFromEnd() && !q.countsWithPage)
        return readLaterPage(db, q, askedPage, pageSize, room);
    const qint64 tried = std::clamp<qint64>(askedPage, 1, std::numeric_limits<qint64>::max() / pageSize);
    StreamedRows rows = readStream(db, q, q.selectSql(pageSize, (tried - 1) * pageSize), room);
    const bool endsHere = rows.rows > 0 && rows.rows < pageSize;
    const qint64 listRows = rows.count ? *rows.count : endsHere ? (tried - 1) * pageSize + rows.rows : cachedCount(db, q);
    const PageCounts counts = countedPages(listRows, pageSize);
    const qint64 shown = std::clamp<qint64>(askedPage, 1, std::max<qint64>(counts.pages, 1));
    if (shown != tried)
        rows = readStream(db, q, q.selectSql(pageSize, (shown - 1) * pageSize), room);
    return {std::move(rows), counts};
}

// The client's condition limited to the kinds of rows the grant allows. The condition must parse
// on its own first, so its parentheses cannot reach past the ones it is wrapped in.
QString withKinds(const QString &condition, const QString &qualifier, const ReadGrant &grant)
{
    QStringList kinds;
    for (qint64 k : grant.kinds)
        kinds << QString::number(k);
    const QString allowed = qualifier + u'.' + grant.kindColumn + QStringLiteral(" in (") + kinds.join(u',') + u')';
    if (!sqlg::parseCondition(condition))
        return allowed;
    return u'(' + condition + QStringLiteral(") and ") + allowed;
}

// The read as the session may make it: every column and row; only lookup columns
// (in the field list, the condition and the sort); or the operator's own rows.
ReadQuery allowedReadQuery(const ActionContext &ctx, const QString &tableName, const QString &fields,
                           const QString &sort, const QString &condition)
{
    const sqlg::TableRef ref = sqlg::parseTableRef(tableName);
    const Relation &relation = namedRelation(ctx.server.schema(), ref);
    ReadSource source{&relation, ref.alias.isEmpty() ? relation.name : ref.alias};
    source.schema = &ctx.server.schema();
    const Session &session = *ctx.session;
    if (const TablePolicy *policy = tablePolicy(relation.name); policy && !policy->privateFlag.isEmpty()) {
        // Nobody reads another operator's private rows, administrators included.
        source.ownerColumn = policy->ownerWrites;
        source.ownerId = session.opId;
        source.sharedFlag = policy->privateFlag;
    }
    if (const TablePolicy *policy = tablePolicy(relation.name);
        policy && !policy->confidentialFlag.isEmpty() && !hasRight(session, policy->confidentialRight))
        source.hiddenFlag = policy->confidentialFlag;
    ReadQuery full = buildReadQuery(source, fields, sort, condition, ctx.now);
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
    if (!grant.kindColumn.isEmpty() && !grant.kinds.isEmpty())
        return buildReadQuery(source, fields, sort, withKinds(condition, source.qualifier, grant), ctx.now);
    if (grant.ownerColumn.isEmpty())
        throw ActionRefusal(NoRightText);
    source.ownerColumn = grant.ownerColumn;
    source.ownerId = session.opId;
    source.sharedFlag.clear();   // hiddenFlag stays
    return buildReadQuery(source, fields, sort, condition, ctx.now);
}

// allowedReadQuery of the texts, by their shape: the operator and the version of everybody's
// access fix his rights and read rules, so texts of the same shape check to the same read while
// both stay, and its translation is kept and bound to each request's literals instead of parsing
// and translating the texts again. A read that binds the moment is made anew.
ReadQuery keptReadQuery(const ActionContext &ctx, const QString &tableName, const QString &fields, const QString &sort,
                        const QString &condition)
{
    const QString reader = QString::number(ctx.session->opId) + u'/' + QString::number(ctx.session->accessVersion);
    return ctx.server.readShapes().read(reader, tableName, fields, sort, condition, [&] {
        return allowedReadQuery(ctx, tableName, fields, sort, condition);
    });
}

const QString MissingRecordText = QStringLiteral("该记录不存在或已被删除！");

// The rows of table that condition selects among those the operator may read, as a condition
// on the table: every test a write makes, and the write itself, look at these only, so that no
// answer tells what the read rules hide. An operator who may read nothing of it sees no row.
sqlg::Fragment visibleRows(const ActionContext &ctx, const Relation &table, const QString &condition)
{
    try {
        const ReadQuery q = keptReadQuery(ctx, table.name, table.keyColumn, QString(), condition);
        return {sqlg::quoteIdentifier(table.keyColumn) + QStringLiteral(" IN (SELECT ") + q.rowKeySql
                    + QStringLiteral(" FROM ") + q.fromSql + u')',
                q.params};
    } catch (const ActionRefusal &) {
        return {QStringLiteral("0"), {}};
    }
}

// "(condition) and not (excluded)": each parses on its own first, so that neither's
// parentheses reach into the other.
QString withoutRows(const QString &condition, const QString &excluded)
{
    if (!sqlg::parseCondition(excluded))
        return condition;
    sqlg::parseCondition(condition);
    return u'(' + condition + QStringLiteral(") and not (") + excluded + u')';
}

// Refuses with its text a write to a table that only its own actions change.
void refuseGenericWrite(const Relation &table)
{
    if (const TablePolicy *policy = tablePolicy(table.name); policy && !policy->ownActionsOnly.isEmpty())
        throw ActionRefusal(policy->ownActionsOnly);
}

std::vector<qint64> keysOf(Database &db, const Relation &table, const sqlg::Fragment &rows)
{
    std::vector<qint64> keys;
    const QString key = sqlg::quoteIdentifier(table.keyColumn);
    for (Statement s = db.query(QStringLiteral("SELECT ") + key + QStringLiteral(" FROM ") + sqlg::quoteIdentifier(table.name)
                                    + QStringLiteral(" WHERE ") + rows.sql,
                                rows.params);
         s.step();)
        keys.push_back(s.integer(0));
    return keys;
}

Reply readRows(ActionContext &ctx, const ReadQuery &read)
{
    auto db = ctx.server.pool().acquire();
    const ReadQuery &q = read.planned(*db);
    Page page;
    if (ctx.integer("flag") == 1) {
        const TablePolicy *policy = tablePolicy(sqlg::parseTableRef(ctx.text("tablename")).name);
        const ServerSettings &settings = ctx.server.settings();
        const int pageSize = policy && policy->lookupSource ? settings.lookupPageSize : settings.pageSize;
        page = readPage(*db, q, ctx.integer("curpage"), std::max(1, pageSize), ctx.room);
    } else {
        page.rows = readAllRows(*db, q, ctx.room);
        page.counts.rows = page.rows.rows;   // every row was read
        page.counts.pages = page.rows.rows > 0 ? 1 : 0;
    }
    return Reply()
        .add(QStringLiteral("msg"), QString())
        .addBase64(QStringLiteral("datacontent"), EncodeBase64(page.rows.stream))
        .add(QStringLiteral("datapage"), page.counts.pages)
        .add(QStringLiteral("datacount"), page.counts.rows);
}

// The number of a new row: its table's series, its department from the row itself.
BillNumberRequest numberRequest(Database &db, const Relation &table, qint64 series, qint64 rowId, const ActionContext &ctx)
{
    BillNumberRequest request;
    request.billId = series;
    request.table = table.name;
    request.now = ctx.now;
    if (table.column(u"departmentid"))
        request.departmentId = db.scalar(QStringLiteral("SELECT ifnull(departmentid,0) FROM ") + sqlg::quoteIdentifier(table.name)
                                             + QStringLiteral(" WHERE ") + sqlg::quoteIdentifier(table.keyColumn)
                                             + QStringLiteral("=?"),
                                         {rowId})
                                   .toLongLong();
    return request;
}

// A checked read and the key of what it reads.
struct CheckedRead {
    ReadQuery query;
    QString key;   // its SQL and bound values
};

// The read of the request's texts, and the key of what it reads.
CheckedRead checkedRead(const ActionContext &ctx)
{
    ReadQuery q = keptReadQuery(ctx, ctx.text("tablename"), ctx.text("fldname"), ctx.text("sort"), ctx.text("condition"));
    const int pageSize = std::max(1, ctx.server.settings().pageSize);
    const sqlg::Fragment firstPage = q.selectSql(pageSize, 0);
    return CheckedRead{std::move(q), readKey(firstPage.sql, firstPage.params)};
}

// Pages are shared: the query holds what the session may read (its columns, its rows), so
// sessions share a page only when they may read the same. A kept page keeps its encoded reply.
Reply getPackData(ActionContext &ctx)
{
    static CommittedCache<Reply> replies;
    const CheckedRead read = checkedRead(ctx);
    if (ctx.integer("flag") != 1)
        return readRows(ctx, read.query);   // all rows: too large to keep
    const int pageSize = std::max(1, ctx.server.settings().pageSize);
    const QString key = ctx.text("flag").trimmed() + u'|' + ctx.text("curpage").trimmed() + u'|'
                        + QString::number(pageSize) + u'|' + read.key;
    return replies.get(key, [&] { return readRows(ctx, read.query).keepEncoded(); });
}

// A record the server numbers names "tablecode" last without a value; the number is added
// after the insert.
QString withoutUnfilledNumber(const QString &fields, const QString &values)
{
    const std::vector<QString> names = sqlg::parseColumnNames(fields);
    if (names.empty() || names.back().compare(u"tablecode", Qt::CaseInsensitive) != 0
        || names.size() != sqlg::parseValueList(values).size() + 1)
        return fields;
    return fields.left(fields.lastIndexOf(u',')).trimmed();
}

Reply insertRow(ActionContext &ctx)
{
    const Relation &table = writableTable(ctx.server.schema(), ctx.text("tbname"));
    refuseGenericWrite(table);
    if (QString refusal = checkWriteRight(*ctx.session, table, WriteKind::Insert); !refusal.isEmpty())
        return Reply::message(refusal).add(QStringLiteral("mytbid"), 0);
    if (ctx.text("tbid").trimmed().compare(table.keyColumn, Qt::CaseInsensitive) != 0)
        throw SqlError(QStringLiteral("主键字段不正确：") + ctx.text("tbid"));
    TableScope ts(table);
    sqlg::Translator translator(ts.scope, ctx.now);
    const bool numbered = ctx.integer("billflag") == 1 && table.column(u"tablecode");
    const qint64 series = numbered ? requestedSeries(ctx, table) : 0;
    const QString fields = numbered ? withoutUnfilledNumber(ctx.text("fldname"), ctx.text("fldcontent")) : ctx.text("fldname");
    sqlg::InsertParts parts = translator.insert(fields, ctx.text("fldcontent"));
    // A generated number needs no test; the test sees only rows the operator may read.
    const bool tested = !ctx.text("condition").trimmed().isEmpty()
                        && !(numbered && !fields.contains(u"tablecode", Qt::CaseInsensitive));
    const std::optional<sqlg::Fragment> duplicate =
        tested ? std::optional(visibleRows(ctx, table, ctx.text("condition"))) : std::nullopt;

    auto db = ctx.server.pool().acquire();
    qint64 newId = 0;
    QString msg;
    const DuplicateScope ownScope = ownDuplicateScope(table, *ctx.session);
    const QString owner = ownerWritesColumn(table, *ctx.session);
    writeGuardingAccess(*ctx.session, *db, table.name, [&] {
        if (duplicate && countWhere(*db, table, *duplicate, ownScope.sql, ownScope.params) > 0) {
            msg = duplicateText(ctx.text("repeat"));
            return;
        }
        db->run(QStringLiteral("INSERT INTO ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" (")
                    + parts.columns + QStringLiteral(") VALUES (") + parts.values.sql + u')',
                parts.values.params);
        newId = db->lastInsertId();
        const sqlg::Fragment newRow{sqlg::quoteIdentifier(table.keyColumn) + QStringLiteral("=?"), {newId}};
        if (!owner.isEmpty() && touchesOthersRows(*db, table, owner, newRow, ctx.session->opId))
            throw ActionRefusal(QStringLiteral("新增的记录必须属于当前操作员！"));
        if (table.name.compare(u"aa_staff", Qt::CaseInsensitive) == 0)
            storeEmptyPassword(*db, ctx.server.hasher(), newId);
        if (numbered) {
            QString key = sqlg::quoteIdentifier(table.keyColumn);
            QString code = db->scalar(QStringLiteral("SELECT ifnull(tablecode,'') FROM ") + sqlg::quoteIdentifier(table.name)
                                          + QStringLiteral(" WHERE ") + key + QStringLiteral("=?"),
                                      {newId})
                               .toString();
            if (code.isEmpty())
                db->run(QStringLiteral("UPDATE ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" SET tablecode=? WHERE ")
                            + key + QStringLiteral("=?"),
                        {nextBillNumber(*db, numberRequest(*db, table, series, newId, ctx)), newId});
        }
        logRows(*db, table, rowsToLog(*db, table, newRow), QStringLiteral("新增"), ctx);
    });
    return Reply::message(msg).add(QStringLiteral("mytbid"), newId);
}

Reply updateRows(ActionContext &ctx)
{
    const Relation &table = writableTable(ctx.server.schema(), ctx.text("tbname"));
    refuseGenericWrite(table);
    TableScope ts(table);
    sqlg::Translator translator(ts.scope, ctx.now);
    sqlg::Fragment set = translator.assignments(ctx.text("fldcontent"));
    if (!translator.condition(ctx.text("condition")))
        throw SqlError(QStringLiteral("修改条件不能为空"));

    const CounterUse counters = counterUse(table, ctx.text("fldcontent"));
    if (counters == CounterUse::Forbidden)
        return Reply::message(NoRightText);
    bool ownRowOnly = false;
    QString refusal = counters == CounterUse::Increments ? QString() : checkWriteRight(*ctx.session, table, WriteKind::Update);
    if (!refusal.isEmpty()) {
        const FreeUpdate *free = freeUpdateFor(table, ctx.text("fldcontent"));
        if (!free || (!free->right.isEmpty() && !hasRight(*ctx.session, free->right)))
            return Reply::message(refusal);
        ownRowOnly = free->ownRowOnly;
    }

    const QString owner = counters == CounterUse::Increments ? QString() : ownerWritesColumn(table, *ctx.session);
    if (!owner.isEmpty() && assignsColumn(ctx.text("fldcontent"), owner))
        return Reply::message(NotOwnChangeText);
    const DuplicateScope ownScope = ownDuplicateScope(table, *ctx.session);
    const sqlg::Fragment rows = visibleRows(ctx, table, ctx.text("condition"));
    const std::optional<sqlg::Fragment> duplicates =
        sqlg::parseCondition(ctx.text("checkfld"))
            ? std::optional(visibleRows(ctx, table, withoutRows(ctx.text("checkfld"), ctx.text("checkid"))))
            : std::nullopt;

    auto db = ctx.server.pool().acquire();
    QString msg;
    writeGuardingAccess(*ctx.session, *db, table.name, [&] {
        if (!owner.isEmpty() && touchesOthersRows(*db, table, owner, rows, ctx.session->opId)) {
            msg = NotOwnChangeText;
            return;
        }
        if (ownRowOnly && touchesOthersRows(*db, table, table.keyColumn, rows, ctx.session->opId)) {
            msg = refusal;
            return;
        }
        if (countWhere(*db, table, rows) == 0) {
            msg = MissingRecordText;
            return;
        }
        if (duplicates && countWhere(*db, table, *duplicates, ownScope.sql, ownScope.params) > 0) {
            msg = QStringLiteral("数据已存在，请重新输入！");
            return;
        }
        // Counters and personal settings are no change of the record.
        const bool logged = counters == CounterUse::None && !freeUpdateFor(table, ctx.text("fldcontent"));
        const std::vector<LoggedRow> changed = logged ? rowsToLog(*db, table, rows) : std::vector<LoggedRow>();
        db->run(QStringLiteral("UPDATE ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" SET ") + set.sql
                    + QStringLiteral(" WHERE ") + rows.sql,
                set.params + rows.params);
        logRows(*db, table, changed, QStringLiteral("修改"), ctx);
    });
    return Reply::message(msg);
}

Reply deleteRows(ActionContext &ctx)
{
    const Relation &table = writableTable(ctx.server.schema(), ctx.text("tbname"));
    refuseGenericWrite(table);
    if (QString refusal = checkWriteRight(*ctx.session, table, WriteKind::Delete); !refusal.isEmpty())
        return Reply::message(refusal);
    {
        TableScope ts(table);
        if (!sqlg::Translator(ts.scope, ctx.now).condition(ctx.text("condition")))
            throw SqlError(QStringLiteral("删除条件不能为空"));
    }
    const sqlg::Fragment rows = visibleRows(ctx, table, ctx.text("condition"));
    const QString owner = ownerWritesColumn(table, *ctx.session);
    auto db = ctx.server.pool().acquire();
    QString msg;
    QStringList freedFiles;
    writeGuardingAccess(*ctx.session, *db, table.name, [&] {
        const std::vector<qint64> keys = keysOf(*db, table, rows);
        if (keys.empty()) {
            msg = MissingRecordText;
            return;
        }
        if (table.name.compare(u"aa_staff", Qt::CaseInsensitive) == 0)
            if (const QString refusal = checkStaffDelete(*ctx.session, *db, QList<qint64>(keys.begin(), keys.end()));
                !refusal.isEmpty())
                throw ActionRefusal(refusal);
        if (!owner.isEmpty() && touchesOthersRows(*db, table, owner, rows, ctx.session->opId)) {
            msg = NotOwnDeleteText;
            return;
        }
        msg = rowUseRefusal(*db, table, rows.sql, rows.params);
        if (!msg.isEmpty())
            return;
        const std::vector<LoggedRow> deleted = rowsToLog(*db, table, rows);
        // What the rows own goes first; its files once the delete has committed.
        freedFiles = deleteOwnedRows(*db, table.name,
                                     QStringLiteral("IN (SELECT ") + sqlg::quoteIdentifier(table.keyColumn)
                                         + QStringLiteral(" FROM ") + sqlg::quoteIdentifier(table.name)
                                         + QStringLiteral(" WHERE ") + rows.sql + u')',
                                     rows.params);
        db->run(QStringLiteral("DELETE FROM ") + sqlg::quoteIdentifier(table.name) + QStringLiteral(" WHERE ") + rows.sql,
                rows.params);
        const qint64 deletedCount = db->changes();
        logRows(*db, table, deleted, QStringLiteral("删除"), ctx);
        // Pruning the system log leaves a trace in it.
        if (table.name.compare(u"xt_log", Qt::CaseInsensitive) == 0)
            writeLog(*db, 0, 0, ctx.session->opId, ctx.now, QString(),
                     QStringLiteral("删除系统日志 ") + QString::number(deletedCount) + QStringLiteral(" 条"));
    });
    removeAttachmentFiles(ctx.server.settings().filesDir, freedFiles);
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
