#pragma once

#include "CloseGuard.h"

#include <QDialog>

// The base of the dialogs that send writes. Esc and the close box reach reject(), which never
// closes the dialog while a write of it waits for its answer, and otherwise asks ConfirmClose.
class WriteGuardedDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    void reject() override;

protected:
    virtual bool ConfirmClose() { return true; }
};

// The base of the dialogs that hold work. Esc and the close box reach reject(), which closes
// the dialog only through the close guard: never while a write of it waits, and after
// ConfirmClose when its content differs from what it showed or last saved. The dialog's own
// cancel buttons ("取消退出", "退出(&C)") call CloseUnasked. The content counts as shown at the
// first show; a dialog that reads or saves says so (KeepContent, ShowReadContent).
class EditDialog : public WriteGuardedDialog {
    Q_OBJECT
public:
    explicit EditDialog(QWidget *owner = nullptr);

    // Something was changed since the dialog showed or last saved its content.
    bool HasUnsavedChanges() const;

protected:
    // Closes without a question; still not while a write waits.
    void CloseUnasked();
    // Whether the dialog may close with its content as it is: without changes at once, else
    // after "数据已修改，是否放弃修改？" was answered "是".
    bool ConfirmClose() override;
    void KeepContent();
    void ShowReadContent(const std::function<void()> &show);
    // A fixed frame (before the first show): the size the dialog has laid itself out to, and a
    // close box alone. Only for the dialogs of a fixed border.
    void UseFixedFrame();

    void showEvent(QShowEvent *event) override;

private:
    ContentBaseline content_;
    bool fixedFrame_ = false;
    bool shown_ = false;
};
