/*
 * Holds the fixed table of system dictionaries and finds an entry by its list caption or by a
 * lookup's table and condition. It also maps an entry to the typeflag its rows carry in the shared
 * aa_inouttype table.
 */
#include "Dictionaries.h"

const QList<Dictionary> &SystemDictionaries()
{
    // The function-local static is built once, on the first call. The two inout-type entries share
    // one table and differ only in their condition.
    static const QList<Dictionary> list = {
        {QStringLiteral("材质列表"), QStringLiteral("aa_texture"), QStringLiteral("textureid"), QStringLiteral("材质"), {}},
        {QStringLiteral("产地列表"), QStringLiteral("aa_parea"), QStringLiteral("pareaid"), QStringLiteral("产地"), {}},
        {QStringLiteral("计量单位"), QStringLiteral("aa_unit"), QStringLiteral("unitid"), QStringLiteral("单位"), {}},
        {QStringLiteral("品牌列表"), QStringLiteral("aa_brand"), QStringLiteral("brandid"), QStringLiteral("品牌"), {}},
        {QStringLiteral("颜色列表"), QStringLiteral("aa_color"), QStringLiteral("colorid"), QStringLiteral("颜色"), {}},
        {QStringLiteral("仓库列表"), QStringLiteral("aa_store"), QStringLiteral("storeid"), QStringLiteral("仓库"), {}},
        {QStringLiteral("入库类型"), QStringLiteral("aa_inouttype"), QStringLiteral("inouttypeid"), QStringLiteral("类型"),
         QStringLiteral("typeflag=0")},
        {QStringLiteral("出库类型"), QStringLiteral("aa_inouttype"), QStringLiteral("inouttypeid"), QStringLiteral("类型"),
         QStringLiteral("typeflag=1")},
        {QStringLiteral("打印通道"), QStringLiteral("aa_printway"), QStringLiteral("printwayid"), QStringLiteral("通道"), {}},
    };
    return list;
}

std::optional<Dictionary> DictionaryOfListCaption(const QString &listCaption)
{
    // Captions must match exactly, and the first match in list order wins.
    for (const Dictionary &d : SystemDictionaries())
        if (d.listCaption == listCaption)
            return d;
    return std::nullopt;
}

std::optional<Dictionary> DictionaryOfLookup(const QString &table, const QString &extraCondition)
{
    // Tables compare case-insensitively, and an entry without a condition matches any
    // extraCondition. A conditional entry matches only the exact trimmed text: " typeflag=1 "
    // finds 出库类型, but "typeflag = 1" finds nothing.
    for (const Dictionary &d : SystemDictionaries())
        if (d.table.compare(table, Qt::CaseInsensitive) == 0
            && (d.condition.isEmpty() || d.condition == extraCondition.trimmed()))
            return d;
    return std::nullopt;
}

int DictionaryTypeFlag(const Dictionary &dictionary)
{
    // Only these two exact conditions give a flag; every other dictionary gives -1.
    if (dictionary.condition == QLatin1String("typeflag=0"))
        return 0;
    if (dictionary.condition == QLatin1String("typeflag=1"))
        return 1;
    return -1;
}
