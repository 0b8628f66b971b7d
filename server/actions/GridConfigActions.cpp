/*
 * Two actions keep each operator's column settings per grid as rows of the configuration table.
 * XT_ColCfg replaces the operator's rows for one grid with the rows sent. XT_ColCopy copies the
 * operator's stored rows for a grid over those of the listed staff. Request rows arrive as members
 * "insertdata0" to "insertdataN-1", where N is "rowcnt". The deletes and inserts of one request
 * run inside one transaction. Both actions need a session and the same right.
 */
#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "Database.h"
#include "DomainActions.h"
#include "SqlTranslator.h"

#include <QJsonArray>
#include <QJsonDocument>

using sqlg::SqlError;

namespace {

// The schema is searched under this name, but deleteRowsOf and both INSERT statements spell the
// table out literally, so a rename must change them too.
const QString ConfigTable = QStringLiteral("aa_stafflvcfg");
const QString GridConfigRight = QStringLiteral("0102403");
// More rows than any grid has columns: a bound on the work one request may ask for.
constexpr qint64 MaxRowsPerRequest = 1000;

// A missing table raises std::runtime_error, unlike the request checks in this file, which throw
// ActionRefusal.
const Relation &configTable(const ActionContext &ctx)
{
    const Relation *r = ctx.server.schema().relation(ConfigTable);
    if (!r)
        throw std::runtime_error("the grid configuration table is missing");
    return *r;
}

// Blank or whitespace-only names are refused, but the name is returned untrimmed, so rows are
// stored and deleted under the exact text sent.
QString gridNameOf(const ActionContext &ctx)
{
    const QString grid = ctx.text("gridname");
    if (grid.trimmed().isEmpty())
        throw ActionRefusal(QStringLiteral("表格名称不能为空！"));
    return grid;
}

// " 12 " gives 12; "-1", "1001" and "abc" are refused. 0 is accepted: save then only deletes the
// operator's rows, and copy changes no target.
qint64 rowCountOf(const ActionContext &ctx)
{
    bool ok = false;
    const qint64 count = ctx.text("rowcnt").trimmed().toLongLong(&ok);
    if (!ok || count < 0 || count > MaxRowsPerRequest)
        throw ActionRefusal(QStringLiteral("行数无效：") + ctx.text("rowcnt"));
    return count;
}

// Member "insertdata" + k: an array holding exactly one text.
QString insertData(const ActionContext &ctx, qint64 k)
{
    // For k = 3 the key is "insertdata3", and its value is itself JSON text such as ["..."]. A
    // missing member becomes an empty string, which parses to no array and is refused.
    const QString key = QStringLiteral("insertdata") + QString::number(k);
    const std::optional<QString> raw = ctx.body.text(key);
    const QJsonDocument doc = QJsonDocument::fromJson(raw.value_or(QString()).toUtf8());
    const QJsonArray items = doc.array();
    if (!doc.isArray() || items.size() != 1 || !items.first().isString())
        throw ActionRefusal(QStringLiteral("缺少数据：") + key);
    return items.first().toString();
}

// The field list must name the owner and the grid first and never the key.
void checkFieldList(const Relation &table, const QString &fields)
{
    // The first two names are compared case-sensitively, so "staffid,gridname,..." passes and
    // "StaffId,..." is refused. The key is refused at any position and in any case.
    const std::vector<QString> names = sqlg::parseColumnNames(fields);
    if (names.size() < 2 || names[0] != QLatin1String("staffid") || names[1] != QLatin1String("gridname"))
        throw SqlError(QStringLiteral("字段列表必须以 staffid,gridname 开头"));
    for (const QString &name : names)
        if (name.compare(table.keyColumn, Qt::CaseInsensitive) == 0)
            throw SqlError(QStringLiteral("不能写入主键：") + name);
}

// A row belongs to the operator and the grid of the request, and says so in its first two values.
void checkRowOwner(const QString &row, qint64 opId, const QString &grid)
{
    // For operator 5 and grid "orders", a row starting 5,'orders' passes. '5','orders' fails
    // because the first value is text, and the grid must match exactly. With checkFieldList this
    // pins staffid and gridname to the request's own.
    const std::vector<sqlg::ExprPtr> values = sqlg::parseValueList(row);
    const bool owner = values.size() >= 2 && values[0]->kind == sqlg::Expr::Kind::Integer
                       && values[0]->value.toLongLong() == opId;
    const bool sameGrid = values.size() >= 2 && values[1]->kind == sqlg::Expr::Kind::Text
                          && values[1]->value.toString() == grid;
    if (!owner || !sameGrid)
        throw ActionRefusal(QStringLiteral("只能保存本人的表格列配置！"));
}

void deleteRowsOf(Database &db, qint64 staffId, const QString &grid)
{
    db.run(QStringLiteral("DELETE FROM aa_stafflvcfg WHERE staffid=? AND gridname=?"), {staffId, grid});
}

// "XT_ColCfg/": the operator's rows of one grid are replaced by the rows sent.
Reply saveGridColumns(ActionContext &ctx)
{
    // Every check and every translation runs before a connection is taken, so a refused request
    // never touches the table.
    const Relation &table = configTable(ctx);
    const QString grid = gridNameOf(ctx);
    const qint64 rows = rowCountOf(ctx);
    const QString fields = ctx.text("fldname");
    const qint64 opId = ctx.session->opId;
    checkFieldList(table, fields);

    sqlg::Scope scope;
    scope.add(QString(), QString(), &table);
    const sqlg::Translator translator(scope, ctx.now);
    std::vector<sqlg::InsertParts> inserts;
    for (qint64 k = 0; k < rows; ++k) {
        const QString row = insertData(ctx, k);
        checkRowOwner(row, opId, grid);
        inserts.push_back(translator.insert(fields, row));
    }
    auto db = ctx.server.pool().acquire();
    // The delete comes first so the new rows replace the old ones instead of joining them.
    db->transaction([&] {
        deleteRowsOf(*db, opId, grid);
        for (const sqlg::InsertParts &parts : inserts)
            db->run(QStringLiteral("INSERT INTO aa_stafflvcfg (") + parts.columns + QStringLiteral(") VALUES (")
                        + parts.values.sql + u')',
                    parts.values.params);
    });
    return Reply::message(QString());
}

// The operators of the copy: existing staff, the source itself left out.
std::vector<qint64> copyTargets(const ActionContext &ctx, Database &db, qint64 source)
{
    // Called as the range of the copy loop, so all ids are checked before the first delete. An
    // unknown or non-numeric id refuses the whole copy. An id listed twice is replaced twice, with
    // the same result.
    std::vector<qint64> targets;
    const qint64 count = rowCountOf(ctx);
    for (qint64 k = 0; k < count; ++k) {
        const QString text = insertData(ctx, k).trimmed();
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        if (!ok)
            throw ActionRefusal(QStringLiteral("员工编号无效：") + text);
        if (db.scalar(QStringLiteral("SELECT count(*) FROM aa_staff WHERE staffid=?"), {id}).toLongLong() == 0)
            throw ActionRefusal(QStringLiteral("员工不存在：") + text);
        // Deleting the source's own rows first would leave nothing to copy from.
        if (id != source)
            targets.push_back(id);
    }
    return targets;
}

// Every column of a configuration row but its key and its owner.
QString copiedColumns(const Relation &table)
{
    // gridname stays in the list, so copies keep their grid. The key is left out so the inserts
    // get new keys, and staffid is supplied separately as the target.
    QStringList columns;
    for (const FieldDef &f : table.columns())
        if (f.name.compare(table.keyColumn, Qt::CaseInsensitive) != 0 && f.name.compare(u"staffid", Qt::CaseInsensitive) != 0)
            columns << sqlg::quoteIdentifier(f.name);
    return columns.join(u',');
}

// "XT_ColCopy/": the operator's stored rows of one grid replace those of each target.
Reply copyGridColumns(ActionContext &ctx)
{
    const Relation &table = configTable(ctx);
    const QString grid = gridNameOf(ctx);
    const qint64 source = ctx.session->opId;
    // souid must be the session's operator, so only one's own rows can be the source.
    if (ctx.integer("souid") != source)
        throw ActionRefusal(QStringLiteral("只能复制本人的表格列配置！"));
    const QString columns = copiedColumns(table);
    auto db = ctx.server.pool().acquire();
    db->transaction([&] {
        for (qint64 target : copyTargets(ctx, *db, source)) {
            deleteRowsOf(*db, target, grid);
            // The rows are inserted in the source's key order.
            db->run(QStringLiteral("INSERT INTO aa_stafflvcfg (staffid,") + columns + QStringLiteral(") SELECT ?,") + columns
                        + QStringLiteral(" FROM aa_stafflvcfg WHERE staffid=? AND gridname=? ORDER BY stafflvcfgid"),
                    {target, source, grid});
        }
    });
    return Reply::message(QString());
}

}  // namespace

// Both actions are registered with the same right and need a session.
void registerGridConfigActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("XT_ColCfg"), saveGridColumns, SessionPolicy::Required, GridConfigRight);
    registry.add(QStringLiteral("XT_ColCopy"), copyGridColumns, SessionPolicy::Required, GridConfigRight);
}
