/*
 * Builds the SQL condition text for the sample list and the picker. Each criterion adds its " and
 * …" part only when ticked and non-empty for text or non-zero for an id, so BuildGoodsCondition
 * just appends to its base; typed text goes through QuoteSqlText and is wrapped in '%…%' to match
 * anywhere in the column.
 */
#include "GoodsCondition.h"

#include "TextHelpers.h"

namespace {

// For example "ab" becomes '%ab%' after quoting.
QString likeAny(const QString &text) { return QStringLiteral("'%") + QuoteSqlText(text) + QStringLiteral("%'"); }

QString textPart(const TextCriterion &c, const QString &column)
{
    if (!c.ticked || c.text.isEmpty())
        return QString();
    return QStringLiteral(" and ") + column + QStringLiteral(" like ") + likeAny(c.text);
}

QString pickPart(const PickCriterion &c, const QString &column)
{
    // An id of 0 means nothing was chosen.
    if (!c.ticked || c.id == 0)
        return QString();
    return QStringLiteral(" and ") + column + u'=' + QString::number(c.id);
}

QString namePart(const TextCriterion &c)
{
    if (!c.ticked || c.text.isEmpty())
        return QString();
    const QString t = likeAny(c.text);
    // The name criterion matches either the name or its namecode.
    return QStringLiteral(" and (a.name like ") + t + QStringLiteral(" or a.namecode like ") + t + u')';
}

QString fuzzyPart(const TextCriterion &c)
{
    if (!c.ticked || c.text.isEmpty())
        return QString();
    const QString t = likeAny(c.text);
    auto like = [&](const char *column) { return QLatin1String(column) + QStringLiteral(" like ") + t; };
    // One parenthesised or-group across the code, name, namecode, model, provider number, each
    // dictionary's name and code, the barcode and the remark, so a row matches when any of them
    // contains the text.
    QString part = QStringLiteral(" and (") + like("a.tablecode") + QStringLiteral(" or (") + like("a.name")
                   + QStringLiteral(" or ") + like("a.namecode") + QStringLiteral(") or ") + like("a.goodsmodal")
                   + QStringLiteral("  or ") + like("a.providerno");
    for (const char *column : {"a.by_texture", "a.by_texturecode", "a.by_parea", "a.by_pareacode", "a.by_goodsunit",
                               "a.by_unitcode", "a.by_goodsbrand", "a.by_brandcode", "a.by_goodscolor",
                               "a.by_colorcode", "a.by_company", "a.by_companycode", "a.barcode", "a.remark"})
        part += QStringLiteral(" or ") + like(column);
    return part + u')';
}

QString updateTimePart(const GoodsCriteria &c)
{
    if (!c.byUpdateTime)
        return QString();
    const QString format = QStringLiteral("yyyy-MM-dd");
    // Both bounds are inclusive and compare the date part of updatetime as yyyy-MM-dd text, which
    // orders the same as the dates.
    return QStringLiteral(" and convert(nvarchar,a.updatetime,23)>='") + c.from.toString(format)
           + QStringLiteral("' and convert(nvarchar,a.updatetime,23)<='") + c.to.toString(format) + u'\'';
}

QString useFlagPart(int index)
{
    // Index 1 keeps the samples in use and 2 the disabled ones; any other index adds no filter.
    switch (index) {
    case 1: return QStringLiteral(" and a.useflag=0");
    case 2: return QStringLiteral(" and a.useflag=1");
    default: return QString();
    }
}

}  // namespace

QString BuildGoodsCondition(const QString &base, const GoodsCriteria &c)
{
    QString condition = base + updateTimePart(c) + textPart(c.code, QStringLiteral("a.tablecode")) + namePart(c.name)
                        + textPart(c.modal, QStringLiteral("a.goodsmodal"))
                        + textPart(c.providerNo, QStringLiteral("a.providerno"))
                        + pickPart(c.texture, QStringLiteral("a.textureid")) + pickPart(c.parea, QStringLiteral("a.pareaid"))
                        + pickPart(c.unit, QStringLiteral("a.unitid")) + pickPart(c.brand, QStringLiteral("a.brandid"))
                        + pickPart(c.color, QStringLiteral("a.colorid"))
                        + pickPart(c.company, QStringLiteral("a.companyid"))
                        + textPart(c.pdays, QStringLiteral("a.pdays")) + pickPart(c.store, QStringLiteral("a.storeid"))
                        + textPart(c.barcode, QStringLiteral("a.barcode")) + textPart(c.remark, QStringLiteral("a.remark"))
                        + fuzzyPart(c.fuzzy) + useFlagPart(c.useFlagIndex);
    // The level code matches by prefix, so a category includes all its subcategories.
    if (!c.levelcode.isEmpty())
        condition += QStringLiteral(" and a.levelcode like '") + QuoteSqlText(c.levelcode) + QStringLiteral("%'");
    return condition;
}

QString PickSearchCondition(const QString &text)
{
    // The search always keeps useflag=0; an empty keyword gives like '%%', which matches any
    // non-null value in those columns.
    const QString t = likeAny(text);
    return QStringLiteral("useflag=0 and (a.tablecode like ") + t + QStringLiteral(" or  (a.name like ") + t
           + QStringLiteral(" or a.namecode like ") + t + QStringLiteral(") or a.providerno like ") + t
           + QStringLiteral(" or a.goodsmodal like ") + t + QStringLiteral("  or a.barcode like ") + t + u')';
}

QString PickCategoryPart(const QString &levelcode)
{
    // An empty level code adds nothing; "0102" adds " and (levelcode like '0102%')".
    if (levelcode.isEmpty())
        return QString();
    return QStringLiteral(" and (levelcode like '") + QuoteSqlText(levelcode) + QStringLiteral("%')");
}
