#pragma once

#include "AttachmentRequests.h"
#include "EditDialog.h"
#include "WriteOnce.h"

#include <QList>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace Ui { class Frm_Clt_PicFile3; }

// One row of the editor: the attachment's fields and its upload state (0 pending, 1 sent,
// 2 failed). A sent row edited again is sent again, as an edit of the stored attachment.
struct EditorRow {
    AttachmentFields fields;
    int upStatus = 0;
    bool stored = false;   // the server holds it: it is sent as an edit
    QString reason;        // why the last upload of the row failed
    // The row among the editor's rows: the write step keeps the ids of its upload under it while
    // the upload has no answer, so that saving the unchanged row again gets the server's first
    // reply.
    QString key = QUuid::createUuid().toString();
};

// "编辑图文": new attachments from files and the camera, uploaded one request a row (add mode),
// or the flags, names and remarks of the ticked attachments (edit mode). "退出(&C)" closes it at
// once; Esc and the close box ask while a row is not stored as shown.
class TFrm_Clt_PicFile3 : public EditDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_PicFile3(QWidget *owner = nullptr);
    ~TFrm_Clt_PicFile3() override;

    int ReferBillType = 0;
    qint64 ReferMasterId = 0;
    qint64 ReferDetailId = 0;
    int EditMode = 0;
    QString RowCondition;
    bool Saved = false;

    const QList<EditorRow> &Rows() const { return rows_; }
    class QTableWidget *Grid() const;

    void AddAttachmentFiles(const QStringList &paths);
    void AddCameraPictures(const QStringList &paths);
    void SpeedButton3Click();   // copy
    void SpeedButton2Click();   // delete
    void SpeedButton4Click();   // clear
    void BitBtn4Click();        // save

signals:
    void RowsLoaded();
    void AddingFinished();
    void UploadFinished();
    void UploadOutcomeKnown();   // the server answered the repeats of the unanswered uploads

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void LoadAttachmentRows();
    void UploadAttachments();
    void TakeUploadReply(const QString &key, const std::optional<QString> &msg, qint64 tbid);
    void AppendRow(const EditorRow &row);
    void FillGridRow(int r);
    void CellChanged(int r, int column);
    void ShowProgress(bool on, int maximum = 0);
    void SpeedButton1Click();   // camera

    std::unique_ptr<Ui::Frm_Clt_PicFile3> ui;
    QList<EditorRow> rows_;
    bool shown_ = false;
    bool filling_ = false;
    bool adding_ = false;
    bool saveWaiting_ = false;   // 保存 pressed while files were still being added
};
