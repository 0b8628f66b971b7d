#pragma once

#include "MemTable.h"

#include <QString>
#include <QStringList>

// The rules of a bill's lines and of its kind that need no window. Bill kinds: 0 stock-in,
// 1 stock-out, 2 quotation.

// "入库单", "出库单", "报价单".
QString BillTitle(int billKind);
// The label configuration the header's captions come from: "入库查询主项" ...
QString BillLabelGrid(int billKind);
// "入库开单", "出库开单", "报价开单": the module the rights name, and the tab's caption.
QString BillModuleName(int billKind);
// The right of an action ("03" new, "04" change, "06" audit, "09" print) on the kind's bills.
QString BillRightCode(int billKind, const char *action);
// The right that saving needs, and the refusal without it.
QString BillSaveRightCode(int billKind, int editMode);
QString BillSaveRefusal(int billKind, int editMode);
// The price a sample brings to a line: its inprice on a stock-in bill, else its outprice.
const char *BillPriceField(int billKind);

// " a.barcode='...'": the sample with this barcode, disabled samples included.
QString BarcodeCondition(const QString &barcode);

// A sample already on the bill gets 1 more piece; any other comes as a new line with its
// number, name, model, unit, brand, colour, quantity, price and amount. The line is posted.
void AddSampleLine(MemTable &lines, const MemTable &sample, int row, double qty, double price);
// The picker's rows (qty_sel, price_sel) one after the other; an error ends the walk, keeping
// the lines taken over so far.
void AddPickedLines(MemTable &lines, const MemTable &picked);
// The first sample read by barcode, 1 piece at the kind's price.
void AddBarcodeLine(MemTable &lines, const MemTable &found, int billKind);

// The sum of a field over the lines; nulls count 0.
double LinesSum(const MemTable &lines, const char *field);

// lines, as they were stored and read again, changed until they hold what wanted holds: the
// change log then says what a save of wanted over them sends. keys: the line's own key, then the
// bill's; what they hold is the stored rows', never wanted's. A wanted row is paired with the
// stored row of its key, else with an unpaired stored row of the same matchField (a line stored
// by the save it now follows); paired rows take wanted's values, the other wanted rows are
// added, and the stored rows left unpaired are deleted.
void ReplayLinesOver(MemTable &lines, const MemTable &wanted, const QStringList &keys, const QString &matchField);

// Keeps amt = price × qty on every line that is posted.
class LineAmountRule : public MemTableObserver {
public:
    explicit LineAmountRule(MemTable &lines);
    ~LineAmountRule();
    LineAmountRule(const LineAmountRule &) = delete;
    LineAmountRule &operator=(const LineAmountRule &) = delete;

private:
    void tableChanged(const TableChange &change) override;
    void tableDestroyed() override { lines_ = nullptr; }

    MemTable *lines_;
    bool busy_ = false;
};
