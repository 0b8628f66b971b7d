#pragma once

#include <QDialog>
#include <QList>

#include <atomic>
#include <memory>

class MemTable;
namespace Ui { class Frm_Clt_PicFile2; }

// "原始图片": the full-size pictures of the browser's rows, one at a time, each downloaded in six
// slices at once; steps, quarter turns with Up and Down, zoom, export.
class TFrm_Clt_PicFile2 : public QDialog {
    Q_OBJECT
public:
    // rows is the browser's row table; its current row follows the steps.
    explicit TFrm_Clt_PicFile2(MemTable &rows, QWidget *owner = nullptr);
    ~TFrm_Clt_PicFile2() override;

    int ReferBillType = 0;
    QString FileUid;
    qint64 PicFileId = 0;
    MemTable &FDM_Master1;
    int ImageCount = 0;
    int ImageNo = 0;

    class PictureView *ImageEnView1() const;
    // Why the current picture cannot be shown, above the view; empty when it is shown.
    QString ViewerNote() const;

    void SpBtFirstClick();
    void SpBtPriorClick();
    void SpBtNextClick();
    void SpBtLastClick();
    void ToolButton5Click();

signals:
    void DownloadFinished();   // the picture of a step is shown, or the view stays empty

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void StepTo(int pictureIndex);
    void StartOriginalDownload();
    void ShowAttachmentInfo();
    void ShowNote(const QString &note);

    std::unique_ptr<Ui::Frm_Clt_PicFile2> ui;
    QList<int> pictureRows_;   // the rows of pictures, in table order
    std::shared_ptr<std::atomic_bool> CancelDownload = std::make_shared<std::atomic_bool>(false);
    bool shown_ = false;
};
