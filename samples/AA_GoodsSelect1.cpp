/*
 * Builds and drives the sample picker: a category tree, a paged grid of samples, a per-store stock
 * grid for the focused sample, and an editable grid of picked samples. The first show starts the
 * tree load, the read of the selection's empty structure and the read of the main grid's layout;
 * the layout step then starts the first page read, and later searches, tree clicks and paging
 * buttons rerun that read with the condition and page kept in Private. Each background read fills
 * a local MemTable and hands it to the form through Synchronize, guarded by a QPointer, so a
 * closed dialog drops the result. Focus changes read the stock, double clicks add to the
 * selection, and "确定" commits the edit and accepts with PickConfirmed set to 1.
 */
#include "AA_GoodsSelect1.h"

#include "ActivityIndicator.h"

#include "CategoryTree.h"
#include "GoodsCondition.h"
#include "GoodsThumbnails.h"
#include "GridLook.h"
#include "GridView.h"
#include "HttpClient.h"
#include "ListLayoutSteps.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "Requests.h"
#include "WaitStep.h"
#include "WindowHelpers.h"
#include "Worker.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The key under which the main grid's layout is loaded and its columns built; both
// StartPickLayoutLoad calls must use the same name.
const QString PickGridName = QStringLiteral("样品目录主项");

// Fields are Latin-1 and captions UTF-8 because the captions are Chinese literals; readOnly
// defaults to true, and only the selection's qty_sel, price_sel and remark pass false.
GridColumn column(const char *field, const char *caption, int width, bool readOnly = true)
{
    GridColumn c;
    c.field = QString::fromLatin1(field);
    c.caption = QString::fromUtf8(caption);
    c.width = width;
    c.readOnly = readOnly;
    return c;
}

// The stock grid's footer counts the store rows under "合计" and sums the stock with the format
// "#.####".
QList<GridColumn> StoreStockColumns()
{
    GridColumn store = column("by_store", "仓库", 100);
    store.footerKind = SummaryKind::Count;
    store.footerFormat = QStringLiteral("合计");
    GridColumn stock = column("stock", "库存", 80);
    stock.footerKind = SummaryKind::Sum;
    stock.footerFormat = QStringLiteral("#.####");
    return {store, stock};
}

// The indicator of a read of grid's rows, at the grid's top-right corner: turning while on.
void ShowActivity(ActivityIndicator *indicator, bool on)
{
    // The parent is the grid the indicator was created over in IndicatorOver, so each call places
    // it 8 pixels in from that grid's current top and right edges; raise keeps it above the grid's
    // contents.
    const QWidget *grid = indicator->parentWidget();
    indicator->resize(indicator->sizeHint());
    indicator->move(grid->width() - indicator->width() - 8, 8);
    indicator->raise();
    indicator->setActive(on);
}

ActivityIndicator *IndicatorOver(GridView *grid, const char *name)
{
    // A child of the grid, so it is destroyed with the grid; it stays inactive until ShowActivity
    // turns it on.
    auto *indicator = new ActivityIndicator(grid);
    indicator->setObjectName(QLatin1String(name));
    indicator->setActive(false);
    return indicator;
}

}  // namespace

// masterFields stays "*" until the layout step builds the columns; queryCondition starts with only
// the samples in use; curPage, pagingFlag and action are the inputs of the next page read;
// pageCount comes from the last read that replaced the rows; stockFor is the goodsid whose stock
// read was started last.
struct TFrm_AA_GoodsSelect1::Private {
    MemTable master, stock, selection;
    GridView *cxGrid1 = nullptr;
    GridView *cxGridP = nullptr;
    GridView *cxGrid2 = nullptr;
    ActivityIndicator *AID_P1 = nullptr;
    ActivityIndicator *AID_Sel = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLabel *status[3] = {};
    QToolButton *paging[5] = {};
    std::shared_ptr<ListLayoutSteps> layout;
    QString masterFields = QStringLiteral("*");
    QString queryCondition = QStringLiteral("useflag=0");
    int curPage = 1;
    int pagingFlag = 1;
    PageAction action = PageAction::First;
    int pageCount = 0;
    PageButtons buttons;
    // False while a page read runs, so focus changes caused by refilling the master table start no
    // stock read.
    bool rowsLoaded = false;
    bool shown = false;
    qint64 stockFor = 0;
};

TFrm_AA_GoodsSelect1::TFrm_AA_GoodsSelect1(QWidget *owner) : QDialog(owner), d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("选择样品"));
    FillAvailableArea(this);
    auto *main = new QHBoxLayout(this);
    auto *split = new QSplitter;
    main->addWidget(split);
    auto *treeTabs = new QTabWidget;
    d->TreeView1 = new QTreeWidget;
    d->TreeView1->setHeaderHidden(true);
    d->TreeView1->setToolTip(QStringLiteral("单击右键更多操作......"));
    treeTabs->addTab(d->TreeView1, QStringLiteral("类别"));
    split->addWidget(treeTabs);

    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    split->addWidget(right);
    // Only the right pane takes extra width, so the tree keeps its size when the dialog widens.
    split->setStretchFactor(1, 1);
    auto *searchBar = new QHBoxLayout;
    searchBar->addWidget(new QLabel(QStringLiteral("请输入查询关键词：")));
    d->Edit3 = new QLineEdit;
    d->Edit3->setPlaceholderText(QStringLiteral("编号/名称/助记码/条码等"));
    searchBar->addWidget(d->Edit3, 1);
    auto *search = new QPushButton(QStringLiteral("查询"));
    auto *close = new QPushButton(QStringLiteral("退出"));
    searchBar->addWidget(search);
    searchBar->addWidget(close);
    rightLayout->addLayout(searchBar);

    auto *grid = new QGridLayout;
    d->cxGrid1 = new GridView;
    d->cxGrid1->setTable(&d->master);
    d->cxGrid1->setToolTip(QStringLiteral("双击选择样品......"));
    d->cxGrid1->setCheckBoxSelect(true);
    d->cxGrid1->setIndicatorWidth(35);
    d->cxGridP = new GridView;
    d->cxGridP->setTable(&d->stock);
    d->cxGridP->setColumns(StoreStockColumns());
    d->cxGridP->setFooterVisible(true);
    d->cxGridP->setAutoFitColumns(true);   // "库存" stays in sight in the narrow column
    d->cxGrid2 = new GridView;
    d->cxGrid2->setTable(&d->selection);
    d->cxGrid2->setEditable(true);
    d->cxGrid2->setSortable(false);   // the picked samples keep the order they were picked in
    d->cxGrid2->setToolTip(QStringLiteral("单击右键更多操作......"));
    d->cxGrid2->setColumns({column("tablecode", "样品编号", 100), column("name", "样品名称", 160),
                            column("goodsmodal", "规格型号", 100), column("by_goodsunit", "单位", 60),
                            column("by_goodsbrand", "品牌", 80), column("by_goodscolor", "颜色", 60),
                            column("qty_sel", "数量", 70, false), column("price_sel", "单价", 80, false),
                            column("remark", "说明", 160, false)});
    for (GridView *g : {d->cxGrid1, d->cxGridP, d->cxGrid2})
        ApplyGridStyles(*g);
    d->AID_P1 = IndicatorOver(d->cxGridP, "AID_P1");
    d->AID_Sel = IndicatorOver(d->cxGrid2, "AID_Sel");
    auto *selectionTabs = new QTabWidget;
    selectionTabs->addTab(d->cxGrid2, QStringLiteral("已选择"));
    auto *confirm = new QPushButton(QStringLiteral("确定"));
    confirm->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    grid->addWidget(d->cxGrid1, 0, 0);
    grid->addWidget(d->cxGridP, 0, 1);
    grid->addWidget(selectionTabs, 1, 0);
    grid->addWidget(confirm, 1, 1);
    // Columns 8:2 and rows 6:4 give the sample grid about 80 % of the width and 60 % of the
    // height.
    grid->setColumnStretch(0, 8);
    grid->setColumnStretch(1, 2);
    grid->setRowStretch(0, 6);
    grid->setRowStretch(1, 4);
    rightLayout->addLayout(grid, 1);

    auto *pagingBar = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        d->status[i] = new QLabel;
        d->status[i]->setMinimumWidth(105);
        pagingBar->addWidget(d->status[i]);
    }
    pagingBar->addStretch();
    // The caption order is the order of the PageAction values 0 to 4, since each button's index is
    // cast to PageAction.
    const char *captions[] = {"首页", "上一页", "下一页", "尾页", "全部"};
    for (int i = 0; i < 5; ++i) {
        d->paging[i] = new QToolButton;
        d->paging[i]->setText(QString::fromUtf8(captions[i]));
        // Disabled until ShowPagingState enables them from the first read's counts.
        d->paging[i]->setEnabled(false);
        connect(d->paging[i], &QToolButton::clicked, this, [this, i] { PageTo(PageAction(i)); });
        pagingBar->addWidget(d->paging[i]);
    }
    rightLayout->addLayout(pagingBar);

    connect(search, &QPushButton::clicked, this, &TFrm_AA_GoodsSelect1::SpeedButton3Click);
    connect(d->Edit3, &QLineEdit::returnPressed, this, &TFrm_AA_GoodsSelect1::SpeedButton3Click);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &TFrm_AA_GoodsSelect1::SpeedButton1Click);
    // A tree click drops any keyword search and goes back to page one; the clicked node's category
    // part is added in StartPickRowsLoad.
    connect(d->TreeView1, &QTreeWidget::itemClicked, this, [this] {
        d->queryCondition = QStringLiteral("useflag=0");
        PageTo(PageAction::First);
    });
    // Row -1 and changes during a page read are ignored; StartPickRowsLoad reads the focused row's
    // stock itself once the rows are in.
    connect(d->cxGrid1, &GridView::currentRowChanged, this, [this](int row) {
        if (d->rowsLoaded && row >= 0)
            StartStoreStockLoad(d->master.value(row, u"goodsid").toLongLong());
    });
    // A double click adds the sample, or one more of it when it is already selected.
    connect(d->cxGrid1, &GridView::rowActivated, this, [this](int row) {
        if (row >= 0)
            StartAddPicked(d->master.value(row, u"goodsid").toLongLong());
    });
    // Parented to the selection grid with WidgetWithChildrenShortcut, so Ctrl+Del fires only while
    // focus is in that grid; the context menu shows the same action, so both paths end in N6Click.
    auto *remove = new QAction(QStringLiteral("删除"), d->cxGrid2);
    remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    d->cxGrid2->addAction(remove);
    connect(remove, &QAction::triggered, this, &TFrm_AA_GoodsSelect1::N6Click);
    d->cxGrid2->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(d->cxGrid2->view(), &QWidget::customContextMenuRequested, this, [this, remove](const QPoint &at) {
        QMenu menu;
        menu.addAction(remove);
        menu.exec(d->cxGrid2->view()->viewport()->mapToGlobal(at));
    });
}

// The tables live in Private, which is destroyed before the QDialog base deletes the child grids,
// so the grids are detached first to keep them from pointing at destroyed tables.
TFrm_AA_GoodsSelect1::~TFrm_AA_GoodsSelect1()
{
    for (GridView *g : {d->cxGrid1, d->cxGridP, d->cxGrid2})
        g->setTable(nullptr);
}

// These hand out references and pointers into Private even from a const dialog, so callers can
// change the tables.
MemTable &TFrm_AA_GoodsSelect1::FDM_Master1() const { return d->master; }
MemTable &TFrm_AA_GoodsSelect1::FDM_P1() const { return d->stock; }
MemTable &TFrm_AA_GoodsSelect1::FDM_Detail1() const { return d->selection; }
GridView *TFrm_AA_GoodsSelect1::cxGrid1() const { return d->cxGrid1; }
QLineEdit *TFrm_AA_GoodsSelect1::Edit3() const { return d->Edit3; }
QTreeWidget *TFrm_AA_GoodsSelect1::TreeView1() const { return d->TreeView1; }
QString TFrm_AA_GoodsSelect1::QueryCondition() const { return d->queryCondition; }
int TFrm_AA_GoodsSelect1::PageCount() const { return d->pageCount; }

// Nothing happens without a current row, an open non-empty selection and a yes to the question;
// setRecNo makes the grid's current row the table's record that deleteRow removes.
void TFrm_AA_GoodsSelect1::N6Click()
{
    const int row = d->cxGrid2->currentRow();
    if (row < 0 || !d->selection.isOpen() || d->selection.isEmpty() || !AskQuestion(QStringLiteral("是否确定删除数据？"), this))
        return;
    d->selection.setRecNo(row);
    d->selection.deleteRow();
}

// Loading happens on the first show only; showing the dialog again after hiding it reloads
// nothing. The layout load goes last because it starts the page read.
void TFrm_AA_GoodsSelect1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (d->shown)
        return;
    d->shown = true;
    StartPickTreeLoad();
    StartSelectionInit();
    StartPickLayoutLoad();
}

void TFrm_AA_GoodsSelect1::StartPickTreeLoad()
{
    // The tree comes from aa_goodstype keyed by goodstypeid.
    LoadCategoryTree(d->TreeView1, QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"));
}

// The columns and field list of the sample list's main grid as the operator configured them;
// then the samples, also when the configuration could not be read.
void TFrm_AA_GoodsSelect1::StartPickLayoutLoad()
{
    // Kept in Private so the end of each page read can call rowsLoaded on the same steps.
    d->layout = DefaultLayoutSteps({PickGridName, SampleListColumns()});
    // The work captures the steps, not the dialog; the built field list lands in masterFields
    // through Synchronize before the completion starts the rows read, so the first page already
    // uses the configured fields.
    StartWaitStep(
        this, WaitGridCfgText,
        [steps = d->layout](const QPointer<QWidget> &form) {
            steps->loadLayout(PickGridName);
            Synchronize(form, [&](QWidget *w) {
                auto *picker = static_cast<TFrm_AA_GoodsSelect1 *>(w);
                picker->d->masterFields = steps->buildColumns(*picker->d->cxGrid1, PickGridName);
            });
        },
        [self = QPointer<TFrm_AA_GoodsSelect1>(this)] {
            if (self)
                self->StartPickRowsLoad();
        },
        {d->cxGrid1});
}

void TFrm_AA_GoodsSelect1::SpeedButton3Click()
{
    // The keyword search replaces the whole condition, always keeping useflag=0, and restarts at
    // page one.
    d->queryCondition = PickSearchCondition(d->Edit3->text());
    PageTo(PageAction::First);
}

void TFrm_AA_GoodsSelect1::PageTo(PageAction button)
{
    // PageButtonRequest turns the button, current page and page count into the page, paging flag
    // and action that the read sends.
    const PageRequest r = PageButtonRequest(button, d->curPage, d->pageCount);
    d->curPage = r.curPage;
    d->pagingFlag = r.pagingFlag;
    d->action = r.action;
    StartPickRowsLoad();
}

void TFrm_AA_GoodsSelect1::ShowPagingState(const PackDataCounts &counts)
{
    Private &p = *d;
    // ShowPageState may correct curPage, which is written back; the enabled array follows the
    // button order of the captions, and the three labels show records, pages and the current page.
    p.pageCount = counts.PackDataPage;
    const PageState state = ShowPageState(p.curPage, p.pageCount, p.action, counts.PackDataCount, p.buttons);
    p.curPage = state.curPage;
    p.buttons = state.buttons;
    const bool enabled[] = {state.buttons.first, state.buttons.prior, state.buttons.next, state.buttons.last,
                            state.buttons.all};
    for (int i = 0; i < 5; ++i)
        p.paging[i]->setEnabled(enabled[i]);
    p.status[0]->setText(state.recordsText);
    p.status[1]->setText(state.pagesText);
    p.status[2]->setText(state.pageText);
}

void TFrm_AA_GoodsSelect1::StartPickRowsLoad()
{
    // Cleared first, so focus changes while the grid refills start no stock read.
    d->rowsLoaded = false;
    QString condition = d->queryCondition;
    // Only a node with an id above 0 narrows by category; for example the condition "useflag=0"
    // and level code "0102" become "useflag=0 and (levelcode like '0102%')".
    if (const std::optional<CategoryNode> node = CategoryNodeOf(*d->TreeView1); node && node->id > 0)
        condition += PickCategoryPart(node->levelCode);
    // Condition, flag, page and fields are copied into the work so it never touches Private off
    // the form; counts is shared with the completion.
    const int flag = d->pagingFlag;
    const int page = d->curPage;
    auto counts = std::make_shared<PackDataCounts>();
    StartReadStep(
        this,
        [condition, flag, page, counts, fields = d->masterFields](const QPointer<QWidget> &form) {
            HttpClient NHP_Master1;
            MemTable rows;
            *counts = PostGetPackData(rows, NHP_Master1, flag, QStringLiteral("v_aa_goodslist a"), fields,
                                      QStringLiteral("goodsid asc"), page, condition);
            // When KeepsShownRows holds, the read returns before touching the master table, so the
            // page on screen stays.
            if (KeepsShownRows(*counts))
                return *counts;   // the rows shown stay
            // Thumbnails are fetched only when some row has a picture name, and are written into
            // the local rows before the copy.
            const RowPictureNames pictureNames = PictureNamesOf(rows, QStringLiteral("goodsid"));
            if (!pictureNames.keys.isEmpty())
                WritePictures(rows, QStringLiteral("goodsid"), pictureNames, FetchThumbnails(pictureNames.names));
            Synchronize(form, [&](QWidget *w) {
                auto *picker = static_cast<TFrm_AA_GoodsSelect1 *>(w);
                // An open result replaces the master rows; a closed one closes the master table.
                if (rows.isOpen())
                    picker->d->master.copyFrom(rows);
                else
                    picker->d->master.close();
            });
            return *counts;
        },
        [self = QPointer<TFrm_AA_GoodsSelect1>(this), counts] {
            if (!self)
                return;
            Private &p = *self->d;
            // Paging state is only taken from a read that replaced the rows.
            if (!KeepsShownRows(*counts))
                self->ShowPagingState(*counts);   // a failed read keeps the page shown
            if (p.layout)
                p.layout->rowsLoaded(*p.cxGrid1);
            // The first sample's stock is read here, not by the focus change, which may not change.
            if (p.master.isOpen() && !p.master.isEmpty())
                p.cxGrid1->focusFirstRow();
            p.rowsLoaded = true;
            if (const int row = p.cxGrid1->currentRow(); p.master.isOpen() && row >= 0)
                self->StartStoreStockLoad(p.master.value(row, u"goodsid").toLongLong());
            else
                p.stock.close();
            // Emitted after every read while the dialog lives, whether or not the rows changed.
            emit self->RowsLoaded();
        },
        {d->cxGrid1});
}

// Reads v_aa_goodslist under goodsid=0 only to give the selection its columns; every field is then
// made writable so AddPickedGoods and the grid's editors can set values.
void TFrm_AA_GoodsSelect1::StartSelectionInit()
{
    ShowActivity(d->AID_Sel, true);
    QPointer<TFrm_AA_GoodsSelect1> self(this);
    StartWorker([self] {
        HttpClient NHP_Detail1;
        MemTable empty;
        PostGetPackData(empty, NHP_Detail1, 0, QStringLiteral("v_aa_goodslist a"), QStringLiteral("*"),
                        QStringLiteral("goodsid asc"), 1, QStringLiteral("goodsid=0"));
        Synchronize(self, [&empty](TFrm_AA_GoodsSelect1 *picker) {
            if (empty.isOpen()) {
                picker->d->selection.copyFrom(empty);
                for (int col = 0; col < picker->d->selection.fieldCount(); ++col)
                    picker->d->selection.setFieldReadOnly(col, false);
            }
            // The indicator goes off and SelectionReady is emitted even when the read left the
            // table closed.
            ShowActivity(picker->d->AID_Sel, false);
            emit picker->SelectionReady();
        });
    });
}

void TFrm_AA_GoodsSelect1::StartStoreStockLoad(qint64 goodsId)
{
    // Set before the read, so a slower read for an earlier sample is recognized and dropped.
    d->stockFor = goodsId;
    ShowActivity(d->AID_P1, true);
    QPointer<TFrm_AA_GoodsSelect1> self(this);
    StartWorker([self, goodsId] {
        HttpClient NHT_P1;
        MemTable stock;
        PostGetPackData(stock, NHT_P1, 0, QStringLiteral("v_st_partstock a"), QStringLiteral("by_store,stock"),
                        QStringLiteral("storeid asc"), 1, QStringLiteral("goodsid=") + QString::number(goodsId));
        Synchronize(self, [&](TFrm_AA_GoodsSelect1 *picker) {
            // The stock of the sample focused last wins.
            if (picker->d->stockFor != goodsId)
                return;
            ShowActivity(picker->d->AID_P1, false);
            if (stock.isOpen())
                picker->d->stock.copyFrom(stock);
            else
                picker->d->stock.close();
            emit picker->StoreStockLoaded();
        });
    });
}

// Each double click starts its own read; results are added in the order they arrive.
void TFrm_AA_GoodsSelect1::StartAddPicked(qint64 goodsId)
{
    ShowActivity(d->AID_Sel, true);
    QPointer<TFrm_AA_GoodsSelect1> self(this);
    StartWorker([self, goodsId] {
        HttpClient NHP_AddData;
        MemTable picked;
        PostGetPackData(picked, NHP_AddData, 0, QStringLiteral("v_aa_goodslist a"),
                        QStringLiteral("goodsid,tablecode,name,goodsmodal,by_goodsunit,by_goodsbrand,by_goodscolor,"
                                       "inprice,outprice,costprice,remark"),
                        QStringLiteral("goodsid asc"), 1, QStringLiteral(" a.goodsid=") + QString::number(goodsId));
        Synchronize(self, [&picked](TFrm_AA_GoodsSelect1 *picker) {
            picker->AddPickedGoods(picked);
            ShowActivity(picker->d->AID_Sel, false);
            emit picker->PickedAdded();
        });
    });
}

void TFrm_AA_GoodsSelect1::AddPickedGoods(const MemTable &picked)
{
    MemTable &sel = d->selection;
    if (!picked.isOpen() || picked.isEmpty() || !sel.isOpen())
        return;
    // Only the first row of the read is used; an empty or closed read, or a closed selection, adds
    // nothing.
    const qint64 id = picked.value(0, u"goodsid").toLongLong();
    try {
        // A sample already selected only gains one in qty_sel, for example 2 becomes 3, and keeps
        // its price.
        if (sel.locate(u"goodsid", id)) {
            sel.edit();
            sel.setFieldValue(u"qty_sel", sel.fieldValue(u"qty_sel").toDouble() + 1);
            sel.post();
            return;
        }
        sel.append();
        sel.setFieldValue(u"goodsid", id);
        for (const char *f : {"tablecode", "name", "goodsmodal", "by_goodsunit", "by_goodsbrand", "by_goodscolor"})
            sel.setFieldValue(QString::fromLatin1(f), picked.value(0, QString::fromLatin1(f)));
        sel.setFieldValue(u"qty_sel", 1.0);
        // PickMode 0 takes the in price; any other mode takes the out price.
        sel.setFieldValue(u"price_sel", picked.value(0, PickMode == 0 ? u"inprice" : u"outprice").toDouble());
        sel.post();
    } catch (const MemTableError &e) {
        // A failed step cancels the pending edit or insert so the selection is not left in edit
        // state.
        if (sel.isEditing())
            sel.cancel();
        qWarning("The picked sample was not added: %s", e.what());
    }
}

void TFrm_AA_GoodsSelect1::SpeedButton1Click()
{
    // A refused cell keeps the dialog open.
    if (!d->cxGrid2->commitEdit())
        return;   // the refused cell keeps its editor and says why
    // A pending edit is posted so FDM_Detail1 holds every value when the opener reads it.
    if (d->selection.isEditing())
        d->selection.post();
    // Set before accept so the opener sees 1 once exec returns.
    PickConfirmed = 1;
    accept();
}
