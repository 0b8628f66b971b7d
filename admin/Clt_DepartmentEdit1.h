#pragma once

#include "OrgRecordTexts.h"
#include "RecordEditor.h"

#include <memory>

class QCheckBox;

namespace Ui {
class Clt_DepartmentEdit1;
}

// "部门资料": the record editor of one department (aa_department); the name is the unique
// field. An unchanged department is not sent.
class TFrm_Clt_DepartmentEdit1 : public RecordEditor {
    Q_OBJECT
public:
    TFrm_Clt_DepartmentEdit1(int editMode, RecordSink *sink, QWidget *owner = nullptr);
    ~TFrm_Clt_DepartmentEdit1() override;

    QLineEdit *Edit1 = nullptr;   // name
    QLineEdit *Edit5 = nullptr;   // namecode
    QLineEdit *Edit2 = nullptr;   // controller
    QLineEdit *Edit4 = nullptr;   // billmark
    QLineEdit *Edit3 = nullptr;   // remark
    QCheckBox *CheckBox1 = nullptr;

protected:
    void ShowRecord(bool fill) override;
    std::optional<MissingField> FirstMissingField() const override;
    RecordInsert BuildInsert() const override;
    std::optional<RecordUpdate> BuildUpdate() const override;
    QLineEdit *NameField() const override { return Edit1; }

private:
    DepartmentRecord Record() const;

    std::unique_ptr<Ui::Clt_DepartmentEdit1> ui;
};
