/*
 * Lists customers through OrgListTab, which is given the captions, the three use states, the code
 * "01006" and the key field companyid. The class supplies the row source filtered by state, the
 * category tree and its level-code filter, and the editor. A new record in that editor takes the
 * current tree node as its category. Deleting rows and moving rows to another category both run as
 * BatchCommands, with one request per key.
 */
#include "Clt_CompanyList.h"

#include "Clt_CompanyEdit1.h"
#include "CategoryTree.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "OrgListConditions.h"
#include "Requests.h"
#include "Rights.h"
#include "Services.h"
#include "Worker.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QMenu>
#include <QTreeWidget>

namespace {

// Builds the refusal tip for an action under the base-data 客户目录 entry; the action text is read as
// UTF-8.
QString refusal(const char *action)
{
    return RightRefusalText(RightMenuPath::BaseData, QStringLiteral("客户目录"), QString::fromUtf8(action));
}

} // namespace

TFrm_Clt_CompanyList::TFrm_Clt_CompanyList(QWidget *owner)
    : OrgListTab({QStringLiteral("客户目录"), QStringLiteral("客户目录主项"), QStringLiteral("类别"),
                  {QStringLiteral("全部"), QStringLiteral("正常"), QStringLiteral("停用")}, QStringLiteral("客户目录"),
                  QStringLiteral("01006"), QStringLiteral("companyid"), true},
                 owner)
{
    setObjectName(QStringLiteral("Frm_Clt_CompanyList"));
    SetSearchEntries(CompanySearchEntries());
    connect(SpBtDelete(), &QAbstractButton::clicked, this, &TFrm_Clt_CompanyList::DeleteSelectedCompanies);
    AddRowCommands({RowCommand(QStringLiteral("更新客户类别"), [this] { ChangeCompanyType(); })});
    AddRowCommands({RowCommand(QStringLiteral("导出数据"), [this] { ExportData(); })});
}

PagedListTab::RowsSource TFrm_Clt_CompanyList::ListRows() const
{
    // Rows come from the list view, sorted by companyid and filtered by the chosen use state.
    return {QStringLiteral("v_aa_companylist a"), QStringLiteral("companyid asc"), QStringLiteral("companyid"),
            StateCondition(State())};
}

QString TFrm_Clt_CompanyList::NodeCondition(const QTreeWidgetItem &node) const
{
    // A node's filter is built from the levelCode stored in its UserRole data.
    return LevelCodeCondition(node.data(0, Qt::UserRole).value<CategoryNode>().levelCode);
}

void TFrm_Clt_CompanyList::LoadTree()
{
    LoadCategoryTree(TreeView1(), QStringLiteral("aa_companytype"), QStringLiteral("companytypeid"),
                     [this] { emit TreeLoaded(); });
}

void TFrm_Clt_CompanyList::OpenEditor(int editMode)
{
    // exec is modal and the editor lives on this stack frame; its saves go to the tab's Sink().
    TFrm_Clt_CompanyEdit1 editor(editMode, &Sink(), this);
    // Only a new record (mode 0) takes the current node as its default. With no node, or a node
    // whose id is 0 or below, it starts with no category.
    if (editMode == 0) {
        const QTreeWidgetItem *item = TreeView1()->currentItem();
        const CategoryNode node = item ? item->data(0, Qt::UserRole).value<CategoryNode>() : CategoryNode{};
        if (node.id > 0) {
            editor.DefaultTypeId = node.id;
            editor.DefaultTypeName = node.name;
        }
    }
    editor.exec();
}

void TFrm_Clt_CompanyList::DeleteSelectedCompanies()
{
    BatchCommand command;
    // The right and the refusal text travel inside the command, not checked here.
    command.right = QStringLiteral("0100605");
    command.refusal = refusal("删除");
    command.question = QStringLiteral("是否确定删除？");
    command.waitText = WaitDeleteText;
    command.table = QStringLiteral("aa_company");
    command.deletes = true;
    // Called with a client and one key at a time; sends one delete by companyid.
    command.send = [](HttpClient &client, qint64 key) {
        return PostDelete1(client, QStringLiteral("aa_company"), QStringLiteral("companyid=") + QString::number(key));
    };
    RunBatchCommand(command);
}

void TFrm_Clt_CompanyList::ChangeCompanyType()
{
    // Unlike the delete, this right is checked here, before the picker opens.
    if (!HasRight(QStringLiteral("0100604"))) {
        ShowTip(refusal("修改"), this);
        return;
    }
    // With no rows, or no category picker registered, the method ends without a message.
    if (Rows().rowCount() == 0 || !Services().lookups.PickCategory)
        return;
    const std::optional<CategoryPick> pick = Services().lookups.PickCategory(this, QStringLiteral("aa_companytype"));
    // A cancelled pick, or a pick whose id is 0 or below, changes nothing.
    if (!pick || pick->id <= 0)
        return;
    // One text is built for all rows. For example, pick id 7 by operator 3 gives
    // companytypeid=7,updatetime='<yyyy-MM-dd hh:mm:ss>',updateopid=3.
    const QString change = QStringLiteral("companytypeid=") + QString::number(pick->id) + QStringLiteral(",updatetime='")
                           + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                           + QStringLiteral("',updateopid=") + QString::number(OpId);
    BatchCommand command;
    command.waitText = WaitSaveText;
    command.table = QStringLiteral("aa_company");
    command.kind = BatchKind::Update;
    // change is captured by value, so every key gets the same assignments with its own
    // companyid=<key> condition. The MemTable only fills PostUpdate1's output parameter.
    command.send = [change](HttpClient &client, qint64 key) {
        const QString id = QStringLiteral("companyid=") + QString::number(key);
        MemTable unused;
        return PostUpdate1(0, unused, client, QStringLiteral("aa_company"), change, id,
                           QStringLiteral("companyid=0"), id, QString(), QString());
    };
    RunBatchCommand(command);
}
