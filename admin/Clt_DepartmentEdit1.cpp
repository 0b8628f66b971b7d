#include "Clt_DepartmentEdit1.h"

#include "EditorFields.h"
#include "EnterChain.h"
#include "MemTable.h"
#include "OrgRecordTexts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

const RecordTable DepartmentTable{QStringLiteral("aa_department"), QStringLiteral("aa_department"),
                                  QStringLiteral("departmentid"), QStringLiteral("01002")};

} // namespace

TFrm_Clt_DepartmentEdit1::TFrm_Clt_DepartmentEdit1(int editMode, RecordSink *sink, QWidget *owner)
    : RecordEditor(DepartmentTable, editMode, sink, owner)
{
    setObjectName(QStringLiteral("Frm_Clt_DepartmentEdit1"));
    setWindowTitle(QStringLiteral("部门资料"));
    auto *grid = new QGridLayout(Body());
    grid->setObjectName(QStringLiteral("Panel1"));
    Edit1 = AddLineEdit(grid, 0, 0, QStringLiteral("名称："), QStringLiteral("Edit1"), 50);
    Edit5 = AddLineEdit(grid, 1, 0, QStringLiteral("助记码："), QStringLiteral("Edit5"), 50);
    Edit2 = AddLineEdit(grid, 2, 0, QStringLiteral("负责人："), QStringLiteral("Edit2"), 50);
    Edit4 = AddLineEdit(grid, 3, 0, QStringLiteral("单据代号："), QStringLiteral("Edit4"), 10);
    Edit3 = AddLineEdit(grid, 4, 0, QStringLiteral("备注："), QStringLiteral("Edit3"), 100);
    CheckBox1 = AddCheckBox(grid, 5, 0, QStringLiteral("停用标志"), QStringLiteral("CheckBox1"));
    BindMnemonicCode(Edit1, Edit5);
    new EnterChain({Edit1, Edit5, Edit2, Edit4, Edit3}, [this] {
        for (QPushButton *button : {BitBtn1(), BitBtn2(), BitBtn3()})
            if (button->isEnabled()) {
                button->setFocus();
                return;
            }
    });
}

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
    return {Edit1->text(), Edit5->text(), Edit2->text(), Edit4->text(), Edit3->text(), CheckBox1->isChecked()};
}

RecordInsert TFrm_Clt_DepartmentEdit1::BuildInsert() const
{
    const SaveTexts t = DepartmentInsertTexts(Record());
    return {t.fldname, t.fldcontent, t.condition, QStringLiteral("名称"), 0, 0};
}

std::optional<RecordUpdate> TFrm_Clt_DepartmentEdit1::BuildUpdate() const
{
    const std::optional<SaveTexts> t = DepartmentUpdateTexts(Record(), FDM_Edit1(), RecordId());
    if (!t)
        return std::nullopt;
    return RecordUpdate{t->fldcontent, t->checkfld};
}
