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

