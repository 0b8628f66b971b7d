#include "Clt_PicFileExcel.h"

#include "ui_Clt_PicFileExcel.h"

#include "FileContent.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "SheetView.h"
#include "WaitStep.h"
#include "WindowHelpers.h"
#include "Worker.h"

#include <QShowEvent>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

QString AttachmentInfoText(const MemTable &rows)
{
    const auto field = [&](const char *name) { return rows.fieldText(QString::fromLatin1(name)); };
    return QStringList{QStringLiteral("编号："), field("by_refercode"), QString(), QStringLiteral("名称："),
                       field("by_refername"), QString(), QStringLiteral("文件名称："), field("username"), QString(),
                       QStringLiteral("备注："), field("remark"), QString(), QStringLiteral("文件大小："), field("filesize")}
        .join(u'\n');
}

TFrm_Clt_PicFileExcel::TFrm_Clt_PicFileExcel(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::Clt_PicFileExcel>())
{
    ui->setupUi(this);
    RichEdit1 = ui->RichEdit1;
    dxSpreadSheet1 = ui->dxSpreadSheet1;
    connect(ui->ToolButton5, &QToolButton::clicked, this, &TFrm_Clt_PicFileExcel::ReloadViewer);
    connect(ui->ToolButton4, &QToolButton::clicked, this, &QDialog::close);
}

TFrm_Clt_PicFileExcel::~TFrm_Clt_PicFileExcel() = default;

void TFrm_Clt_PicFileExcel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    FitFormToMainWindow(this);
    if (FDM_Master1)
        FDM_Master1->locate(u"picfileid", PicFileId);
    ReloadViewer();
}

void TFrm_Clt_PicFileExcel::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    EnsureMinFormSize(this);
}

void TFrm_Clt_PicFileExcel::closeEvent(QCloseEvent *event)
{
    ClearSpreadSheet(*dxSpreadSheet1);
    QDialog::closeEvent(event);
}

void TFrm_Clt_PicFileExcel::ReloadViewer()
{
    ClearSpreadSheet(*dxSpreadSheet1);
    loading_ = true;
    const QString fileUid = FileUid;
    StartWaitStep(
        this, WaitLoadText,
        [fileUid](const QPointer<QWidget> &form) {
            HttpClient NHP_File1;
            const QByteArray bytes = FetchFileContent(NHP_File1, FileFlag::Attachment, fileUid);
            if (bytes.isEmpty())
                return;
            Synchronize(form, [&](QWidget *f) {
                LoadSpreadSheetContent(*static_cast<TFrm_Clt_PicFileExcel *>(f)->dxSpreadSheet1, bytes);
            });
        },
        [viewer = QPointer<TFrm_Clt_PicFileExcel>(this)] {
            if (!viewer)
                return;
            viewer->ShowAttachmentInfo();
            viewer->loading_ = false;
        });
}

void TFrm_Clt_PicFileExcel::ShowAttachmentInfo()
{
    RichEdit1->setPlainText(FDM_Master1 ? AttachmentInfoText(*FDM_Master1) : QString());
    QTextCursor start = RichEdit1->textCursor();
    start.movePosition(QTextCursor::Start);
    RichEdit1->setTextCursor(start);
}
