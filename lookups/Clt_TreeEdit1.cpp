/*
 * Edits one category node, with boxes for the name and the code. BitBtn1 adds and BitBtn2 changes,
 * each enabled by its right, and BitBtn3 cancels. The dialog reads the Tree* values set by its
 * opener (table, key, mode, parent, node) and writes back TreeSaved, TreeGone and
 * TreeEditCancelled. SaveCategory builds an insert or an update from CategoryRequests and runs it
 * as a write step, and CategorySaved applies the answer. CategoryCloseQuery offers to save unsaved
 * edits before closing.
 */
#include "Clt_TreeEdit1.h"

#include "ui_Clt_TreeEdit1.h"

#include "EnterChain.h"
#include "LoginState.h"
#include "Messages.h"
#include "Rights.h"
#include "WriteStep.h"

TFrm_Clt_TreeEdit1::TFrm_Clt_TreeEdit1(QWidget *owner) : EditDialog(owner), ui(std::make_unique<Ui::Frm_Clt_TreeEdit1>())
{
    ui->setupUi(this);
    PressOnlyFocusedButtonOnEnter(this);
    UseFixedFrame();
    // Enter moves from Edit1 to Edit2, then to the first enabled button among BitBtn1, BitBtn2 and
    // BitBtn3.
    new EnterChain({ui->Edit1, ui->Edit2}, [this] {
        for (QPushButton *button : {ui->BitBtn1, ui->BitBtn2, ui->BitBtn3})
            if (button->isEnabled()) {
                button->setFocus();
                return;
            }
    });
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] { SaveCategory(false); });
    connect(ui->BitBtn2, &QPushButton::clicked, this, [this] { SaveCategory(true); });
    connect(ui->BitBtn3, &QPushButton::clicked, this, [this] {
        // The flag lets CategoryCloseQuery close without its question.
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
    // Only mode 2 takes the loaded texts as the originals; in other modes Unchanged compares
    // against empty boxes.
    TreeOrigName = TreeEditMode == 2 ? ui->Edit1->text() : QString();
    TreeOrigCode = TreeEditMode == 2 ? ui->Edit2->text() : QString();
    TreeEditCancelled = false;
    ui->Edit1->setFocus();
}

bool TFrm_Clt_TreeEdit1::Unchanged() const
{
    return ui->Edit1->text() == TreeOrigName && ui->Edit2->text() == TreeOrigCode;
}

void TFrm_Clt_TreeEdit1::SaveCategory(bool closeAfter)
{
    const QString name = ui->Edit1->text();
    const QString code = ui->Edit2->text();
    // Only the name is required; an empty code goes out as an empty tbcode.
    if (name.isEmpty()) {
        ShowTip(QStringLiteral("名称不能为空！"), this);
        ui->Edit1->setFocus();
        return;
    }
    std::function<QString(HttpClient &)> send;
    // The Tree* values are copied now, so the request uses the state at the moment it was started.
    const QString table = TreeEditTable, keyField = TreeEditKeyField;
    const int parentId = TreeParentId, nodeId = TreeNodeId;
    if (TreeEditMode != 2) {
        send = [table, keyField, parentId, insert = BuildCategoryInsert(name, code, parentId)](HttpClient &client) {
            return InsertCategory(client, table, insert, keyField, parentId);
        };
    } else {
        const std::optional<CategoryUpdate> update = BuildCategoryUpdate(name, code, TreeOrigName, TreeOrigCode);
        // When nothing changed, no request is sent: BitBtn2 closes the dialog, BitBtn1 leaves it
        // open.
        if (!update) {
            if (closeAfter)
                accept();
            return;
        }
        send = [table, keyField, parentId, nodeId, update = *update](HttpClient &client) {
            return UpdateCategory(client, table, update, keyField, nodeId, parentId);
        };
    }
    StartWriteStep(
        this,
        {WaitSaveText, {table, {TreeEditMode == 2 ? nodeId : 0}}, {}, {}, [this] { emit CategorySaveFinished(false); }},
        send, [this, name, code, closeAfter](const QString &msg) { CategorySaved(msg, name, code, closeAfter); },
        [opener = SavedAfterClose](const QString &msg) {
            if (!msg.isEmpty())
                ShowTip(msg);
            else if (opener)
                opener();
        });
}

// The server's answer to a save, or to its repeat.
void TFrm_Clt_TreeEdit1::CategorySaved(const QString &msg, const QString &name, const QString &code, bool closeAfter)
{
    if (!msg.isEmpty()) {
        // TreeGone is only ever set here, never cleared, and only by the exact missing-category
        // text in change mode.
        TreeGone = TreeGone || (TreeEditMode == 2 && msg == MissingCategoryText);
        ShowTip(msg, this);
        emit CategorySaveFinished(false);
        return;
    }
    if (TreeEditMode != 2) {
        // After an add, the name is cleared for the next entry and the code box kept. Clearing
        // TreeOrigName and keeping the code makes Unchanged true, so closing does not ask.
        ui->Edit1->clear();
        ui->Edit1->setFocus();
        TreeOrigName.clear();
        TreeOrigCode = code;
    } else {
        TreeOrigName = name;
        TreeOrigCode = code;
    }
    TreeSaved = true;
    emit CategorySaveFinished(true);
    if (closeAfter)
        accept();
}

bool TFrm_Clt_TreeEdit1::CategoryCloseQuery()
{
    // Mode 0 looks at the add button, other modes at the change button. When the operator lacks
    // that right, the dialog closes without asking.
    QPushButton *save = TreeEditMode == 0 ? ui->BitBtn1 : ui->BitBtn2;
    if (Unchanged() || TreeEditCancelled || !save->isEnabled())
        return true;
    switch (AskYesNoCancel(QStringLiteral("当前数据已更改，是否保存？"), this)) {
    case SaveAnswer::Yes:
        SaveCategory(true);   // closes once the server has saved it
        return false;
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
