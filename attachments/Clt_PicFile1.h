#pragma once

#include "EditDialog.h"

#include "AttachmentRules.h"
#include "MemTable.h"

#include <QDialog>

#include <memory>

class QMenu;
namespace Ui { class Frm_Clt_PicFile1; }

// "图文管理": the attachments of one sample or staff member as thumbnail tiles, with adding,
// editing, deleting, viewing and saving them.
class TFrm_Clt_PicFile1 : public WriteGuardedDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_PicFile1(QWidget *owner = nullptr);
    ~TFrm_Clt_PicFile1() override;

    int ReferBillType = 0;
    qint64 ReferMasterId = 0;
    qint64 ReferDetailId = 0;

    MemTable FDM_Master1;   // lent to the viewers
    QString ListCondition;

    class AttachmentTileView *Tiles() const;
    QMenu *PopupMenu() const { return AutoResfreshPop1; }

    void RefreshBrowser();
    void DeleteAttachments();
    void ImageEnMView1DblClick();
    void N10Click();

signals:
    void BrowserLoaded();   // rows and tiles of a refresh are in

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AttachmentOwner Owner() const;
    bool Permitted(AttachmentAction action);
    void OpenEditor(int editMode, const QString &rowCondition);
    void OpenViewer(AttachmentViewer viewer, const AttachmentTile &tile);
    void DownloadAndSave(const QString &saveFileUid, const QString &saveFileName);
    void RemoveDeletedRows(const QList<qint64> &picFileIds);
    struct TileDeleted {
        qint64 picFileId;
        RowResult result;
    };
    void TakeDeleteResults(const QList<TileDeleted> &results);

    std::unique_ptr<Ui::Frm_Clt_PicFile1> ui;
    QMenu *AutoResfreshPop1 = nullptr;
    bool shown_ = false;
};
