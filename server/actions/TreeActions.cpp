// "AA_Tree1/": the category trees. Every category keeps a level code of fixed-width segments,
// one per level (its parent's code and its own number among its siblings), so that
// "levelcode like 'X%'" selects exactly a category and everything below it.
#include "ActionRegistry.h"
#include "ActionSupport.h"
#include "Database.h"
#include "DomainActions.h"
#include "OperatorAccess.h"
#include "ReadQuery.h"
#include "RowUses.h"
#include "SqlTranslator.h"
#include "TablePolicies.h"

#include <QSet>

using sqlg::SqlError;

namespace {

constexpr int SegmentWidth = 2;
constexpr int SegmentCount = 99;   // siblings at most under one parent

struct TableScope {
    explicit TableScope(const Relation &r) { scope.add(QString(), QString(), &r); }
    sqlg::Scope scope;
};

struct TreeTable {
    const Relation *relation = nullptr;
    QString name;   // quoted
    QString key;    // quoted
};

TreeTable treeTable(const ActionContext &ctx)
{
    const Relation &r = namedRelation(ctx.server.schema(), sqlg::parseTableRef(ctx.text("tbname")));
    const TablePolicy *policy = tablePolicy(r.name);
    if (r.isView || !policy || !policy->tree)
        throw SqlError(QStringLiteral("不是分类表：") + r.name);
    if (!ctx.text("keyid").isEmpty() && ctx.text("keyid").trimmed().compare(r.keyColumn, Qt::CaseInsensitive) != 0)
        throw SqlError(QStringLiteral("主键字段不正确：") + ctx.text("keyid"));
    return {&r, sqlg::quoteIdentifier(r.name), sqlg::quoteIdentifier(r.keyColumn)};
}

void requireRight(const ActionContext &ctx, const TreeTable &t, WriteKind kind)
{
    if (!hasRight(*ctx.session, writeRightFor(t.relation->name, kind)))
        throw ActionRefusal(NoRightText);
}

// The level code under which a new child of parentId goes; empty for the top level.
QString parentLevelCode(Database &db, const TreeTable &t, qint64 parentId)
{
    if (parentId < 0)
        return QString();
    Statement s = db.query(QStringLiteral("SELECT ifnull(levelcode,'') FROM ") + t.name + QStringLiteral(" WHERE ") + t.key
                               + QStringLiteral("=?"),
                           {parentId});
    if (!s.step())
        throw ActionRefusal(QStringLiteral("上级分类不存在，请刷新后重试！"));
    return s.text(0);
}

// The first number no sibling under prefix has.
QString nextLevelCode(Database &db, const TreeTable &t, const QString &prefix)
{
    QSet<int> used;
    Statement s = db.query(QStringLiteral("SELECT substr(levelcode,?) FROM ") + t.name
                               + QStringLiteral(" WHERE substr(levelcode,1,?)=? AND length(levelcode)=?"),
                           {int(prefix.size()) + 1, int(prefix.size()), prefix, int(prefix.size()) + SegmentWidth});
    while (s.step())
        used.insert(s.text(0).toInt());
    for (int n = 1; n <= SegmentCount; ++n)
        if (!used.contains(n))
            return prefix + QString::number(n).rightJustified(SegmentWidth, u'0');
    throw ActionRefusal(QStringLiteral("该级分类已满，不能再新增！"));
}

bool codeTaken(Database &db, const TreeTable &t, const QString &code, qint64 exceptId)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM ") + t.name + QStringLiteral(" WHERE tablecode=? AND ") + t.key
                         + QStringLiteral("<>?"),
                     {code, exceptId})
               .toLongLong()
           > 0;
}

// A code for a category left without one: its level code, or that with a suffix when taken.
QString numberedCode(Database &db, const TreeTable &t, const QString &levelCode, qint64 id)
{
    QString code = levelCode;
    for (int k = 2; codeTaken(db, t, code, id); ++k)
        code = levelCode + QStringLiteral("-") + QString::number(k);
    return code;
}

QString duplicateCodeText(const QString &code)
{
    return QStringLiteral("编号【") + code + QStringLiteral("】已存在，请重新输入！");
}

// After a write of row id: its name must not be empty and its code must be its own.
void checkNameAndCode(Database &db, const TreeTable &t, qint64 id, const QString &levelCode)
{
    Statement s = db.query(QStringLiteral("SELECT ifnull(name,''), ifnull(tablecode,'') FROM ") + t.name
                               + QStringLiteral(" WHERE ") + t.key + QStringLiteral("=?"),
                           {id});
    if (!s.step())
        throw ActionRefusal(QStringLiteral("该分类不存在，请刷新后重试！"));
    const QString name = s.text(0), code = s.text(1);
    if (name.trimmed().isEmpty())
        throw ActionRefusal(QStringLiteral("名称不能为空！"));
    if (code.isEmpty())
        db.run(QStringLiteral("UPDATE ") + t.name + QStringLiteral(" SET tablecode=? WHERE ") + t.key + QStringLiteral("=?"),
               {numberedCode(db, t, levelCode, id), id});
    else if (codeTaken(db, t, code, id))
        throw ActionRefusal(duplicateCodeText(code));
}

// treeflag 0: name, namecode and parent from fldcontent; the code as typed (tbcode has its
// apostrophes doubled), numbered when empty. The client's duplicate test is made here from the
// code itself, so its placeholder for "no code" never meets a real code.
Reply insertCategory(ActionContext &ctx, const TreeTable &t)
{
    requireRight(ctx, t, WriteKind::Insert);
    TableScope scope(*t.relation);
    const sqlg::InsertParts parts =
        sqlg::Translator(scope.scope, ctx.now).insert(u"name,namecode,parentid", ctx.text("fldcontent"));
    const qint64 parentId = std::max<qint64>(-1, ctx.integer("parentid"));
    const QString code = ctx.text("tbcode").replace(QStringLiteral("''"), QStringLiteral("'"));
    auto db = ctx.server.pool().acquire();
    writeGuardingAccess(*ctx.session, *db, t.relation->name, [&] {
        const QString levelCode = nextLevelCode(*db, t, parentLevelCode(*db, t, parentId));
        if (!code.isEmpty() && codeTaken(*db, t, code, -1))
            throw ActionRefusal(duplicateCodeText(code));
        db->run(QStringLiteral("INSERT INTO ") + t.name + QStringLiteral(" (") + parts.columns + QStringLiteral(") VALUES (")
                    + parts.values.sql + u')',
                parts.values.params);
        const qint64 id = db->lastInsertId();
        db->run(QStringLiteral("UPDATE ") + t.name + QStringLiteral(" SET parentid=?, levelcode=?, tablecode=? WHERE ") + t.key
                    + QStringLiteral("=?"),
                {parentId, levelCode, code, id});
        checkNameAndCode(*db, t, id, levelCode);
    });
    return Reply::message(QString());
}

// treeflag 1: name, namecode and code of one category; its place in the tree stays.
Reply updateCategory(ActionContext &ctx, const TreeTable &t)
{
    requireRight(ctx, t, WriteKind::Update);
    const QString assignments = ctx.text("fldcontent");
    static const QSet<QString> editable = {QStringLiteral("name"), QStringLiteral("namecode"), QStringLiteral("tablecode")};
    for (const sqlg::Assignment &a : sqlg::parseAssignments(assignments))
        if (!editable.contains(a.column.toLower()))
            throw SqlError(QStringLiteral("分类只能修改名称、助记码和编号：") + a.column);
    TableScope scope(*t.relation);
    const sqlg::Fragment set = sqlg::Translator(scope.scope, ctx.now).assignments(assignments);
    const qint64 id = ctx.integer("tbid");
    auto db = ctx.server.pool().acquire();
    writeGuardingAccess(*ctx.session, *db, t.relation->name, [&] {
        Statement row = db->query(QStringLiteral("SELECT ifnull(levelcode,'') FROM ") + t.name + QStringLiteral(" WHERE ")
                                      + t.key + QStringLiteral("=?"),
                                  {id});
        if (!row.step())
            throw ActionRefusal(QStringLiteral("该分类不存在，请刷新后重试！"));
        const QString levelCode = row.text(0);
        db->run(QStringLiteral("UPDATE ") + t.name + QStringLiteral(" SET ") + set.sql + QStringLiteral(" WHERE ") + t.key
                    + QStringLiteral("=?"),
                set.params + QVariantList{id});
        checkNameAndCode(*db, t, id, levelCode);
    });
    return Reply::message(QString());
}

// treeflag 2: every category, unless any is still in use.
Reply deleteAllCategories(ActionContext &ctx, const TreeTable &t)
{
    requireRight(ctx, t, WriteKind::Delete);
    auto db = ctx.server.pool().acquire();
    QString msg;
    writeGuardingAccess(*ctx.session, *db, t.relation->name, [&] {
        msg = rowUseRefusal(*db, *t.relation, QString(), {});
        if (msg.isEmpty())
            db->run(QStringLiteral("DELETE FROM ") + t.name);
    });
    return Reply::message(msg);
}

Reply tree(ActionContext &ctx)
{
    const TreeTable t = treeTable(ctx);
    switch (ctx.integer("treeflag")) {
    case 0: return insertCategory(ctx, t);
    case 1: return updateCategory(ctx, t);
    case 2: return deleteAllCategories(ctx, t);
    default: return Reply::message(QStringLiteral("无效的分类操作！"));
    }
}

}  // namespace

void registerTreeActions(ActionRegistry &registry)
{
    registry.add(QStringLiteral("AA_Tree1"), tree, SessionPolicy::Required);
}
