#include "SqlTranslator.h"

#include "Database.h"

#include <QSet>

namespace sqlg {

void Scope::add(const QString &alias, const QString &sqlQualifier, const Relation *relation)
{
    entries_.push_back({alias.toLower(), sqlQualifier, relation});
}

Scope::Column Scope::resolve(const QString &qualifier, const QString &name) const
{
    if (entries_.empty())
        throw SqlError(QStringLiteral("此处不允许引用列：") + name);
    for (const Entry &e : entries_) {
        if (!qualifier.isEmpty() && e.alias != qualifier)
            continue;
        const FieldDef *f = e.relation->column(name);
        if (!f) {
            if (!qualifier.isEmpty())
                break;
            continue;
        }
        QString sql = e.sqlQualifier.isEmpty() ? quoteIdentifier(f->name)
                                               : quoteIdentifier(e.sqlQualifier) + u'.' + quoteIdentifier(f->name);
        return {f, sql};
    }
    bool knownAlias = qualifier.isEmpty();
    for (const Entry &e : entries_)
        knownAlias = knownAlias || e.alias == qualifier;
    if (!knownAlias)
        throw SqlError(QStringLiteral("未知的表别名：") + qualifier);
    throw SqlError(QStringLiteral("未知的列：") + (qualifier.isEmpty() ? name : qualifier + u'.' + name));
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

std::optional<Fragment> Translator::condition(QStringView text) const
{
    ExprPtr e = parseCondition(text);
    if (!e)
        return std::nullopt;
    Fragment f;
    append(*e, f);
    return f;
}

// "(" lhs op rhs ")": comparisons, arithmetic, and/or, like.
void Translator::appendInfix(const Expr &lhs, const QString &op, const Expr &rhs, Fragment &out) const
{
    out.sql += u'(';
    append(lhs, out);
    out.sql += op;
    append(rhs, out);
    out.sql += u')';
}

void Translator::append(const Expr &e, Fragment &out) const
{
    using K = Expr::Kind;
    switch (e.kind) {
    case K::Null:
        out.sql += QStringLiteral("NULL");
        return;
    case K::Integer:
    case K::Real:
    case K::Text:
        out.sql += u'?';
        out.params.push_back(e.value);
        return;
    case K::Column:
        out.sql += scope_.resolve(e.qualifier, e.name).sql;
        return;
    case K::Unary:
        out.sql += e.op == QLatin1String("not") ? QStringLiteral("(NOT ") : QStringLiteral("(-");
        append(*e.args[0], out);
        out.sql += u')';
        return;
    case K::Binary:
        appendInfix(*e.args[0], u' ' + e.op.toUpper() + u' ', *e.args[1], out);
        return;
    case K::Like:
        appendInfix(*e.args[0], e.negated ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE "), *e.args[1], out);
        return;
    case K::In:
        out.sql += u'(';
        append(*e.args[0], out);
        out.sql += e.negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (");
        for (size_t i = 1; i < e.args.size(); ++i) {
            if (i > 1)
                out.sql += u',';
            append(*e.args[i], out);
        }
        out.sql += QStringLiteral("))");
        return;
    case K::Between:
        out.sql += u'(';
        append(*e.args[0], out);
        out.sql += e.negated ? QStringLiteral(" NOT BETWEEN ") : QStringLiteral(" BETWEEN ");
        append(*e.args[1], out);
        out.sql += QStringLiteral(" AND ");
        append(*e.args[2], out);
        out.sql += u')';
        return;
    case K::IsNull:
        out.sql += u'(';
        append(*e.args[0], out);
        out.sql += e.negated ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)");
        return;
    case K::Function:
        if (e.name == QLatin1String("getdate")) {
            out.sql += u'?';
            out.params.push_back(dateTimeText(now_));
        } else if (e.name == QLatin1String("datediff")) {
            // The unit comes from the grammar's fixed list.
            out.sql += QStringLiteral("mox_datediff('") + e.unit + QStringLiteral("',");
            append(*e.args[0], out);
            out.sql += u',';
            append(*e.args[1], out);
            out.sql += u')';
        } else if (e.name == QLatin1String("convert")) {
            // Styles 23 and 120 are the date and date-time texts the values are stored as.
            int length = e.typeLength;
            if (e.style == 23)
                length = std::min(length, 10);
            else if (e.style == 120)
                length = std::min(length, 19);
            out.sql += QStringLiteral("substr(CAST(");
            append(*e.args[0], out);
            out.sql += QStringLiteral(" AS TEXT),1,") + QString::number(length) + u')';
        } else if (e.name == QLatin1String("isnull")) {
            out.sql += QStringLiteral("ifnull(");
            append(*e.args[0], out);
            out.sql += u',';
            append(*e.args[1], out);
            out.sql += u')';
        } else {
            throw SqlError(QStringLiteral("不支持的函数：") + e.name);
        }
        return;
    }
}

Selection Translator::fieldList(QStringView text) const
{
    FieldList list = parseFieldList(text);
    Selection s;
    s.top = list.top;
    QSet<QString> seen;
    auto addColumn = [&](const FieldDef &f, const QString &sql) {
        if (seen.contains(f.name.toLower()))
            return;
        seen.insert(f.name.toLower());
        if (!s.sql.isEmpty())
            s.sql += u',';
        s.sql += sql + QStringLiteral(" AS ") + quoteIdentifier(f.name);
        s.fields.push_back(f);
    };
    for (const ColumnRef &ref : list.columns) {
        if (ref.name == QLatin1String("*")) {
            // "*" and "a.*" mean the columns of the relation the client named.
            const Relation &main = scope_.mainRelation();
            for (const FieldDef &f : main.columns)
                addColumn(f, scope_.resolve(QString(), f.name).sql);
            continue;
        }
        Scope::Column c = scope_.resolve(ref.qualifier, ref.name);
        addColumn(*c.field, c.sql);
    }
    return s;
}

QString Translator::sortList(QStringView text) const
{
    QString sql;
    for (const SortItem &item : parseSortList(text)) {
        if (!sql.isEmpty())
            sql += u',';
        sql += scope_.resolve(item.column.qualifier, item.column.name).sql;
        sql += item.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    }
    return sql;
}

void Translator::appendValueFor(const FieldDef &target, const Expr &e, Fragment &out) const
{
    // The client's date boxes send this text for "no date".
    if (isDateTimeType(target.type) && e.kind == Expr::Kind::Text
        && e.value.toString().startsWith(QLatin1String("0000-00-00"))) {
        out.sql += QStringLiteral("NULL");
        return;
    }
    append(e, out);
}

Fragment Translator::assignments(QStringView text) const
{
    Fragment f;
    QSet<QString> seen;
    for (const Assignment &a : parseAssignments(text)) {
        Scope::Column c = scope_.resolve(QString(), a.column);
        if (seen.contains(c.field->name.toLower()))
            throw SqlError(QStringLiteral("重复赋值的列：") + a.column);
        seen.insert(c.field->name.toLower());
        if (!f.sql.isEmpty())
            f.sql += u',';
        f.sql += quoteIdentifier(c.field->name) + u'=';
        appendValueFor(*c.field, *a.value, f);
    }
    return f;
}

InsertParts Translator::insert(QStringView fields, QStringView values) const
{
    std::vector<QString> names = parseColumnNames(fields);
    std::vector<ExprPtr> exprs = parseValueList(values);
    if (names.size() != exprs.size())
        throw SqlError(QStringLiteral("字段个数与值个数不一致"));
    InsertParts parts;
    Scope noColumns;
    Translator valueTranslator(noColumns, now_);
    QSet<QString> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        Scope::Column c = scope_.resolve(QString(), names[i]);
        if (seen.contains(c.field->name.toLower()))
            throw SqlError(QStringLiteral("重复的字段：") + names[i]);
        seen.insert(c.field->name.toLower());
        if (i > 0) {
            parts.columns += u',';
            parts.values.sql += u',';
        }
        parts.columns += quoteIdentifier(c.field->name);
        valueTranslator.appendValueFor(*c.field, *exprs[i], parts.values);
    }
    return parts;
}

}  // namespace sqlg
