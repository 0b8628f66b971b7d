/*
 * Guards closing for writing dialogs: reject refuses while a write waits, and otherwise asks
 * ConfirmClose. EditDialog keeps a ContentBaseline of its own widgets, so the question comes only
 * when the content differs from the kept snapshot.
 */
#include "EditDialog.h"

#include "Messages.h"
#include "WindowFrame.h"
#include "WindowHelpers.h"

#include <QPointer>

void WriteGuardedDialog::reject()
{
    if (!RefuseCloseWhileWriting(this) && ConfirmClose())
        QDialog::reject();
}

EditDialog::EditDialog(QWidget *owner) : WriteGuardedDialog(owner), content_(*this) {}

bool EditDialog::HasUnsavedChanges() const
{
    return content_.Changed();
}

void EditDialog::CloseUnasked()
{
    // Even a close without a question waits for a pending write.
    if (!RefuseCloseWhileWriting(this))
        QDialog::reject();
}

bool EditDialog::ConfirmClose()
{
    return !HasUnsavedChanges() || AskQuestion(DiscardChangesQuestion, this);
}

void EditDialog::KeepContent()
{
    content_.Keep();
}

void EditDialog::ShowReadContent(const std::function<void()> &show)
{
    content_.ShowRead(show);
}

void EditDialog::UseFixedFrame()
{
    fixedFrame_ = true;
    setWindowFlags(FixedDialogFlags);
}

void EditDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    if (fixedFrame_) {
        // Fixed to the size the dialog laid itself out to at the first show.
        setFixedSize(size());
        FrameWithCloseBoxOnly(this);
    }
    // After the show handlers of the dialog itself, which fill what it shows from the start.
    QMetaObject::invokeMethod(
        this, [self = QPointer<EditDialog>(this)] {
            // The QPointer covers a dialog deleted before the queued call. The Known check keeps
            // any snapshot the dialog already took itself.
            if (self && !self->content_.Known())
                self->content_.Keep();
        },
        Qt::QueuedConnection);
}
