#pragma once

#include "BillHost.h"

// The main window's tab in which new bills of the kind NewBillKind names are entered, one after
// the other, until it is closed: "入库开单", "出库开单" or "报价开单".
class TFrm_AA_ModalAdd1 : public BillTabHost {
    Q_OBJECT
public:
    explicit TFrm_AA_ModalAdd1(QWidget *owner = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool shown_ = false;
};
