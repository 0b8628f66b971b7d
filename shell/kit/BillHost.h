#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

// A bill's frame as its host windows see it: it fills the host, asks the host to close (its
// "退出", or after the save of an existing bill) and says whether it saved the bill.
class BillHostFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    bool BillSaved = false;

    // Lines entered that no save has taken yet.
    virtual bool HasUnsavedLines() const { return false; }

signals:
    void CloseHostRequested();
};

// The tab of the main window in which new bills are entered, one bill after the other. Its
// caption is its tab's; it keeps at least the least form size, and Esc closes it, after asking
// "当前单据尚未保存，是否放弃？" when its bill has unsaved lines.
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
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<BillHostFrame> frame_;
};

// The modal window of one existing bill. BillSaved is the frame's when the window closes.
class BillModalHost : public QDialog {
    Q_OBJECT
public:
    explicit BillModalHost(QWidget *owner = nullptr);

    BillHostFrame *Frame() const { return frame_; }
    bool BillSaved = false;

    void done(int result) override;

protected:
    void Embed(BillHostFrame *frame);
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<BillHostFrame> frame_;
};
