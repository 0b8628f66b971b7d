/*
 * Puts a bill's frame either in a tab of the main window (BillTabHost) or in a modal dialog
 * (BillModalHost). Both stretch the frame over their whole client area and share one close
 * question, ConfirmBillClose. When the frame asks to close, the tab closes without the question
 * (closingUnasked_ is set just around close()), and the dialog accepts itself. On closing, the
 * dialog copies the frame's BillSaved. The tab also moves the main window's tab bar: gaining
 * activation calls SwitchMainTab(1), and a close that goes ahead calls SwitchMainTab(0).
 */
#include "BillHost.h"

#include "EnterChain.h"
#include "LoginState.h"
#include "Main.h"
#include "Messages.h"
#include "Rights.h"
#include "WindowHelpers.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// Zero margins let the frame cover the host; after setParent the host owns the frame and deletes
// it with itself.
void FillWith(QWidget *host, BillHostFrame *frame)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    frame->setParent(host);
    layout->addWidget(frame);
}

// The one rule of both hosts: a bill with unsaved changes closes only after "是" to
// DiscardBillQuestion.
bool ConfirmBillClose(QWidget *host, const BillHostFrame *frame)
{
    // A null frame (the QPointer cleared after the frame was deleted) or an unchanged bill closes
    // without asking.
    return !frame || !frame->HasUnsavedChanges() || AskQuestion(DiscardBillQuestion, host);
}

}  // namespace

BillTabHost::BillTabHost(QWidget *owner) : QWidget(owner)
{
    // Declared, so that tiling the main window's windows gives it the room it keeps.
    setMinimumSize(MinFormSize(QSize()));
    resize(MainClientWidth, MainClientHeight);
}

void BillTabHost::Embed(BillHostFrame *frame)
{
    frame_ = frame;
    FillWith(this, frame);
    connect(frame, &BillHostFrame::CloseHostRequested, this, [this] {
        // True only during this close(), so closeEvent skips the question for the frame's own
        // request; it is reset so that Esc and the close button ask again.
        closingUnasked_ = true;
        close();
        closingUnasked_ = false;
    });
}

void BillTabHost::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Runs only when activation is gained, because isActiveWindow is read after the change.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        SwitchMainTab(1, windowTitle());
}

void BillTabHost::closeEvent(QCloseEvent *event)
{
    // A waiting save refuses every close, even one the frame asked for, before any question.
    if (RefuseCloseWhileWriting(this)) {
        event->ignore();
        return;
    }
    const bool asks = !closingUnasked_ && frame_ && frame_->HasUnsavedChanges();
    if (asks)
        BringMainChildForward(windowTitle());   // "全部关闭" and the exit ask of each bill in turn
    if (asks && !ConfirmBillClose(this, frame_)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Reached only when the close was not refused.
    SwitchMainTab(0, windowTitle());
}

void BillTabHost::keyPressEvent(QKeyEvent *event)
{
    // Esc goes through close(), so the same guard in closeEvent applies.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

BillModalHost::BillModalHost(QWidget *owner) : EditDialog(owner)
{
    PressOnlyFocusedButtonOnEnter(this);
}

void BillModalHost::Embed(BillHostFrame *frame)
{
    frame_ = frame;
    FillWith(this, frame);
    // Accepting goes straight to done, bypassing reject and its question.
    connect(frame, &BillHostFrame::CloseHostRequested, this, [this] { done(QDialog::Accepted); });
}

void BillModalHost::done(int result)
{
    // Copied before the base done, so a caller reading BillSaved after exec sees the frame's
    // value; with the frame gone, BillSaved keeps its last value.
    if (frame_)
        BillSaved = frame_->BillSaved;
    EditDialog::done(result);
}

bool BillModalHost::ConfirmClose()
{
    // Replaces the content comparison of EditDialog with the bill's own HasUnsavedChanges and
    // DiscardBillQuestion.
    return ConfirmBillClose(this, frame_);
}

void BillModalHost::resizeEvent(QResizeEvent *event)
{
    EditDialog::resizeEvent(event);
    EnsureMinFormSize(this);
}
