#pragma once

#include "GoodsSave.h"
#include "RecordEditor.h"

#include <QString>

#include <array>
#include <memory>

class DateBox;
class GridView;
class MemTable;
class PopupEdit;
class QCheckBox;
class QLineEdit;
class QTextEdit;

namespace Ui {
class AA_GoodsEdit1;
}

// "样品资料": the record editor of one sample (aa_goods read through v_aa_goodslist) with its
// raw materials, saved together through "AA_EditMulit/". The saved row goes into the opener's
// rows, which keep their thumbnail and picture name.
class TFrm_AA_GoodsEdit1 : public RecordEditor {
    Q_OBJECT
public:
    // editMode 0 adds a sample, 1 edits the sink's current row.
    TFrm_AA_GoodsEdit1(int editMode, RecordSink *sink, QWidget *owner = nullptr);
    ~TFrm_AA_GoodsEdit1() override;

    // The category of a new sample; set by the opener before the dialog is shown.
    int DefaultGoodsTypeId = 0;
    QString DefaultGoodsTypeName;
    int GoodsSaved = 0;                  // 1 once a save succeeded

    QLineEdit *Edit(int n) const;        // Edit1 … Edit12
    QLineEdit *EditS(int n) const;       // Edit_S1 … Edit_S18
    QLineEdit *EditF(int n) const;       // Edit_F1 … Edit_F6
    DateBox *EditD(int n) const;         // Edit_D1 … Edit_D3
    PopupEdit *Box(const QString &column) const;   // by its id column: "unitid" is Box_Unit
    QCheckBox *CheckBox1() const;
    QTextEdit *Memo1() const;
    MemTable &FDM_Detail1() const;
    GridView *cxGrid2() const;

    void SpeedButton1Click();            // "添加(&A)"
    void SpeedButton3Click();            // "删除(&D)"
    void Label49Click();                 // "*点击表格列配置"
    // The form as the save takes it (after the number checks).
    GoodsForm CurrentForm() const;

signals:
    void MaterialsLoaded();

protected:
    void ShowRecord(bool fill) override;
    std::optional<MissingField> FirstMissingField() const override;
    RecordInsert BuildInsert() const override;
    std::optional<RecordUpdate> BuildUpdate() const override;
    RecordSaveRequest OwnSaveRequest(int saveKind) override;
    QString SaveRefusalText(const QString &message) const override;
    QLineEdit *NameField() const override;
    void showEvent(QShowEvent *event) override;

private:
    void BindControls();
    void BindTreePopup();
    void BindEnterChains();
    void PlaceLookups();
    // The lines read again; rebuildColumns: the line grid's columns follow the configuration first.
    void StartMaterialsLoad(bool rebuildColumns);
    void PickTreeNode();
    bool LinesHaveChanges() const;

    std::unique_ptr<Ui::AA_GoodsEdit1> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
