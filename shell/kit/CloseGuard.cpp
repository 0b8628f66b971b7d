#include "CloseGuard.h"

#include "FormContent.h"
#include "Messages.h"
#include "WaitLoading1.h"
#include "WaitStep.h"

const QString DiscardChangesQuestion = QStringLiteral("数据已修改，是否放弃修改？");
const QString DiscardBillQuestion = QStringLiteral("当前单据尚未保存，是否放弃？");
const QString CloseAfterAnswerText = QStringLiteral("正在等待服务器答复，请稍后再关闭。");

bool RefuseCloseWhileWriting(QWidget *window)
{
    if (!IsWriteInFlight(window))
        return false;
    SetFormWaitText(window, CloseAfterAnswerText);
    return true;
}

void ContentBaseline::Keep()
{
    kept_ = FormContent(form_);
    known_ = true;
}

void ContentBaseline::ShowRead(const std::function<void()> &show)
{
    const bool typed = Changed();
    show();
    if (!typed)
        Keep();
}

bool ContentBaseline::Changed() const
{
    return known_ && FormContent(form_) != kept_;
}
