#include "DetailWrites.h"

#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "Database.h"
#include "JsonReply.h"
#include "SqlTranslator.h"

#include <QRegularExpression>

#include <optional>
#include <unordered_map>

using sqlg::SqlError;

namespace {

// More changed lines than any form sends in one save.
constexpr qint64 MaxDetailRows = 100000;

QString q(const QString &name) { return sqlg::quoteIdentifier(name); }

// The request's members by name: a bill of many lines has thousands, looked up one by one.
// The few long ones the body kept as JSON text are left to the body.
class BodyIndex {
public:
    explicit BodyIndex(const JsonFields &body) : body_(body)
    {
        for (const JsonFields::Member &m : body.members())
            members_.try_emplace(m.first, &m.second);
    }
    std::optional<QString> text(const QString &key) const
    {
        const auto it = members_.find(key);
        return it == members_.end() ? body_.text(key) : std::optional<QString>(*it->second);
    }

private:
    const JsonFields &body_;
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
std::vector<QString> arrayTexts(const BodyIndex &body, const QString &key, size_t size)
{
    const std::optional<QString> text = body.text(key);
    if (!text)
        throw SqlError(QStringLiteral("缺少明细数据：") + key);
    std::optional<std::vector<QString>> texts = readJsonStrings(*text);
    if (!texts || texts->size() != size)
        throw SqlError(QStringLiteral("明细数据格式不正确：") + key);
    return std::move(*texts);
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

// An assignment list may not change a line's key; what it assigns its link is noted, for the
// write to refuse a move to another master.
void checkDetailAssignments(const DetailChanges &c, DetailChanges::Edit &edit)
{
    for (const sqlg::Assignment &a : sqlg::parseAssignments(edit.assignments)) {
        if (a.column.compare(c.table->keyColumn, Qt::CaseInsensitive) == 0)
            throw SqlError(QStringLiteral("不能修改主键：") + a.column);
        if (a.column.compare(c.linkColumn, Qt::CaseInsensitive) != 0)
            continue;
        const sqlg::Expr *v = a.value.get();
        edit.setsLink = true;
        if (v && v->kind == sqlg::Expr::Kind::Integer)
            edit.linkValue = v->value.toLongLong();
    }
}

bool isKeyOrLink(const DetailChanges &c, const QString &name)
{
    return name.compare(c.linkColumn, Qt::CaseInsensitive) == 0
           || name.compare(c.table->keyColumn, Qt::CaseInsensitive) == 0;
}

// The insert of new lines with one field list, checked once for every line that repeats it.
// The key and the link are the server's to set: where the list names them, they and their
// values are left out, and every line gets the master row as its link.
class LineInsert {
public:
    LineInsert(const DetailChanges &c, const sqlg::Translator &translator, const QString &fields)
        : fields_(fields), translator_(translator)
    {
        const QStringList names = columnNames(fields);
        QStringList kept;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (isKeyOrLink(c, names[i]))
                dropped_.push_back(i);
            else
                kept << names[i];
        }
        listed_ = names.size();
        columns_ = translator.insertColumns(kept.join(u','));
        head_ = QStringLiteral("INSERT INTO ") + q(c.table->name) + QStringLiteral(" (") + columns_.sql + u','
                + q(c.linkColumn) + QStringLiteral(") VALUES (");
    }

    const QString &fields() const { return fields_; }

    // The insert of one line but for the master's key, bound last.
    sqlg::Fragment insert(const QString &values) const
    {
        sqlg::Fragment v = translated(values);
        v.sql = head_ + v.sql + QStringLiteral(",?)");
        return v;
    }

private:
    sqlg::Fragment translated(const QString &values) const
    {
        if (dropped_.empty())
            return translator_.insertValues(columns_, values);
        QStringList items = splitValueList(values);
        if (items.size() != listed_)
            throw SqlError(QStringLiteral("字段个数与值个数不一致"));
        for (auto i = dropped_.rbegin(); i != dropped_.rend(); ++i)
            items.removeAt(*i);
        return translator_.insertValues(columns_, items.join(u','));
    }

    QString fields_;
    const sqlg::Translator &translator_;
    sqlg::InsertColumns columns_;
    std::vector<qsizetype> dropped_;   // positions of the key and the link in the list
    qsizetype listed_ = 0;
    QString head_;
};

// Every edit and insert translated, each insert field list checked once for the lines that repeat it.
void translateChanges(DetailChanges &c, const QDateTime &now)
{
    sqlg::Scope scope;
    scope.add(QString(), QString(), c.table);
    const sqlg::Translator translator(scope, now);
    for (DetailChanges::Edit &e : c.edits) {
        checkDetailAssignments(c, e);
        e.set = translator.assignments(e.assignments);
    }
    std::optional<LineInsert> insert;
    for (DetailChanges::Insert &ins : c.inserts) {
        if (!insert || insert->fields() != ins.fields)
            insert.emplace(c, translator, ins.fields);
        ins.insert = insert->insert(ins.values);
    }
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
            const std::vector<QString> t = arrayTexts(body, QStringLiteral("insertdata") + QString::number(insertSeq++), 5);
            c.inserts.push_back({t[0], t[1]});
        }
        for (qint64 i = countOf(body, QStringLiteral("editcnt") + N); i > 0; --i) {
            const std::vector<QString> t = arrayTexts(body, QStringLiteral("editdata") + QString::number(editSeq++), 4);
            c.edits.push_back({t[0], keyValue(t[1], key)});
        }
        for (qint64 i = countOf(body, QStringLiteral("delcnt") + N); i > 0; --i) {
            const std::vector<QString> t = arrayTexts(body, QStringLiteral("deldata") + QString::number(deleteSeq++), 1);
            c.deletes.push_back(keyValue(t[0], key));
        }
        translateChanges(c, ctx.now);
        all.push_back(std::move(c));
    }
    return all;
}

void writeDetailChanges(Database &db, const DetailChanges &c, qint64 masterId)
{
    const QString table = q(c.table->name);
    const QString ownLine = QStringLiteral(" WHERE ") + q(c.table->keyColumn) + QStringLiteral("=? AND ")
                            + q(c.linkColumn) + QStringLiteral("=?");
    for (qint64 id : c.deletes) {
        db.run(QStringLiteral("DELETE FROM ") + table + ownLine, {id, masterId});
        if (db.changes() == 0)
            throw ActionRefusal(notThisRecordsLine(id));
    }
    for (const DetailChanges::Edit &e : c.edits) {
        if (e.setsLink && e.linkValue != masterId)
            throw ActionRefusal(QStringLiteral("明细行不能移到其它记录，保存失败！"));
        db.run(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + e.set.sql + ownLine,
               e.set.params + QVariantList{e.id, masterId});
        if (db.changes() == 0)
            throw ActionRefusal(notThisRecordsLine(e.id));
    }
    for (const DetailChanges::Insert &ins : c.inserts)
        db.run(ins.insert.sql, ins.insert.params + QVariantList{masterId});
}
