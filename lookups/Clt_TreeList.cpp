/*
 * Runs the category tree dialog for one table, in manage mode or pick mode. SetUp sets the mode
 * and the table and must run before the dialog is shown. The first show reads the table's rows,
 * ordered by tablecode, through a read step into rows_, and then fills the tree from them. The
 * buttons and the context menu check the operator's right, then either open the entry editor or
 * start a delete write step. A saved edit reads the tree again and reveals the affected node,
 * while a successful delete removes only the deleted node. ShowManage and PickCategory build the
 * dialog on the stack and run it modally.
 */
#include "Clt_TreeList.h"

#include "ui_Clt_TreeList.h"

#include "Clt_TreeEdit1.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "Requests.h"
#include "Rights.h"
#include "WaitStep.h"
#include "WindowHelpers.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

TFrm_Clt_TreeList::TFrm_Clt_TreeList(QWidget *owner)
    : WriteGuardedDialog(owner), ui(std::make_unique<Ui::Frm_Clt_TreeList>()), rows_(std::make_shared<MemTable>())
{
    ui->setupUi(this);
    ui->SpeedButton1->hide();   // shown by a picking opener
    auto *menu = new QMenu(this);   // AutoResfreshPop1
    QAction *refresh = menu->addAction(QStringLiteral("刷新"));
    refresh->setObjectName(QStringLiteral("N6"));
    refresh->setShortcut(Qt::Key_F5);
    // Adding the action to the dialog itself makes F5 work even when the context menu is not open.
    addAction(refresh);
    QAction *deleteAll = menu->addAction(QStringLiteral("全部删除"));
    // The object name is how SetUp finds this action again with findChild so that pick mode can
    // hide it.
    deleteAll->setObjectName(QStringLiteral("N4"));
    menu->addSeparator();
    QAction *expand = menu->addAction(QStringLiteral("展开全部"));
    QAction *collapse = menu->addAction(QStringLiteral("只显示第一级"));
    connect(refresh, &QAction::triggered, this, [this] { LoadTree(); });
    connect(deleteAll, &QAction::triggered, this, &TFrm_Clt_TreeList::N4Click);
    connect(expand, &QAction::triggered, ui->TreeView1, &QTreeWidget::expandAll);
    connect(collapse, &QAction::triggered, ui->TreeView1, &QTreeWidget::collapseAll);
    connect(ui->TreeView1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(ui->TreeView1->viewport()->mapToGlobal(at)); });
    // In manage mode a double click does nothing here beyond the tree's own handling.
    connect(ui->TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (TreePickMode == 1)
            PickClick();
    });
    connect(ui->SpBtAdd1, &QAbstractButton::clicked, this, &TFrm_Clt_TreeList::SpBtAdd1Click);
    connect(ui->SpBtAdd2, &QAbstractButton::clicked, this, &TFrm_Clt_TreeList::SpBtAdd2Click);
    connect(ui->SpBtEdit, &QAbstractButton::clicked, this, &TFrm_Clt_TreeList::SpBtEditClick);
    connect(ui->SpBtDelete, &QAbstractButton::clicked, this, &TFrm_Clt_TreeList::SpBtDeleteClick);
    connect(ui->SpeedButton1, &QAbstractButton::clicked, this, &TFrm_Clt_TreeList::PickClick);
    // Closing rejects the dialog and leaves TreePicked false, so PickCategory returns none.
    connect(ui->SpBtClose, &QAbstractButton::clicked, this, &QDialog::reject);
}

TFrm_Clt_TreeList::~TFrm_Clt_TreeList() = default;

QTreeWidget *TFrm_Clt_TreeList::TreeView1() const { return ui->TreeView1; }
CategoryTable TFrm_Clt_TreeList::Table() const { return CategoryTableOf(TreeTable); }

void TFrm_Clt_TreeList::SetUp(int pickMode, const QString &table)
{
    const CategoryTable t = CategoryTableOf(table);
    // Any value other than 1 gives manage mode; for example, 2 becomes 0.
    TreePickMode = pickMode == 1 ? 1 : 0;
    TreeTable = t.table;
    TreeKeyField = t.keyField;
    setWindowTitle(t.caption);
    const bool picking = TreePickMode == 1;
    for (QWidget *button : {ui->SpBtAdd1, ui->SpBtAdd2, ui->SpBtEdit, ui->SpBtDelete})
        button->setVisible(!picking);
    // Hiding the action only removes it from the menu, so N4Click also checks the pick mode
    // itself.
    findChild<QAction *>(QStringLiteral("N4"))->setVisible(!picking);
    ui->SpeedButton1->setVisible(picking);
}

void TFrm_Clt_TreeList::ShowManage(QWidget *owner, const QString &table)
{
    TFrm_Clt_TreeList tree(owner);
    tree.SetUp(0, table);
    tree.exec();
}

std::optional<CategoryNode> TFrm_Clt_TreeList::PickCategory(QWidget *owner, const QString &table)
{
    TFrm_Clt_TreeList tree(owner);
    tree.SetUp(1, table);
    tree.exec();
    // Only PickClick sets TreePicked before it accepts, so every other way of closing gives none.
    if (!tree.TreePicked)
        return std::nullopt;
    // The dialog still exists on the stack here, so its tree and current item can still be read
    // after exec returns.
    return CategoryNodeOf(*tree.ui->TreeView1);
}

void TFrm_Clt_TreeList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // shown_ stops a later hide and show from reading the tree again; after that, only refresh or
    // a save reloads it.
    if (shown_)
        return;
    shown_ = true;
    LoadTree();
}

void TFrm_Clt_TreeList::LoadTree(int revealId)
{
    // The read callable captures copies of rows_ and TreeTable rather than this; the second
    // callable then fills the tree from rows_.
    StartReadStep(
        this,
        [rows = rows_, table = TreeTable](const QPointer<QWidget> &) {
            HttpClient client;
            return ReadKeepingRows(*rows, [&](MemTable &read) {
                return PostGetPackData(read, client, 0, table, QStringLiteral("*"), QStringLiteral("tablecode asc"), 1,
                                       QString());
            });
        },
        [this, revealId] {
            QTreeWidget *tree = ui->TreeView1;
            FillTreeFromDataSet(*rows_, TreePickMode == 1, *tree, TreeKeyField);
            // Every node whose id equals revealId is expanded along with all its ancestors. The
            // default of -1 expands nothing, not even a node with id -1, because the test requires
            // revealId >= 0.
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                if (revealId >= 0 && (*it)->data(0, Qt::UserRole).value<CategoryNode>().id == revealId)
                    for (QTreeWidgetItem *node = *it; node; node = node->parent())
                        node->setExpanded(true);
            }
            // TreeLoaded is emitted after every fill, including the reloads that follow saves.
            emit TreeLoaded();
        });
}

bool TFrm_Clt_TreeList::Allowed(const char *action, const char *word)
{
    // The right code is built from the table and the action code ("03" add, "04" edit, "05"
    // delete); a refusal shows a tip naming the word.
    if (HasRight(CategoryRightCode(Table(), action)))
        return true;
    ShowTip(CategoryRefusal(Table(), QString::fromUtf8(word)), this);
    return false;
}

void TFrm_Clt_TreeList::SpBtAdd1Click()
{
    if (!Allowed("03", "新增"))
        return;
    const std::optional<CategoryNode> node = CategoryNodeOf(*ui->TreeView1);
    // A sibling takes the selected node's parent as its parent; with nothing selected the parent
    // is -1.
    OpenEditor(0, node ? node->parentId : -1, std::nullopt);
}

void TFrm_Clt_TreeList::SpBtAdd2Click()
{
    if (!Allowed("03", "新增"))
        return;
    const std::optional<CategoryNode> node = CategoryNodeOf(*ui->TreeView1);
    // A child takes the selected node itself as its parent; with nothing selected the parent is
    // -1.
    OpenEditor(1, node ? node->id : -1, std::nullopt);
}

void TFrm_Clt_TreeList::SpBtEditClick()
{
    if (!Allowed("04", "修改"))
        return;
    const std::optional<CategoryNode> node = CategoryNodeOf(*ui->TreeView1);
    // Editing needs a selected node; without one the click does nothing.
    if (!node)
        return;
    OpenEditor(2, node->parentId, node);
}

void TFrm_Clt_TreeList::OpenEditor(int mode, int parentId, const std::optional<CategoryNode> &node)
{
    TFrm_Clt_TreeEdit1 editor(this);
    editor.TreeEditMode = mode;
    editor.TreeParentId = parentId;
    editor.TreeEditTable = TreeTable;
    editor.TreeEditKeyField = TreeKeyField;
    if (node) {
        editor.TreeNodeId = node->id;
        editor.Edit1()->setText(node->name);
        editor.Edit2()->setText(node->tableCode);
    }
    // A new category shows under its parent, opened for it.
    const int revealId = mode == 2 ? node->id : parentId;
    // The QPointer makes a save answered after this list has closed reload nothing, instead of
    // using a destroyed dialog. For example, adding under node 12 reveals 12, and editing node 7
    // reveals 7.
    editor.SavedAfterClose = [list = QPointer<TFrm_Clt_TreeList>(this), revealId] {
        if (list)
            list->LoadTree(revealId);
    };
    // After exec returns, TreeGone is checked before TreeSaved, so the vanished node is dropped
    // from the tree rather than the tree being read again.
    editor.exec();
    // A category deleted elsewhere leaves the tree, as a stale row leaves its list.
    if (editor.TreeGone)
        RemoveNode(node->id);
    else if (editor.TreeSaved)
        LoadTree(revealId);
}

namespace {

// A delete answered after the list closed: a done delete leaves nothing to show.
void TellRefusalWhenClosed(const QString &msg)
{
    // An empty message means the delete was done.
    if (!msg.isEmpty())
        ShowTip(msg);
}

} // namespace

void TFrm_Clt_TreeList::SpBtDeleteClick()
{
    if (!Allowed("05", "删除"))
        return;
    QTreeWidgetItem *item = ui->TreeView1->currentItem();
    const std::optional<CategoryNode> node = CategoryNodeOf(*ui->TreeView1);
    // The item is needed for its child count and the node for its id; the operator confirms before
    // the child check is made.
    if (!item || !node || !AskQuestion(QStringLiteral("是否确定删除数据？"), this))
        return;
    // Only leaf nodes are deleted, and the check uses the children as they are loaded in the tree.
    if (item->childCount() > 0) {
        ShowTip(QStringLiteral("该类别包含下级分类，请先删除下级分类！"), this);
        return;
    }
    const int id = node->id;
    // The first argument carries the wait text, the table with the one id, and a callable that
    // emits DeleteFinished with UnknownOutcomeText.
    StartWriteStep(
        this, {WaitDeleteText, {TreeTable, {id}}, {}, {}, [this] { emit DeleteFinished(UnknownOutcomeText); }},
        [table = TreeTable, condition = TreeKeyField + QStringLiteral("=") + QString::number(id)](HttpClient &client) {
            return PostDelete1(client, table, condition);
        },
        [this, id](const QString &msg) {
            if (!msg.isEmpty())
                ShowTip(msg, this);
            else
                RemoveNode(id);
            emit DeleteFinished(msg);
        },
        TellRefusalWhenClosed);
}

// The node of the category id, with the nodes below it.
void TFrm_Clt_TreeList::RemoveNode(int id)
{
    // The first node with a matching id is deleted, and deleting a QTreeWidgetItem deletes its
    // children too. The loop returns at once because the iterator would otherwise step from a
    // deleted item.
    for (QTreeWidgetItemIterator it(ui->TreeView1); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).value<CategoryNode>().id == id) {
            delete *it;
            return;
        }
}

void TFrm_Clt_TreeList::N4Click()
{
    if (TreePickMode == 1 || !Allowed("05", "删除") || !AskQuestion(QStringLiteral("是否确定删除所有数据？"), this))
        return;
    StartWriteStep(
        this, {WaitDeleteText, {TreeTable, {}}, {}, {}, [this] { emit DeleteFinished(UnknownOutcomeText); }},
        [table = TreeTable](HttpClient &client) { return DeleteAllCategories(client, table); },
        [this](const QString &msg) {
            if (!msg.isEmpty())
                ShowTip(msg, this);
            else
                ui->TreeView1->clear();
            emit DeleteFinished(msg);
        },
        TellRefusalWhenClosed);
}

void TFrm_Clt_TreeList::PickClick()
{
    // PickClick is public and also wired to the double click, so it checks the mode itself.
    if (TreePickMode != 1)
        return;
    if (!ui->TreeView1->currentItem()) {
        ShowTip(QStringLiteral("请先选择类别！"), this);
        return;
    }
    // PickCategory reads this flag after exec returns.
    TreePicked = true;
    accept();
}
