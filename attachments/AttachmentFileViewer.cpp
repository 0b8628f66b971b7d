/*
 * Shows one attachment that is not a picture, with the subclass supplying the control, a clear
 * step and a reader, while this base drives fetching and display. On the first show it fits the
 * form, moves the row table to PicFileId and loads; the reload button loads again. Each load
 * empties the control and the note, then fetches FileUid on a worker. There the reader turns the
 * bytes into a closure, which runs on the UI thread to fill the control and return the note. When
 * the wait step ends, the details pane is filled from the table's current row and ViewerLoaded is
 * emitted.
 */
#include "AttachmentFileViewer.h"

#include "ui_AttachmentFileViewer.h"

#include "AttachmentRules.h"
#include "FileContent.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "ToolbarImages.h"
#include "WaitStep.h"
#include "WindowHelpers.h"
#include "Worker.h"

#include <QStyle>

AttachmentFileViewer::AttachmentFileViewer(MemTable &rows, const QString &caption, QWidget *owner)
    : QDialog(owner), FDM_Master1(rows), ui(std::make_unique<Ui::Frm_AttachmentFileViewer>())
{
    ui->setupUi(this);
    setWindowTitle(caption);
    ui->ToolButton5->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ui->ToolButton4->setIcon(ToolbarImage(3));
    connect(ui->ToolButton5, &QToolButton::clicked, this, &AttachmentFileViewer::ReloadViewer);
    connect(ui->ToolButton4, &QToolButton::clicked, this, &QDialog::close);
}

AttachmentFileViewer::~AttachmentFileViewer() = default;

void AttachmentFileViewer::SetViewerControl(QWidget *control)
{
    ui->ViewerPane->addWidget(control, 1);
}

QString AttachmentFileViewer::ViewerNote() const
{
    return ui->ViewerNote->text();
}

void AttachmentFileViewer::ShowNote(const QString &note)
{
    ui->ViewerNote->setText(note);
    ui->ViewerNote->setVisible(!note.isEmpty());
}

void AttachmentFileViewer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Fitting, locating and the first load happen on the first show only; showing the dialog again
    // after a hide keeps what is loaded.
    if (shown_)
        return;
    shown_ = true;
    FitFormToMainWindow(this);
    FDM_Master1.locate(u"picfileid", PicFileId);
    ReloadViewer();
}

void AttachmentFileViewer::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    EnsureMinFormSize(this);
}

// The file is read on the worker too: a large document or workbook never holds up the window.
void AttachmentFileViewer::ReloadViewer()
{
    ClearViewer();
    ShowNote(QString());
    // FileUid and the filetype are copied before the worker starts, because the worker lambda must
    // not read the dialog or the table.
    const QString fileUid = FileUid;
    const QString fileType = FDM_Master1.fieldText(u"filetype");
    StartWaitStep(
        this, WaitLoadText,
        [fileUid, fileType, read = Reader()](const QPointer<QWidget> &form) {
            HttpClient NHP_File1;
            const FileFetch fetched = FetchFile(NHP_File1, FileFlag::Attachment, fileUid);
            // With no bytes, the reader is not called and the note becomes the fetch's failure
            // text.
            const ShowContent show = fetched.bytes.isEmpty() ? ShowContent([failure = fetched.failure] { return failure; })
                                                             : read(fetched.bytes, fileType);
            Synchronize(form, [&](QWidget *f) { static_cast<AttachmentFileViewer *>(f)->ShowNote(show()); });
        },
        [self = QPointer<AttachmentFileViewer>(this)] {
            // The dialog may be gone when the step ends; the QPointer then reads null.
            if (!self)
                return;
            self->ShowAttachmentInfo();
            emit self->ViewerLoaded();
        });
}

void AttachmentFileViewer::ShowAttachmentInfo()
{
    const AttachmentDetails details{FDM_Master1.fieldText(u"by_refercode"), FDM_Master1.fieldText(u"by_refername"),
                                    FDM_Master1.fieldText(u"username"), FDM_Master1.fieldText(u"remark"),
                                    FDM_Master1.fieldText(u"filesize")};
    ui->RichEdit1->setPlainText(AttachmentInfoText(details, QStringLiteral("文件名称：")));
    ui->RichEdit1->moveCursor(QTextCursor::Start);
}

void AttachmentFileViewer::done(int result)
{
    ClearViewer();
    QDialog::done(result);
}
