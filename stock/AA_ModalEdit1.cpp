/*
 * Builds the bill frame on the first show, because the opener sets BillId, BillType and ViewOnly
 * after construction. The frame gets edit mode 1, this bill's id and the view-only flag, then
 * reads the bill.
 */
#include "AA_ModalEdit1.h"

#include "ST_InOutInfo1.h"
#include "ST_QuotationInfo1.h"
#include "WindowHelpers.h"

TFrm_AA_ModalEdit1::TFrm_AA_ModalEdit1(QWidget *owner) : BillModalHost(owner)
{
    setWindowTitle(QStringLiteral("修改单据"));
}

void TFrm_AA_ModalEdit1::showEvent(QShowEvent *event)
{
    BillModalHost::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    BillFrame *frame = nullptr;
    if (BillType == 0 || BillType == 1)
        frame = new TFrm_ST_InOutInfo1(BillType, this);
    else if (BillType == 2)
        frame = new TFrm_ST_QuotationInfo1(this);
    setWindowTitle(ViewOnly ? QStringLiteral("单据明细") : QStringLiteral("修改单据"));
    FitFormToMainWindow(this);
    // For any other BillType the window stays empty but is still titled and sized.
    if (!frame)
        return;
    frame->EditMode = 1;
    frame->BillId = BillId;
    frame->ViewOnly = ViewOnly;
    Embed(frame);
    frame->show();
    frame->SetUpBill();
}
