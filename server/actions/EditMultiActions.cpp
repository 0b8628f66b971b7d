// "AA_EditMulit/": one master row inserted or updated together with the change
// lists of its detail tables, all in one transaction. What differs by table is
// in the rules of EditMulti.h.

#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "BillNumbers.h"
#include "Database.h"
#include "DetailWrites.h"
#include "DomainActions.h"
#include "EditMulti.h"
#include "OperatorAccess.h"
#include "SqlTranslator.h"
#include "TablePolicies.h"


using sqlg::SqlError;

namespace {

QString q(const QString &name) { return sqlg::quoteIdentifier(name); }

// The master statement is built before the database is acquired, so the write holds the lock only
// while running it. For an update, id is the condition's id; for an insert it is filled from
// lastInsertId once the row exists.
struct MasterWrite {
    QString sql;
    QVariantList params;
    qint64 id = 0;   // the updated row; a new row's once inserted
};

MasterWrite masterInsert(const ActionContext &ctx, const Relation &table, const MasterDetailRule &rule,
                         const sqlg::Translator &translator)
{
    // The value list is split only to count its items against the names; the items are joined back
    // for the translator.
    QStringList names = columnNames(ctx.text("fldname"));
    const QStringList values = splitValueList(ctx.text("fldcontent"));
    // A code left out of the value list (but named last in the column list) is the server's to give.
    if (names.size() == values.size() + 1 && !rule.codeColumn.isEmpty()
        && names.last().compare(rule.codeColumn, Qt::CaseInsensitive) == 0)
        names.removeLast();
    // The key is refused because a new row's id must come from lastInsertId, which the detail
    // lines are then linked to.
    for (const QString &n : names)
        if (n.compare(table.keyColumn, Qt::CaseInsensitive) == 0)
            throw SqlError(QStringLiteral("主键由服务器分配：") + n);
    const sqlg::InsertParts parts = translator.insert(names.join(u','), values.join(u','));
    return {QStringLiteral("INSERT INTO ") + q(table.name) + QStringLiteral(" (") + parts.columns
                + QStringLiteral(") VALUES (") + parts.values.sql + u')',
            parts.values.params};
}

MasterWrite masterUpdate(const ActionContext &ctx, const Relation &table, const sqlg::Translator &translator)
{
    // The condition must be exactly key=number, so the update reaches at most that one row. The
    // key may not be assigned, so the row keeps the id its detail lines are linked by.
    const qint64 id = keyValue(ctx.text("condition"), table.keyColumn);
    for (const sqlg::Assignment &a : sqlg::parseAssignments(ctx.text("fldcontent")))
        if (a.column.compare(table.keyColumn, Qt::CaseInsensitive) == 0)
            throw SqlError(QStringLiteral("不能修改主键：") + a.column);
    const sqlg::Fragment set = translator.assignments(ctx.text("fldcontent"));
    return {QStringLiteral("UPDATE ") + q(table.name) + QStringLiteral(" SET ") + set.sql + QStringLiteral(" WHERE ")
                + q(table.keyColumn) + QStringLiteral("=?"),
            set.params + QVariantList{id}, id};
}

QString codeOf(Database &db, const Relation &table, const QString &codeColumn, qint64 id)
{
    // ifnull makes a NULL code read as an empty string, so NULL and '' are handled alike.
    return db.scalar(QStringLiteral("SELECT ifnull(") + q(codeColumn) + QStringLiteral(",'') FROM ") + q(table.name)
                         + QStringLiteral(" WHERE ") + q(table.keyColumn) + QStringLiteral("=?"),
                     {id})
        .toString();
}

// The code the row has after the save: a new row without one is numbered from its table's
// series, which the request must name; any code must be unique. A code of blanks is a code.
QString settleCode(Database &db, const Relation &table, const MasterDetailRule &rule, qint64 id, bool inserted,
                   const ActionContext &ctx)
{
    QString code = codeOf(db, table, rule.codeColumn, id);
    // Numbering happens only for a new row with no code and billflag 1. An update that leaves the
    // code empty keeps it empty.
    if (code.isEmpty() && inserted && ctx.integer("billflag") == 1) {
        // The number is written back inside the save's transaction, so the row and its number are
        // committed together.
        code = nextBillNumber(db, requestedSeries(ctx, table), table.name, ctx.now);
        db.run(QStringLiteral("UPDATE ") + q(table.name) + QStringLiteral(" SET ") + q(rule.codeColumn)
                   + QStringLiteral("=? WHERE ") + q(table.keyColumn) + QStringLiteral("=?"),
               {code, id});
    }
    // Empty codes are not checked for uniqueness, so any number of rows may lack a code.
    if (code.isEmpty())
        return code;
    // Example: code "A001" on row 7 while row 3 also has "A001" gives others = 1 and the save is
    // refused.
    const qint64 others = db.scalar(QStringLiteral("SELECT count(*) FROM ") + q(table.name) + QStringLiteral(" WHERE ")
                                        + q(rule.codeColumn) + QStringLiteral("=? AND ") + q(table.keyColumn)
                                        + QStringLiteral("<>?"),
                                    {code, id})
                              .toLongLong();
    if (others > 0) {
        // "repeat" may name the field shown in the duplicate refusal; otherwise the code column is
        // named.
        const QString field = ctx.text("repeat").isEmpty() ? rule.codeColumn : ctx.text("repeat");
        throw ActionRefusal(duplicateText(field));
    }
    return code;
}

// The row's values but its update stamps, to tell an update that changes something from one
// that only stamps the row.
QVariantList valuesBesideStamps(Database &db, const Relation &table, qint64 id)
{
    static const QStringList stamps{QStringLiteral("updatetime"), QStringLiteral("updateopid")};
    Statement row = db.query(QStringLiteral("SELECT * FROM ") + q(table.name) + QStringLiteral(" WHERE ")
                                 + q(table.keyColumn) + QStringLiteral("=?"),
                             {id});
    QVariantList values;
    // A missing row gives an empty list. For an update, the changes() check right after the write
    // then refuses the save.
    if (!row.step())
        return values;
    // SELECT * returns the columns in the same order both times, so the before and after lists
    // compare item by item.
    for (int i = 0; i < row.columnCount(); ++i)
        if (!stamps.contains(row.columnName(i), Qt::CaseInsensitive))
            values << row.value(i);
    return values;
}

bool hasDetailChanges(const std::vector<DetailChanges> &details)
{
    for (const DetailChanges &c : details)
        if (!c.inserts.empty() || !c.edits.empty() || !c.deletes.empty())
            return true;
    return false;
}

QString logText(const TablePolicy &policy, bool inserted, const std::vector<DetailChanges> &details)
{
    // Detail counts are summed over all blocks, and the suffix appears only when some line
    // changed: 2 inserts and 1 delete give added 2, edited 0, deleted 1.
    QString text = (inserted ? QStringLiteral("新增") : QStringLiteral("修改")) + policy.logNoun;
    size_t added = 0, edited = 0, deleted = 0;
    for (const DetailChanges &c : details) {
        added += c.inserts.size();
        edited += c.edits.size();
        deleted += c.deletes.size();
    }
    if (added + edited + deleted > 0)
        text += QStringLiteral("（明细：新增%1，修改%2，删除%3）").arg(added).arg(edited).arg(deleted);
    return text;
}

Reply editMulti(ActionContext &ctx)
{
    if (ctx.integer("tbcnt") != 1)
        throw SqlError(QStringLiteral("一次只能保存一个主表"));
    const QString tbname = ctx.text("tbname").trimmed();
    const MasterDetailRule *rule = masterDetailRule(tbname);
    if (!rule)
        throw SqlError(QStringLiteral("不能这样保存的表：") + tbname);
    const Relation &table = writableTable(ctx.server.schema(), tbname);
    // Flag 1 inserts the master row and 2 updates it; anything else is refused before any work.
    const qint64 updateFlag = ctx.integer("updateflag");
    if (updateFlag != 1 && updateFlag != 2)
        throw SqlError(QStringLiteral("保存方式不正确：") + ctx.text("updateflag"));
    const bool inserting = updateFlag == 1;
    // A missing right is answered as a message rather than thrown.
    if (!hasRight(*ctx.session, writeRightFor(table.name, inserting ? WriteKind::Insert : WriteKind::Update)))
        return Reply::message(NoRightText);
    if (ctx.text("tbid").trimmed().compare(table.keyColumn, Qt::CaseInsensitive) != 0)
        throw SqlError(QStringLiteral("主键字段不正确：") + ctx.text("tbid"));

    // Detail changes are read and translated before the database is acquired, so a malformed
    // request is refused without touching it.
    const std::vector<DetailChanges> details = readDetailChanges(ctx, rule->details, rule->masterTable);
    sqlg::Scope scope;
    scope.add(QString(), QString(), &table);
    const sqlg::Translator translator(scope, ctx.now);
    MasterWrite master = inserting ? masterInsert(ctx, table, *rule, translator) : masterUpdate(ctx, table, translator);

    auto db = ctx.server.pool().acquire();
    writeGuardingAccess(*ctx.session, *db, table.name, [&] {
        // The snapshot is taken before the write, and only for updates, so the comparison below
        // can tell a real change from a restamp.
        const QVariantList before = inserting ? QVariantList() : valuesBesideStamps(*db, table, master.id);
        db->run(master.sql, master.params);
        // The new id becomes the link value that writeDetailChanges binds for each detail line and
        // that settleCode numbers.
        if (inserting)
            master.id = db->lastInsertId();
        else if (db->changes() == 0)
            throw ActionRefusal(QStringLiteral("该记录不存在或已被删除，保存失败！"));
        // The code is settled after the master write, so an omitted code is numbered on the new
        // row before the details and the table's check run.
        const QString code = rule->codeColumn.isEmpty() ? QString() : settleCode(*db, table, *rule, master.id, inserting, ctx);
        for (const DetailChanges &c : details)
            writeDetailChanges(*db, c, master.id);
        if (rule->check) {
            // The check sees totals over every detail block, after all writes, and can still
            // refuse the whole save.
            MasterSave save{*db, ctx, master.id, inserting};
            for (const DetailChanges &c : details) {
                save.detailInserts += c.inserts.size();
                save.detailEdits += c.edits.size();
                save.detailDeletes += c.deletes.size();
            }
            rule->check(save);
        }
        // A save that only stamped the row changed nothing worth a log line.
        const bool changed = inserting || hasDetailChanges(details) || valuesBesideStamps(*db, table, master.id) != before;
        // A negative logFlag means the table keeps no log. The log line carries the settled code.
        if (const TablePolicy *policy = tablePolicy(table.name); changed && policy && policy->logFlag >= 0)
            writeLog(*db, policy->logFlag, master.id, ctx.session->opId, ctx.now, code,
                     logText(*policy, inserting, details));
    });
    // The reply returns the master id, so an insert tells the client its new key.
    return Reply::message(QString()).add(QStringLiteral("tbid"), master.id);
}

}  // namespace

void registerEditMultiActions(ActionRegistry &registry)
{
    // Saves require a logged-in session.
    registry.add(QStringLiteral("AA_EditMulit"), editMulti, SessionPolicy::Required);
}
