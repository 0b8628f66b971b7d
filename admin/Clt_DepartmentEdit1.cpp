/*
 * Edits one department for RecordEditor. ShowRecord fills or blanks the five edits and the box
 * from FDM_Edit1, and Record gathers them into a DepartmentRecord. The insert and update texts
 * come from DepartmentInsertTexts and DepartmentUpdateTexts. When the update texts come back
 * empty, BuildUpdate returns no update.
 */
#include "Clt_DepartmentEdit1.h"

#include "ui_Clt_DepartmentEdit1.h"

#include "EnterChain.h"
#include "MemTable.h"
#include "OrgRecordTexts.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

// The table and the view are both aa_department, with key departmentid and code "01002".
const RecordTable DepartmentTable{QStringLiteral("aa_department"), QStringLiteral("aa_department"),
                                  QStringLiteral("departmentid"), QStringLiteral("01002")};

} // namespace

TFrm_Clt_DepartmentEdit1::TFrm_Clt_DepartmentEdit1(int editMode, RecordSink *sink, QWidget *owner)
    : RecordEditor(DepartmentTable, editMode, sink, owner), ui(std::make_unique<Ui::Clt_DepartmentEdit1>())
{
    setObjectName(QStringLiteral("Frm_Clt_DepartmentEdit1"));
    setWindowTitle(QStringLiteral("部门资料"));
    ui->setupUi(Body());
    Edit1 = ui->Edit1;
    Edit5 = ui->Edit5;
    Edit2 = ui->Edit2;
    Edit4 = ui->Edit4;
    Edit3 = ui->Edit3;
    CheckBox1 = ui->CheckBox1;
    BindMnemonicCode(Edit1, Edit5);
    // Enter past the last edit (remark) moves focus to the save button.
    new EnterChain({Edit1, Edit5, Edit2, Edit4, Edit3}, [this] { FocusSaveButton(); });
}

TFrm_Clt_DepartmentEdit1::~TFrm_Clt_DepartmentEdit1() = default;

void TFrm_Clt_DepartmentEdit1::ShowRecord(bool fill)
{
    const MemTable &r = FDM_Edit1();
    Edit1->setText(fill ? r.fieldText(u"name") : QString());
    Edit5->setText(fill ? r.fieldText(u"namecode") : QString());
    Edit2->setText(fill ? r.fieldText(u"controller") : QString());
    Edit4->setText(fill ? r.fieldText(u"billmark") : QString());
    Edit3->setText(fill ? r.fieldText(u"remark") : QString());
    CheckBox1->setChecked(fill && r.fieldValue(u"useflag").toBool());
}

std::optional<MissingField> TFrm_Clt_DepartmentEdit1::FirstMissingField() const
{
    // Checked as typed: a name of blanks passes.
    if (Edit1->text().isEmpty())
        return MissingField{QStringLiteral("名称不能为空，请重新输入！"), Edit1};
    return std::nullopt;
}

DepartmentRecord TFrm_Clt_DepartmentEdit1::Record() const
{
    // The order must match DepartmentRecord's fields: name, namecode, controller, billmark,
    // remark, useflag.
    return {Edit1->text(), Edit5->text(), Edit2->text(), Edit4->text(), Edit3->text(), CheckBox1->isChecked()};
}

RecordInsert TFrm_Clt_DepartmentEdit1::BuildInsert() const
{
    const SaveTexts t = DepartmentInsertTexts(Record());
    // 名称 is the caption passed with the texts; unlike the customer editor, both trailing values
    // are 0.
    return {t.fldname, t.fldcontent, t.condition, QStringLiteral("名称"), 0, 0};
}

std::optional<RecordUpdate> TFrm_Clt_DepartmentEdit1::BuildUpdate() const
{
    const std::optional<SaveTexts> t = DepartmentUpdateTexts(Record(), FDM_Edit1(), RecordId());
    // Empty update texts mean nothing is sent for this save.
    if (!t)
        return std::nullopt;
    return RecordUpdate{t->fldcontent, t->checkfld};
}
