/*
 * Fills and shows the batch result box, and builds and sorts the lines of its failure text.
 * Callers build the text from BatchFailureLine and BatchErrorLine lines, each ending in CR LF.
 * SplitBatchResult sorts those lines by the message they end with, BatchResultMemoText joins the
 * groups again under headings, and setFailureText shows the result. ShowFailures is the entry
 * point that runs the box modally.
 */
#include "Clt_ShowBillInfo.h"

#include "ui_Clt_ShowBillInfo.h"

#include "EnterChain.h"
#include "Messages.h"
#include "WriteOnce.h"

#include <QPushButton>

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

TFrm_Clt_ShowBillInfo::TFrm_Clt_ShowBillInfo(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Frm_Clt_ShowBillInfo>())
{
    ui->setupUi(this);
    PressOnlyFocusedButtonOnEnter(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(444, 288);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

TFrm_Clt_ShowBillInfo::~TFrm_Clt_ShowBillInfo() = default;

void TFrm_Clt_ShowBillInfo::setFailureText(const QString &text)
{
    const BatchResultLines split = SplitBatchResult(text);
    // The three heading labels show only when some line is in the failed group, so a text holding
    // only unknown, held-back or later-done rows hides them.
    for (QWidget *heading : {ui->Label3, ui->Label1, ui->Label2})
        heading->setVisible(!split.failed.isEmpty());
    QString lines = BatchResultMemoText(split);
    // The memo gets LF breaks, so failureText returns LF lines rather than the CR LF of the input.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ui->Memo1->setPlainText(lines);
}

QString TFrm_Clt_ShowBillInfo::failureText() const
{
    return ui->Memo1->toPlainText();
}

void TFrm_Clt_ShowBillInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui->BitBtn3->setFocus();
}

void TFrm_Clt_ShowBillInfo::ShowFailures(QWidget *parent, const QString &text, QPointer<TFrm_Clt_ShowBillInfo> *shown)
{
    if (text.isEmpty())
        return;
    // The box lives on this stack frame and exec blocks until it closes; Qt clears the QPointer in
    // shown when box is destroyed on return.
    TFrm_Clt_ShowBillInfo box(parent);
    box.setFailureText(text);
    if (shown)
        *shown = &box;
    box.exec();
}

QString BatchFailureLine(BatchKind kind, int rowNumber, const QString &msg)
{
    const QString prefix = kind == BatchKind::Update ? QStringLiteral("序号：") : QStringLiteral("序号");
    return prefix + QString::number(rowNumber) + QStringLiteral("：") + msg + QStringLiteral("\r\n");
}

BatchResultLines SplitBatchResult(const QString &failureText)
{
    BatchResultLines lines;
    const std::pair<const QString &, QString &> apart[] = {
        {UnknownOutcomeText, lines.unknown}, {HeldBackRowText, lines.heldBack}, {DoneLaterRowText, lines.doneLater}};
    // SkipEmptyParts drops blank lines, and the line ends are added back below. For example,
    // "序号3：已完成" matches DoneLaterRowText; chopped removes the message plus one for the colon, so
    // "序号3\r\n" is stored. A line that matches none goes to failed whole.
    for (const QString &line : failureText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const auto part = std::find_if(std::begin(apart), std::end(apart), [&](const auto &p) {
            return line.endsWith(QStringLiteral("：") + p.first);
        });
        if (part == std::end(apart))
            lines.failed += line + QStringLiteral("\r\n");
        else
            part->second += line.chopped(part->first.size() + 1) + QStringLiteral("\r\n");
    }
    return lines;
}

QString BatchResultMemoText(const BatchResultLines &lines)
{
    QString text = lines.failed;
    const std::pair<QString, const QString &> headed[] = {
        {QStringLiteral("以下记录的结果未知，请刷新后查看："), lines.unknown},
        {QStringLiteral("以下记录尚未发送，将在前面的记录得到答复后依次发送："), lines.heldBack},
        {QStringLiteral("以下结果未知的记录后来已完成："), lines.doneLater}};
    for (const auto &[heading, part] : headed) {
        if (part.isEmpty())
            continue;
        // A blank line separates the groups only when text already exists, so a text holding a
        // single group starts with its heading.
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += heading + QStringLiteral("\r\n") + part;
    }
    return text;
}

QString BatchErrorLine(BatchKind kind, const QString &message)
{
    const QString prefix = kind == BatchKind::Update ? QStringLiteral("更新失败：") : QStringLiteral("操作失败：");
    return prefix + message + QStringLiteral("！\r\n");
}

