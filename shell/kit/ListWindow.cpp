/*
 * Implements the list tab, whose Private holds the row table, the grid bound to it, the paging
 * state and the layout steps. The first showEvent starts LoadListLayout, which builds the grid
 * columns in a wait step and then calls LoadListRows. That read captures the paging members,
 * reports counts through ShowPagingState, and ends in FinishRowsLoad, which lets the steps adjust
 * the grid, captions the labels once per layout and focuses the first row. Paging buttons, F5,
 * searches and the grid configuration command all re-enter this chain, and the sink's edits and
 * RemoveListRow adjust the record count in between.
 */
#include "ListWindow.h"

#include "ui_ListWindow.h"

#include "CloseGuard.h"
#include "GridView.h"
#include "GridLook.h"
#include "HttpClient.h"
#include "ListLayoutSteps.h"
#include "LoginState.h"
#include "Main.h"
#include "MemTable.h"
#include "Messages.h"
#include "RecordSink.h"
#include "Requests.h"
#include "Services.h"
#include "WaitStep.h"
#include "Worker.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTimer>

// rows and steps are shared_ptr so that the step lambdas' copies keep them alive while a read or
// layout load runs, even if d->steps is replaced meanwhile.
struct ListWindow::Private {
    Ui::ListWindow ui;
    QString caption;
    QString gridName;
    std::shared_ptr<MemTable> rows = std::make_shared<MemTable>();
    std::shared_ptr<ListLayoutSteps> steps = std::make_shared<DataSetLayoutSteps>();
    // Set by SetLayoutSteps; while it is false, LoadListLayout replaces steps with
    // DefaultLayoutSteps on every layout load.
    bool ownSteps = false;
    ColumnBuildVariant rowsColumns;
    ColumnBuildVariant linesColumns;
    QList<QPointer<QWidget>> labelContainers;
    QMenu *linesMenu = nullptr;
    std::unique_ptr<GridRecordSink> sink;
    HttpClient client;               // NHP_Master1
    QMenu *rowMenu = nullptr;
    // 1 reads page by page; 0 reads all rows at once, as set by ReadAllRows or the All button.
    int pagingFlag = 1;
    int curPage = 1;
    int pageCount = 0;
    int recordCount = 0;   // "总记录": as read, then following the rows added and deleted here
    struct PaneSize {
        QPointer<QSplitter> splitter;
        int pane;
        int pixels;      // or, when 0,
        double share;
    };
    std::vector<PaneSize> paneSizes;   // one a splitter, the last one set

    // Before the first show the entry is only stored, because showEvent applies the whole list
    // later.
    void setPaneSize(const PaneSize &size)
    {
        std::erase_if(paneSizes, [&](const PaneSize &p) { return p.splitter == size.splitter; });
        paneSizes.push_back(size);
        if (shown)
            applyPaneSizes();
    }

    // E.g. panes of 300 and 700 with pane 0 at share 0.25 become 250 and 750; pixels of 1200 are
    // clamped to the 1000 total, which leaves the other pane 0.
    void applyPaneSizes()
    {
        for (const PaneSize &p : paneSizes) {
            // Splitters already destroyed and any without exactly two panes are skipped, since the
            // arithmetic splits one total between two panes.
            if (!p.splitter || p.splitter->count() != 2)
                continue;
            QList<int> sizes = p.splitter->sizes();
            const int total = sizes[0] + sizes[1];
            sizes[p.pane] = std::min(p.pixels > 0 ? p.pixels : int(total * p.share), total);
            sizes[1 - p.pane] = total - sizes[p.pane];
            p.splitter->setSizes(sizes);
        }
    }
    // The button behind the current read; ShowPagingState uses it to correct the page and set the
    // buttons.
    PageAction pageAction = PageAction::First;
    QString searchCondition = QStringLiteral("1=1");
    QString masterFields = QStringLiteral("*");
    QString detailFields;
    GridView *linesGrid = nullptr;
    QString linesGridName;
    QAction *rowsGridCfg = nullptr;    // "表格列配置" of each grid: shown where it has configuration
    QAction *rowsGridCfgSeparator = nullptr;   // before it, once commands come between
    QAction *linesGridCfg = nullptr;
    bool rowsLoaded = false;
    // Set by a rows layout load, so only the first read after it captions the labels.
    bool labelsDue = false;
    bool shown = false;

    QAbstractButton *button(PageAction action) const
    {
        switch (action) {
        case PageAction::First: return ui.SpBtFirst;
        case PageAction::Prior: return ui.SpBtPrior;
        case PageAction::Next: return ui.SpBtNext;
        case PageAction::Last: return ui.SpBtLast;
        case PageAction::All: return ui.SpBtAll;
        }
        return nullptr;
    }
};

ListWindow::ListWindow(const QString &caption, const QString &gridName, QWidget *owner)
    : QWidget(owner), d(std::make_unique<Private>())
{
    d->ui.setupUi(this);
    d->caption = caption;
    d->gridName = gridName;
    setWindowTitle(caption);
    if (MainClientWidth > 0 && MainClientHeight > 0)
        resize(MainClientWidth, MainClientHeight);

    GridView *grid = d->ui.cxGrid1;
    grid->setTable(d->rows.get());
    grid->setMultiSelect(true);
    grid->setIndicatorWidth(35);
    ApplyGridStyles(*grid);
    // The first callback raises the count by one and the second lowers it, both through
    // CountRecords.
    d->sink = std::make_unique<GridRecordSink>(grid, [this] { CountRecords(d->recordCount + 1); },
                                               [this] { CountRecords(d->recordCount - 1); });

    d->rowMenu = new QMenu(this);
    d->rowMenu->setObjectName(QStringLiteral("AutoResfreshPop1"));
    QAction *refresh = d->rowMenu->addAction(QStringLiteral("刷新"));
    refresh->setObjectName(QStringLiteral("Refresh1"));
    refresh->setShortcut(Qt::Key_F5);
    // Because the action is added to the window with this scope, F5 refreshes from anywhere in the
    // tab without the menu being open.
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(refresh);
    connect(refresh, &QAction::triggered, this, &ListWindow::LoadListRows);
    // It is created now so that AddRowCommands always has it to insert before.
    d->rowsGridCfg = AddGridCfgCommand(d->rowMenu, LayoutMode::Rows);
    d->rowsGridCfg->setObjectName(QStringLiteral("GridCfg1"));
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint &at) { d->rowMenu->popup(grid->mapToGlobal(at)); });

    connect(d->ui.SpBtClose, &QAbstractButton::clicked, this, &QWidget::close);
    for (PageAction action : {PageAction::First, PageAction::Prior, PageAction::Next, PageAction::Last, PageAction::All})
        connect(d->button(action), &QAbstractButton::clicked, this, [this, action] { PageTo(action); });
    // With curPage 1 and pageCount 0, ShowPageState disables all five paging buttons and shows
    // "总记录：0".
    ShowPagingState(0, 0);
}

ListWindow::~ListWindow() = default;

GridView *ListWindow::Grid() const { return d->ui.cxGrid1; }
MemTable &ListWindow::Rows() const { return *d->rows; }
GridRecordSink &ListWindow::Sink() const { return *d->sink; }

void ListWindow::SetPaneSize(QSplitter *splitter, int pane, int pixels)
{
    d->setPaneSize({splitter, pane, pixels, 0});
}

void ListWindow::SetPaneShare(QSplitter *splitter, int pane, double share)
{
    d->setPaneSize({splitter, pane, 0, share});
}

void ListWindow::RemoveListRow(QStringView keyField, const QVariant &key)
{
    // When no row has the key, the list and the count stay unchanged.
    if (!Rows().locate(keyField, key, true))
        return;
    Rows().deleteRow();
    CountRecords(d->recordCount - 1);
}

void ListWindow::CountRecords(int recordCount)
{
    // Clamped, so a decrement from 0 still shows 0.
    d->recordCount = std::max(0, recordCount);
    d->ui.StatusPanel0->setText(RecordsText(d->recordCount));
}
int ListWindow::CurPage() const { return d->curPage; }
int ListWindow::PageCount() const { return d->pageCount; }
int ListWindow::PagingFlag() const { return d->pagingFlag; }
QString ListWindow::MasterFields() const { return d->masterFields; }
QString ListWindow::DetailFields() const { return d->detailFields; }
ListLayoutSteps &ListWindow::LayoutSteps() const { return *d->steps; }
HttpClient &ListWindow::RowsClient() const { return d->client; }

void ListWindow::ReadAllRows()
{
    // Has to run before the first show, since the first layout load starts the first read with
    // these values.
    d->pagingFlag = 0;
    d->pageAction = PageAction::All;
}

void ListWindow::SetLinesLayout(GridView *grid, const QString &gridName, const ColumnBuildVariant &variant)
{
    d->linesGrid = grid;
    d->linesGridName = gridName;
    d->linesColumns = variant;
    // The name and variant update on every call, but the menu and its connection are made only
    // once, for the first non-null grid.
    if (!grid || d->linesMenu)
        return;
    d->linesMenu = new QMenu(this);
    d->linesGridCfg = AddGridCfgCommand(d->linesMenu, LayoutMode::Lines);
    d->linesGridCfg->setObjectName(QStringLiteral("GridCfg2"));
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint &at) { d->linesMenu->popup(grid->mapToGlobal(at)); });
}

QAction *ListWindow::AddGridCfgCommand(QMenu *menu, LayoutMode mode)
{
    QAction *command = menu->addAction(QStringLiteral("表格列配置"));
    command->setEnabled(bool(Services().lookups.OpenGridCfgDialog));
    connect(command, &QAction::triggered, this, [this, mode] {
        // The name is read when the command fires, so a later SetLinesLayout still applies.
        const QString name = mode == LayoutMode::Lines ? d->linesGridName : d->gridName;
        const auto &open = Services().lookups.OpenGridCfgDialog;
        // Only a dialog that returns true lays out again, and only the grid of this mode.
        if (!name.isEmpty() && open && open(this, name))
            LoadListLayout(mode);
    });
    return command;
}
bool ListWindow::RowsLoaded() const { return d->rowsLoaded; }
QString ListWindow::SearchCondition() const { return d->searchCondition; }
QHBoxLayout *ListWindow::SearchBar() const { return d->ui.SearchBar; }
QMenu *ListWindow::RowMenu() const { return d->rowMenu; }

QAction *ListWindow::RowCommand(const QString &caption, std::function<void()> run)
{
    auto *command = new QAction(caption, d->rowMenu);
    connect(command, &QAction::triggered, this, std::move(run));
    return command;
}

void ListWindow::AddRowCommands(const QList<QAction *> &commands)
{
    // The first group also creates the separator before "表格列配置". Two calls give 刷新, separator,
    // group 1, separator, group 2, separator, 表格列配置.
    if (!d->rowsGridCfgSeparator)
        d->rowsGridCfgSeparator = d->rowMenu->insertSeparator(d->rowsGridCfg);
    d->rowMenu->insertSeparator(d->rowsGridCfgSeparator);
    d->rowMenu->insertActions(d->rowsGridCfgSeparator, commands);
}
QSplitter *ListWindow::Splitter1() const { return d->ui.Splitter1; }
QSplitter *ListWindow::Splitter2() const { return d->ui.Splitter2; }

void ListWindow::SetLayoutSteps(std::unique_ptr<ListLayoutSteps> steps)
{
    // A null pointer keeps the current steps, and default steps stay in use.
    if (!steps)
        return;
    d->steps = std::move(steps);
    d->ownSteps = true;
}

void ListWindow::SetColumnVariant(const ColumnBuildVariant &variant) { d->rowsColumns = variant; }

void ListWindow::SetLabelContainers(const QList<QWidget *> &containers)
{
    d->labelContainers.clear();
    for (QWidget *container : containers)
        d->labelContainers << container;
}

ConfiguredGrids ListWindow::Grids() const
{
    // The lines name is passed only when a line grid is set; labels is true when any container was
    // given.
    return {d->gridName, d->rowsColumns, d->linesGrid ? d->linesGridName : QString(), d->linesColumns,
            !d->labelContainers.isEmpty()};
}

PageButtons ListWindow::PagingButtons() const
{
    // The buttons' own state: the window is disabled while a read runs.
    return {d->ui.SpBtFirst->isEnabledTo(this), d->ui.SpBtPrior->isEnabledTo(this), d->ui.SpBtNext->isEnabledTo(this),
            d->ui.SpBtLast->isEnabledTo(this), d->ui.SpBtAll->isEnabledTo(this)};
}

QString ListWindow::StatusText(int panel) const
{
    const QLabel *panels[] = {d->ui.StatusPanel0, d->ui.StatusPanel1, d->ui.StatusPanel2};
    return panel >= 0 && panel < 3 ? panels[panel]->text() : QString();
}

void ListWindow::AddCommand(QAbstractButton *button)
{
    d->ui.Panel5Layout->insertWidget(d->ui.Panel5Layout->indexOf(d->ui.SpBtClose), button);
}

void ListWindow::LoadListLayout(LayoutMode mode)
{
    // Rebuilt on each load so the default steps see the current variants, line grid and label
    // containers.
    if (!d->ownSteps)
        d->steps = DefaultLayoutSteps(Grids());
    QPointer<ListWindow> self(this);
    GridView *grid = Grid();
    GridView *lines = d->linesGrid;
    // Both rebuilds the row grid and any line grid, Rows only the row grid, and Lines only the
    // line grid, with no rows read after it.
    const bool rows = mode != LayoutMode::Lines;
    const bool detail = lines && mode != LayoutMode::Rows;
    QList<GridView *> held{grid};
    if (lines)
        held << lines;
    StartWaitStep(
        this, WaitGridCfgText,
        [self, grid, lines, rows, detail, steps = d->steps, gridName = d->gridName,
         linesName = d->linesGridName](const QPointer<QWidget> &) {
            if (rows) {
                // loadLayout runs in the work function, while buildColumns and configurable go
                // through Synchronize, matching the threads ListLayoutSteps declares.
                steps->loadLayout(gridName);
                Synchronize(self, [&](ListWindow *w) {
                    w->d->masterFields = steps->buildColumns(*grid, gridName);
                    w->d->rowsGridCfg->setVisible(steps->configurable(gridName));
                });
            }
            if (detail) {
                steps->loadLayout(linesName);
                Synchronize(self, [&](ListWindow *w) {
                    w->d->detailFields = steps->buildColumns(*lines, linesName);
                    w->d->linesGridCfg->setVisible(steps->configurable(linesName));
                });
            }
        },
        [this, rows] {
            // A lines-only load ends in LinesLayoutLoaded; with no line grid nothing was rebuilt,
            // yet the hook still runs.
            if (!rows) {
                LinesLayoutLoaded();
                return;
            }
            d->labelsDue = true;
            LoadListRows();
        },
        held);
}

void ListWindow::LoadListRows()
{
    // An unreadable criterion stops the read before rowsLoaded is cleared or any request starts.
    if (const std::optional<MissingField> unreadable = UnreadableCriterion()) {
        ShowTip(unreadable->message, this);
        if (unreadable->field)
            unreadable->field->setFocus();
        return;
    }
    d->rowsLoaded = false;
    // The query, paging flag, page and fields are fixed now, so a later click does not change this
    // request.
    const RowsQuery query = ListRowsQuery();
    QPointer<ListWindow> self(this);
    StartReadStep(
        this,
        [self, query, rows = d->rows, client = d->client, flag = d->pagingFlag, page = d->curPage,
         fields = d->masterFields](const QPointer<QWidget> &) mutable {
            const PackDataCounts counts = ReadKeepingRows(*rows, [&](MemTable &read) {
                return PostGetPackData(read, client, flag, query.view, fields, query.sort, page, query.condition);
            });
            // When KeepsShownRows(counts) holds, the buttons and counts stay as they were;
            // otherwise they follow the read's page and record counts.
            if (!KeepsShownRows(counts))
                Synchronize(self, [&](ListWindow *w) { w->ShowPagingState(counts.PackDataPage, counts.PackDataCount); });
            return counts;
        },
        [this] { FinishRowsLoad(); }, {Grid()});
}

void ListWindow::ShowPagingState(int pageCount, int recordCount)
{
    d->pageCount = pageCount;
    d->recordCount = recordCount;
    Grid()->clearSort();
    // The page as corrected by ShowPageState is stored back as curPage.
    const PageState state = ShowPageState(d->curPage, pageCount, d->pageAction, recordCount, PagingButtons());
    d->curPage = state.curPage;
    d->ui.SpBtFirst->setEnabled(state.buttons.first);
    d->ui.SpBtPrior->setEnabled(state.buttons.prior);
    d->ui.SpBtNext->setEnabled(state.buttons.next);
    d->ui.SpBtLast->setEnabled(state.buttons.last);
    d->ui.SpBtAll->setEnabled(state.buttons.all);
    d->ui.StatusPanel0->setText(state.recordsText);
    d->ui.StatusPanel1->setText(state.pagesText);
    d->ui.StatusPanel2->setText(state.pageText);
}

void ListWindow::FinishRowsLoad()
{
    d->rowsLoaded = true;
    d->steps->rowsLoaded(*Grid());
    if (d->labelsDue) {
        d->labelsDue = false;
        for (const QPointer<QWidget> &container : d->labelContainers)
            if (container)
                d->steps->applyLabels(*container);
    }
    if (Grid()->rowCount() > 0)
        Grid()->focusFirstRow();
    emit RowsLoadFinished();
}

void ListWindow::PageTo(PageAction button)
{
    // E.g. Next on page 3 asks for page 4 with flag 1; All asks for page 1 with flag 0.
    const PageRequest request = PageButtonRequest(button, d->curPage, d->pageCount);
    d->curPage = request.curPage;
    d->pagingFlag = request.pagingFlag;
    d->pageAction = request.action;
    LoadListRows();
}

void ListWindow::RestartRows(const QString &searchCondition)
{
    d->searchCondition = searchCondition;
    // A new condition always restarts paged reading at page 1, even after ReadAllRows.
    d->curPage = 1;
    d->pagingFlag = 1;
    d->pageAction = PageAction::First;
    LoadListRows();
}

void ListWindow::ExportRows()
{
    d->steps->exportGrid(*Grid(), *this);
}

void ListWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show starts the layout load and applies the pane sizes.
    if (d->shown)
        return;
    d->shown = true;
    // Laid out by then: the splitters have the sizes to share.
    QTimer::singleShot(0, this, [this] { d->applyPaneSizes(); });
    LoadListLayout();
}

void ListWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        SwitchMainTab(1, d->caption);
}

// Its tab's close button, "全部关闭" and the exit come here too.
void ListWindow::closeEvent(QCloseEvent *event)
{
    // A refused close also leaves the main tab untouched.
    if (RefuseCloseWhileWriting(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    SwitchMainTab(0, d->caption);
}

void ListWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc goes through close(), so the write guard in closeEvent applies.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
