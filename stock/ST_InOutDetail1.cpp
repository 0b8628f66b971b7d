/*
 * Shows, in a modal grid, the stock movement lines that match a condition the opener supplies.
 * ShowInOutDetail sets MovementCondition and runs the dialog. Start loads the grid layout in a
 * wait step, and only after that step finishes are the rows read, so the read uses the column list
 * the layout produced. The shared steps_ object carries the layout from the wait step to the row
 * load. The context menu offers refresh (also F5), export and column configuration, and activating
 * a row opens that line's bill.
 */
#include "ST_InOutDetail1.h"

#include "ui_ST_InOutDetail1.h"

#include "GridView.h"
#include "ListLayoutSteps.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Services.h"
#include "WaitStep.h"
#include "Worker.h"

#include <QMenu>

namespace {

// One name serves for loading the layout, building the columns and opening the configuration
// dialog, so all three must stay the same string.
const QString GridName = QStringLiteral("出入库明细表1");

} // namespace

TFrm_ST_InOutDetail1::TFrm_ST_InOutDetail1(QWidget *owner)
    : ModalRowList(owner), ui(std::make_unique<Ui::Frm_ST_InOutDetail1>()), fields_(MovementColumns().keyFields)
{
    ui->setupUi(this);
    SetGrid(ui->cxGrid1);
    ui->cxGrid1->setFooterVisible(true);
    connect(ui->SpBtClose, &QAbstractButton::clicked, this, &QDialog::reject);

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("AutoResfreshPop1"));
    QAction *refresh = menu->addAction(QStringLiteral("刷新"), this, &TFrm_ST_InOutDetail1::LoadMovementLayout);
    refresh->setObjectName(QStringLiteral("Refresh1"));
    refresh->setShortcut(Qt::Key_F5);
    // The action is also added to the dialog itself, so F5 refreshes while focus is anywhere
    // inside the dialog, even with the menu closed.
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(refresh);
    menu->addSeparator();
    menu->addAction(QStringLiteral("导出数据"), this, &TFrm_ST_InOutDetail1::N8Click)->setObjectName(QStringLiteral("N8"));
    menu->addSeparator();
    QAction *gridCfg = menu->addAction(QStringLiteral("表格列配置"), this, &TFrm_ST_InOutDetail1::N10Click);
    gridCfg->setObjectName(QStringLiteral("N10"));
    // The item is greyed out when no column configuration service is registered; N10Click checks
    // the service again before using it.
    gridCfg->setEnabled(bool(Services().lookups.OpenGridCfgDialog));
    ui->cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->cxGrid1, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint &at) { menu->popup(ui->cxGrid1->mapToGlobal(at)); });
    connect(ui->cxGrid1, &GridView::rowActivated, this, [this](int row) {
        if (row >= 0)
            OpenLineBill();
    });
}

TFrm_ST_InOutDetail1::~TFrm_ST_InOutDetail1() = default;

QString TFrm_ST_InOutDetail1::MovementFields() const { return fields_; }

void TFrm_ST_InOutDetail1::Start() { LoadMovementLayout(); }

void TFrm_ST_InOutDetail1::LoadMovementLayout()
{
    // Each load starts from fresh default steps, so a reload after configuration picks up the new
    // layout.
    steps_ = DefaultLayoutSteps({GridName, MovementColumns()});
    // The step captures a QPointer, which becomes null if the dialog is destroyed, plus the grid,
    // rather than this.
    QPointer<TFrm_ST_InOutDetail1> self(this);
    GridView *grid = ui->cxGrid1;
    StartWaitStep(
        this, WaitGridCfgText,
        [self, grid, steps = steps_](const QPointer<QWidget> &) {
            steps->loadLayout(GridName);
            Synchronize(self, [&](TFrm_ST_InOutDetail1 *w) { w->fields_ = steps->buildColumns(*grid, GridName); });
        },
        [this] { LoadMovementRows(); }, {grid});
}

void TFrm_ST_InOutDetail1::LoadMovementRows()
{
    // Rows come from view w_r_st_inoutdetail as alias a, filtered by MovementCondition and ordered
    // by billdate ascending; once they arrive, steps_ applies its rows-loaded step to the grid.
    ReadRows({QStringLiteral("w_r_st_inoutdetail a"), fields_, QStringLiteral("billdate asc"), MovementCondition},
             [this] { steps_->rowsLoaded(*ui->cxGrid1); });
}

void TFrm_ST_InOutDetail1::N8Click()
{
    if (const auto &exportGrid = Services().lookups.ExportGrid)
        exportGrid(this, *ui->cxGrid1);
}

void TFrm_ST_InOutDetail1::N10Click()
{
    const auto &open = Services().lookups.OpenGridCfgDialog;
    if (open && open(this, GridName))
        LoadMovementLayout();
}

void TFrm_ST_InOutDetail1::OpenLineBill()
{
    const int row = ui->cxGrid1->currentRow();
    const auto &showBill = Services().stock.ShowBill;
    // Nothing happens with no current row, an empty list or no bill service.
    if (row < 0 || Rows().rowCount() == 0 || !showBill)
        return;
    showBill(this, Rows().value(row, u"billtype").toInt(), Rows().value(row, u"by_mid").toInt(), false);
}

void TFrm_ST_InOutDetail1::ShowInOutDetail(QWidget *owner, const QString &condition)
{
    // The dialog lives on the stack, and exec blocks until it closes; the condition is set before
    // exec so it is in place when the rows are read.
    TFrm_ST_InOutDetail1 window(owner);
    window.MovementCondition = condition;
    window.exec();
}
