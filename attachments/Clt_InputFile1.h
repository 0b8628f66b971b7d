#pragma once

#include "EditDialog.h"
#include "MemTable.h"

#include <memory>

class GridView;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
struct AttachmentFields;
namespace Ui { class Clt_InputFile1; }

// The picture import: files chosen on disk, each attached to the sample its name identifies, or
// to a sample made for it when none does; the grid shows each file's state. "退出(&C)" closes it
// at once; Esc and the close box ask while a row is not imported as shown.
class TFrm_Clt_InputFile1 : public EditDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_InputFile1(QWidget *owner);
    ~TFrm_Clt_InputFile1() override;

    int ReferBillType = 0;
    MemTable FDM_Master1;

    // After the file dialog: a pending row for every file the size limit allows, added on a worker
    // (AddingFinished at the end).
    void AddImportFiles(const QStringList &paths);
    // True while the rows load, the files are added or go out.
    bool Busy() const { return busy_; }

    GridView *cxGDBTV_M = nullptr;
    QComboBox *BoxPrintStyle1 = nullptr;
    QComboBox *BoxPrintStyle2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn4 = nullptr;

signals:
    void AddingFinished();

public slots:
    void BitBtn4Click();
    void SpeedButton2Click();
    void SpeedButton4Click();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void SpBtAddClick();
    void LoadImportRows();
    void ImportMatchedFiles(const QString &mode, const QString &separator, int nameUse);
    void setBusy(bool busy);
    bool AllRowsImported() const;
    void SetFileStatus(const QString &filePath, int status);
    void AppendPendingRow(const AttachmentFields &row);

    std::unique_ptr<Ui::Clt_InputFile1> ui;
    bool busy_ = false;
    bool adding_ = false;
    bool importWaiting_ = false;   // "保存(&O)" came while files were being added
};
