/*
 * Runs the staff directory tab on top of OrgListTab. The constructor passes the list's captions,
 * the three state choices, its code and its key field "staffid" to OrgListTab, and adds the row
 * commands. The overrides then supply the rows source, the condition for a department node, the
 * department tree and the editor. LoadTree reads the departments on a worker thread into a shared
 * MemTable and rebuilds the tree on the widget through Synchronize and a QPointer. Deletion and
 * password reset are handed to the batch command and write step helpers, which ask, wait and
 * report.
 */
#include "AA_StaffList.h"

#include "CategoryTree.h"
#include "Clt_StaffEdit1.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "OrgListConditions.h"
#include "Requests.h"
#include "Rights.h"
#include "Services.h"
#include "WaitStep.h"
#include "Worker.h"
#include "WriteOnce.h"
#include "WriteStep.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTreeWidget>

namespace {

// Tree items keep their department id under this role. The "全部" root never sets it, so reading the
// root gives an invalid value, which converts to 0.
constexpr int DepartmentIdRole = Qt::UserRole;

// An empty server message counts as success and is shown as the success text; any other message is
// shown unchanged.
QString PasswordResetTip(const QString &message)
{
    return message.isEmpty() ? QStringLiteral("重置密码成功！") : message;
}

} // namespace

TFrm_AA_StaffList::TFrm_AA_StaffList(QWidget *owner)
    : OrgListTab({QStringLiteral("员工目录"), QStringLiteral("员工目录主项"), QStringLiteral("部门"),
                  {QStringLiteral("全部"), QStringLiteral("在职"), QStringLiteral("离职")}, QStringLiteral("员工目录"),
                  QStringLiteral("01003"), QStringLiteral("staffid"), false},
                 owner)
{
    setObjectName(QStringLiteral("Frm_AA_StaffList"));
    SetSearchEntries(StaffSearchEntries());
    connect(SpBtDelete(), &QAbstractButton::clicked, this, &TFrm_AA_StaffList::DeleteSelectedStaff);
    // The attachments command does nothing when the rows are closed or empty. Without right
    // "0100402" it shows the browse refusal instead.
    QAction *attachments = RowCommand(QStringLiteral("图文管理"), [this] {
        if (!Rows().isOpen() || Rows().isEmpty())
            return;
        if (!HasRight(QStringLiteral("0100402"))) {
            ShowTip(RightRefusalText(RightMenuPath::StaffDirectory, QStringLiteral("员工图文"), QStringLiteral("浏览")), this);
            return;
        }
        // The key is read as 64-bit and narrowed to int for the attachments service.
        const int staffId = int(Rows().fieldValue(u"staffid").toLongLong());
        Services().attachments.ShowAttachments(this, 1, staffId, staffId);
    });
    // ShowAttachments is tested as a callable, so the command is disabled while no attachments
    // service is set and the lambda never calls an empty function.
    attachments->setEnabled(bool(Services().attachments.ShowAttachments));
    // Reset password sits with the attachments command in one AddRowCommands call; export is added
    // by a second call.
    AddRowCommands({attachments, RowCommand(QStringLiteral("重置密码"), [this] { ResetStaffPassword(); })});
    AddRowCommands({RowCommand(QStringLiteral("导出数据"), [this] { ExportData(); })});
}

PagedListTab::RowsSource TFrm_AA_StaffList::ListRows() const
{
    // The view is aliased "a", which is why NodeCondition prefixes its field with "a.". Rows are
    // sorted by staffid ascending and filtered by the condition of the state currently selected.
    return {QStringLiteral("v_aa_stafflist a"), QStringLiteral("staffid asc"), QStringLiteral("staffid"),
            StateCondition(State())};
}

QString TFrm_AA_StaffList::NodeCondition(const QTreeWidgetItem &node) const
{
    // For example, a node holding department 12 gives "a.departmentid=12".
    return QStringLiteral("a.departmentid=") + QString::number(node.data(0, DepartmentIdRole).toLongLong());
}

void TFrm_AA_StaffList::LoadTree()
{
    // The table is held by shared_ptr so the worker lambda owns a reference to it while it runs.
    auto rows = std::make_shared<MemTable>();
    QPointer<TFrm_AA_StaffList> self(this);
    StartWorker([self, rows] {
        HttpClient client;
        // Only departments with useflag=0 are read, sorted by name, and only their id and name are
        // fetched.
        PostGetPackData(*rows, client, 0, QStringLiteral("aa_department"), QStringLiteral("departmentid,name"),
                        QStringLiteral("name asc"), 1, QStringLiteral("useflag=0"));
        Synchronize(self, [&](TFrm_AA_StaffList *w) {
            QTreeWidget *tree = w->TreeView1();
            // Clearing first means a reload replaces the previous nodes instead of adding to them.
            tree->clear();
            const QIcon icon = TreeNodeIcon(*tree->style());
            auto *root = new QTreeWidgetItem(QStringList{QStringLiteral("全部")});
            root->setIcon(0, icon);
            tree->addTopLevelItem(root);
            // All departments are children of the "全部" root; the tree has two levels.
            for (int row = 0; row < rows->rowCount(); ++row) {
                auto *node = new QTreeWidgetItem(QStringList{rows->value(row, u"name").toString()});
                node->setData(0, DepartmentIdRole, rows->value(row, u"departmentid"));
                node->setIcon(0, icon);
                root->addChild(node);
            }
            tree->expandAll();
            // TreeLoaded is emitted only after every node is added and the tree is expanded.
            emit w->TreeLoaded();
        });
    });
}

void TFrm_AA_StaffList::OpenEditor(int editMode)
{
    // The editor is modal and lives on the stack. Mode 0 is a new record, and Sink() lets the
    // editor write its result back into this list.
    TFrm_AA_StaffEdit1 editor(editMode, &Sink(), this);
    if (editMode == 0) {
        const QTreeWidgetItem *node = TreeView1()->currentItem();
        // The parent test leaves out the "全部" root, so a new staff member gets a default
        // department only when a real department node is current.
        if (node && node->parent()) {
            editor.DefaultDepartmentId = node->data(0, DepartmentIdRole).toLongLong();
            editor.DefaultDepartmentName = node->text(0);
        }
    }
    editor.exec();
}

void TFrm_AA_StaffList::DeleteSelectedStaff()
{
    // Deletion needs right "0100305", asks the question first and shows the delete wait text. send
    // builds the delete of one aa_staff row from its key, for example "staffid=7".
    BatchCommand command;
    command.right = QStringLiteral("0100305");
    command.refusal = RightRefusalText(RightMenuPath::BaseData, QStringLiteral("员工目录"), QStringLiteral("删除"));
    command.question = QStringLiteral("是否确定删除？");
    command.waitText = WaitDeleteText;
    command.table = QStringLiteral("aa_staff");
    command.deletes = true;
    command.send = [](HttpClient &client, qint64 key) {
        return PostDelete1(client, QStringLiteral("aa_staff"), QStringLiteral("staffid=") + QString::number(key));
    };
    RunBatchCommand(command);
}

void TFrm_AA_StaffList::ResetStaffPassword()
{
    // Only an administrator may reset passwords; anyone else gets the refusal tip and nothing is
    // sent.
    if (!HasAdminRight()) {
        ShowTip(AdminOnlyRefusalText(), this);
        return;
    }
    // The grid's current row is used directly as a row index into Rows(). No rows or no current
    // row means nothing happens.
    const int row = Grid()->currentRow();
    if (Rows().rowCount() == 0 || row < 0)
        return;
    const int staffId = int(Rows().value(row, u"staffid").toLongLong());
    const QString name = Rows().value(row, u"name").toString();
    // The question names the staff member and says the login password becomes empty; declining
    // stops here.
    if (!AskQuestion(QStringLiteral("是否确定重置员工【") + name + QStringLiteral("】的登陆密码为空？"), this))
        return;
    // The step carries the wait text, the aa_staff key of this member and a handler that emits
    // PasswordReset with UnknownOutcomeText. The request calls PostLoginPwd with empty texts for
    // staffId. The last handler shows its tip without a parent and emits nothing, so it never uses
    // this.
    StartWriteStep(
        this, {WaitSaveText, {QStringLiteral("aa_staff"), {staffId}}, {}, {}, [this] { emit PasswordReset(UnknownOutcomeText); }},
        [staffId](HttpClient &client) { return PostLoginPwd(client, 1, QString(), QString(), staffId); },
        [this](const QString &message) {
            ShowTip(PasswordResetTip(message), this);
            emit PasswordReset(message);
        },
        [](const QString &message) { ShowTip(PasswordResetTip(message)); });
}
