/*
 * Builds the add tab's bill frame from NewBillKind when the tab is made: 0 and 1 get a stock
 * frame, 2 a quotation frame, any other kind none. The frame starts as a new bill with id 0, and
 * is set up on the first show only.
 */
#include "AA_ModalAdd1.h"

#include "BillLines.h"
#include "Main.h"
#include "ST_InOutInfo1.h"
#include "ST_QuotationInfo1.h"

// The caption is the tab's, so the kind is taken when the window is made.
TFrm_AA_ModalAdd1::TFrm_AA_ModalAdd1(QWidget *owner) : BillTabHost(owner)
{
    setWindowTitle(QStringLiteral("新增单据"));
    BillFrame *frame = nullptr;
    if (NewBillKind == 0 || NewBillKind == 1)
        frame = new TFrm_ST_InOutInfo1(NewBillKind, this);
    else if (NewBillKind == 2)
        frame = new TFrm_ST_QuotationInfo1(this);
    if (!frame)
        return;
    setWindowTitle(BillModuleName(NewBillKind));
    frame->EditMode = 0;
    frame->BillId = 0;
    Embed(frame);
}

void TFrm_AA_ModalAdd1::showEvent(QShowEvent *event)
{
    BillTabHost::showEvent(event);
    // A later show does not set the bill up again, so what was being entered stays.
    if (shown_)
        return;
    shown_ = true;
    if (auto *frame = static_cast<BillFrame *>(Frame()))
        frame->SetUpBill();
}
