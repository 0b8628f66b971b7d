/*
 * Builds the three query descriptors once and hands out references to them. Both stock kinds come
 * from one builder that differs only in captions, right module, log flag and a billtype filter,
 * while quotations get their own views and keys and no filter. Each descriptor's search list is a
 * fixed order of captioned SQL fragments over the alias a, where {t} stands for the typed text and
 * an empty condition lists every bill.
 */
#include "BillQueries.h"

#include <array>

namespace {

using Entry = PagedListTab::SearchEntry;

Entry entry(const char *caption, const QString &condition)
{
    return {QString::fromUtf8(caption), condition};
}

QString like(const char *field)
{
    // Example: like("billcode") gives "a.billcode like '%{t}%'"; single-field entries below
    // prepend the space that anyLike's " (" already carries.
    return QStringLiteral("a.") + QLatin1String(field) + QStringLiteral(" like '%{t}%'");
}

// " (a.f1 like '%t%' or a.f2 like '%t%' ...)"
QString anyLike(std::initializer_list<const char *> fields)
{
    QStringList parts;
    for (const char *field : fields)
        parts << like(field);
    return QStringLiteral(" (") + parts.join(QStringLiteral(" or ")) + u')';
}

// The bills that have a line of a sample matching sampleCondition.
QString lineSearch(const QString &lineTable, const QString &key, const QString &sampleCondition)
{
    // Example for stock bills: " exists (select 1 from st_inoutdetail x left join aa_goods y on
    // x.goodsid=y.goodsid where a.inoutid=x.inoutid and " + condition + ")".
    return QStringLiteral(" exists (select 1 from ") + lineTable + QStringLiteral(
               " x left join aa_goods y on x.goodsid=y.goodsid where a.") + key + QStringLiteral("=x.") + key
           + QStringLiteral(" and ") + sampleCondition + u')';
}

QList<Entry> searchEntries(bool stockBill)
{
    const QString lineTable = stockBill ? QStringLiteral("st_inoutdetail") : QStringLiteral("st_quotationdetail");
    const QString key = stockBill ? QStringLiteral("inoutid") : QStringLiteral("quotationid");
    QList<Entry> entries;
    // The quotation fuzzy search leaves out the store and type fields, which quotations do not
    // have.
    entries << entry("模糊查询", stockBill ? anyLike({"billcode", "billdate", "by_store", "by_storecode", "by_inouttype",
                                                    "by_inouttypecode", "by_company", "by_companynamecode", "linkman",
                                                    "phone", "adr", "remark"})
                                          : anyLike({"billcode", "billdate", "by_company", "by_companynamecode",
                                                     "linkman", "phone", "adr", "remark"}))
            << entry("按单据编号查询", u' ' + like("billcode"))
            << entry("按开单日期查询", u' ' + like("billdate"))
            << entry("按开单人查询", anyLike({"by_op", "by_opcode"}));
    // Store and type searches exist only for stock bills, so the entry count and positions differ
    // by kind.
    if (stockBill)
        entries << entry("按仓库查询", anyLike({"by_store", "by_storecode"}))
                << entry("按类型查询", anyLike({"by_inouttype", "by_inouttypecode"}));
    entries << entry("按客户查询", anyLike({"by_company", "by_companynamecode", "linkman", "phone", "adr"}))
            << entry("按业务部门查询", anyLike({"by_department", "by_departmentcode"}))
            << entry("按业务员查询", anyLike({"by_salesman", "by_salesmancode"}))
            << entry("按审核日期查询", QStringLiteral(" convert(nvarchar,a.empdate,23) like '%{t}%'"))
            << entry("按审核人查询", anyLike({"by_emp", "by_empcode"}))
            << entry("按单据备注查询", u' ' + like("remark"))
            << entry("按样品编号查询", lineSearch(lineTable, key, QStringLiteral("y.tablecode like '%{t}%'")))
            << entry("按样品名称查询",
                     lineSearch(lineTable, key, QStringLiteral("(y.name like '%{t}%' or y.namecode like '%{t}%')")))
            << entry("按样品规格查询", lineSearch(lineTable, key, QStringLiteral("y.goodsmodal like '%{t}%'")))
            << entry("显示全部", QString());
    return entries;
}

BillQueryKind stockBillQuery(int billKind)
{
    const bool in = billKind == 0;
    BillQueryKind kind;
    kind.billKind = billKind;
    kind.caption = in ? QStringLiteral("入库查询") : QStringLiteral("出库查询");
    kind.linesCaption = in ? QStringLiteral("入库明细") : QStringLiteral("出库明细");
    // Grid names follow the caption: "入库查询" gives "入库查询主项" and "入库查询明细1".
    kind.rowsGrid = kind.caption + QStringLiteral("主项");
    kind.linesGrid = kind.caption + QStringLiteral("明细1");
    kind.module = kind.caption;
    kind.rightModule = in ? QStringLiteral("01017") : QStringLiteral("01019");
    // Stock-in logs as 2 and stock-out as 3; quotations use 4.
    kind.logFlag = billKind + 2;
    kind.view = QStringLiteral("v_st_inout a");
    kind.keyField = QStringLiteral("inoutid");
    kind.sort = QStringLiteral("inoutid desc");
    // Example: kind 1 gives " and a.billtype=1".
    kind.fixedCondition = QStringLiteral(" and a.billtype=") + QString::number(billKind);
    kind.linesView = QStringLiteral("v_st_inoutdetail a");
    kind.linesSort = QStringLiteral("inoutdetailid asc");
    kind.lineKeyFields = QStringLiteral("inoutid,inoutdetailid");
    kind.searches = searchEntries(true);
    return kind;
}

BillQueryKind quotationQuery()
{
    BillQueryKind kind;
    kind.billKind = 2;
    kind.caption = QStringLiteral("报价查询");
    kind.linesCaption = QStringLiteral("报价明细");
    kind.rowsGrid = QStringLiteral("报价查询主项");
    kind.linesGrid = QStringLiteral("报价查询明细1");
    kind.module = kind.caption;
    kind.rightModule = QStringLiteral("01015");
    kind.logFlag = 4;
    kind.view = QStringLiteral("v_st_quotation a");
    kind.keyField = QStringLiteral("quotationid");
    kind.sort = QStringLiteral("quotationid desc");
    kind.linesView = QStringLiteral("v_st_quotationdetail a");
    kind.linesSort = QStringLiteral("quotationdetailid asc");
    kind.lineKeyFields = QStringLiteral("quotationid,quotationdetailid");
    kind.searches = searchEntries(false);
    return kind;
}

} // namespace

const BillQueryKind &BillQueryOf(int billKind)
{
    // A function-local static, built on the first call only; kind 3 or -1 falls back to the
    // stock-in descriptor.
    static const std::array<BillQueryKind, 3> kinds = {stockBillQuery(0), stockBillQuery(1), quotationQuery()};
    return kinds[billKind >= 0 && billKind < 3 ? billKind : 0];
}

