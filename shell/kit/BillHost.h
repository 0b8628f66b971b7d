#pragma once

#include "EditDialog.h"

#include <QPointer>
#include <QWidget>

// A bill's frame as its host windows see it: it fills the host, asks the host to close (its
// "退出", or after the save of an existing bill) and says whether it saved the bill.
class BillHostFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    bool BillSaved = false;

    // The header or the lines changed since the bill was shown or last saved.
    virtual bool HasUnsavedChanges() const { return false; }

signals:
    void CloseHostRequested();
};

// The tab of the main window in which new bills are entered, one bill after the other. Its
// caption is its tab's; it keeps at least the least form size. Esc, its tab's close button,
// "全部关闭" and the exit close it through the close guard: not while its save waits, and after
// "当前单据尚未保存，是否放弃？" when its bill has unsaved changes; its frame's "退出" closes it
// without a question.
class BillTabHost : public QWidget {
    Q_OBJECT
public:
    explicit BillTabHost(QWidget *owner = nullptr);

    BillHostFrame *Frame() const { return frame_; }

protected:
    // The frame over the whole client area; the host owns it.
    void Embed(BillHostFrame *frame);

    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<BillHostFrame> frame_;
    bool closingUnasked_ = false;
};

// The modal window of one existing bill. BillSaved is the frame's when the window closes. Esc
// and the close box ask as the tab does; the frame's "退出" and its save close it.
class BillModalHost : public EditDialog {
    Q_OBJECT
public:
    explicit BillModalHost(QWidget *owner = nullptr);

    BillHostFrame *Frame() const { return frame_; }
    bool BillSaved = false;

    void done(int result) override;

protected:
    void Embed(BillHostFrame *frame);
    bool ConfirmClose() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<BillHostFrame> frame_;
};
