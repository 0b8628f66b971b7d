#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class MemTable;
class QTabWidget;
class QTextEdit;
namespace Ui { class Clt_PicFileExcel; }

// The details of the attachment in the current row of rows, as the viewers show them beside the file.
QString AttachmentInfoText(const MemTable &rows);

// The spreadsheet viewer of an attachment: the stored workbook fetched whole and shown sheet by
// sheet beside the attachment's details, without saving it to disk.
class TFrm_Clt_PicFileExcel : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_PicFileExcel(QWidget *owner);
    ~TFrm_Clt_PicFileExcel() override;

    QString FileUid;
    int PicFileId = 0;
    MemTable *FDM_Master1 = nullptr;   // the browser's rows, lent

    QTextEdit *RichEdit1 = nullptr;
    QTabWidget *dxSpreadSheet1 = nullptr;
    // True while a fetch runs.
    bool Loading() const { return loading_; }

public slots:
    void ReloadViewer();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void ShowAttachmentInfo();

    std::unique_ptr<Ui::Clt_PicFileExcel> ui;
    bool loading_ = false;
};
