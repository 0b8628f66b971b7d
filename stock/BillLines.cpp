/*
 * Supplies each bill kind's names, right codes and price field, adds samples to a bill's lines,
 * keeps each line's amount, and reshapes stored lines to match a wanted set. Every kind lookup
 * goes through kindIndex, so an unknown kind acts as stock-in. Both the picker and the barcode
 * paths go through AddSampleLine, and cancel a half-made row on a MemTableError. ReplayLinesOver
 * pairs rows first, then edits, appends and deletes, so the table's change log describes the save.
 */
#include "BillLines.h"

#include "GridSummary.h"
#include "Rights.h"
#include "MemTable.h"
#include "TextHelpers.h"

#include <QList>

#include <utility>

namespace {

// Maps 1 and 2 to themselves and any other kind, such as 5 or -1, to 0, so the three-entry tables
// below are never indexed out of range.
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

// Example: kind 1 with action "04" gives "01" + "018" + "04" = "0101804".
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
    // For a sample already on the bill the raise is 1 whatever qty was passed, and amt comes from
    // the line's own price, not the price argument.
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
    // Pairs of line field and sample field; only the model's source name differs from its target.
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
        // The cancel drops only the row the failing call left in edit or append; lines posted for
        // earlier rows stay.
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
    // A field the table lacks sums to 0 instead of failing.
    return col < 0 ? 0 : summaryValue(lines, col, SummaryKind::Sum).toDouble();
}

LineAmountRule::LineAmountRule(MemTable &lines) : lines_(&lines)
{
    lines.addObserver(this);
}

LineAmountRule::~LineAmountRule()
{
    // tableDestroyed clears lines_, so a rule that outlives its table never touches it.
    if (lines_)
        lines_->removeObserver(this);
}

void LineAmountRule::tableChanged(const TableChange &change)
{
    // Only row changes count; busy_ keeps the rule's own post below from running it again.
    if (change.kind != TableChange::RowChanged || busy_ || !lines_ || !lines_->hasField(u"amt"))
        return;
    const double amt = lines_->value(change.row, u"price").toDouble() * lines_->value(change.row, u"qty").toDouble();
    // An amt already equal to the product is left alone, so posting a correct row causes no second
    // edit.
    if (!lines_->isNull(change.row, lines_->fieldIndex(u"amt")) && lines_->value(change.row, u"amt").toDouble() == amt)
        return;
    busy_ = true;
    lines_->setRecNo(change.row);
    lines_->edit();
    lines_->setFieldValue(u"amt", amt);
    lines_->post();
    busy_ = false;
}

namespace {

// The stored row that each wanted row takes the place of; -1: none, the row is new.
QList<int> PairedStoredRows(const MemTable &lines, const MemTable &wanted, const QString &keyField,
                            const QString &matchField)
{
    QList<int> paired(wanted.rowCount(), -1);
    QList<bool> taken(lines.rowCount(), false);
    const auto pair = [&](int w, const QString &field, const QVariant &value) {
        for (int r = 0; r < lines.rowCount(); ++r)
            if (!taken[r] && lines.value(r, field) == value) {
                paired[w] = r;
                taken[r] = true;
                return;
            }
    };
    // Key pass first: a wanted row with a positive key claims the first unclaimed stored row with
    // that key; a key no longer stored leaves the row unpaired, so it is appended.
    for (int w = 0; w < wanted.rowCount(); ++w)
        if (const QVariant key = wanted.value(w, keyField); key.toLongLong() > 0)
            pair(w, keyField, key);
    // Rows without a positive key then claim an unclaimed stored row with the same matchField,
    // after every keyed row has chosen. Example: wanted [key 7; key 0, goods 3] over stored [id 7;
    // id 9, goods 3] pairs as [0, 1].
    for (int w = 0; w < wanted.rowCount(); ++w)
        if (paired[w] < 0 && wanted.value(w, keyField).toLongLong() <= 0)
            pair(w, matchField, wanted.value(w, matchField));
    return paired;
}

// The current row of lines (being edited or appended) takes wanted's row w, its keys aside.
void TakeValues(MemTable &lines, const MemTable &wanted, int w, const QStringList &keys)
{
    for (int f = 0; f < lines.fieldCount(); ++f) {
        const QString &name = lines.field(f).name;
        const int from = wanted.fieldIndex(name);
        // Fields missing from wanted keep the row's value; key fields, compared without case, keep
        // the stored row's ids.
        if (from >= 0 && !keys.contains(name, Qt::CaseInsensitive))
            lines.setFieldValue(f, wanted.value(w, from));
    }
    lines.post();
}

} // namespace

void ReplayLinesOver(MemTable &lines, const MemTable &wanted, const QStringList &keys, const QString &matchField)
{
    const QList<int> paired = PairedStoredRows(lines, wanted, keys.value(0), matchField);
    // Counted before any append, so the delete walk only looks at rows that were read from
    // storage.
    const int stored = lines.rowCount();
    for (int w = 0; w < wanted.rowCount(); ++w) {
        if (paired[w] >= 0) {
            lines.setRecNo(paired[w]);
            lines.edit();
        } else {
            lines.append();
        }
        TakeValues(lines, wanted, w, keys);
    }
    // Walks backwards so deleting row r never shifts a lower row still to be checked.
    for (int r = stored - 1; r >= 0; --r)
        if (!paired.contains(r)) {
            lines.setRecNo(r);
            lines.deleteRow();
        }
    lines.first();
}
