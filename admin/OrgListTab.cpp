/*
 * Base of the staff and customer list tabs, built on the paged list. The constructor rebuilds the
 * first tab page so the tree sits above three state radio buttons, and it adds the add, edit and
 * delete commands. Subclasses supply LoadTree and OpenEditor. The tree loads on the first show,
 * and Add, Edit and ExportData each check the module's right before acting.
 */
#include "OrgListTab.h"

#include "GridView.h"
#include "ListLayoutSteps.h"
#include "MemTable.h"
#include "Messages.h"
#include "Rights.h"
#include "Services.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QToolButton *command(const char *name, const char *caption)
{
    auto *button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromUtf8(caption));
    return button;
}

} // namespace

struct OrgListTab::Private {
    Setup setup;
    QRadioButton *states[3] = {};
    QToolButton *add = nullptr, *edit = nullptr, *remove = nullptr;
    bool treeStarted = false;
};

OrgListTab::OrgListTab(const Setup &setup, QWidget *owner)
    : PagedListTab(setup.caption, setup.gridName, owner), d(std::make_unique<Private>())
{
    d->setup = setup;
    // The columns come from the key field, and readAllFields is carried over for the rows request.
    ColumnBuildVariant variant = PlainColumns(setup.keyField);
    variant.readAllFields = setup.readAllFields;
    SetColumnVariant(variant);

    // The tree tab gets the state buttons below the tree.
    auto *pages = findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // The tree's tab is taken out and added again as a page holding the tree plus the state
    // buttons, under setup.treeCaption.
    pages->removeTab(0);
    column->addWidget(TreeView1());
    TreeView1()->show();   // the tab widget hid it when its page was taken out
    auto *group = new QButtonGroup(this);
    for (int state = 0; state < 3; ++state) {
        d->states[state] = new QRadioButton(setup.states.value(state));
        d->states[state]->setObjectName(QStringLiteral("RadioButton%1").arg(state + 1));
        // The button id equals the state index, 0 to 2, which is also what State returns and
        // RadioButton takes.
        group->addButton(d->states[state], state);
        column->addWidget(d->states[state]);
    }
    // The in-use state, index 1, is ticked at start.
    d->states[1]->setChecked(true);
    pages->addTab(page, setup.treeCaption);
    // Any state click reloads the rows from the start.
    connect(group, &QButtonGroup::idClicked, this, [this] { RestartRows(QStringLiteral("1=1")); });
    EnableTreeMenu([this] { LoadTree(); });

    d->add = command("SpBtAdd", "新增");
    d->edit = command("SpBtEdit", "修改");
    d->remove = command("SpBtDelete", "删除");
    for (QToolButton *b : {d->add, d->edit, d->remove})
        AddCommand(b);
    connect(d->add, &QToolButton::clicked, this, &OrgListTab::Add);
    connect(d->edit, &QToolButton::clicked, this, &OrgListTab::Edit);
    // Activating a data row edits it; negative rows are ignored.
    connect(Grid(), &GridView::rowActivated, this, [this](int row) {
        if (row >= 0)
            Edit();
    });
}

OrgListTab::~OrgListTab() = default;

QRadioButton *OrgListTab::RadioButton(int state) const { return d->states[state]; }
QAbstractButton *OrgListTab::SpBtAdd() const { return d->add; }
QAbstractButton *OrgListTab::SpBtEdit() const { return d->edit; }
QAbstractButton *OrgListTab::SpBtDelete() const { return d->remove; }

int OrgListTab::State() const
{
    for (int state = 0; state < 3; ++state)
        if (d->states[state]->isChecked())
            return state;
    // Falls back to 0, the "all" state, when no button is ticked.
    return 0;
}

void OrgListTab::showEvent(QShowEvent *event)
{
    PagedListTab::showEvent(event);
    // The flag makes the tree load once, on the first show, not on every show.
    if (!d->treeStarted) {
        d->treeStarted = true;
        LoadTree();
    }
}

bool OrgListTab::Allowed(const QString &actionCode, const QString &actionWord)
{
    // The right code is the module code followed by the action code, so "01003" and "03" give
    // "0100303". A refusal tip names the base-data menu path, the module and the action word.
    if (HasRight(d->setup.rightModule + actionCode))
        return true;
    ShowTip(RightRefusalText(RightMenuPath::BaseData, d->setup.module, actionWord), this);
    return false;
}

void OrgListTab::Add()
{
    if (Allowed(QStringLiteral("03"), QStringLiteral("新增")))
        OpenEditor(0);
}

void OrgListTab::Edit()
{
    // Edit also needs at least one loaded row, since OpenEditor(1) works on the focused row.
    if (Allowed(QStringLiteral("04"), QStringLiteral("修改")) && Rows().rowCount() > 0)
        OpenEditor(1);
}

void OrgListTab::ExportData()
{
    if (Allowed(QStringLiteral("08"), QStringLiteral("导出")))
        ExportRows();
}
