#pragma once

#include "BillFrame.h"

// The frame of a stock-in (Direction 0) or stock-out (1) bill.
class TFrm_ST_InOutInfo1 : public BillFrame {
public:
    TFrm_ST_InOutInfo1(int direction, QWidget *owner = nullptr) : BillFrame(direction == 1 ? 1 : 0, owner) {}

    int Direction() const { return BillKind(); }
    void SetUpInOutBill() { SetUpBill(); }
};
