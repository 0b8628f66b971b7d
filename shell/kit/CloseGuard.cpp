/*
 * Holds the shared discard questions and ContentBaseline, which keeps a form's FormContent bytes
 * and compares later snapshots with them.
 */
#include "CloseGuard.h"

#include "FormContent.h"
#include "Messages.h"
#include "WaitLoading1.h"
#include "WaitStep.h"

const QString DiscardChangesQuestion = QStringLiteral("数据已修改，是否放弃修改？");
const QString DiscardBillQuestion = QStringLiteral("当前单据尚未保存，是否放弃？");

void ContentBaseline::Keep()
{
    kept_ = FormContent(form_);
    known_ = true;
}

void ContentBaseline::ShowRead(const std::function<void()> &show)
{
    // Measured before show, so earlier typing keeps the old baseline and stays a change.
    const bool typed = Changed();
    show();
    if (!typed)
        Keep();
}

bool ContentBaseline::Changed() const
{
    return known_ && FormContent(form_) != kept_;
}
