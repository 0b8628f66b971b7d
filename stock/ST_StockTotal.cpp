/*
 * Builds the stock query tab. Samples come page by page from v_aa_goodslist, filtered by use state
 * and the zero-stock setting, with a category tree loaded on first show. Beside them sits a grid
 * of per-store stock for the focused sample, read from v_st_partstock by goodsid. After each row
 * load, thumbnails are fetched on a worker and written back only if the rows are still loaded at
 * that point. Movements open through the ShowInOutDetail service with a condition built from the
 * focused sample id, plus the store id when opened from the store grid. Export needs its own
 * right.
 */
#include "ST_StockTotal.h"

#include "CategoryTree.h"
#include "GoodsThumbnails.h"
#include "GridView.h"
#include "ListLayoutSteps.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "Rights.h"
#include "Services.h"
#include "StockQueries.h"
#include "Worker.h"

#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// The store footer counts rows under the caption "合计", and the stock footer sums them: stores
// holding 5, 0 and 2 give a count of 3 and a total of 7.
QList<GridColumn> StoreColumns()
{
    GridColumn store;
    store.field = QStringLiteral("by_store");
    store.caption = QStringLiteral("仓库");
    store.readOnly = true;
    store.footerKind = SummaryKind::Count;
    store.footerFormat = QStringLiteral("合计");
    GridColumn stock;
    stock.field = QStringLiteral("stock");
    stock.caption = QStringLiteral("库存");
    stock.readOnly = true;
    stock.footerKind = SummaryKind::Sum;
    return {store, stock};
}

} // namespace

TFrm_ST_StockTotal::TFrm_ST_StockTotal(QWidget *owner)
    : PagedListTab(QStringLiteral("库存查询"), QStringLiteral("库存查询主项"), owner)
{
    setObjectName(QStringLiteral("Frm_ST_StockTotal"));
    SetColumnVariant(StockQueryColumns());
    Grid()->setFooterVisible(true);
    SetSearchEntries(StockSearchEntries());
    EnableStateButtons(QStringLiteral("类别"), {QStringLiteral("全部"), QStringLiteral("正常"), QStringLiteral("停用")});
    EnableTreeMenu([this] { LoadTree(); });

    // The stores beside the samples, a fifth of the width.
    EnableLines(QString(), QString(),
                {QStringLiteral("v_st_partstock a"), QStringLiteral("storeid asc"), QStringLiteral("goodsid"), {},
                 QStringLiteral("by_store,stock,storeid"), StoreColumns()});
    // Turns the pane horizontal and hides its single tab, so the stores sit beside the samples
    // instead of in a tab below.
    Splitter2()->setOrientation(Qt::Horizontal);
    if (auto *stores = findChild<QTabWidget *>(QStringLiteral("PageControl2")))
        stores->tabBar()->hide();
    SetPaneShare(Splitter2(), 1, 0.2);
    GridView *stores = cxGridP();
    stores->setObjectName(QStringLiteral("cxGridP"));
    stores->setToolTip(QStringLiteral("双击查看出入库明细......"));
    stores->setFooterVisible(true);
    stores->setAutoFitColumns(true);
    // The store grid has no context menu; only double-click acts on it.
    stores->setContextMenuPolicy(Qt::NoContextMenu);
    connect(stores, &GridView::rowActivated, this, [this](int row) {
        if (row >= 0)
            StoreMovements();
    });

    QAction *movements = RowCommand(QStringLiteral("出入库明细"), [this] { N2Click(); });
    movements->setObjectName(QStringLiteral("N2"));
    movements->setEnabled(bool(Services().stock.ShowInOutDetail));
    QAction *exportRows = RowCommand(QStringLiteral("导出数据"), [this] { N8Click(); });
    exportRows->setObjectName(QStringLiteral("N8"));
    AddRowCommands({movements, exportRows});
    // Thumbnails are fetched again after every row load, including page changes and searches.
    connect(this, &ListWindow::RowsLoadFinished, this, &TFrm_ST_StockTotal::StartThumbnails);
}

TFrm_ST_StockTotal::~TFrm_ST_StockTotal() = default;

GridView *TFrm_ST_StockTotal::cxGridP() const { return LinesGrid(); }

PagedListTab::RowsSource TFrm_ST_StockTotal::ListRows() const
{
    // The fixed condition follows the state buttons (all, normal, stopped) and CfgHideZeroStock.
    return {QStringLiteral("v_aa_goodslist a"), QStringLiteral("goodsid asc"), QStringLiteral("goodsid"),
            StockFixedCondition(State(), CfgHideZeroStock)};
}

QString TFrm_ST_StockTotal::NodeCondition(const QTreeWidgetItem &node) const
{
    // Each tree node carries a CategoryNode in its UserRole data; its levelCode gives a prefix
    // match.
    return StockCategoryCondition(node.data(0, Qt::UserRole).value<CategoryNode>().levelCode);
}

void TFrm_ST_StockTotal::showEvent(QShowEvent *event)
{
    PagedListTab::showEvent(event);
    // The tree loads on the first show only, not at construction or on later shows.
    if (!treeStarted_) {
        treeStarted_ = true;
        LoadTree();
    }
}

void TFrm_ST_StockTotal::LoadTree()
{
    LoadCategoryTree(TreeView1(), QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"),
                     [this] { emit TreeLoaded(); });
}

void TFrm_ST_StockTotal::StartThumbnails()
{
    const RowPictureNames of = PictureNamesOf(Rows(), QStringLiteral("goodsid"));
    // When the rows name no pictures, no worker is started.
    if (of.keys.isEmpty())
        return;
    QPointer<TFrm_ST_StockTotal> self(this);
    // The fetch runs on a worker with its own copy of the picture names; the QPointer turns null
    // if the tab is destroyed in the meantime.
    StartWorker([self, of] {
        const std::vector<QByteArray> pictures = FetchThumbnails(of.names);
        Synchronize(self, [&](TFrm_ST_StockTotal *list) {
            // A reload under way fetches its own.
            if (!list->RowsLoaded())
                return;
            WritePictures(list->Rows(), QStringLiteral("goodsid"), of, pictures);
            emit list->ThumbnailsLoaded();
        });
    });
}

qint64 TFrm_ST_StockTotal::CurrentGoodsId() const
{
    const int row = Grid()->currentRow();
    return row < 0 || !Rows().hasField(u"goodsid") ? 0 : Rows().value(row, u"goodsid").toLongLong();
}

void TFrm_ST_StockTotal::ShowMovements(const QString &condition)
{
    if (const auto &show = Services().stock.ShowInOutDetail)
        show(this, condition);
}

void TFrm_ST_StockTotal::N2Click()
{
    if (Rows().rowCount() > 0)
        ShowMovements(QStringLiteral(" goodsid=") + QString::number(CurrentGoodsId()));
}

void TFrm_ST_StockTotal::StoreMovements()
{
    const MemTable &stores = LinesRows();
    const int row = cxGridP()->currentRow();
    if (row < 0 || stores.rowCount() == 0 || !stores.hasField(u"storeid"))
        return;
    // The sample comes from the focused bill id and the store from the store grid's current row:
    // sample 42 in store 3 gives " goodsid=42 and storeid=3".
    ShowMovements(QStringLiteral(" goodsid=") + QString::number(FocusedBillId()) + QStringLiteral(" and storeid=")
                  + QString::number(stores.value(row, u"storeid").toLongLong()));
}

void TFrm_ST_StockTotal::N8Click()
{
    // Without the export right the operator gets a refusal tip and nothing is exported.
    if (!HasRight(QStringLiteral("0101308"))) {
        ShowTip(RightRefusalText(RightMenuPath::StaffDirectory, QStringLiteral("库存查询"), QStringLiteral("导出")), this);
        return;
    }
    ExportRows();
}
