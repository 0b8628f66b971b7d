/*
 * Holds the fixed column lists that the print data sets are built from: one list for labels, plus
 * a master list and a detail list for each of two bill families. Each column pairs a template name
 * and a field type with a source column of the server's view. PrintDataColumns picks a list by
 * style kind, bill kind and part, and PrintDataFields turns that list into field definitions.
 */
#include "PrintDataColumns.h"

namespace {

using T = FieldType;

// Label columns, given for both parts; the picture column's source is the literal NULL rather than
// a view column.
const PrintColumn LabelColumns[] = {
    {"goodsid", T::Int32, "a.goodsid"},
    {"tablecode", T::WideString, "a.tablecode"},
    {"name", T::WideString, "a.name"},
    {"goodsmodal", T::WideString, "a.goodsmodal"},
    {"by_goodsunit", T::WideString, "a.by_goodsunit"},
    {"by_goodsbrand", T::WideString, "a.by_goodsbrand"},
    {"by_goodscolor", T::WideString, "a.by_goodscolor"},
    {"barcode", T::WideString, "a.barcode"},
    {"图片", T::Blob, "NULL"},
    {"文件名称", T::WideString, "a.by_filename"},
};

// The header sets of both kinds, after their own columns.
#define PRINT_MASTER_COLUMNS                                                                                    \
    {"by_company", T::WideString, "a.by_company"}, {"linkman", T::WideString, "a.linkman"},                       \
        {"phone", T::WideString, "a.phone"}, {"adr", T::WideString, "a.adr"},                                     \
        {"by_department", T::WideString, "a.by_department"}, {"by_salesman", T::WideString, "a.by_salesman"},     \
        {"remark", T::WideString, "a.remark"}, {"totalqty", T::Double, "a.totalqty"},                             \
        {"totalamt", T::Double, "a.totalamt"}, {"by_op", T::WideString, "a.by_op"}, {"by_emp", T::WideString, "a.by_emp"}

// Stock-in and stock-out bills share this master set: their own key, code, date, type and store,
// followed by the shared header columns.
const PrintColumn InOutMasterColumns[] = {
    {"inoutid", T::Int32, "a.inoutid"},
    {"billcode", T::WideString, "a.billcode"},
    {"billdate", T::DateTime, "a.billdate"},
    {"by_inouttype", T::WideString, "a.by_inouttype"},
    {"by_store", T::WideString, "a.by_store"},
    PRINT_MASTER_COLUMNS,
};

const PrintColumn QuotationMasterColumns[] = {
    {"quotationid", T::Int32, "a.quotationid"},
    {"billcode", T::WideString, "a.billcode"},
    {"billdate", T::DateTime, "a.billdate"},
    PRINT_MASTER_COLUMNS,
};

// The line sets of both kinds, after their key.
#define PRINT_LINE_COLUMNS                                                                                        \
    {"by_goodsno", T::WideString, "a.by_goodsno"}, {"by_goodsname", T::WideString, "a.by_goodsname"},             \
        {"by_goodsmodal", T::WideString, "a.by_goodsmodal"}, {"by_goodsunit", T::WideString, "a.by_goodsunit"},    \
        {"by_goodsbrand", T::WideString, "a.by_goodsbrand"}, {"by_goodscolor", T::WideString, "a.by_goodscolor"},  \
        {"qty", T::Double, "a.qty"}, {"price", T::Double, "a.price"}, {"amt", T::Double, "a.amt"},                \
        {"remark", T::WideString, "a.remark"}

// Each detail set is its own key column followed by the same line columns, so the two sets differ
// only in their first column.
const PrintColumn InOutDetailColumns[] = {{"inoutdetailid", T::Int32, "a.inoutdetailid"}, PRINT_LINE_COLUMNS};
const PrintColumn QuotationDetailColumns[] = {{"quotationdetailid", T::Int32, "a.quotationdetailid"}, PRINT_LINE_COLUMNS};
#undef PRINT_LINE_COLUMNS
#undef PRINT_MASTER_COLUMNS

}  // namespace

std::span<const PrintColumn> PrintDataColumns(int styleKind, int billKind, int part)
{
    // Part and bill kind are range-checked before the style kind, so even a label request with
    // part 2 or bill kind 3 gets no columns.
    if (part < 0 || part > 1 || billKind < 0 || billKind > 2)
        return {};
    if (styleKind == 0)
        return LabelColumns;
    if (styleKind != 1)
        return {};
    // Bill kinds 0 and 1 fall through to the stock-in/stock-out sets; for example, (1, 2, 1) gives
    // the quotation detail columns.
    if (billKind == 2)
        return part == 0 ? std::span<const PrintColumn>(QuotationMasterColumns) : QuotationDetailColumns;
    return part == 0 ? std::span<const PrintColumn>(InOutMasterColumns) : InOutDetailColumns;
}

std::vector<FieldDef> PrintDataFields(int styleKind, int billKind, int part)
{
    std::vector<FieldDef> fields;
    // Names are converted from UTF-8, so the non-ASCII label column names keep their text; an
    // unknown combination gives an empty vector.
    for (const PrintColumn &column : PrintDataColumns(styleKind, billKind, part))
        fields.push_back(FieldDef{QString::fromUtf8(column.name), column.type});
    return fields;
}
