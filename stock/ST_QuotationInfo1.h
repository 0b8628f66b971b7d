#pragma once

#include "BillFrame.h"

// The frame of a quotation: the stock bill's frame without store, stock type and direction,
// with the customer required.
class TFrm_ST_QuotationInfo1 : public BillFrame {
public:
    explicit TFrm_ST_QuotationInfo1(QWidget *owner = nullptr) : BillFrame(2, owner) {}

    void SetUpQuotationBill() { SetUpBill(); }
};
