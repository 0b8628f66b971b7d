#pragma once

#include "BillHost.h"

// The modal window of one existing bill: "修改单据" for changing and auditing it, "单据明细"
// for reading it only. The opener sets the members, shows it modally and reads BillSaved.
class TFrm_AA_ModalEdit1 : public BillModalHost {
    Q_OBJECT
public:
    explicit TFrm_AA_ModalEdit1(QWidget *owner = nullptr);

    int BillId = 0;
    int BillType = 0;     // 0 stock-in, 1 stock-out, 2 quotation
    bool ViewOnly = false;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool shown_ = false;
};
