// "AA_EditMulit/": one master row inserted or updated together with the change
// lists of its detail tables, all in one transaction. What differs by table is
// in the rules of EditMulti.h.

#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "BillNumbers.h"
#include "Database.h"
#include "DomainActions.h"
#include "EditMulti.h"
#include "OperatorAccess.h"
#include "SqlTranslator.h"
#include "TablePolicies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using sqlg::SqlError;

namespace {

// More changed lines than any form sends in one save.
constexpr qint64 MaxDetailRows = 100000;

QString q(const QString &name) { return sqlg::quoteIdentifier(name); }

// The id of a condition that must be exactly key=number.
qint64 keyValue(const QString &text, const QString &key)
{
    static const QRegularExpression form(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*([0-9]{1,18})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch() || m.captured(1).compare(key, Qt::CaseInsensitive) != 0)
        throw SqlError(QStringLiteral("条件必须是 ") + key + QStringLiteral("=编号：") + text);
    return m.captured(2).toLongLong();
}

// The top-level items of a value list: commas inside strings and parentheses stay.
QStringList splitValueList(const QString &text)
{
    QStringList items;
    int depth = 0;
    qsizetype start = 0;
    for (const sqlg::Token &t : sqlg::tokenize(text)) {
        if (t.kind != sqlg::TokenKind::Symbol)
            continue;
        if (t.text == QLatin1String("("))
            ++depth;
        else if (t.text == QLatin1String(")"))
            --depth;
        else if (t.text == QLatin1String(",") && depth == 0) {
            items << text.mid(start, t.position - start);
            start = t.position + 1;
        }
    }
    items << text.mid(start);
    return items;
}

QStringList columnNames(const QString &text)
{
    QStringList names;
    for (const QString &n : sqlg::parseColumnNames(text))
        names << n;
    return names;
}

struct DetailEdit {
    QString assignments;
    qint64 id = 0;
};

struct DetailInsert {
    QString fields;
    QString values;
};

struct DetailChanges {
    const Relation *table = nullptr;
    QString linkColumn;
    std::vector<qint64> deletes;
    std::vector<DetailEdit> edits;
    std::vector<DetailInsert> inserts;
};

qint64 countOf(const ActionContext &ctx, const QString &key)
{
    bool ok = false;
    const qint64 n = ctx.body.text(key).value_or(QStringLiteral("0")).trimmed().toLongLong(&ok);
    if (!ok || n < 0 || n > MaxDetailRows)
        throw SqlError(QStringLiteral("明细个数不正确：") + key);
    return n;
}

// The strings of the array held as text by key, which must have size items.
QStringList arrayTexts(const ActionContext &ctx, const QString &key, qsizetype size)
{
    const std::optional<QString> text = ctx.body.text(key);
    if (!text)
        throw SqlError(QStringLiteral("缺少明细数据：") + key);
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray() || doc.array().size() != size)
        throw SqlError(QStringLiteral("明细数据格式不正确：") + key);
    QStringList texts;
    for (const QJsonValue &v : doc.array()) {
        if (!v.isString())
            throw SqlError(QStringLiteral("明细数据格式不正确：") + key);
        texts << v.toString();
    }
    return texts;
}

const DetailLink &detailLink(const MasterDetailRule &rule, const QString &table)
{
    for (const DetailLink &d : rule.details)
        if (d.table.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            return d;
    throw SqlError(QStringLiteral("不能随") + rule.masterTable + QStringLiteral("保存的明细表：") + table);
}

// Detail tables N = 0, 1, ... while "detailtbname"N is given; the item numbers
// of "insertdata", "editdata" and "deldata" run on over the whole request.
std::vector<DetailChanges> readDetails(const ActionContext &ctx, const MasterDetailRule &rule)
{
    std::vector<DetailChanges> all;
    qint64 insertSeq = 0, editSeq = 0, deleteSeq = 0;
    for (int n = 0;; ++n) {
        const QString N = QString::number(n);
        const std::optional<QString> name = ctx.body.text(QStringLiteral("detailtbname") + N);
        if (!name)
            break;
        const DetailLink &link = detailLink(rule, *name);
        DetailChanges c;
        c.table = &writableTable(ctx.server.schema(), link.table);
        c.linkColumn = link.linkColumn;
        const QString key = c.table->keyColumn;
        for (qint64 i = countOf(ctx, QStringLiteral("insertcnt") + N); i > 0; --i) {
            const QStringList t = arrayTexts(ctx, QStringLiteral("insertdata") + QString::number(insertSeq++), 5);
            c.inserts.push_back({t[0], t[1]});
        }
        for (qint64 i = countOf(ctx, QStringLiteral("editcnt") + N); i > 0; --i) {
            const QStringList t = arrayTexts(ctx, QStringLiteral("editdata") + QString::number(editSeq++), 4);
            c.edits.push_back({t[0], keyValue(t[1], key)});
        }
        for (qint64 i = countOf(ctx, QStringLiteral("delcnt") + N); i > 0; --i) {
            const QStringList t = arrayTexts(ctx, QStringLiteral("deldata") + QString::number(deleteSeq++), 1);
            c.deletes.push_back(keyValue(t[0], key));
        }
        all.push_back(std::move(c));
    }
    return all;
}

QString notThisRecordsLine(qint64 id)
{
    return QStringLiteral("明细行 ") + QString::number(id) + QStringLiteral(" 不属于当前记录或已被删除，保存失败！");
}

// An assignment list may not move a line to another master nor change its key.
void checkDetailAssignments(const DetailChanges &c, const QString &assignments, qint64 masterId)
{
    for (const sqlg::Assignment &a : sqlg::parseAssignments(assignments)) {
        if (a.column.compare(c.table->keyColumn, Qt::CaseInsensitive) == 0)
            throw SqlError(QStringLiteral("不能修改主键：") + a.column);
        if (a.column.compare(c.linkColumn, Qt::CaseInsensitive) != 0)
            continue;
        const sqlg::Expr *v = a.value.get();
        if (!v || v->kind != sqlg::Expr::Kind::Integer || v->value.toLongLong() != masterId)
            throw ActionRefusal(QStringLiteral("明细行不能移到其它记录，保存失败！"));
    }
}

// Lines are deleted and edited only when they belong to the master row; new
// lines always belong to it, whatever the client's list named.
void writeDetails(Database &db, const DetailChanges &c, qint64 masterId, const QDateTime &now)
{
    sqlg::Scope scope;
    scope.add(QString(), QString(), c.table);
    const sqlg::Translator translator(scope, now);
    const QString table = q(c.table->name);
    const QString ownLine = QStringLiteral(" WHERE ") + q(c.table->keyColumn) + QStringLiteral("=? AND ")
                            + q(c.linkColumn) + QStringLiteral("=?");
    for (qint64 id : c.deletes) {
        db.run(QStringLiteral("DELETE FROM ") + table + ownLine, {id, masterId});
        if (db.changes() == 0)
            throw ActionRefusal(notThisRecordsLine(id));
    }
    for (const DetailEdit &e : c.edits) {
        checkDetailAssignments(c, e.assignments, masterId);
        const sqlg::Fragment set = translator.assignments(e.assignments);
        db.run(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + set.sql + ownLine,
               set.params + QVariantList{e.id, masterId});
        if (db.changes() == 0)
            throw ActionRefusal(notThisRecordsLine(e.id));
    }
    for (const DetailInsert &ins : c.inserts) {
        QStringList names = columnNames(ins.fields);
        QStringList values = splitValueList(ins.values);
        if (names.size() != values.size())
            throw SqlError(QStringLiteral("字段个数与值个数不一致"));
        for (qsizetype i = names.size() - 1; i >= 0; --i) {
            if (names[i].compare(c.linkColumn, Qt::CaseInsensitive) == 0
                || names[i].compare(c.table->keyColumn, Qt::CaseInsensitive) == 0) {
                names.removeAt(i);
                values.removeAt(i);
            }
        }
        names << c.linkColumn;
        values << QString::number(masterId);
        const sqlg::InsertParts parts = translator.insert(names.join(u','), values.join(u','));
        db.run(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + parts.columns + QStringLiteral(") VALUES (")
                   + parts.values.sql + u')',
               parts.values.params);
    }
}

struct MasterWrite {
    QString sql;
    QVariantList params;
    qint64 id = 0;   // the updated row; a new row's once inserted
};

MasterWrite masterInsert(const ActionContext &ctx, const Relation &table, const MasterDetailRule &rule,
                         const sqlg::Translator &translator)
{
    QStringList names = columnNames(ctx.text("fldname"));
    const QStringList values = splitValueList(ctx.text("fldcontent"));
    // A code left out of the value list (but named last in the column list) is the server's to give.
    if (names.size() == values.size() + 1 && !rule.codeColumn.isEmpty()
        && names.last().compare(rule.codeColumn, Qt::CaseInsensitive) == 0)
        names.removeLast();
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
    return db.scalar(QStringLiteral("SELECT ifnull(") + q(codeColumn) + QStringLiteral(",'') FROM ") + q(table.name)
                         + QStringLiteral(" WHERE ") + q(table.keyColumn) + QStringLiteral("=?"),
                     {id})
        .toString();
}

// The code the row has after the save: a new row without one is numbered from
// the series the request names; any code must be unique. A code of blanks is a code.
QString settleCode(Database &db, const Relation &table, const MasterDetailRule &rule, qint64 id, bool inserted,
                   const ActionContext &ctx)
{
    QString code = codeOf(db, table, rule.codeColumn, id);
    if (code.isEmpty() && inserted && ctx.integer("billflag") == 1) {
        code = nextBillNumber(db, ctx.integer("billid"), table.name, ctx.now);
        db.run(QStringLiteral("UPDATE ") + q(table.name) + QStringLiteral(" SET ") + q(rule.codeColumn)
                   + QStringLiteral("=? WHERE ") + q(table.keyColumn) + QStringLiteral("=?"),
               {code, id});
    }
    if (code.isEmpty())
        return code;
    const qint64 others = db.scalar(QStringLiteral("SELECT count(*) FROM ") + q(table.name) + QStringLiteral(" WHERE ")
                                        + q(rule.codeColumn) + QStringLiteral("=? AND ") + q(table.keyColumn)
                                        + QStringLiteral("<>?"),
                                    {code, id})
                              .toLongLong();
    if (others > 0) {
        const QString field = ctx.text("repeat").isEmpty() ? rule.codeColumn : ctx.text("repeat");
        throw ActionRefusal(duplicateText(field));
    }
    return code;
}

QString logText(const TablePolicy &policy, bool inserted, const std::vector<DetailChanges> &details)
{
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
    const qint64 updateFlag = ctx.integer("updateflag");
    if (updateFlag != 1 && updateFlag != 2)
        throw SqlError(QStringLiteral("保存方式不正确：") + ctx.text("updateflag"));
    const bool inserting = updateFlag == 1;
    if (!hasRight(*ctx.session, writeRightFor(table.name, inserting ? WriteKind::Insert : WriteKind::Update)))
        return Reply::message(NoRightText);
    if (ctx.text("tbid").trimmed().compare(table.keyColumn, Qt::CaseInsensitive) != 0)
        throw SqlError(QStringLiteral("主键字段不正确：") + ctx.text("tbid"));

    const std::vector<DetailChanges> details = readDetails(ctx, *rule);
    sqlg::Scope scope;
    scope.add(QString(), QString(), &table);
    const sqlg::Translator translator(scope, ctx.now);
    MasterWrite master = inserting ? masterInsert(ctx, table, *rule, translator) : masterUpdate(ctx, table, translator);

    auto db = ctx.server.pool().acquire();
    writeGuardingAccess(*ctx.session, *db, table.name, [&] {
        db->run(master.sql, master.params);
        if (inserting)
            master.id = db->lastInsertId();
        else if (db->changes() == 0)
            throw ActionRefusal(QStringLiteral("该记录不存在或已被删除，保存失败！"));
        const QString code = rule->codeColumn.isEmpty() ? QString() : settleCode(*db, table, *rule, master.id, inserting, ctx);
        for (const DetailChanges &c : details)
            writeDetails(*db, c, master.id, ctx.now);
        if (rule->check) {
            MasterSave save{*db, ctx, master.id, inserting};
            for (const DetailChanges &c : details) {
                save.detailInserts += c.inserts.size();
                save.detailEdits += c.edits.size();
                save.detailDeletes += c.deletes.size();
            }
            rule->check(save);
        }
        if (const TablePolicy *policy = tablePolicy(table.name); policy && policy->logFlag >= 0)
            writeLog(*db, policy->logFlag, master.id, ctx.session->opId, ctx.now, code,
                     logText(*policy, inserting, details));
    });
    return Reply::message(QString()).add(QStringLiteral("tbid"), master.id);
}

}  // namespace

void registerEditMultiActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("AA_EditMulit"), editMulti, SessionPolicy::Required);
}
