/*
 * Helpers of the sample batch update: the SQL assignment text for one field with its update
 * stamps, the dictionary target of each mode, and writing an applied value back into a loaded row.
 */
#include "GoodsBatch.h"

#include "MemTable.h"

QString BatchValueText(const QString &field, int id, const QDateTime &now, int opId)
{
    // An id of 1 or more is written as a number and any other as null, except useflag, which keeps
    // 0 or 1; for example brandid with id 0 gives "brandid=null,updatetime='…',updateopid=" and
    // the operator id.
    const QString value = id >= 1 || field == QLatin1String("useflag") ? QString::number(id) : QStringLiteral("null");
    return field + u'=' + value + QStringLiteral(",updatetime='") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
           + QStringLiteral("',updateopid=") + QString::number(opId);
}

PatchTarget PatchTargetOf(int mode)
{
    // The index is the mode: 0 material, 1 origin, 2 unit, 3 brand, 4 color, 5 customer, 6 store.
    static const PatchTarget targets[] = {
        {QStringLiteral("更新样品材质为："), QStringLiteral("aa_texture"), QStringLiteral("textureid"), QStringLiteral("by_texture")},
        {QStringLiteral("更新样品产地为："), QStringLiteral("aa_parea"), QStringLiteral("pareaid"), QStringLiteral("by_parea")},
        {QStringLiteral("更新样品单位为："), QStringLiteral("aa_unit"), QStringLiteral("unitid"), QStringLiteral("by_goodsunit")},
        {QStringLiteral("更新样品品牌为："), QStringLiteral("aa_brand"), QStringLiteral("brandid"), QStringLiteral("by_goodsbrand")},
        {QStringLiteral("更新样品颜色为："), QStringLiteral("aa_color"), QStringLiteral("colorid"), QStringLiteral("by_goodscolor")},
        {QStringLiteral("更新样品客户为："), QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("by_company")},
        {QStringLiteral("更新样品仓库为："), QStringLiteral("aa_store"), QStringLiteral("storeid"), QStringLiteral("by_store")},
    };
    if (mode >= 0 && mode < 7)
        return targets[mode];
    // Every other mode gets the use-flag target, with no table and no name column.
    return {QStringLiteral("更新样品停用标志为："), QString(), QStringLiteral("useflag"), QString()};
}

void WritePatchToRow(MemTable &rows, const BatchPatch &patch)
{
    // The name is written only when a name column is given and the table has it; the id only when
    // the table has the field, a Boolean column taking id != 0.
    if (!patch.byField.isEmpty() && rows.hasField(patch.byField))
        rows.setFieldValue(patch.byField, patch.name);
    if (const int f = rows.fieldIndex(patch.field); f >= 0)
        rows.setFieldValue(f, rows.field(f).type == FieldType::Boolean ? QVariant(patch.id != 0) : QVariant(patch.id));
}
