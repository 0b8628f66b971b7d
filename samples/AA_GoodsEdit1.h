#pragma once

#include "GoodsSave.h"

#include <QDialog>
#include <QString>

#include <array>
#include <memory>

class GridView;
class MaterialLineStamp;
class MemTable;
class PopupEdit;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeWidget;

// A date editor that may be empty: its lowest date stands for "no date" and shows blank.
QDateEdit *NewNullableDateEdit(QWidget *parent = nullptr);
QDate NullableDate(const QDateEdit &edit);          // null when empty
void SetNullableDate(QDateEdit &edit, const QDate &date);

// "样品资料": adds a sample or changes the current row of the list's grid, with its raw
// materials, saved together through "AA_EditMulit/".
class TFrm_AA_GoodsEdit1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_GoodsEdit1(QWidget *owner = nullptr);
    ~TFrm_AA_GoodsEdit1() override;

    // Set by the opener before the dialog is shown, read afterwards.
    int GoodsEditMode = 0;               // 0 add, 1 edit the current row of GoodsEditView
    GridView *GoodsEditView = nullptr;   // its table receives every saved row
    int DefaultGoodsTypeId = 0;
    QString DefaultGoodsTypeName;
    int GoodsSaved = 0;                  // 1 once a save succeeded

    int GoodsSaveMode = 0;               // 0 "保存新增", 1 "保存退出" new, 2 "保存退出" edited
    qint64 GoodsRecordId = 0;

    QLineEdit *Edit(int n) const;        // Edit1 … Edit12
    QLineEdit *EditS(int n) const;       // Edit_S1 … Edit_S18
    QLineEdit *EditF(int n) const;       // Edit_F1 … Edit_F6
    QDateEdit *EditD(int n) const;       // Edit_D1 … Edit_D3
    PopupEdit *Box(const QString &column) const;   // by its id column: "unitid" is Box_Unit
    QCheckBox *CheckBox1() const;
    QTextEdit *Memo1() const;
    QPushButton *BitBtn1() const;
    QPushButton *BitBtn2() const;
    MemTable &FDM_Edit1() const;
    MemTable &FDM_Detail1() const;
    GridView *cxGrid2() const;

    void BitBtn1Click();                 // "保存新增(&S)"
    void BitBtn2Click();                 // "保存退出(&A)"
    void SpeedButton1Click();            // "添加(&A)"
    void SpeedButton3Click();            // "删除(&D)"
    void Label49Click();                 // "*点击表格列配置"
    // The form as the save takes it (after the number checks).
    GoodsForm CurrentForm() const;

signals:
    void GoodsLoaded();
    void MaterialsLoaded();
    void SaveFinished(bool saved);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildLayout();
    void PlaceLookups();
    void StartGoodsLoad();
    void StartMaterialsLoad();
    void LoadGoodsTypeTree();
    void ShowGoodsRow(int mode);
    void SaveGoods();
    void FinishSave(const QString &result);
    void CopyGoodsToList();
    void PickTreeNode();
    bool LinesHaveChanges() const;

    struct Private;
    std::unique_ptr<Private> d;
};
