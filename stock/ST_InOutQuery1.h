#pragma once

#include "BillQueries.h"
#include "PagedListTab.h"

class QAction;

// The bill queries: the bills of one kind page by page with the lines of the focused bill,
// the period tree ("今日" at show), the kind's search entries, audit, un-audit and delete of
// the ticked bills one request a bill, printing of the ticked bills, "修改单据" in the modal
// bill window and the bill's operation log. "入库查询" and "出库查询" are this window in its
// two modes; "报价查询" is TFrm_ST_QuotationQuery1.
class TFrm_ST_InOutQuery1 : public PagedListTab {
    Q_OBJECT
public:
    // billKind: InOutQueryMode for the stock bills, 2 for the quotations.
    explicit TFrm_ST_InOutQuery1(int billKind, QWidget *owner = nullptr);
    ~TFrm_ST_InOutQuery1() override;

    int QueryMode() const { return kind_.billKind; }
    const BillQueryKind &Kind() const { return kind_; }

    void SpBtAddClick();          // "审核"
    void SpBtEditClick();         // "反审核"
    void SpBtDeleteClick();       // "删除"
    void SpeedButton19Click();    // "打印": the kind's bill styles under the button
    void PrintSelectedBills(int styleId);   // the ticked bills, the lowest first
    void N8Click();               // "修改单据"
    void N9Click();               // "操作日志"

protected:
    RowsSource ListRows() const override;

private:
    // The refusal tip when the operator lacks the kind's right of action.
    bool Allowed(const char *action, const char *word);
    // proflag: 0 audit, 1 un-audit, 2 delete.
    void RunBillBatch(int proflag, const char *action, const char *word, const char *question);
    qint64 CurrentKey() const;

    BillQueryKind kind_;
};

// A bill of billKind saved in a tab that closed before the save was answered: every open query
// of that kind shows it (ShowSavedRow).
void ShowSavedBillInQueries(int billKind, qint64 billId);

// "报价查询": the quotations in the bill query.
class TFrm_ST_QuotationQuery1 : public TFrm_ST_InOutQuery1 {
    Q_OBJECT
public:
    explicit TFrm_ST_QuotationQuery1(QWidget *owner = nullptr);
};
