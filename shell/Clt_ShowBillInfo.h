#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace Ui { class Frm_Clt_ShowBillInfo; }

// Batch result box "提示": lists the rows for which a batch operation failed.
class TFrm_Clt_ShowBillInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_ShowBillInfo(QWidget *parent = nullptr);
    ~TFrm_Clt_ShowBillInfo() override;

    // The whole failure text in one go; its line breaks make the lines.
    void setFailureText(const QString &text);
    QString failureText() const;

    // Shows the box modally over parent when text is not empty; nothing otherwise.
    // On the UI thread only.
    static void ShowFailures(QWidget *parent, const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::Frm_Clt_ShowBillInfo> ui;
};

// How a list's batch numbers its failed rows.
enum class BatchKind {
    DeleteOrAudit,   // "序号" + position + "：" + msg
    Update,          // "序号：" + indicator number + "：" + msg
};

// One line of the failure text; rowNumber counts from 1.
QString BatchFailureLine(BatchKind kind, int rowNumber, const QString &msg);
// The line that ends a batch whose request raised an error.
QString BatchErrorLine(BatchKind kind, const QString &message);

// The batch walk of every list: rowNumbers are the selected rows (counted from 1) in
// grid order; they are sent from the last to the first, so that removing a row after
// its success leaves the numbers of the rows still to come valid. send returns the
// server's "msg" (empty = success); onSuccess runs after each success; either may throw.
// The first error ends the walk: rows not yet reached are not sent.
// Returns the failure text (empty when every row succeeded).
QString RunBatch(BatchKind kind, const QList<int> &rowNumbers,
                 const std::function<QString(int rowNumber)> &send,
                 const std::function<void(int rowNumber)> &onSuccess);
