#include "Clt_TreeEdit1.h"

#include "ui_Clt_TreeEdit1.h"

#include "EnterChain.h"
#include "Messages.h"
#include "Rights.h"

TFrm_Clt_TreeEdit1::TFrm_Clt_TreeEdit1(QWidget *owner) : EditDialog(owner), ui(std::make_unique<Ui::Frm_Clt_TreeEdit1>())
{
    ui->setupUi(this);
    PressOnlyFocusedButtonOnEnter(this);
    UseFixedFrame();
    new EnterChain({ui->Edit1, ui->Edit2}, [this] {
        for (QPushButton *button : {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3})
            if (button->isEnabled()) {
                button->setFocus();
                return;
            }
    });
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { SaveCategory(); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, [this] {
        if (SaveCategory())
            accept();
    });
    connect(ui->BitBtn3, &QPushButton::clicked, this, [this] {
        TreeEditCancelled = true;
        CloseUnasked();
    });
}

TFrm_Clt_TreeEdit1::~TFrm_Clt_TreeEdit1() = default;

QLineEdit *TFrm_Clt_TreeEdit1::Edit1() const { return ui->Edit1; }
QLineEdit *TFrm_Clt_TreeEdit1::Edit2() const { return ui->Edit2; }

void TFrm_Clt_TreeEdit1::showEvent(QShowEvent *event)
{
    EditDialog::showEvent(event);
    const CategoryTable table = CategoryTableOf(TreeEditTable);
    ui->BitBtn1->setEnabled(HasRight(CategoryRightCode(table, "03")));
    ui->BitBtn2->setEnabled(HasRight(CategoryRightCode(table, "04")));
    TreeOrigName = TreeEditMode == 2 ? ui->Edit1->text() : QString();
    TreeOrigCode = TreeEditMode == 2 ? ui->Edit2->text() : QString();
    TreeEditCancelled = false;
    ui->Edit1->setFocus();
}

bool TFrm_Clt_TreeEdit1::Unchanged() const
{
    return ui->Edit1->text() == TreeOrigName && ui->Edit2->text() == TreeOrigCode;
}

bool TFrm_Clt_TreeEdit1::SaveCategory()
{
    const QString name = ui->Edit1->text();
    const QString code = ui->Edit2->text();
    if (name.isEmpty()) {
        ShowTip(QStringLiteral("名称不能为空！"), this);
        ui->Edit1->setFocus();
        return false;
    }
    QString msg;
    if (TreeEditMode != 2) {
        msg = InsertCategory(client_, TreeEditTable, BuildCategoryInsert(name, code, TreeParentId), TreeEditKeyField,
                             TreeParentId);
        if (msg.isEmpty()) {
            ui->Edit1->clear();
            ui->Edit1->setFocus();
            TreeOrigName.clear();
            TreeOrigCode = code;
        }
    } else {
        const std::optional<CategoryUpdate> update = BuildCategoryUpdate(name, code, TreeOrigName, TreeOrigCode);
        if (!update)
            return true;
        msg = UpdateCategory(client_, TreeEditTable, *update, TreeEditKeyField, TreeNodeId, TreeParentId);
        if (msg.isEmpty()) {
            TreeOrigName = name;
            TreeOrigCode = code;
        }
    }
    if (!msg.isEmpty()) {
        ShowTip(msg, this);
        return false;
    }
    TreeSaved = true;
    return true;
}

bool TFrm_Clt_TreeEdit1::CategoryCloseQuery()
{
    QPushButton *save = TreeEditMode == 0 ? ui->BitBtn1 : ui->BitBtn2;
    if (Unchanged() || TreeEditCancelled || !save->isEnabled())
        return true;
    switch (AskYesNoCancel(QStringLiteral("当前数据已更改，是否保存？"), this)) {
    case SaveAnswer::Yes:
        return SaveCategory();
    case SaveAnswer::No:
        return true;
    case SaveAnswer::Cancel:
        return false;
    }
    return false;
}

bool TFrm_Clt_TreeEdit1::ConfirmClose()
{
    return CategoryCloseQuery();
}
