/*
 * A modal viewer for the full-size pictures among the browser's rows. It holds the browser's row
 * table by reference and moves that table's current row as the user steps. On the first show it
 * lists the rows with showflag 1 and starts at the one whose id is PicFileId. Each step updates
 * the counters and buttons, clears the view, and downloads the new picture on a worker, with a
 * shared cancel flag that closing the dialog sets. The details panel is filled when each download
 * ends.
 */
#include "Clt_PicFile2.h"

#include "ui_Clt_PicFile2.h"

#include "AttachmentRules.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "PictureView.h"
#include "SliceDownload.h"
#include "ToolbarImages.h"
#include "WaitStep.h"
#include "Worker.h"
#include "WindowHelpers.h"

#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QShortcut>

namespace {

AttachmentDetails DetailsOf(const MemTable &rows)
{
    // All details are read from the table's current row, so StepTo must have moved the table there
    // first.
    return {rows.fieldText(u"by_refercode"), rows.fieldText(u"by_refername"), rows.fieldText(u"username"),
            rows.fieldText(u"remark"), rows.fieldText(u"filesize")};
}

} // namespace

TFrm_Clt_PicFile2::TFrm_Clt_PicFile2(MemTable &rows, QWidget *owner)
    : QDialog(owner), FDM_Master1(rows), ui(std::make_unique<Ui::Frm_Clt_PicFile2>())
{
    ui->setupUi(this);
    ImageEnView1()->SetClickZoom(true);
    setObjectName(QStringLiteral("Frm_Clt_PicFile2"));
    const QList<QPair<QToolButton *, int>> images = {{ui->SpBtFirst, 4}, {ui->SpBtPrior, 5}, {ui->SpBtNext, 6},
                                                     {ui->SpBtLast, 7},  {ui->ToolButton5, 8}, {ui->ToolButton4, 3}};
    for (const auto &[button, image] : images)
        button->setIcon(ToolbarImage(image));
    // The two status labels are created here rather than in the form, and StepTo finds them by
    // these object names.
    for (const char *name : {"StatusPanel1", "StatusPanel2"}) {
        auto *panel = new QLabel(this);
        panel->setObjectName(QLatin1String(name));
        panel->setFixedWidth(105);
        ui->StatusBar1->addWidget(panel);
    }
    connect(ui->SpBtFirst, &QToolButton::clicked, this, &TFrm_Clt_PicFile2::SpBtFirstClick);
    connect(ui->SpBtPrior, &QToolButton::clicked, this, &TFrm_Clt_PicFile2::SpBtPriorClick);
    connect(ui->SpBtNext, &QToolButton::clicked, this, &TFrm_Clt_PicFile2::SpBtNextClick);
    connect(ui->SpBtLast, &QToolButton::clicked, this, &TFrm_Clt_PicFile2::SpBtLastClick);
    connect(ui->ToolButton5, &QToolButton::clicked, this, &TFrm_Clt_PicFile2::ToolButton5Click);
    connect(ui->ToolButton4, &QToolButton::clicked, this, &QDialog::close);
    // Keys reach the form before its controls.
    const QList<QPair<Qt::Key, std::function<void()>>> keys = {
        {Qt::Key_Left, [this] { if (ui->SpBtPrior->isEnabled()) SpBtPriorClick(); }},
        {Qt::Key_Right, [this] { if (ui->SpBtNext->isEnabled()) SpBtNextClick(); }},
        {Qt::Key_Up, [this] { ImageEnView1()->Rotate(-90); }},
        {Qt::Key_Down, [this] { ImageEnView1()->Rotate(90); }}};
    for (const auto &[key, run] : keys)
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, run);
}

TFrm_Clt_PicFile2::~TFrm_Clt_PicFile2() = default;

PictureView *TFrm_Clt_PicFile2::ImageEnView1() const
{
    return ui->ImageEnView1;
}

void TFrm_Clt_PicFile2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FitFormToMainWindow(this);
    // Only rows with showflag 1 are pictures this viewer can step through. Other attachments are
    // left out of the count.
    for (int r = 0; r < FDM_Master1.rowCount(); ++r)
        if (FDM_Master1.value(r, u"showflag").toLongLong() == 1)
            pictureRows_ << r;
    int start = 0;
    // The start is the index of the row whose id matches PicFileId. With no match it stays 0, the
    // first picture.
    for (int i = 0; i < pictureRows_.size(); ++i)
        if (FDM_Master1.value(pictureRows_[i], u"picfileid").toLongLong() == PicFileId)
            start = i;
    StepTo(start);
}

void TFrm_Clt_PicFile2::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    EnsureMinFormSize(this);
}

void TFrm_Clt_PicFile2::SpBtFirstClick()
{
    StepTo(0);
}

void TFrm_Clt_PicFile2::SpBtPriorClick()
{
    // ImageNo counts from 1, so ImageNo - 2 is the previous 0-based index. At picture 3 (index 2),
    // this steps to index 1.
    StepTo(ImageNo - 2);
}

void TFrm_Clt_PicFile2::SpBtNextClick()
{
    // ImageNo, counting from 1, is already the 0-based index of the next picture.
    StepTo(ImageNo);
}

void TFrm_Clt_PicFile2::SpBtLastClick()
{
    StepTo(ImageCount - 1);
}

void TFrm_Clt_PicFile2::StepTo(int pictureIndex)
{
    ImageCount = int(pictureRows_.size());
    if (ImageCount == 0) {
        ImageNo = 0;
    } else {
        // Out-of-range steps are pinned to the ends. From the first picture, Prior asks for -1 and
        // stays at index 0. With no pictures, ImageNo is 0 and the table cursor is not moved.
        pictureIndex = std::clamp(pictureIndex, 0, ImageCount - 1);
        FDM_Master1.setRecNo(pictureRows_[pictureIndex]);
        ImageNo = pictureIndex + 1;
    }
    findChild<QLabel *>(QStringLiteral("StatusPanel1"))->setText(QStringLiteral("总张数：") + QString::number(ImageCount));
    findChild<QLabel *>(QStringLiteral("StatusPanel2"))->setText(QStringLiteral("当前张：") + QString::number(ImageNo));
    const StepButtons buttons = StepButtonStates(ImageCount, ImageNo);
    ui->SpBtFirst->setEnabled(buttons.first);
    ui->SpBtPrior->setEnabled(buttons.prior);
    ui->SpBtNext->setEnabled(buttons.next);
    ui->SpBtLast->setEnabled(buttons.last);
    // The download starts even with no pictures, so the view is cleared and DownloadFinished is
    // still emitted.
    StartOriginalDownload();
}

// The view is emptied first: a picture that does not arrive never stands under another row's details.
void TFrm_Clt_PicFile2::StartOriginalDownload()
{
    ImageEnView1()->Clear();
    ShowNote(QString());
    if (ImageCount > 0) {
        // The bill type and file name follow the current row, so the export check uses the bill
        // type of the picture shown.
        ReferBillType = int(FDM_Master1.fieldValue(u"referbilltype").toLongLong());
        FileUid = FDM_Master1.fieldText(u"filename");
    }
    const QString fileUid = ImageCount > 0 ? FileUid : QString();
    // The worker keeps its own share of the flag, so it can still read it after the dialog is
    // gone.
    const std::shared_ptr<std::atomic_bool> cancel = CancelDownload;
    StartWaitStep(
        this, WaitLoadText,
        [fileUid, cancel](const QPointer<QWidget> &form) {
            if (fileUid.isEmpty())
                return;
            const FileFetch fetched = DownloadInSlices(fileUid, *cancel);
            // A cancelled download shows nothing, not even a failure note.
            if (*cancel)
                return;
            // Empty bytes carry the fetch's failure text. Otherwise the bytes are decoded, and
            // ReadPicture gives the reason when they cannot be.
            const PictureRead read =
                fetched.bytes.isEmpty() ? PictureRead{QImage(), fetched.failure} : ReadPicture(fetched.bytes);
            const QPointer<TFrm_Clt_PicFile2> self(qobject_cast<TFrm_Clt_PicFile2 *>(form.data()));
            Synchronize(self, [&](TFrm_Clt_PicFile2 *f) {
                if (!read.picture.isNull())
                    f->ImageEnView1()->ShowPicture(read.picture);
                f->ShowNote(read.failure);
            });
        },
        [self = QPointer<TFrm_Clt_PicFile2>(this)] {
            if (!self)
                return;
            // The details are filled only when the step's download ends, whether or not a picture
            // arrived.
            self->ShowAttachmentInfo();
            emit self->DownloadFinished();
        });
}

QString TFrm_Clt_PicFile2::ViewerNote() const
{
    return ui->ViewerNote->text();
}

void TFrm_Clt_PicFile2::ShowNote(const QString &note)
{
    ui->ViewerNote->setText(note);
    // The note is hidden when it is empty, so a shown picture has no blank strip above it.
    ui->ViewerNote->setVisible(!note.isEmpty());
}

void TFrm_Clt_PicFile2::ShowAttachmentInfo()
{
    ui->RichEdit1->setPlainText(ImageCount > 0 ? AttachmentInfoText(DetailsOf(FDM_Master1), QStringLiteral("图片名称："))
                                               : QString());
    ui->RichEdit1->moveCursor(QTextCursor::Start);
}

void TFrm_Clt_PicFile2::ToolButton5Click()
{
    // Export uses the same rule as the browser, keyed by the bill type of the current row.
    const QString refusal = AttachmentRefusal(ReferBillType, AttachmentAction::Export);
    if (!refusal.isEmpty()) {
        ShowTip(refusal, this);
        return;
    }
    QString chosen;
    const QString typed = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                       PictureExportFilters().join(QStringLiteral(";;")), &chosen);
    if (typed.isEmpty())
        return;
    // The export path and image format come from the typed name together with the chosen filter. A
    // failed save only shows a tip.
    const PictureExport target = PictureExportOf(typed, chosen);
    if (!ImageEnView1()->Picture().save(target.path, target.format.constData()))
        ShowTip(QStringLiteral("导出图片失败！"), this);
}

// Closing cancels a running download; its slices stop on their next received block.
void TFrm_Clt_PicFile2::done(int result)
{
    *CancelDownload = true;
    ImageEnView1()->Clear();
    QDialog::done(result);
}
