/*
 * A list tab of samples. Two criteria pages of tick-box rows take the place of the search bar and
 * become a GoodsCriteria, which ListRows turns into a condition on v_aa_goodslist; the category
 * tree adds a levelcode prefix. The commands open TFrm_AA_GoodsEdit1 modally over the list's sink,
 * delete or batch-update rows through RunBatchCommand, print labels in a local print style, and
 * reach movements, the log and attachments through Services hooks. After each page of rows loads,
 * a worker fetches thumbnails and writes them back only while the rows are still loaded. The first
 * show sets the period and starts the tree load.
 */
#include "AA_GoodsList.h"

#include "AA_GoodsEdit1.h"
#include "AA_PatchEdit1.h"
#include "CategoryTree.h"
#include "DateBox.h"
#include "GoodsBatch.h"
#include "GoodsThumbnails.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "PopupEdit.h"
#include "Requests.h"
#include "Rights.h"
#include "Services.h"
#include "TextHelpers.h"
#include "WindowHelpers.h"
#include "Worker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QAction>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Module caption used in every right refusal text of this tab.
const QString Module = QStringLiteral("样品目录");

// A criterion row: label, what it filters, and the lookup of a dictionary box.
struct CriterionRow {
    const char *caption;
    int page;             // 0 "查询条件1", 1 "查询条件2"
    const char *table;    // a dictionary box's lookup table; empty: a text input
    const char *keyField;
};
// A row with an empty table becomes a 50-character QLineEdit; otherwise it becomes a read-only
// PopupEdit with a lookup. Array order is row order on each page, and the "模糊查询：" entry also makes
// the use-flag row go in just before it.
const CriterionRow CriterionRows[] = {
    {"样品编号：", 0, "", ""},          {"样品名称：", 0, "", ""},          {"规格型号：", 0, "", ""},
    {"原厂编号：", 0, "", ""},          {"材质：", 0, "aa_texture", "textureid"}, {"产地：", 0, "aa_parea", "pareaid"},
    {"单位：", 0, "aa_unit", "unitid"}, {"品牌：", 0, "aa_brand", "brandid"}, {"颜色：", 0, "aa_color", "colorid"},
    {"客户名称：", 0, "aa_company", "companyid"}, {"保质期：", 0, "", ""}, {"默认仓库：", 0, "aa_store", "storeid"},
    {"条码：", 1, "", ""},              {"备注：", 1, "", ""},              {"模糊查询：", 1, "", ""},
};

// Gives an empty string for a null pointer or any widget that is not a QLineEdit, so an unknown
// caption reads as empty text.
QString text(const QWidget *input)
{
    auto *edit = qobject_cast<const QLineEdit *>(input);
    return edit ? edit->text() : QString();
}

// Gives 0 for a null pointer, for any widget that is not a PopupEdit, and for a key that does not
// parse as an int.
int idOf(const QWidget *input)
{
    auto *box = qobject_cast<const PopupEdit *>(input);
    return box ? box->key().toInt() : 0;
}

}  // namespace

TFrm_AA_GoodsList::TFrm_AA_GoodsList(QWidget *owner)
    : PagedListTab(QStringLiteral("样品目录"), QStringLiteral("样品目录主项"), owner)
{
    setObjectName(QStringLiteral("Frm_AA_GoodsList"));
    // The list's criteria pages take the place of the search bar.
    for (int i = 0; i < SearchBar()->count(); ++i)
        if (QWidget *w = SearchBar()->itemAt(i)->widget())
            w->hide();
    PageControl1()->setTabText(0, QStringLiteral("类别"));
    SetColumnVariant(SampleListColumns());
    Sink().setKeepsRowWhileEditorGoesOn(true);   // "保存新增" adds a row and leaves the current one
    BuildCriteria();
    EnableTreeMenu([this] { StartTreeLoad(); });
    // The lines of the current sample are read from v_aa_goodsmaterialslist, ordered by
    // goodsmaterialsid and linked by goodsid.
    EnableLines(QStringLiteral("原料明细"), QStringLiteral("样品目录明细1"),
                {QStringLiteral("v_aa_goodsmaterialslist a"), QStringLiteral("goodsmaterialsid asc"),
                 QStringLiteral("goodsid"), SampleMaterialColumns()});

    // Builds a tool button, wires its click to the given slot and adds it to the command bar. It
    // returns the button so the caller can still disable or style it.
    auto command = [this](const char *caption, const char *name, auto slot) {
        auto *b = new QToolButton;
        b->setText(QString::fromUtf8(caption));
        b->setObjectName(QLatin1String(name));
        connect(b, &QToolButton::clicked, this, slot);
        AddCommand(b);
        return b;
    };
    command("新增", "SpBtAdd", [this] { SpBtAddClick(); });
    command("修改", "SpBtEdit", [this] { SpBtEditClick(); });
    command("删除", "SpBtDelete", [this] { SpBtDeleteClick(); });
    // Printing and attachments are enabled only when the matching Services hook is set.
    command("打印", "SpeedButton19", [this] { SpeedButton19Click(); })->setEnabled(bool(Services().stock.PrintSampleLabels));
    command("图文管理", "SpdOperator", [this] { SpdOperatorClick(); })
        ->setEnabled(bool(Services().attachments.ShowAttachments));
    // The hint opens the sample grid's configuration, as its "表格列配置" does.
    QToolButton *hint = command("提示：表格中的样品字段可以自定义配置", "LB_Hint", [this] {
        // Looks for an action named GridCfg1 anywhere below the tab; if there is none, the click
        // does nothing.
        if (auto *configure = findChild<QAction *>(QStringLiteral("GridCfg1")))
            configure->trigger();
    });
    hint->setToolTip(QStringLiteral("点我进行配置"));
    hint->setAutoRaise(true);
    hint->setStyleSheet(QStringLiteral("QToolButton { color: blue; }"));

    // An activated row goes through the same path as "修改", right check included; a negative row is
    // ignored.
    connect(Grid(), &GridView::rowActivated, this, [this](int row) {
        if (row >= 0)
            SpBtEditClick();
    });
    auto *batch = new QMenu(QStringLiteral("批量更新"), RowMenu());
    // Mode -1 picks a category through PickCategory. Every other mode, 0 to 6 and also -10, goes
    // to TFrm_AA_PatchEdit1 and PatchTargetOf.
    const QList<QPair<const char *, int>> items = {{"更新样品类别", -1}, {"更新样品材质", 0}, {"更新样品产地", 1},
                                                    {"更新样品单位", 2}, {"更新样品品牌", 3}, {"更新样品颜色", 4},
                                                    {"更新样品客户", 5}, {"更新样品仓库", 6}, {"更新样品标志", -10}};
    for (const auto &[caption, mode] : items)
        batch->addAction(QString::fromUtf8(caption), this, [this, mode = mode] { BatchUpdateClick(mode); });
    QAction *movements = RowCommand(QStringLiteral("出入库明细"), [this] { N36Click(); });
    movements->setObjectName(QStringLiteral("N36"));
    // The handlers check the hook again, so a disabled action stays harmless if it is triggered
    // anyway.
    movements->setEnabled(bool(Services().stock.ShowInOutDetail));
    QAction *log = RowCommand(QStringLiteral("操作日志"), [this] { N5Click(); });
    log->setObjectName(QStringLiteral("N5"));
    log->setEnabled(bool(Services().stock.ShowOpLog));
    QAction *exportRows = RowCommand(QStringLiteral("导出数据"), [this] {
        // Export has its own right, checked at click time rather than when the menu is built.
        if (Allowed(QStringLiteral("0100908"), QStringLiteral("导出")))
            ExportRows();
    });
    AddRowCommands({batch->menuAction(), movements, log, exportRows});
    // Each finished page load starts a thumbnail fetch for the rows just read.
    connect(this, &ListWindow::RowsLoadFinished, this, &TFrm_AA_GoodsList::StartThumbnails);
}

TFrm_AA_GoodsList::~TFrm_AA_GoodsList() = default;

qint64 TFrm_AA_GoodsList::CurrentGoodsId() const
{
    const int row = Grid()->currentRow();
    // 0 when there is no current row or the rows have no goodsid field.
    return row < 0 || !Rows().hasField(u"goodsid") ? 0 : Rows().value(row, u"goodsid").toLongLong();
}

void TFrm_AA_GoodsList::N36Click()
{
    // Passes a condition text of the form " goodsid=N"; with no current row N is 0.
    if (Rows().rowCount() > 0 && Services().stock.ShowInOutDetail)
        Services().stock.ShowInOutDetail(this, QStringLiteral(" goodsid=") + QString::number(CurrentGoodsId()));
}

void TFrm_AA_GoodsList::N5Click()
{
    if (Rows().rowCount() > 0 && Services().stock.ShowOpLog)
        Services().stock.ShowOpLog(this, int(CurrentGoodsId()), 1);
}

void TFrm_AA_GoodsList::SpeedButton19Click()
{
    if (!Allowed(QStringLiteral("0100909"), QStringLiteral("打印")))
        return;
    // The menu is rebuilt on every click, and WA_DeleteOnClose frees it once it closes.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("PM_Print"));
    QSqlQuery query(LocalStore::database(LocalFile::PrintCfg));
    // Only styles with flag1=0 are listed, ordered by defaultstyle and then curno. If the query
    // fails, a tip is shown and the empty menu still pops up, because next() finds no row.
    if (!query.exec(QStringLiteral("select RecID,stylename,flag2 from printcfg where flag1=0 order by defaultstyle,curno asc")))
        ShowTip(LoggedFailureText(QStringLiteral("读取打印样式失败！"), query.lastError().text()), this);
    while (query.next()) {
        const int styleId = query.value(0).toInt();
        QAction *item = menu->addAction(query.value(1).toString(), this, [this, styleId] { PrintSelectedGoods(styleId); });
        // Each item is named after the style's RecID, which is also the style passed to the print
        // call.
        item->setObjectName(QStringLiteral("DefaultName_") + QString::number(styleId));
    }
    PopupBelow(findChild<QToolButton *>(QStringLiteral("SpeedButton19")), menu);
}

void TFrm_AA_GoodsList::PrintSelectedGoods(int styleId)
{
    // The selected rows from the bottom-most to the top-most.
    QList<qint64> goodsIds;
    const QList<int> rows = Grid()->selectedRows();
    // Walks the selection backwards: if selectedRows gives rows 2, 5, 7, the ids go in the order
    // of rows 7, 5, 2.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        goodsIds << Rows().value(*row, u"goodsid").toLongLong();
    Services().stock.PrintSampleLabels(this, styleId, goodsIds, &Rows());
}

void TFrm_AA_GoodsList::BuildCriteria()
{
    QTabWidget *pages = PageControl1();
    // Two pages, each with its own grid layout and its own row counter, so rows of page 0 and page
    // 1 are numbered independently.
    QWidget *page[2] = {new QWidget, new QWidget};
    QGridLayout *grid[2] = {new QGridLayout(page[0]), new QGridLayout(page[1])};
    int row[2] = {0, 0};
    // Places the check, the label and the input in columns 0 to 2, and registers them in criteria_
    // under the caption. Later lookups must use the exact caption, full-width colon included.
    auto addRow = [&](int p, const QString &caption, QCheckBox *check, QWidget *input) {
        grid[p]->addWidget(check, row[p], 0);
        grid[p]->addWidget(new QLabel(caption), row[p], 1);
        grid[p]->addWidget(input, row[p], 2);
        criteria_.insert(caption, {check, input});
        ++row[p];
    };

    from_ = new DateBox;
    to_ = new DateBox;
    from_->setObjectName(QStringLiteral("DateTimePicker1"));
    to_->setObjectName(QStringLiteral("DateTimePicker2"));
    auto *period = new QWidget;
    auto *periodLayout = new QHBoxLayout(period);
    periodLayout->setContentsMargins(0, 0, 0, 0);
    periodLayout->addWidget(from_);
    periodLayout->addWidget(to_);
    // The update-time period is always the first row of page 0, before the table-driven rows.
    addRow(0, QStringLiteral("更新时间："), new QCheckBox, period);

    for (const CriterionRow &criterion : CriterionRows) {
        const QString table = QLatin1String(criterion.table);
        QWidget *input = nullptr;
        if (table.isEmpty()) {
            auto *edit = new QLineEdit;
            edit->setMaxLength(50);
            input = edit;
        } else {
            auto *box = new PopupEdit;
            box->setReadOnly(true);
            box->setPlaceholderText(QStringLiteral("下拉选择或双击删除"));
            LookupServices &lookups = Services().lookups;
            // The company box gets the two-column lookup with its listed fields; every other table
            // gets a one-column lookup. If the matching hook is missing, the box is left without a
            // lookup.
            if (table == QLatin1String("aa_company") && lookups.PlaceTwoColumnLookup) {
                TwoColumnLookup l;
                l.editor = box;
                l.table = table;
                l.keyField = QLatin1String(criterion.keyField);
                l.fields = QStringLiteral("companyid,tablecode,name,linkman,phone,adr");
                lookups.PlaceTwoColumnLookup(l);
            } else if (table != QLatin1String("aa_company") && lookups.PlaceOneColumnLookup) {
                OneColumnLookup l;
                l.editor = box;
                l.table = table;
                l.keyField = QLatin1String(criterion.keyField);
                lookups.PlaceOneColumnLookup(l);
            }
            input = box;
        }
        // The combo's item data is -1, 0, 1 and index 1 ("正常") is the default. Its check box is
        // ticked and disabled, so "全选"/"全清" never change it.
        if (QString::fromUtf8(criterion.caption) == QStringLiteral("模糊查询：")) {
            // The use flag comes before the fuzzy search on the second page.
            useFlag_ = new QComboBox;
            useFlag_->setObjectName(QStringLiteral("Box_UseFlag"));
            useFlag_->addItem(QStringLiteral("全部"), -1);
            useFlag_->addItem(QStringLiteral("正常"), 0);
            useFlag_->addItem(QStringLiteral("停用"), 1);
            useFlag_->setCurrentIndex(1);
            auto *always = new QCheckBox;
            always->setChecked(true);
            always->setEnabled(false);
            addRow(1, QStringLiteral("停用标志："), always, useFlag_);
        }
        addRow(criterion.page, QString::fromUtf8(criterion.caption), new QCheckBox, input);
    }
    for (int p = 0; p < 2; ++p)
        grid[p]->setRowStretch(row[p], 1);
    page[0]->setObjectName(QStringLiteral("GridPanel1"));
    page[1]->setObjectName(QStringLiteral("GridPanel2"));
    pages->addTab(page[0], QStringLiteral("查询条件1"));
    pages->addTab(page[1], QStringLiteral("查询条件2"));
    // The first page's labels follow the captions of the sample grid's configuration.
    SetLabelContainers({page[0]});

    // "全选", "全清" and "查询" below the pages.
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // The left column, with the pages and the three buttons, becomes splitter index 0, ahead of
    // the existing panes.
    Splitter1()->insertWidget(0, left);
    leftLayout->addWidget(pages, 1);
    auto *buttons = new QHBoxLayout;
    const QList<QPair<QString, std::function<void()>>> actions = {
        {QStringLiteral("全选"), [this] { SelectAllCriteria(true); }},
        {QStringLiteral("全清"), [this] { SelectAllCriteria(false); }},
        {QStringLiteral("查询"), [this] { SpeedButton28Click(); }}};
    for (const auto &[caption, action] : actions) {
        auto *b = new QToolButton;
        b->setText(caption);
        connect(b, &QToolButton::clicked, this, action);
        buttons->addWidget(b);
    }
    leftLayout->addLayout(buttons);
}

// An unknown caption returns a default Criterion with null pointers.
QCheckBox *TFrm_AA_GoodsList::CriterionCheck(const QString &caption) const { return criteria_.value(caption).check; }
QWidget *TFrm_AA_GoodsList::CriterionInput(const QString &caption) const { return criteria_.value(caption).input; }
QComboBox *TFrm_AA_GoodsList::Box_UseFlag() const { return useFlag_; }

GoodsCriteria TFrm_AA_GoodsList::Criteria() const
{
    // A caption without a check reads as unticked, so it adds nothing to the condition.
    auto textOf = [this](const char *caption) {
        const Criterion c = criteria_.value(QString::fromUtf8(caption));
        return TextCriterion{c.check && c.check->isChecked(), text(c.input)};
    };
    auto pickOf = [this](const char *caption) {
        const Criterion c = criteria_.value(QString::fromUtf8(caption));
        return PickCriterion{c.check && c.check->isChecked(), idOf(c.input)};
    };
    GoodsCriteria g;
    // The period caption is used without a null check because BuildCriteria always registers it.
    g.byUpdateTime = criteria_.value(QStringLiteral("更新时间：")).check->isChecked();
    g.from = from_->date();
    g.to = to_->date();
    g.code = textOf("样品编号：");
    g.name = textOf("样品名称：");
    g.modal = textOf("规格型号：");
    g.providerNo = textOf("原厂编号：");
    g.texture = pickOf("材质：");
    g.parea = pickOf("产地：");
    g.unit = pickOf("单位：");
    g.brand = pickOf("品牌：");
    g.color = pickOf("颜色：");
    g.company = pickOf("客户名称：");
    g.pdays = textOf("保质期：");
    g.store = pickOf("默认仓库：");
    g.barcode = textOf("条码：");
    g.remark = textOf("备注：");
    g.fuzzy = textOf("模糊查询：");
    // The index is passed, not the item data: 0 all, 1 normal, 2 stopped.
    g.useFlagIndex = useFlag_->currentIndex();
    return g;
}

PagedListTab::RowsSource TFrm_AA_GoodsList::ListRows() const
{
    // The criteria's parts follow the base condition; the category part comes last, from the tree.
    return {QStringLiteral("v_aa_goodslist a"), QStringLiteral("goodsid asc"), QStringLiteral("goodsid"),
            BuildGoodsCondition(QString(), Criteria())};
}

// A ticked period needs both its dates.
std::optional<MissingField> TFrm_AA_GoodsList::UnreadableCriterion() const
{
    // An unticked period never blocks the query, whatever its dates hold.
    if (!criteria_.value(QStringLiteral("更新时间：")).check->isChecked())
        return std::nullopt;
    // With EmptyDate::Refused, an empty date also counts as unreadable, and the first such box is
    // reported.
    return FirstUnreadableDate({from_, to_}, EmptyDate::Refused);
}

QString TFrm_AA_GoodsList::NodeCondition(const QTreeWidgetItem &node) const
{
    const CategoryNode category = node.data(0, Qt::UserRole).value<CategoryNode>();
    // Nodes with id 0 or less, such as a root, add no category condition.
    if (category.id <= 0)
        return QString();
    // Prefix match: a levelCode "0102" yields a.levelcode like '0102%', which covers the node and
    // every node beneath it. The code is passed through QuoteSqlText first.
    return QStringLiteral("a.levelcode like '") + QuoteSqlText(category.levelCode) + QStringLiteral("%'");
}

void TFrm_AA_GoodsList::showEvent(QShowEvent *event)
{
    // started_ makes the defaults apply only on the first show. On the 17th of a month the period
    // becomes the 1st to the 17th of that month.
    if (!started_) {
        started_ = true;
        const QDate today = QDate::currentDate();
        from_->setDate(QDate(today.year(), today.month(), 1));
        to_->setDate(today);
        StartTreeLoad();
    }
    PagedListTab::showEvent(event);
}

void TFrm_AA_GoodsList::StartTreeLoad()
{
    // The callback only emits TreeLoaded; the rows are not reloaded here.
    LoadCategoryTree(TreeView1(), QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"),
                     [this] { emit TreeLoaded(); });
}

// "1=1" is the base condition; the criteria parts and the node part are appended to it.
void TFrm_AA_GoodsList::SpeedButton28Click() { RestartRows(QStringLiteral("1=1")); }

void TFrm_AA_GoodsList::SelectAllCriteria(bool ticked)
{
    // Disabled checks, such as the use flag's, keep their state.
    for (const Criterion &c : criteria_)
        if (c.check->isEnabled())
            c.check->setChecked(ticked);
}

// Loads the thumbnails of the page read, all at once, into the rows' picture column.
void TFrm_AA_GoodsList::StartThumbnails()
{
    const RowPictureNames of = PictureNamesOf(Rows(), QStringLiteral("goodsid"));
    // With no keys there is nothing to fetch, so no worker is started.
    if (of.keys.isEmpty())
        return;
    // The worker holds a QPointer rather than a raw this.
    QPointer<TFrm_AA_GoodsList> self(this);
    StartWorker([self, of] {
        const std::vector<QByteArray> pictures = FetchThumbnails(of.names);
        Synchronize(self, [&](TFrm_AA_GoodsList *list) {
            // A reload under way fills the rows on its worker; it fetches its own thumbnails.
            if (!list->RowsLoaded())
                return;
            // The pictures are written by goodsid into the rows whose names were collected before
            // the fetch.
            WritePictures(list->Rows(), QStringLiteral("goodsid"), of, pictures);
            emit list->ThumbnailsLoaded();
        });
    });
}

bool TFrm_AA_GoodsList::Allowed(const QString &code, const QString &action)
{
    // When the right is missing, a refusal tip naming the module and the action is shown, and
    // false is returned.
    if (HasRight(code))
        return true;
    ShowTip(RightRefusalText(RightMenuPath::BaseData, Module, action), this);
    return false;
}

void TFrm_AA_GoodsList::SpBtAddClick()
{
    if (Allowed(QStringLiteral("0100903"), QStringLiteral("新增")))
        EditSample(0);
}

// The attachments of the focused sample; no right of its own.
void TFrm_AA_GoodsList::SpdOperatorClick()
{
    // Does nothing when the rows are closed or empty.
    if (!Rows().isOpen() || Rows().isEmpty())
        return;
    const int goodsId = int(Rows().fieldValue(u"goodsid").toLongLong());
    // The focused sample's id fills both id arguments.
    Services().attachments.ShowAttachments(this, 0, goodsId, goodsId);
}

void TFrm_AA_GoodsList::SpBtEditClick()
{
    if (Allowed(QStringLiteral("0100904"), QStringLiteral("修改")) && Rows().isOpen() && !Rows().isEmpty())
        EditSample(1);
}

void TFrm_AA_GoodsList::EditSample(int mode)
{
    // The editor runs modally on the stack and writes saved rows through the list's sink.
    TFrm_AA_GoodsEdit1 editor(mode, &Sink(), this);
    if (mode == 0) {
        // A new sample takes the tree's current category as its default, but only when that node's
        // id is above 0.
        if (const std::optional<CategoryNode> node = CategoryNodeOf(*TreeView1()); node && node->id > 0) {
            editor.DefaultGoodsTypeId = node->id;
            editor.DefaultGoodsTypeName = node->name;
        }
    }
    editor.exec();
    // The editor wrote the saved rows into the list; the current sample's lines may have changed.
    if (editor.GoodsSaved == 1)
        FollowFocusedRow();
}

void TFrm_AA_GoodsList::SpBtDeleteClick()
{
    // Every key sent gets a delete of aa_goods with "goodsid=key"; right 0100905 and its refusal
    // text go with the command.
    BatchCommand del;
    del.right = QStringLiteral("0100905");
    del.refusal = RightRefusalText(RightMenuPath::BaseData, Module, QStringLiteral("删除"));
    del.question = QStringLiteral("是否确定删除？");
    del.waitText = WaitDeleteText;
    del.table = QStringLiteral("aa_goods");
    del.deletes = true;
    del.send = [](HttpClient &client, qint64 key) {
        return PostDelete1(client, QStringLiteral("aa_goods"), QStringLiteral("goodsid=") + QString::number(key));
    };
    RunBatchCommand(del);
}

void TFrm_AA_GoodsList::BatchUpdateClick(int mode)
{
    // Batch updates need the same right as "修改" and an open, non-empty list.
    if (!Allowed(QStringLiteral("0100904"), QStringLiteral("修改")) || !Rows().isOpen() || Rows().isEmpty())
        return;
    if (mode == -1) {
        if (!Services().lookups.PickCategory)
            return;
        const std::optional<CategoryPick> pick = Services().lookups.PickCategory(this, QStringLiteral("aa_goodstype"));
        // An id of -1 means no category was picked, so nothing is sent.
        if (pick && pick->id != -1)
            StartBatchUpdate({QStringLiteral("goodstypeid"), int(pick->id), QStringLiteral("by_goodstype"), pick->name});
        return;
    }
    // The dialog reports its pick through PatchDone and the Patch* fields; the target column comes
    // from PatchTargetOf(mode).
    TFrm_AA_PatchEdit1 dialog(mode, this);
    dialog.exec();
    if (dialog.PatchDone)
        StartBatchUpdate({PatchTargetOf(mode).keyField, dialog.PatchValueId, dialog.PatchNameField, dialog.PatchValueName});
}

void TFrm_AA_GoodsList::StartBatchUpdate(const BatchPatch &patch)
{
    // An id of -1 is treated as no value and sends nothing.
    if (patch.id == -1)
        return;
    // The values are built once, with a single time and OpId, so every row of the batch gets the
    // same update stamp.
    const QString values = BatchValueText(patch.field, patch.id, QDateTime::currentDateTime(), OpId);
    BatchCommand update;
    update.right = QStringLiteral("0100904");
    update.refusal = RightRefusalText(RightMenuPath::BaseData, Module, QStringLiteral("修改"));
    update.waitText = WaitSaveText;
    update.table = QStringLiteral("aa_goods");
    update.kind = BatchKind::Update;
    // The work text joins the column and the id: field "brandid" with id 7 gives "brandid=7".
    update.work = patch.field + QStringLiteral("=") + QString::number(patch.id);
    update.send = [values](HttpClient &client, qint64 key) {
        // PostUpdate1 takes a MemTable; here the list's rows are updated through editRow instead.
        MemTable unused;
        const QString row = QStringLiteral("goodsid=") + QString::number(key);
        return PostUpdate1(0, unused, client, QStringLiteral("aa_goods"), values, row, QStringLiteral("goodsid=0"), row,
                           QStringLiteral("v_aa_goodslist"), QStringLiteral("goodsid"));
    };
    // After the server update, each updated row in memory takes the patched id and name, so no
    // reload is needed.
    update.editRow = [patch](MemTable &rows) { WritePatchToRow(rows, patch); };
    RunBatchCommand(update);
}
