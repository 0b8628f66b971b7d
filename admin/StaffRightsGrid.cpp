/*
 * Shows a StaffRights in a QTableWidget and turns clicks and menu commands into changes of it. The
 * constructor builds every item once and then sets the rights' observer to ShowStaffRights, so
 * each change rewrites the text of all 208 action cells. A left click toggles a cell and remembers
 * its module and action. The menu's row and column commands use that remembered cell.
 */
#include "StaffRightsGrid.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

namespace {

// Columns 0 and 1 hold the number and the caption. Because FirstAction is 2, action 5 maps to
// column 5 and back again.
constexpr int FixedColumns = 2;

int columnOf(int action) { return action - StaffRights::FirstAction + FixedColumns; }
int actionOf(int column) { return column - FixedColumns + StaffRights::FirstAction; }

} // namespace

// 26 rows and 2 + 8 = 10 columns.
StaffRightsGrid::StaffRightsGrid(QWidget *parent) : QTableWidget(StaffRights::ModuleCount, FixedColumns + StaffRights::ActionCount, parent)
{
    setObjectName(QStringLiteral("StringGrid1"));
    setToolTip(QStringLiteral("单击右键批量处理"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    setHorizontalHeaderLabels(QStringList{QStringLiteral("序"), QStringLiteral("模块名称")} + StaffRights::ActionCaptions());
    setColumnWidth(0, 25);
    setColumnWidth(1, 160);
    // The action columns (80 wide by design) share what the dialog leaves them, so that
    // "打印" is never cut off; the rows are as high as the design's.
    for (int action = StaffRights::FirstAction; action <= StaffRights::LastAction; ++action) {
        setColumnWidth(columnOf(action), 80);
        horizontalHeader()->setSectionResizeMode(columnOf(action), QHeaderView::Stretch);
    }
    verticalHeader()->setDefaultSectionSize(24);
    QFont bold = font();
    bold.setBold(true);
    for (int module = 1; module <= StaffRights::ModuleCount; ++module) {
        auto *number = new QTableWidgetItem(QString::number(module));
        number->setTextAlignment(Qt::AlignCenter);
        // With only ItemIsEnabled, the number and caption cells can be neither selected nor
        // edited.
        number->setFlags(Qt::ItemIsEnabled);
        setItem(module - 1, 0, number);
        auto *caption = new QTableWidgetItem(StaffRights::ModuleCaptions().at(module - 1));
        caption->setFlags(Qt::ItemIsEnabled);
        setItem(module - 1, 1, caption);
        for (int action = StaffRights::FirstAction; action <= StaffRights::LastAction; ++action) {
            auto *cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::AlignCenter);
            cell->setForeground(Qt::red);
            cell->setFont(bold);
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            setItem(module - 1, columnOf(action), cell);
        }
    }

    // The observer is set only after every action item exists, since ShowStaffRights dereferences
    // item() for each of them.
    rights_.SetObserver([this] { ShowStaffRights(); });

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("PopupMenu2"));
    menu_->addAction(QStringLiteral("添加所有权限"), this, [this] { SetAllRights(true); });
    menu_->addAction(QStringLiteral("清除所有权限"), this, [this] { SetAllRights(false); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("添加本行所有权限"), this, [this] { SetRowRights(true); });
    menu_->addAction(QStringLiteral("清除本行所有权限"), this, [this] { SetRowRights(false); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("添加本列所有权限"), this, [this] { SetColumnRights(true); });
    menu_->addAction(QStringLiteral("清除本列所有权限"), this, [this] { SetColumnRights(false); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { menu_->popup(viewport()->mapToGlobal(at)); });
}

void StaffRightsGrid::ShowStaffRights()
{
    for (int module = 1; module <= StaffRights::ModuleCount; ++module)
        for (int action = StaffRights::FirstAction; action <= StaffRights::LastAction; ++action)
            item(module - 1, columnOf(action))->setText(rights_.Ticked(module, action) ? QStringLiteral("√") : QString());
}

void StaffRightsGrid::mousePressEvent(QMouseEvent *event)
{
    // Any button but the left is accepted without the base handler, so neither the selection nor
    // the remembered cell changes.
    if (event->button() != Qt::LeftButton) {
        event->accept();   // the menu opens; the selection stays
        return;
    }
    // The base handler runs first, so the clicked cell is selected before it is toggled.
    QTableWidget::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Clicks outside a cell or on the number and caption columns toggle nothing and keep the cell
    // remembered before.
    if (!index.isValid() || index.column() < FixedColumns)
        return;
    selectedModule_ = index.row() + 1;
    selectedAction_ = actionOf(index.column());
    rights_.Toggle(selectedModule_, selectedAction_);
}

void StaffRightsGrid::SetAllRights(bool ticked)
{
    rights_.SetAll(ticked);
}

void StaffRightsGrid::SetRowRights(bool ticked)
{
    // Stays 0 until the first left click on an action cell, so the row command does nothing before
    // that.
    if (selectedModule_ == 0)
        return;
    rights_.SetRow(selectedModule_, ticked);
}

void StaffRightsGrid::SetColumnRights(bool ticked)
{
    if (selectedAction_ == 0)
        return;
    rights_.SetColumn(selectedAction_, ticked);
}
