#include "BillLines.h"

#include "GridSummary.h"
#include "Rights.h"
#include "TextHelpers.h"

#include <utility>

namespace {

int kindIndex(int billKind)
{
    return billKind == 1 || billKind == 2 ? billKind : 0;
}

}  // namespace

QString BillTitle(int billKind)
{
    static const char *titles[] = {"入库单", "出库单", "报价单"};
    return QString::fromUtf8(titles[kindIndex(billKind)]);
}

QString BillLabelGrid(int billKind)
{
    static const char *grids[] = {"入库查询主项", "出库查询主项", "报价查询主项"};
    return QString::fromUtf8(grids[kindIndex(billKind)]);
}

QString BillModuleName(int billKind)
{
    static const char *modules[] = {"入库开单", "出库开单", "报价开单"};
    return QString::fromUtf8(modules[kindIndex(billKind)]);
}

QString BillRightCode(int billKind, const char *action)
{
    static const char *modules[] = {"016", "018", "014"};
    return QStringLiteral("01") + QString::fromLatin1(modules[kindIndex(billKind)]) + QString::fromLatin1(action);
}

QString BillSaveRightCode(int billKind, int editMode)
{
    return BillRightCode(billKind, editMode == 1 ? "04" : "03");
}

QString BillSaveRefusal(int billKind, int editMode)
{
    return RightRefusalText(RightMenuPath::StaffDirectory, BillModuleName(billKind),
                            editMode == 1 ? QStringLiteral("修改") : QStringLiteral("新增"));
}

const char *BillPriceField(int billKind)
{
    return billKind == 0 ? "inprice" : "outprice";
}

QString BarcodeCondition(const QString &barcode)
{
    return QStringLiteral(" a.barcode='") + QuoteSqlText(barcode) + QLatin1Char('\'');
}

void AddSampleLine(MemTable &lines, const MemTable &sample, int row, double qty, double price)
{
    const QVariant goodsid = sample.value(row, u"goodsid");
    if (lines.locate(u"goodsid", goodsid)) {
        lines.edit();
        const double raised = lines.fieldValue(u"qty").toDouble() + 1;
        lines.setFieldValue(u"qty", raised);
        lines.setFieldValue(u"amt", raised * lines.fieldValue(u"price").toDouble());
        lines.post();
        return;
    }
    lines.append();
    lines.setFieldValue(u"goodsid", goodsid);
    lines.setFieldValue(u"by_goodsno", sample.value(row, u"tablecode"));
    lines.setFieldValue(u"by_goodsname", sample.value(row, u"name"));
    static const std::pair<const char *, const char *> taken[] = {{"by_goodsmodal", "goodsmodal"},
                                                                  {"by_goodsunit", "by_goodsunit"},
                                                                  {"by_goodsbrand", "by_goodsbrand"},
                                                                  {"by_goodscolor", "by_goodscolor"}};
    for (const auto &[field, from] : taken)
        lines.setFieldValue(QString::fromLatin1(field), sample.value(row, QString::fromLatin1(from)));
    lines.setFieldValue(u"qty", qty);
    lines.setFieldValue(u"price", price);
    lines.setFieldValue(u"amt", qty * price);
    lines.post();
}

void AddPickedLines(MemTable &lines, const MemTable &picked)
{
    try {
        for (int row = 0; row < picked.rowCount(); ++row)
            AddSampleLine(lines, picked, row, picked.value(row, u"qty_sel").toDouble(),
                          picked.value(row, u"price_sel").toDouble());
    } catch (const MemTableError &) {
        if (lines.isEditing())
            lines.cancel();
    }
}

void AddBarcodeLine(MemTable &lines, const MemTable &found, int billKind)
{
    if (found.rowCount() == 0)
        return;
    try {
        AddSampleLine(lines, found, 0, 1, found.value(0, QString::fromLatin1(BillPriceField(billKind))).toDouble());
    } catch (const MemTableError &) {
        if (lines.isEditing())
            lines.cancel();
    }
}

double LinesSum(const MemTable &lines, const char *field)
{
    const int col = lines.fieldIndex(QString::fromLatin1(field));
    return col < 0 ? 0 : summaryValue(lines, col, SummaryKind::Sum).toDouble();
}

LineAmountRule::LineAmountRule(MemTable &lines) : lines_(&lines)
{
    lines.addObserver(this);
}

LineAmountRule::~LineAmountRule()
{
    if (lines_)
        lines_->removeObserver(this);
}

void LineAmountRule::tableChanged(const TableChange &change)
{
    if (change.kind != TableChange::RowChanged || busy_ || !lines_ || !lines_->hasField(u"amt"))
        return;
    const double amt = lines_->value(change.row, u"price").toDouble() * lines_->value(change.row, u"qty").toDouble();
    if (!lines_->isNull(change.row, lines_->fieldIndex(u"amt")) && lines_->value(change.row, u"amt").toDouble() == amt)
        return;
    busy_ = true;
    lines_->setRecNo(change.row);
    lines_->edit();
    lines_->setFieldValue(u"amt", amt);
    lines_->post();
    busy_ = false;
}
