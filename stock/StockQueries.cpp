/*
 * Builds the SQL fragments for the stock query tab: search entries with a {t} marker in each
 * pattern, the fixed condition from use state and zero-stock hiding, and the category prefix
 * condition. Every column is qualified with alias a. The fixed condition starts with " and " so it
 * can be appended to another condition; the search and category conditions stand alone.
 */
#include "StockQueries.h"

#include "TextHelpers.h"

namespace {

// A limit of 0 means no limit, so samples without a minimum or maximum never match.
const QString BelowMinimum = QStringLiteral(" and (a.minstock<>0 and a.stock<a.minstock)");
const QString AboveMaximum = QStringLiteral(" and (a.maxstock<>0 and a.stock>a.maxstock)");

QString fuzzySearch()
{
    return QStringLiteral(
        " (a.tablecode like '%{t}%' or  (a.name like '%{t}%' or a.namecode like '%{t}%') or"
        " a.goodsmodal like '%{t}%'  or a.providerno like '%{t}%' or"
        " a.by_texture like '%{t}%' or a.by_texturecode like '%{t}%' or"
        " a.by_parea like '%{t}%' or a.by_pareacode like '%{t}%' or"
        " a.by_goodsunit like '%{t}%' or a.by_unitcode like '%{t}%' or"
        " a.by_goodsbrand like '%{t}%' or a.by_brandcode like '%{t}%' or"
        " a.by_goodscolor like '%{t}%' or a.by_colorcode like '%{t}%' or"
        " a.by_company like '%{t}%' or a.by_companycode like '%{t}%' or"
        " a.barcode like '%{t}%' or a.remark like '%{t}%')");
}

// " (a.f like '%t%' or a.g like '%t%')"
QString nameOrCode(const char *name, const char *code)
{
    // nameOrCode("name", "namecode") gives " (a.name like '%{t}%' or a.namecode like '%{t}%')";
    // arg only replaces %1 and %2, so the '%{' text is left as it is.
    return QStringLiteral(" (a.%1 like '%{t}%' or a.%2 like '%{t}%')").arg(QLatin1String(name), QLatin1String(code));
}

PagedListTab::SearchEntry entry(const char *caption, const QString &condition, const QString &onChoose = {})
{
    return {QString::fromUtf8(caption), condition, onChoose};
}

} // namespace

QList<PagedListTab::SearchEntry> StockSearchEntries()
{
    return {
        entry("模糊查询", fuzzySearch()),
        entry("按样品编号查询", QStringLiteral(" a.tablecode like '%{t}%'")),
        entry("按样品名称查询", nameOrCode("name", "namecode")),
        entry("按规格型号查询", QStringLiteral(" a.goodsmodal like '%{t}%'")),
        entry("按原厂编号查询", QStringLiteral(" a.providerno like '%{t}%'")),
        entry("按材质查询", nameOrCode("by_texture", "by_texturecode")),
        entry("按产地查询", nameOrCode("by_parea", "by_pareacode")),
        entry("按单位查询", nameOrCode("by_goodsunit", "by_unitcode")),
        entry("按品牌查询", nameOrCode("by_goodsbrand", "by_brandcode")),
        entry("按颜色查询", nameOrCode("by_goodscolor", "by_colorcode")),
        entry("按客户名称查询", nameOrCode("by_company", "by_companycode")),
        entry("按条码查询", QStringLiteral(" a.barcode like '%{t}%' ")),
        entry("按备注查询", QStringLiteral(" a.remark like '%{t}%' ")),
        entry("按小于最小库存", fuzzySearch() + u' ' + BelowMinimum, QStringLiteral("1=1") + BelowMinimum),
        entry("按大于最大库存", fuzzySearch() + u' ' + AboveMaximum, QStringLiteral("1=1") + AboveMaximum),
        entry("显示全部", QString()),
    };
}

QString StockFixedCondition(int state, bool hideZeroStock)
{
    QString condition;
    // State 1 keeps useflag 0, state 2 keeps useflag 1, and any other state adds nothing; for
    // example, state 2 with hiding on gives " and a.useflag=1 and (a.stock<>0)".
    if (state == 1)
        condition = QStringLiteral(" and a.useflag=0");
    else if (state == 2)
        condition = QStringLiteral(" and a.useflag=1");
    if (hideZeroStock)
        condition += QStringLiteral(" and (a.stock<>0)");
    return condition;
}

// Level code "AB" gives "a.levelcode like 'AB%'", matching every level code that starts with it.
QString StockCategoryCondition(const QString &levelCode)
{
    // The level code comes from the server's tree; quoted all the same.
    return QStringLiteral("a.levelcode like '") + QuoteSqlText(levelCode) + QStringLiteral("%'");
}
