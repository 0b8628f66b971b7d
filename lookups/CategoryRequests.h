#pragma once

#include "HttpClient.h"
#include "JsonWriter.h"

#include <QString>

#include <optional>

// The two category tables: their key, the caption of their tree and the module of their rights.
struct CategoryTable {
    QString table;      // "aa_goodstype"
    QString keyField;   // "goodstypeid"
    QString caption;    // "样品分类"
    QString module;     // "008": "0100803" adds, "04" changes, "05" deletes
};
// Sample categories for "aa_goodstype", customer categories for any other table.
CategoryTable CategoryTableOf(const QString &table);
QString CategoryRightCode(const CategoryTable &table, const char *action);   // action "03", "04", "05"
QString CategoryRefusal(const CategoryTable &table, const QString &actionWord);

// The code the duplicate test names when the code box is empty or the code did not change.
extern const QString CategoryPlaceholderCode;

struct CategoryInsert {
    QString fldcontent;   // 'name','namecode',parentid
    QString condition;    // the duplicate test of the code
    QString tbcode;       // the code, apostrophes doubled; empty: the server numbers it
};
CategoryInsert BuildCategoryInsert(const QString &name, const QString &code, int parentId);

struct CategoryUpdate {
    QString fldcontent;   // name and namecode when the name changed, always the code
    QString checkfld;     // the new code quoted when it changed, else the placeholder
};
// nullopt when name and code are as they were loaded: nothing is sent.
std::optional<CategoryUpdate> BuildCategoryUpdate(const QString &name, const QString &code, const QString &origName,
                                                  const QString &origCode);

// The bodies of "AA_Tree1/".
JsonObject InsertCategoryBody(const QString &table, const CategoryInsert &insert, const QString &keyField, int parentId);
JsonObject UpdateCategoryBody(const QString &table, const CategoryUpdate &update, const QString &keyField, int nodeId,
                              int parentId);
JsonObject DeleteAllCategoriesBody(const QString &table);

// The server's refusal of a write to a category that another operator has deleted meanwhile.
inline const QString MissingCategoryText = QStringLiteral("该分类不存在，请刷新后重试！");

// The server's "msg" (empty on success); "保存失败！" / "删除失败！" when the request fails.
QString InsertCategory(HttpClient &client, const QString &table, const CategoryInsert &insert, const QString &keyField,
                       int parentId);
QString UpdateCategory(HttpClient &client, const QString &table, const CategoryUpdate &update, const QString &keyField,
                       int nodeId, int parentId);
QString DeleteAllCategories(HttpClient &client, const QString &table);
