/*
 * A staff picker. On first show the departments are read into the tree; when that step ends, the
 * staff list is read for the selected department and the current search condition. Clicking a
 * department resets the search to "1=1" and reads again, while Search replaces it with a keyword
 * condition. Each read runs on a worker into local tables, and the rows reach the widgets inside
 * Synchronize. Every list item keeps its staffid in IdRole on column 0, where PickedStaffIds reads
 * the ticked ones. Sorting reorders the widget's own items without a new read.
 */
#include "Clt_StaffSelect1.h"

#include "ui_Clt_StaffSelect1.h"

#include "CategoryTree.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Requests.h"
#include "TextHelpers.h"
#include "WaitStep.h"
#include "Worker.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int IdRole = Qt::UserRole;
// The "全部" node carries -1. StaffListCondition filters by department only when the id is above 0,
// so this node lists every department.
constexpr int RootId = -1;

// Odd rows on the info colour, ticked and selected rows aqua; thin grid lines.
class StaffRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The tick is read from column 0 for every cell, so the whole row takes its colour. The
    // selected state is cleared so the style paints no highlight of its own over the cyan. Odd
    // rows 1, 3, … take the pale colour.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QModelIndex first = index.siblingAtColumn(0);
        const bool ticked = first.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const bool selected = option->state & QStyle::State_Selected;
        option->state &= ~QStyle::State_Selected;
        if (ticked || selected)
            option->backgroundBrush = QColor(Qt::cyan);
        else if (index.row() % 2 == 1)
            option->backgroundBrush = QColor(0xFF, 0xFF, 0xE1);
    }

    // The lines are drawn after the default paint so they sit on top of the background. save and
    // restore keep the grey pen from leaking into later painting.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(QColor(0xD0, 0xD0, 0xD0));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

// x must already be quoted by the caller. Example: like("name", "ab") gives name like '%ab%'.
QString like(const QString &column, const QString &x)
{
    return column + QStringLiteral(" like '%") + x + QStringLiteral("%'");
}

} // namespace

// Worked example: search "1=1", mode 2, opId 7, department 3 give "1=1 and (loginflag_p=1 or
// loginflag_m=1) and staffid<>7 and departmentid=3 and useflag=0". Any other mode adds nothing.
QString StaffListCondition(const QString &searchCondition, int mode, int opId, int departmentId)
{
    QString condition = searchCondition;
    if (mode == 1 || mode == 2)
        condition += QStringLiteral(" and (loginflag_p=1 or loginflag_m=1)");
    if (mode == 2)
        condition += QStringLiteral(" and staffid<>") + QString::number(opId);
    if (departmentId > 0)
        condition += QStringLiteral(" and departmentid=") + QString::number(departmentId);
    return condition + QStringLiteral(" and useflag=0");
}

QString StaffSearchCondition(const QString &keyword)
{
    // The keyword is quoted once and reused in all five likes. The leading space and parentheses
    // let the result stand alone as searchCondition_.
    const QString x = QuoteSqlText(keyword);
    return QStringLiteral(" (") + like(QStringLiteral("tablecode"), x) + QStringLiteral(" or ") + like(QStringLiteral("name"), x)
           + QStringLiteral(" or ") + like(QStringLiteral("namecode"), x) + QStringLiteral(" or ")
           + like(QStringLiteral("by_department"), x) + QStringLiteral(" or ") + like(QStringLiteral("by_departmentcode"), x)
           + QStringLiteral(")");
}

bool StaffSortsBefore(const QString &a, const QString &b, int direction)
{
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    // Equal texts give 0, which is false in both directions, so stable_sort keeps their present
    // order.
    return (direction == 1 ? order : -order) < 0;
}

TFrm_Clt_StaffSelect1::TFrm_Clt_StaffSelect1(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::Frm_Clt_StaffSelect1>())
{
    ui->setupUi(this);
    for (int column = 0; column < ui->ListView1->columnCount(); ++column)
        ui->ListView1->setColumnWidth(column, 80);
    ui->ListView1->setItemDelegate(new StaffRowDelegate(ui->ListView1));
    ui->ListView1->header()->setSectionsClickable(true);
    ui->Splitter1->setSizes({150, 330});

    connect(ui->ToolButton1, &QAbstractButton::clicked, this, [this] {
        // Confirming needs listed rows, not ticks. With an empty list "确定" rejects, and with no
        // tick Picked is still true while PickedStaffIds is empty.
        picked_ = ui->ListView1->topLevelItemCount() > 0;
        picked_ ? accept() : reject();
    });
    connect(ui->ToolButton4, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(ui->SpeedButton3, &QAbstractButton::clicked, this, &TFrm_Clt_StaffSelect1::Search);
    connect(ui->Edit3, &QLineEdit::returnPressed, this, &TFrm_Clt_StaffSelect1::Search);
    connect(ui->TreeView1, &QTreeWidget::itemClicked, this, [this] {
        // A department click drops the keyword, so the whole department is listed.
        searchCondition_ = QStringLiteral("1=1");
        StartStaffListLoad(ui->TreeView1);
    });
    connect(ui->ListView1->header(), &QHeaderView::sectionClicked, this, &TFrm_Clt_StaffSelect1::SortByColumn);
    // A tick repaints the whole row in its colour.
    connect(ui->ListView1, &QTreeWidget::itemChanged, ui->ListView1->viewport(), qOverload<>(&QWidget::update));
    // The root is made here so FillDepartments can hang the departments under topLevelItem(0) and
    // reuse its icon.
    auto *root = new QTreeWidgetItem(ui->TreeView1, {QStringLiteral("全部")});
    root->setData(0, IdRole, RootId);
    root->setIcon(0, TreeNodeIcon(*ui->TreeView1->style()));
}

TFrm_Clt_StaffSelect1::~TFrm_Clt_StaffSelect1() = default;

void TFrm_Clt_StaffSelect1::SetMode(int mode) { mode_ = mode; }
bool TFrm_Clt_StaffSelect1::Picked() const { return picked_; }

QStringList TFrm_Clt_StaffSelect1::PickedStaffIds() const
{
    QStringList ids;
    for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ui->ListView1->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            ids << item->data(0, IdRole).toString();
    }
    return ids;
}

// The staff follow the tree: of two steps at once the later to end would take the focus from
// the search box.
void TFrm_Clt_StaffSelect1::StartDepartmentsLoad()
{
    StartWaitStep(
        this, WaitLoadText,
        [](const QPointer<QWidget> &form) {
            HttpClient NHP_Department;
            MemTable FDM_Department;
            // A failed read leaves FDM_Department closed, and FillDepartments then adds nothing
            // under the root.
            PostGetPackData(FDM_Department, NHP_Department, 0, QStringLiteral("aa_department"),
                            QStringLiteral("departmentid,name"), QStringLiteral("name asc"), 1, QStringLiteral("useflag=0"));
            Synchronize(form, [&](QWidget *w) { static_cast<TFrm_Clt_StaffSelect1 *>(w)->FillDepartments(FDM_Department); });
        },
        [self = QPointer<TFrm_Clt_StaffSelect1>(this)] {
            // The QPointer guard covers a dialog closed while the read ran.
            if (!self)
                return;
            emit self->TreeLoaded();
            self->StartStaffListLoad(self->ui->Edit3);
        });
}

void TFrm_Clt_StaffSelect1::FillDepartments(const MemTable &departments)
{
    QTreeWidgetItem *root = ui->TreeView1->topLevelItem(0);
    const QIcon icon = root->icon(0);
    for (int row = 0; departments.isOpen() && row < departments.rowCount(); ++row) {
        auto *node = new QTreeWidgetItem(root, {departments.value(row, u"name").toString()});
        // The id is stored as a 64-bit value but read back with toInt in SelectedDepartmentId.
        node->setData(0, IdRole, departments.value(row, u"departmentid").toLongLong());
        node->setIcon(0, icon);
    }
    ui->TreeView1->expandAll();
}

int TFrm_Clt_StaffSelect1::SelectedDepartmentId() const
{
    const QTreeWidgetItem *node = ui->TreeView1->currentItem();
    // No current node counts as the root, so no department filter applies.
    return node ? node->data(0, IdRole).toInt() : RootId;
}

// The step gives the focus to the form when it ends: focusAfter takes it back from there.
void TFrm_Clt_StaffSelect1::StartStaffListLoad(QWidget *focusAfter)
{
    // The condition is built on the UI thread from the state at the moment the read starts; later
    // clicks start a read of their own.
    const QString condition = StaffListCondition(searchCondition_, mode_, OpId, SelectedDepartmentId());
    StartReadStep(
        this,
        [condition](const QPointer<QWidget> &form) {
            HttpClient NHP_Master1;
            MemTable FDM_Master1;
            const PackDataCounts counts =
                PostGetPackData(FDM_Master1, NHP_Master1, 0, QStringLiteral("v_aa_stafflist"),
                                QStringLiteral("tablecode,name,by_department,namecode,staffid"),
                                QStringLiteral("tablecode asc"), 1, condition);
            // When KeepsShownRows holds, the list keeps its rows and is not refilled; the counts
            // go back to StartReadStep either way.
            if (!KeepsShownRows(counts))
                Synchronize(form, [&](QWidget *w) { static_cast<TFrm_Clt_StaffSelect1 *>(w)->FillStaffList(FDM_Master1); });
            return counts;
        },
        [self = QPointer<TFrm_Clt_StaffSelect1>(this), focusAfter = QPointer<QWidget>(focusAfter)] {
            if (!self)
                return;
            if (focusAfter)
                focusAfter->setFocus();
            emit self->RowsLoaded();
        });
}

void TFrm_Clt_StaffSelect1::FillStaffList(const MemTable &staff)
{
    QTreeWidget *list = ui->ListView1;
    // Updates are off and signals blocked, so clearing and setting each check state fire no
    // itemChanged, whose connection would repaint once per row.
    list->setUpdatesEnabled(false);
    const QSignalBlocker quiet(list);
    list->clear();
    for (int row = 0; staff.isOpen() && row < staff.rowCount(); ++row) {
        auto *item = new QTreeWidgetItem(list);
        item->setText(0, staff.value(row, u"tablecode").toString());
        item->setText(1, staff.value(row, u"name").toString());
        item->setText(2, staff.value(row, u"by_department").toString());
        item->setText(3, staff.value(row, u"namecode").toString());
        item->setData(0, IdRole, staff.value(row, u"staffid").toString());
        item->setCheckState(0, Qt::Unchecked);
    }
    // The first row becomes current so the list has a focus point after a fill.
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    list->setUpdatesEnabled(true);
}

void TFrm_Clt_StaffSelect1::Search()
{
    // The keyword replaces any earlier search, but the selected department still filters through
    // StaffListCondition.
    searchCondition_ = StaffSearchCondition(ui->Edit3->text());
    ui->Edit3->end(false);
    StartStaffListLoad(ui->Edit3);
}

void TFrm_Clt_StaffSelect1::SortByColumn(int column)
{
    // The flip comes first. From the initial 1, the first click sorts with 0, descending; each
    // later click toggles, whatever the column.
    sortDirection_ = sortDirection_ == 1 ? 0 : 1;
    QTreeWidget *list = ui->ListView1;
    QList<QTreeWidgetItem *> items;
    while (list->topLevelItemCount() > 0)
        items << list->takeTopLevelItem(0);
    std::stable_sort(items.begin(), items.end(), [column, direction = sortDirection_](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return StaffSortsBefore(a->text(column), b->text(column), direction);
    });
    list->addTopLevelItems(items);
}

void TFrm_Clt_StaffSelect1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // The first show always starts from the unfiltered search.
    searchCondition_ = QStringLiteral("1=1");
    StartDepartmentsLoad();
}
