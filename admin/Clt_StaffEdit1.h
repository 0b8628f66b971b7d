#pragma once

#include "OrgRecordTexts.h"
#include "RecordEditor.h"

#include <memory>

class DateBox;
class PopupEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class QTextEdit;
class StaffRightsGrid;

namespace Ui {
class Clt_StaffEdit1;
}

// "员工资料": the record editor of one staff member (aa_staff read through v_aa_stafflist)
// with the member's rights on its second tab; one "AA_EditMulit/" request saves both. A new
// member without a number is numbered by the server in series 3.
class TFrm_AA_StaffEdit1 : public RecordEditor {
    Q_OBJECT
public:
    TFrm_AA_StaffEdit1(int editMode, RecordSink *sink, QWidget *owner = nullptr);
    ~TFrm_AA_StaffEdit1() override;

    qint64 DefaultDepartmentId = 0;
    QString DefaultDepartmentName;

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    DateBox *Edit_D1 = nullptr, *Edit_D2 = nullptr, *Edit_D3 = nullptr;
    QComboBox *Box_Sex = nullptr, *Box_EDU = nullptr;
    PopupEdit *Box_Department = nullptr;
    QLineEdit *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr,
              *Edit10 = nullptr, *Edit11 = nullptr, *Edit12 = nullptr, *Edit13 = nullptr, *Edit14 = nullptr;
    QTextEdit *Memo1 = nullptr;
    QCheckBox *CB_LZ = nullptr, *CB_PDL = nullptr, *CB_MDL = nullptr, *CB_GLY = nullptr, *CB_YWY = nullptr;
    QLabel *LB_UpdateLog = nullptr;
    QTabWidget *PageControl1 = nullptr;
    StaffRightsGrid *StringGrid1 = nullptr;

    StaffRecord Record() const;
    bool RightsTabShown() const;

signals:
    void RightsLoaded();

protected:
    void ShowRecord(bool fill) override;
    std::optional<MissingField> FirstMissingField() const override;
    RecordInsert BuildInsert() const override;
    std::optional<RecordUpdate> BuildUpdate() const override;
    RecordSaveRequest OwnSaveRequest(int saveKind) override;
    QLineEdit *NameField() const override { return Edit1; }
    void showEvent(QShowEvent *event) override;

private:
    void LoadStaffRights();

    std::unique_ptr<Ui::Clt_StaffEdit1> ui;
    bool rightsStarted_ = false;
    bool rightsEditable_ = false;   // the rights tab shows and its grid takes part in a save
};
