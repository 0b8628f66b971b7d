/*
 * Shows every department in one grid over a shared MemTable and opens the department editor to add
 * or edit. The buttons, the context menu and row activation all go through the rights checks in
 * the add, edit, delete and export methods. Rows load once, on first show, and again on 刷新. The
 * editor reports through a GridRecordSink on the grid, and deletes run as a ticked batch over the
 * grid's ticked rows.
 */
#include "Clt_DepartmentList.h"

#include "Clt_DepartmentEdit1.h"
#include "Clt_ShowBillInfo.h"
#include "GridLook.h"
#include "Services.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "RecordSink.h"
#include "Requests.h"
#include "Rights.h"
#include "WaitStep.h"
#include "TickedBatch.h"
#include "Worker.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds the refusal tip for an action under the base-data 部门目录 entry.
QString refusal(const char *action)
{
    return RightRefusalText(RightMenuPath::BaseData, QStringLiteral("部门目录"), QString::fromUtf8(action));
}

QList<GridColumn> departmentColumns()
{
    // Every column is made with the fourth argument true; only useflag is shown as a check box.
    const auto column = [](const char *field, const char *caption, int width, ColumnKind kind = ColumnKind::Text) {
        return MakeGridColumn(field, caption, width, true, kind);
    };
    return {column("name", "名称", 150),       column("namecode", "助记码", 80), column("controller", "负责人", 80),
            column("billmark", "单据代号", 80), column("remark", "备注", 160),
            column("useflag", "停用标志", 80, ColumnKind::CheckBox)};
}

QToolButton *commandButton(QHBoxLayout *bar, const char *name, const char *caption)
{
    // The button starts without a parent and gets one when its bar is added to the dialog's
    // layout.
    auto *button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromUtf8(caption));
    bar->addWidget(button);
    return button;
}

} // namespace

struct TFrm_Clt_DepartmentList::Private {
    GridView *grid = nullptr;
    // Shared, so the read step's lambda keeps the table alive by holding its own reference.
    std::shared_ptr<MemTable> rows = std::make_shared<MemTable>();   // FDM_Master1
    std::unique_ptr<GridRecordSink> sink;
    HttpClient master;   // NHP_Master1
    bool shown = false;
};

TFrm_Clt_DepartmentList::TFrm_Clt_DepartmentList(QWidget *owner) : WriteGuardedDialog(owner), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("Frm_Clt_DepartmentList"));
    setWindowTitle(QStringLiteral("部门目录"));
    resize(760, 480);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    SpBtAdd = commandButton(bar, "SpBtAdd", "新增");
    SpBtEdit = commandButton(bar, "SpBtEdit", "修改");
    SpBtDelete = commandButton(bar, "SpBtDelete", "删除");
    SpBtClose = commandButton(bar, "SpBtClose", "退出");
    bar->addStretch();
    layout->addLayout(bar);

    d->grid = new GridView;
    d->grid->setObjectName(QStringLiteral("cxGrid1"));
    d->grid->setToolTip(QStringLiteral("单击右键更多操作......"));
    d->grid->setTable(d->rows.get());
    d->grid->setColumns(departmentColumns());
    d->grid->setAutoFitColumns(true);
    // The ticked rows are what DeleteSelectedDepartments acts on.
    d->grid->setCheckBoxSelect(true);
    d->grid->setIndicatorWidth(35);
    ApplyGridStyles(*d->grid);
    layout->addWidget(d->grid);
    // The sink is made after the grid, because it is given the grid.
    d->sink = std::make_unique<GridRecordSink>(d->grid);

    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("刷新"), this, &TFrm_Clt_DepartmentList::LoadDepartmentRows);
    menu->addAction(QStringLiteral("导出数据"), this, &TFrm_Clt_DepartmentList::ExportRows);
    d->grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is parented to the dialog and pops up at the click point mapped to screen
    // coordinates.
    connect(d->grid, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(d->grid->mapToGlobal(at)); });

    connect(SpBtAdd, &QToolButton::clicked, this, &TFrm_Clt_DepartmentList::AddDepartment);
    connect(SpBtEdit, &QToolButton::clicked, this, &TFrm_Clt_DepartmentList::EditDepartment);
    connect(SpBtDelete, &QToolButton::clicked, this, &TFrm_Clt_DepartmentList::DeleteSelectedDepartments);
    connect(SpBtClose, &QToolButton::clicked, this, &QDialog::reject);
    connect(d->grid, &GridView::rowActivated, this, [this](int row) {
        // A negative row means no data row, so it opens nothing.
        if (row >= 0)
            EditDepartment();
    });
}

TFrm_Clt_DepartmentList::~TFrm_Clt_DepartmentList() = default;

GridView *TFrm_Clt_DepartmentList::Grid() const { return d->grid; }
MemTable &TFrm_Clt_DepartmentList::Rows() const { return *d->rows; }

void TFrm_Clt_DepartmentList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loads only on the first show; later shows keep the rows.
    if (d->shown)
        return;
    d->shown = true;
    LoadDepartmentRows();
}

void TFrm_Clt_DepartmentList::LoadDepartmentRows()
{
    StartReadStep(
        this,
        [rows = d->rows, client = d->master](const QPointer<QWidget> &) mutable {
            return ReadKeepingRows(*rows, [&](MemTable &read) {
                // Reads every column of aa_department, sorted by name, with no condition.
                return PostGetPackData(read, client, 0, QStringLiteral("aa_department"), QStringLiteral("*"),
                                       QStringLiteral("name asc"), 1, QString());
            });
        },
        [this] {
            // The sort is cleared so the server's name order shows, then focus goes to the first
            // row before RowsLoaded.
            d->grid->clearSort();
            d->grid->focusFirstRow();
            emit RowsLoaded();
        },
        {d->grid});
}

void TFrm_Clt_DepartmentList::OpenEditor(int editMode)
{
    // Modal and on the stack; saved records go to the grid sink.
    TFrm_Clt_DepartmentEdit1 editor(editMode, d->sink.get(), this);
    editor.exec();
}

void TFrm_Clt_DepartmentList::AddDepartment()
{
    if (!HasRight(QStringLiteral("0100203"))) {
        ShowTip(refusal("新增"), this);
        return;
    }
    OpenEditor(0);
}

void TFrm_Clt_DepartmentList::EditDepartment()
{
    if (!HasRight(QStringLiteral("0100204"))) {
        ShowTip(refusal("修改"), this);
        return;
    }
    // After the right check, an empty grid opens nothing.
    if (d->rows->rowCount() > 0)
        OpenEditor(1);
}

void TFrm_Clt_DepartmentList::ExportRows()
{
    if (!HasRight(QStringLiteral("0100208"))) {
        ShowTip(refusal("导出"), this);
        return;
    }
    // Without a registered ExportGrid service, nothing happens.
    if (Services().lookups.ExportGrid)
        Services().lookups.ExportGrid(this, *d->grid);
}

void TFrm_Clt_DepartmentList::DeleteSelectedDepartments()
{
    if (!HasRight(QStringLiteral("0100205"))) {
        ShowTip(refusal("删除"), this);
        return;
    }
    TickedBatch batch;
    batch.question = QStringLiteral("是否确定删除？");
    batch.waitText = WaitDeleteText;
    batch.table = QStringLiteral("aa_department");
    batch.keyField = QStringLiteral("departmentid");
    batch.deletes = true;
    // Called once per ticked key; sends one delete by departmentid.
    batch.send = [](HttpClient &client, qint64 key) {
        return PostDelete1(client, QStringLiteral("aa_department"), QStringLiteral("departmentid=") + QString::number(key));
    };
    // The failures text the batch reports is handed on through DeleteFinished.
    batch.finished = [this](const QString &failures) { emit DeleteFinished(failures); };
    StartTickedBatch(this, *d->grid, std::move(batch));
}
