/*
 * Builds and sends the requests that add, change or clear the rows of a category tree through the
 * tree action. BuildCategoryInsert and BuildCategoryUpdate turn the typed name and code into
 * quoted SQL fragments. The body functions wrap those in CommonBody with a treeflag: 0 adds, 1
 * changes, 2 clears the table. InsertCategory, UpdateCategory and DeleteAllCategories post a body
 * through postTree and reduce the reply to the server's msg text. CategoryTableOf and the right
 * helpers map a table name to its key, caption and right codes.
 */
#include "CategoryRequests.h"

#include "PinyinInitials.h"
#include "Requests.h"
#include "Rights.h"
#include "TextHelpers.h"

const QString CategoryPlaceholderCode = QStringLiteral("mox2020");

namespace {

const QString TreeAction = QStringLiteral("AA_Tree1/");

// Wraps the QuoteSqlText form in apostrophes, so the value can be spliced into fldcontent,
// condition and checkfld as an SQL literal.
QString quoted(const QString &text) { return QStringLiteral("'") + QuoteSqlText(text) + QStringLiteral("'"); }

QString postTree(HttpClient &client, const JsonObject &body, const QString &failure)
{
    // Two paths lead to the failure text: no reply at all, or a reply without a "msg" text. A
    // reply whose msg is empty passes through as empty, which callers read as success.
    const std::optional<JsonFields> reply = PostJson(client, TreeAction, body);
    if (!reply)
        return failure;
    return reply->text(u"msg").value_or(failure);
}

} // namespace

CategoryTable CategoryTableOf(const QString &table)
{
    // Only a case-insensitive match of "aa_goodstype" picks the sample table. Any other name, the
    // empty one included, gets the customer table.
    if (table.compare(QLatin1String("aa_goodstype"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("样品分类"), QStringLiteral("008")};
    return {QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"), QStringLiteral("客户分类"), QStringLiteral("005")};
}

QString CategoryRightCode(const CategoryTable &table, const char *action)
{
    // Worked example: module "008" with action "03" gives "0100803".
    return QStringLiteral("01") + table.module + QLatin1String(action);
}

QString CategoryRefusal(const CategoryTable &table, const QString &actionWord)
{
    return RightRefusalText(RightMenuPath::StaffDirectory, table.caption, actionWord);
}

CategoryInsert BuildCategoryInsert(const QString &name, const QString &code, int parentId)
{
    CategoryInsert insert;
    // The fields are positional: name A under parent 12 gives 'A','<initials of A>',12, with the
    // initials quoted like the name.
    insert.fldcontent = quoted(name) + QStringLiteral(",") + quoted(PinyinInitials(name)) + QStringLiteral(",")
                        + QString::number(parentId);
    // An empty code still gives the condition a literal to test, the placeholder. tbcode itself
    // stays empty.
    insert.condition = QStringLiteral("tablecode=") + quoted(code.isEmpty() ? CategoryPlaceholderCode : code);
    insert.tbcode = QuoteSqlText(code);
    return insert;
}

std::optional<CategoryUpdate> BuildCategoryUpdate(const QString &name, const QString &code, const QString &origName,
                                                  const QString &origCode)
{
    // Both must match exactly; a change of case alone counts as a change.
    if (name == origName && code == origCode)
        return std::nullopt;
    CategoryUpdate update;
    // The trailing comma lets the always-present tablecode part follow. Example: "A" renamed "B"
    // with code "01" kept gives name='B',namecode='…',tablecode='01', and checkfld is the quoted
    // placeholder.
    if (name != origName)
        update.fldcontent = QStringLiteral("name=") + quoted(name) + QStringLiteral(",namecode=")
                            + quoted(PinyinInitials(name)) + QStringLiteral(",");
    update.fldcontent += QStringLiteral("tablecode=") + quoted(code);
    update.checkfld = quoted(code != origCode ? code : CategoryPlaceholderCode);
    return update;
}

JsonObject InsertCategoryBody(const QString &table, const CategoryInsert &insert, const QString &keyField, int parentId)
{
    JsonObject body = CommonBody();
    // treeflag 0 marks an insert; tbcode goes unquoted in its own field, apart from fldcontent.
    body.add("treeflag", "0").add("tbname", table).add("fldcontent", insert.fldcontent).add("condition", insert.condition)
        .add("keyid", keyField).add("parentid", QString::number(parentId)).add("tbcode", insert.tbcode);
    return body;
}

JsonObject UpdateCategoryBody(const QString &table, const CategoryUpdate &update, const QString &keyField, int nodeId,
                              int parentId)
{
    JsonObject body = CommonBody();
    // treeflag 1 marks a change. tbid names the node being changed, while parentid is sent
    // unchanged.
    body.add("treeflag", "1").add("updateflag", "0").add("tbname", table).add("fldcontent", update.fldcontent)
        .add("checkfld", update.checkfld).add("keyid", keyField).add("tbid", QString::number(nodeId))
        .add("parentid", QString::number(parentId));
    return body;
}

JsonObject DeleteAllCategoriesBody(const QString &table)
{
    JsonObject body = CommonBody();
    // treeflag 2 carries only the table name, so the request addresses every category of that
    // table.
    body.add("treeflag", "2").add("tbname", table);
    return body;
}

QString InsertCategory(HttpClient &client, const QString &table, const CategoryInsert &insert, const QString &keyField,
                       int parentId)
{
    return postTree(client, InsertCategoryBody(table, insert, keyField, parentId), QStringLiteral("保存失败！"));
}

QString UpdateCategory(HttpClient &client, const QString &table, const CategoryUpdate &update, const QString &keyField,
                       int nodeId, int parentId)
{
    return postTree(client, UpdateCategoryBody(table, update, keyField, nodeId, parentId), QStringLiteral("保存失败！"));
}

QString DeleteAllCategories(HttpClient &client, const QString &table)
{
    return postTree(client, DeleteAllCategoriesBody(table), QStringLiteral("删除失败！"));
}
