#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace Ui { class Frm_Clt_ShowBillInfo; }

// Batch result box "提示": lists the rows for which a batch operation failed, and apart from
// them those whose request got no answer, which the server may have carried out.
class TFrm_Clt_ShowBillInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_ShowBillInfo(QWidget *parent = nullptr);
    ~TFrm_Clt_ShowBillInfo() override;

    // The whole failure text in one go; its line breaks make the lines. The heading
    // "以下为失败的记录：" shows when some line failed (BatchResultMemoText).
    void setFailureText(const QString &text);
    QString failureText() const;

    // Shows the box modally over parent when text is not empty; nothing otherwise. While it is
    // open, shown points to it, so that a later outcome can change its text.
    // On the UI thread only.
    static void ShowFailures(QWidget *parent, const QString &text, QPointer<TFrm_Clt_ShowBillInfo> *shown = nullptr);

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

// The message of a row that was not sent because a row before it got no answer: it goes once
// that row has one.
inline const QString HeldBackRowText = QStringLiteral("尚未发送，等待前面的记录得到答复");
// The message of a row of unknown outcome whose later answer says it was carried out.
inline const QString DoneLaterRowText = QStringLiteral("已完成");

// The lines of a failure text, split by their outcome: a line whose message is
// UnknownOutcomeText did not fail for sure, one with HeldBackRowText was not sent yet, one with
// DoneLaterRowText was carried out after all. Each part keeps its lines' order and CR LF ends.
struct BatchResultLines {
    QString failed;     // as they came
    QString unknown;    // the others without the message: their heading says it once
    QString heldBack;
    QString doneLater;
};
BatchResultLines SplitBatchResult(const QString &failureText);
// The box's text: the failed lines (under the box's heading), then those of unknown outcome
// under "以下记录的结果未知，请刷新后查看：", those held back and those carried out later under
// headings of their own.
QString BatchResultMemoText(const BatchResultLines &lines);
// The line that ends a batch whose request raised an error.
QString BatchErrorLine(BatchKind kind, const QString &message);

