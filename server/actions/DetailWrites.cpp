#include "DetailWrites.h"

#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "Database.h"
#include "SqlTranslator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <unordered_map>

using sqlg::SqlError;

namespace {

// More changed lines than any form sends in one save.
constexpr qint64 MaxDetailRows = 100000;

QString q(const QString &name) { return sqlg::quoteIdentifier(name); }

// The request's members by name: a bill of many lines has thousands, looked up one by one.
class BodyIndex {
public:
    explicit BodyIndex(const JsonFields &body)
    {
        for (const JsonFields::Member &m : body.members())
            members_.try_emplace(m.first, &m.second);
    }
    std::optional<QString> text(const QString &key) const
    {
        const auto it = members_.find(key);
        return it == members_.end() ? std::nullopt : std::optional<QString>(*it->second);
    }

private:
    std::unordered_map<QString, const QString *> members_;
};

qint64 countOf(const BodyIndex &body, const QString &key)
{
    bool ok = false;
    const qint64 n = body.text(key).value_or(QStringLiteral("0")).trimmed().toLongLong(&ok);
    if (!ok || n < 0 || n > MaxDetailRows)
        throw SqlError(QStringLiteral("明细个数不正确：") + key);
    return n;
}

// The strings of the array held as text by key, which must have size items.
QStringList arrayTexts(const BodyIndex &body, const QString &key, qsizetype size)
{
    const std::optional<QString> text = body.text(key);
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

const DetailLink &detailLink(const std::vector<DetailLink> &links, const QString &table, const QString &masterTable)
{
    for (const DetailLink &d : links)
        if (d.table.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            return d;
    throw SqlError(QStringLiteral("不能随") + masterTable + QStringLiteral("保存的明细表：") + table);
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

bool isKeyOrLink(const DetailChanges &c, const QString &name)
{
    return name.compare(c.linkColumn, Qt::CaseInsensitive) == 0
           || name.compare(c.table->keyColumn, Qt::CaseInsensitive) == 0;
}

bool namesKeyOrLink(const DetailChanges &c, const QStringList &names)
{
    return std::any_of(names.begin(), names.end(), [&](const QString &n) { return isKeyOrLink(c, n); });
}

// An insert whose list names the key or the link: both are the server's to set, so they are left out.
sqlg::InsertParts insertWithoutKeyOrLink(const DetailChanges &c, const sqlg::Translator &translator,
                                         const DetailChanges::Insert &ins)
{
    QStringList names = columnNames(ins.fields);
    QStringList values = splitValueList(ins.values);
    if (names.size() != values.size())
        throw SqlError(QStringLiteral("字段个数与值个数不一致"));
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        if (isKeyOrLink(c, names[i])) {
            names.removeAt(i);
            values.removeAt(i);
        }
    }
    return translator.insert(names.join(u','), values.join(u','));
}

}  // namespace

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

std::vector<DetailChanges> readDetailChanges(const ActionContext &ctx, const std::vector<DetailLink> &links,
                                             const QString &masterTable)
{
    std::vector<DetailChanges> all;
    const BodyIndex body(ctx.body);
    qint64 insertSeq = 0, editSeq = 0, deleteSeq = 0;
    for (int n = 0;; ++n) {
        const QString N = QString::number(n);
        const std::optional<QString> name = body.text(QStringLiteral("detailtbname") + N);
        if (!name)
            break;
        const DetailLink &link = detailLink(links, *name, masterTable);
        DetailChanges c;
        c.table = &writableTable(ctx.server.schema(), link.table);
        c.linkColumn = link.linkColumn;
        const QString key = c.table->keyColumn;
        for (qint64 i = countOf(body, QStringLiteral("insertcnt") + N); i > 0; --i) {
            const QStringList t = arrayTexts(body, QStringLiteral("insertdata") + QString::number(insertSeq++), 5);
            c.inserts.push_back({t[0], t[1]});
        }
        for (qint64 i = countOf(body, QStringLiteral("editcnt") + N); i > 0; --i) {
            const QStringList t = arrayTexts(body, QStringLiteral("editdata") + QString::number(editSeq++), 4);
            c.edits.push_back({t[0], keyValue(t[1], key)});
        }
        for (qint64 i = countOf(body, QStringLiteral("delcnt") + N); i > 0; --i) {
            const QStringList t = arrayTexts(body, QStringLiteral("deldata") + QString::number(deleteSeq++), 1);
            c.deletes.push_back(keyValue(t[0], key));
        }
        all.push_back(std::move(c));
    }
    return all;
}

void writeDetailChanges(Database &db, const DetailChanges &c, qint64 masterId, const QDateTime &now)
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
    for (const DetailChanges::Edit &e : c.edits) {
        checkDetailAssignments(c, e.assignments, masterId);
        const sqlg::Fragment set = translator.assignments(e.assignments);
        db.run(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + set.sql + ownLine,
               set.params + QVariantList{e.id, masterId});
        if (db.changes() == 0)
            throw ActionRefusal(notThisRecordsLine(e.id));
    }
    const QString insert = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (");
    QString checkedFields;   // the field list last seen to name neither the key nor the link
    for (const DetailChanges::Insert &ins : c.inserts) {
        sqlg::InsertParts parts;
        if (ins.fields == checkedFields || !namesKeyOrLink(c, columnNames(ins.fields))) {
            checkedFields = ins.fields;
            parts = translator.insert(ins.fields, ins.values);
        } else {
            parts = insertWithoutKeyOrLink(c, translator, ins);
        }
        // New lines always belong to the master row.
        const QString comma = parts.columns.isEmpty() ? QString() : QStringLiteral(",");
        parts.columns += comma + q(c.linkColumn);
        parts.values.sql += comma + u'?';
        parts.values.params << masterId;
        db.run(insert + parts.columns + QStringLiteral(") VALUES (") + parts.values.sql + u')', parts.values.params);
    }
}

