#pragma once

#include "EditDialog.h"
#include "ImportMapping.h"
#include "Workbook.h"
#include "WriteStep.h"

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTreeWidget;
namespace Ui { class Clt_InputData1; }

// The import wizard of samples and customers: workbook and sheet, the mapping of the system's
// fields to the sheet's columns, then one request per row with lists of what was imported,
// what failed and, apart, what has no outcome yet. "退出(&C)" closes it at once; Esc and the close box ask when a file or a
// mapping was chosen and not imported.
class TFrm_Clt_InputData1 : public EditDialog {
    Q_OBJECT
public:
    TFrm_Clt_InputData1(QWidget *owner, int importKind);
    ~TFrm_Clt_InputData1() override;

    int ImportKind = ImportKinds::Samples;

    // After the file dialog: the workbook at path and its sheets.
    void ListSheetNames(const QString &path);
    // The mapping as it stands: each key with its chosen column.
    QList<FieldMapping> CurrentMapping() const;
    QStringList SuccessLines() const;
    QStringList FailureLines() const;
    QStringList UnknownLines() const;
    bool ImportRunning() const { return running_; }

    QTabWidget *PageControl1 = nullptr;
    QComboBox *Box_InputFlag = nullptr;
    QLineEdit *Edit1 = nullptr;
    QComboBox *Box_Sheet = nullptr;
    QTableWidget *ValueListEditor1 = nullptr;
    QTreeWidget *ListView3 = nullptr;
    QTreeWidget *ListView2 = nullptr;
    QTreeWidget *ListView4 = nullptr;   // rows without an outcome yet
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn4 = nullptr;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void N1Click();
    void N2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SpeedButton1Click();
    void Label5Click();
    void Box_InputFlagPropertiesChange(int index);
    void BuildFieldMapping();
    void ImportSheetRows();
    // A row's outcome as the write step tells it (none: not known yet).
    void ListRowOutcome(int rowNumber, const std::optional<ImportOutcome> &outcome, RowNews news);
    void ShowUnknownList();
    void ShowPage(int page);
    void ShowListMenu(QTreeWidget *list, const QPoint &at);
    void ExportList(QTreeWidget *list, const QString &fileName);

    std::unique_ptr<Ui::Clt_InputData1> ui;
    std::optional<Workbook> Conn_Excel;
    SheetTable Query_Excel;
    bool running_ = false;
};
