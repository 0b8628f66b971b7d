/*
 * Builds a paged row list's filter side around ListWindow's grid: a tree on the left, a search
 * bar, optional state buttons and an optional grid of the focused row's lines. Every filter input,
 * whether a tree click, "查询", a combo entry or a state button, ends in RestartRows with a
 * condition, and ListRowsQuery then joins that search condition, the subclass's fixed condition
 * and the selected node's condition into the query. The lines follow the focused row:
 * FollowFocusedRow stores its key in focusedBillId, and RequestLines reads it on a worker one load
 * at a time, with LinesArrived dropping stale replies and asking again. Single-row refreshes after
 * an edit, a saved record or a batch command read the row by its key on a worker and write it into
 * Rows() through Synchronize.
 */
#include "PagedListTab.h"

#include "ActivityIndicator.h"
#include "Clt_ShowBillInfo.h"
#include "GridPlace.h"
#include "GridView.h"
#include "GridLook.h"
#include "GroupedRowsModel.h"
#include "HttpClient.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "RecordSink.h"
#include "Requests.h"
#include "Rights.h"
#include "TextHelpers.h"
#include "TickedBatch.h"
#include "WaitStep.h"
#include "Worker.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The root's caption; isRoot matches on it, and the root adds no condition to the query.
const QString rootText = QStringLiteral("全部");
// The combo entry whose choice clears the search and reads every row.
const QString showAllEntry = QStringLiteral("显示全部");

// Only a top-level node with the root caption counts; any other node, top-level or not, is a
// filter node.
bool isRoot(const QTreeWidgetItem &node) {
    return !node.parent() && node.text(0) == rootText;
}

// Enter in a widget runs an action.
class EnterFilter : public QObject {
public:
    EnterFilter(QObject *parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
    // Return and Enter are consumed (true), so the widget itself never sees them; every other
    // event passes on.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_action();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

} // namespace

struct PagedListTab::Private {
    QTabWidget *PageControl1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QList<SearchEntry> entries;
    QString periodField;
    // Null until EnableStateButtons builds them; a non-null first entry marks them as built.
    QRadioButton *states[3] = {};

    QTabWidget *PageControl2 = nullptr;
    GridView *cxGrid2 = nullptr;
    ActivityIndicator *AID_Detail1 = nullptr;
    // Exists from construction, so LinesRows() is valid even without a line grid; it stays empty
    // then, because FollowFocusedRow returns without cxGrid2.
    std::shared_ptr<MemTable> lines = std::make_shared<MemTable>();
    LinesSource linesSource;
    HttpClient detailClient;          // NHP_Detail1
    HttpClient editClient;            // NHP_Edit1
    // Key of the focused row; 0 or below means no keyed row, and the lines are closed.
    qint64 focusedBillId = 0;
    QMenu *treeMenu = nullptr;        // TreePop1, where the list has one
    bool readNodeAfterMenu = false;   // a right-click selected a node while opening it
    // While set, a new focus only updates focusedBillId; LinesArrived notices the change and asks
    // again.
    bool linesBusy = false;           // a lines load is in flight
    bool shown = false;
};

PagedListTab::PagedListTab(const QString &caption, const QString &gridName, QWidget *owner)
    : ListWindow(caption, gridName, owner), d(std::make_unique<Private>())
{
    d->PageControl1 = new QTabWidget;
    d->PageControl1->setObjectName(QStringLiteral("PageControl1"));
    d->TreeView1 = new QTreeWidget;
    d->TreeView1->setObjectName(QStringLiteral("TreeView1"));
    d->TreeView1->setHeaderHidden(true);
    d->PageControl1->addTab(d->TreeView1, QStringLiteral("日期范围"));
    // Index 0 puts the filter pane left of the row grid.
    Splitter1()->insertWidget(0, d->PageControl1);
    SetPaneSize(Splitter1(), 0, 160);
    connect(d->TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeClicked(); });
    // A right-click selects its node too: it reads the node's rows, so that the list shows
    // what the next refresh and "新增" use. Where it opens the tree menu the read waits until
    // the menu has closed: the read disables the list, which would keep the menu from opening.
    connect(d->TreeView1, &QTreeWidget::itemPressed, this, [this] {
        // itemPressed fires for left presses too, which itemClicked already handles; only a right
        // press is taken here.
        if (!(QGuiApplication::mouseButtons() & Qt::RightButton))
            return;
        if (d->treeMenu)
            d->readNodeAfterMenu = true;
        else
            TreeClicked();
    });

    auto *fieldLabel = new QLabel(QStringLiteral("字段名："));
    d->ComboBox1 = new QComboBox;
    d->ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    auto *textLabel = new QLabel(QStringLiteral("条件："));
    d->Edit1 = new QLineEdit;
    d->Edit1->setObjectName(QStringLiteral("Edit1"));
    d->SpeedButton3 = new QToolButton;
    d->SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    d->SpeedButton3->setText(QStringLiteral("查询"));
    for (QWidget *w : std::initializer_list<QWidget *>{fieldLabel, d->ComboBox1, textLabel, d->Edit1, d->SpeedButton3})
        SearchBar()->addWidget(w);
    connect(d->SpeedButton3, &QAbstractButton::clicked, this, &PagedListTab::Search);
    // Enter in the text searches; Enter in the combo only moves on to the text.
    d->Edit1->installEventFilter(new EnterFilter(d->Edit1, [this] { Search(); }));
    d->ComboBox1->installEventFilter(new EnterFilter(d->ComboBox1, [this] { d->Edit1->setFocus(); }));
    connect(d->ComboBox1, &QComboBox::activated, this, &PagedListTab::ComboChanged);

    Grid()->setCheckBoxSelect(true);
    connect(Grid(), &GridView::currentRowChanged, this, [this] { FollowFocusedRow(); });
    // The first row is focused at the end of every rows read, also when it was current before.
    connect(this, &ListWindow::RowsLoadFinished, this, [this] {
        // An empty or closed table leaves no row whose lines could be shown.
        if (Rows().rowCount() == 0 || !Rows().isOpen())
            d->lines->close();
        else
            FollowFocusedRow();
    });
}

PagedListTab::~PagedListTab() = default;

QTreeWidget *PagedListTab::TreeView1() const { return d->TreeView1; }
QTabWidget *PagedListTab::PageControl1() const { return d->PageControl1; }
QComboBox *PagedListTab::ComboBox1() const { return d->ComboBox1; }
QLineEdit *PagedListTab::Edit1() const { return d->Edit1; }
QAbstractButton *PagedListTab::SpeedButton3() const { return d->SpeedButton3; }
GridView *PagedListTab::LinesGrid() const { return d->cxGrid2; }
MemTable &PagedListTab::LinesRows() const { return *d->lines; }
qint64 PagedListTab::FocusedBillId() const { return d->focusedBillId; }

void PagedListTab::EnableTreeMenu(std::function<void()> reload)
{
    // Setting treeMenu also makes the itemPressed handler defer its read until the menu hides.
    QTreeWidget *tree = d->TreeView1;
    tree->setToolTip(QStringLiteral("单击右键更多操作......"));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *menu = new QMenu(this);
    d->treeMenu = menu;
    menu->setObjectName(QStringLiteral("TreePop1"));
    menu->addAction(QStringLiteral("刷新"), this, std::move(reload));
    menu->addSeparator();
    menu->addAction(QStringLiteral("展开"), tree, &QTreeWidget::expandAll);
    menu->addAction(QStringLiteral("收拢"), tree, &QTreeWidget::collapseAll);
    connect(tree, &QWidget::customContextMenuRequested, menu,
            [tree, menu](const QPoint &at) { menu->popup(tree->viewport()->mapToGlobal(at)); });
    // Queued: the command picked in the menu runs first.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // The flag is cleared as it is read, so a later hide without a right press reads nothing.
        if (std::exchange(d->readNodeAfterMenu, false))
            QMetaObject::invokeMethod(this, &PagedListTab::TreeClicked, Qt::QueuedConnection);
    });
}

void PagedListTab::SetSearchEntries(const QList<SearchEntry> &entries)
{
    d->entries = entries;
    d->ComboBox1->clear();
    for (const SearchEntry &entry : entries)
        d->ComboBox1->addItem(entry.caption);
    // At least one visible item, also for an empty list of entries.
    d->ComboBox1->setMaxVisibleItems(std::max(1, int(entries.size())));
    // With no entries the index is -1, which SearchConditionOf turns into no search once text is
    // typed.
    d->ComboBox1->setCurrentIndex(entries.isEmpty() ? -1 : 0);
}

std::optional<QString> SearchConditionOf(const QList<PagedListTab::SearchEntry> &entries, int entry,
                                         const QString &typed)
{
    // An empty text gives " 1=1" before any entry is checked, so even index -1 searches then.
    const QString text = QuoteSqlText(typed);
    if (text.isEmpty())
        return QStringLiteral(" 1=1");
    // A nullopt makes Search leave the rows as they are.
    if (entry < 0 || entry >= entries.size() || entries[entry].caption == showAllEntry)
        return std::nullopt;
    QString condition = entries[entry].condition;
    // Every "{t}" is replaced; for example, the condition "name='{t}'" with the typed a'b gives
    // "name='a''b'".
    return condition.replace(QStringLiteral("{t}"), text);
}

void PagedListTab::Search()
{
    if (const std::optional<QString> condition =
            SearchConditionOf(d->entries, d->ComboBox1->currentIndex(), d->Edit1->text()))
        RestartRows(*condition);
}

void PagedListTab::ComboChanged(int index)
{
    // The bounds test keeps an index outside the entries from being read; such an index only moves
    // the focus.
    const SearchEntry *entry = index >= 0 && index < d->entries.size() ? &d->entries[index] : nullptr;
    if (entry && entry->caption == showAllEntry)
        RestartRows(QStringLiteral("1=1"));
    else if (entry && !entry->onChoose.isEmpty())
        RestartRows(entry->onChoose);
    else
        d->Edit1->setFocus();
}

void PagedListTab::EnableStateButtons(const QString &caption, const QStringList &states)
{
    // Built once; a second call changes nothing, not even the captions.
    if (d->states[0])
        return;
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // The constructor put the tree's page at index 0; taking it out frees the tree to move into
    // the new column.
    d->PageControl1->removeTab(0);
    column->addWidget(d->TreeView1);
    d->TreeView1->show();   // the tab widget hid it when its page was taken out
    auto *group = new QButtonGroup(this);
    for (int state = 0; state < 3; ++state) {
        // QStringList::value gives an empty caption for a missing name, so fewer than three names
        // still make three buttons.
        d->states[state] = new QRadioButton(states.value(state));
        d->states[state]->setObjectName(QStringLiteral("RadioButton%1").arg(state + 1));
        group->addButton(d->states[state], state);
        column->addWidget(d->states[state]);
    }
    // State() is 1 until the user picks another button.
    d->states[1]->setChecked(true);
    d->PageControl1->insertTab(0, page, caption);
    d->PageControl1->setCurrentIndex(0);
    // Any button reads from page 1 with "1=1", dropping the typed search.
    connect(group, &QButtonGroup::idClicked, this, [this] { RestartRows(QStringLiteral("1=1")); });
}

int PagedListTab::State() const
{
    for (int state = 0; state < 3; ++state)
        if (d->states[state] && d->states[state]->isChecked())
            return state;
    // Also 0 when no buttons exist, the same as the first button.
    return 0;
}

QAbstractButton *PagedListTab::StateButton(int state) const
{
    return state >= 0 && state < 3 ? d->states[state] : nullptr;
}

void PagedListTab::SetPeriodTree(const QString &dateField)
{
    d->periodField = dateField;
    d->TreeView1->clear();
    auto *root = new QTreeWidgetItem(QStringList{rootText});
    // Ten fixed children; NodeCondition passes a node's word with the date field to
    // BuildFilterCondition.
    for (const char *word : {"今日", "昨日", "本周", "上周", "本月", "上月", "今年", "去年", "待审核", "已审核"})
        root->addChild(new QTreeWidgetItem(QStringList{QString::fromUtf8(word)}));
    d->TreeView1->addTopLevelItem(root);
    root->setExpanded(true);
}

QString PagedListTab::NodeCondition(const QTreeWidgetItem &node) const
{
    // Without a date field the nodes add no condition, so they filter nothing.
    return d->periodField.isEmpty() ? QString() : BuildFilterCondition(node.text(0), d->periodField);
}

void PagedListTab::TreeClicked()
{
    // "1=1" replaces any typed search; with no current node nothing is read.
    if (d->TreeView1->currentItem())
        RestartRows(QStringLiteral("1=1"));
}

ListWindow::RowsQuery PagedListTab::ListRowsQuery() const
{
    const RowsSource source = ListRows();
    // fixedCondition carries its own " and", so the parts join directly, e.g. " 1=1" + " and a=1"
    // + " and " + node part.
    QString condition = SearchCondition() + source.fixedCondition;
    const QTreeWidgetItem *node = d->TreeView1->currentItem();
    if (node && !isRoot(*node)) {
        const QString part = NodeCondition(*node);
        if (!part.isEmpty())
            condition += QStringLiteral(" and ") + part;
    }
    return {source.view, source.sort, condition};
}

void PagedListTab::showEvent(QShowEvent *event)
{
    if (!d->shown) {
        d->shown = true;
        // The first node under the root, without the click that would read the rows.
        QTreeWidgetItemIterator it(d->TreeView1);
        // The iterator walks in preorder from the root, so one step lands on the root's first
        // child; a tree of fewer than two items selects nothing. setCurrentItem does not emit
        // itemClicked, so no read starts.
        if (*it && *++it)
            d->TreeView1->setCurrentItem(*it);
    }
    ListWindow::showEvent(event);
}

void PagedListTab::EnableLines(const QString &caption, const QString &gridName, const LinesSource &source)
{
    // Built once; later calls keep the first source.
    if (d->cxGrid2)
        return;
    d->linesSource = source;
    d->PageControl2 = new QTabWidget;
    d->PageControl2->setObjectName(QStringLiteral("PageControl2"));
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    d->cxGrid2 = new GridView(page);
    d->cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    // The grid stays bound to this one table; LinesArrived copies replies into it rather than
    // swapping it.
    d->cxGrid2->setTable(d->lines.get());
    ApplyGridStyles(*d->cxGrid2);
    d->cxGrid2->setToolTip(QStringLiteral("单击右键更多操作......"));
    layout->addWidget(d->cxGrid2);
    d->AID_Detail1 = new ActivityIndicator(d->cxGrid2);
    d->AID_Detail1->setActive(false);
    d->PageControl2->addTab(page, caption);
    Splitter2()->addWidget(d->PageControl2);
    SetPaneSize(Splitter2(), 1, 204);
    // Without fields of its own the grid takes its layout from gridName's configuration; with them
    // it takes the fixed columns.
    if (source.fields.isEmpty())
        SetLinesLayout(d->cxGrid2, gridName, source.columns);
    else
        d->cxGrid2->setColumns(source.fixedColumns);
}

qint64 PagedListTab::KeyOfRow(int tableRow) const
{
    // The global ::KeyOfRow; unqualified, the call would resolve to this member again.
    return ::KeyOfRow(Rows(), ListRows().keyField, tableRow);
}

void PagedListTab::FollowFocusedRow()
{
    // Before the rows are loaded, or without a line grid, there is nothing to follow.
    if (!RowsLoaded() || !d->cxGrid2)
        return;
    d->focusedBillId = KeyOfRow(Grid()->currentRow());
    // A row without a positive key has no lines; they are closed rather than left showing the
    // previous row's.
    if (d->focusedBillId <= 0) {
        d->lines->close();
        return;
    }
    RequestLines();
}

void PagedListTab::LinesLayoutLoaded()
{
    // Once the line layout is in, the focused row's lines are read, if a keyed row is focused.
    if (d->focusedBillId > 0)
        RequestLines();
}

// One load at a time; the reply of a row no longer focused is dropped and the load runs
// again for the row that is.
void PagedListTab::RequestLines()
{
    if (d->linesBusy)
        return;
    d->linesBusy = true;
    // Captured so the reply can be matched against the focus at arrival.
    const qint64 key = d->focusedBillId;
    d->AID_Detail1->move((d->cxGrid2->width() - d->AID_Detail1->width()) / 2,
                         (d->cxGrid2->height() - d->AID_Detail1->height()) / 2);
    d->AID_Detail1->setActive(true);
    QPointer<PagedListTab> self(this);
    // The source's own fields, or DetailFields() when it names none.
    const QString fields = d->linesSource.fields.isEmpty() ? DetailFields() : d->linesSource.fields;
    // The lambda copies the client, the source and the fields; the new table is filled off the UI
    // thread and handed back only through Synchronize.
    StartWorker([self, key, client = d->detailClient, source = d->linesSource, fields]() mutable {
        auto lines = std::make_shared<MemTable>();
        QString failure;
        try {
            failure = PostGetPackData(*lines, client, 0, source.view, fields, source.sort, 1,
                                      source.keyField + QStringLiteral("=") + QString::number(key))
                          .failure;
        } catch (const std::exception &e) {
            qWarning("Lines of %lld not read: %s", key, e.what());
            // A thrown read closes the table, so the grid's lines close too; failure stays empty,
            // so no tip is shown.
            lines->close();
        }
        Synchronize(self, [&](PagedListTab *w) { w->LinesArrived(key, lines, failure); });
    });
}

void PagedListTab::LinesArrived(qint64 key, const std::shared_ptr<MemTable> &lines, const QString &failure)
{
    // Cleared first so that RequestLines can start again below.
    d->linesBusy = false;
    // For example, the focus moves from key 7 to 9 during 7's load: 7's reply is dropped and 9 is
    // requested; with no keyed focus or no loaded rows the indicator just stops.
    if (key != d->focusedBillId) {
        if (d->focusedBillId > 0 && RowsLoaded())
            RequestLines();
        else
            d->AID_Detail1->setActive(false);
        return;
    }
    // copyFrom keeps the table object the grid is bound to.
    if (lines->isOpen())
        d->lines->copyFrom(*lines);
    else
        d->lines->close();
    d->AID_Detail1->setActive(false);
    if (!failure.isEmpty())
        ShowTip(failure, this);
    // Emitted only for the reply of the row still focused.
    emit LinesLoadFinished(key);
}

void PagedListTab::RefreshRow(qint64 key, const MemTable &fresh)
{
    MemTable &rows = Rows();
    const QString keyField = ListRows().keyField;
    // locate also moves the rows' cursor to the row that edit() then changes.
    if (fresh.rowCount() == 0 || !rows.locate(keyField, key))
        return;
    rows.edit();
    try {
        // Matches fields by name from fresh's first row and stops at the first list field fresh
        // lacks, so that field and every later one keep their old values.
        for (int f = 0; f < rows.fieldCount(); ++f) {
            const int from = fresh.fieldIndex(rows.field(f).name);
            if (from < 0)
                break;
            rows.setFieldValue(f, fresh.value(0, from));
        }
    } catch (const MemTableError &e) {
        qWarning("Row %lld only partly refreshed: %s", key, e.what());
    }
    // Posted also after a MemTableError, keeping the values already written.
    rows.post();
}

void PagedListTab::EditRowInPlace(qint64 key, const std::function<void(MemTable &rows)> &editRow)
{
    MemTable &rows = Rows();
    if (!rows.locate(ListRows().keyField, key))
        return;
    // Unlike RefreshRow, any error cancels the whole change.
    rows.edit();
    try {
        editRow(rows);
        rows.post();
    } catch (const MemTableError &e) {
        rows.cancel();
        qWarning("Row %lld not changed in the list: %s", key, e.what());
    }
}

void PagedListTab::RefreshCurrentRow()
{
    const qint64 key = KeyOfRow(Grid()->currentRow());
    // No current row with a positive key: nothing is read.
    if (key <= 0)
        return;
    QPointer<PagedListTab> self(this);
    // The query is taken now, on the UI thread, for the worker to use.
    const RowsQuery query = ListRowsQuery();
    StartWaitStep(
        this, WaitLoadText,
        [self, key, query, keyField = ListRows().keyField, client = d->editClient,
         fields = MasterFields()](const QPointer<QWidget> &) mutable {
            MemTable fresh;
            PostGetPackData(fresh, client, 0, query.view, fields, query.sort, 1,
                            keyField + QStringLiteral("=") + QString::number(key));
            Synchronize(self, [&](PagedListTab *w) { w->RefreshRow(key, fresh); });
        },
        [this, place = GridPlaceOf(*Grid(), Rows(), ListRows().keyField)] {
            RestoreGridPlace(*Grid(), Rows(), ListRows().keyField, place);
            FollowFocusedRow();
        },
        {Grid()});
}

void PagedListTab::ShowSavedRow(qint64 key)
{
    QPointer<PagedListTab> self(this);
    StartWorker([self, key, view = ListRowsQuery().view, sort = ListRows().sort, keyField = ListRows().keyField,
                 client = d->editClient, fields = MasterFields()]() mutable {
        MemTable fresh;
        try {
            PostGetPackData(fresh, client, 0, view, fields, sort, 1, keyField + QStringLiteral("=") + QString::number(key));
        } catch (const std::exception &e) {
            qWarning("The saved row %lld was not read: %s", key, e.what());
            // A failed read leaves the list as it was; it is only logged.
            return;
        }
        Synchronize(self, [&](PagedListTab *w) { w->TakeSavedRow(key, fresh); });
    });
}

void PagedListTab::TakeSavedRow(qint64 key, const MemTable &fresh)
{
    MemTable &rows = Rows();
    // Skipped while the rows are being read or closed, and when the record did not come back.
    if (!RowsLoaded() || Grid()->isUpdating() || !rows.isOpen() || fresh.rowCount() == 0)
        return;
    // Lets showWrittenRow tell an appended row apart from an overwritten one: 20 rows before and
    // 21 after means a new row.
    const int before = rows.rowCount();
    try {
        const int row = WriteSavedRow(fresh, rows, ListRows().keyField, key);
        // A negative row means nothing was written and nothing is shown.
        if (row >= 0)
            Sink().showWrittenRow(row, rows.rowCount() > before, false);
    } catch (const MemTableError &e) {
        qWarning("The saved row %lld does not fit the list: %s", key, e.what());
        return;
    }
    FollowFocusedRow();
}

void PagedListTab::RunBatchCommand(const BatchCommand &command)
{
    // An empty right skips the test.
    if (!command.right.isEmpty() && !HasRight(command.right)) {
        ShowTip(command.refusal, this);
        return;
    }
    TickedBatch batch;
    batch.question = command.question;
    batch.waitText = command.waitText;
    batch.table = command.table;
    // The key field comes from the list, not the command.
    batch.keyField = ListRows().keyField;
    batch.kind = command.kind;
    batch.deletes = command.deletes;
    batch.work = command.work;
    batch.send = command.send;
    // After the server carried out a row the command does not delete: an edited one is changed
    // in place, any other is read again.
    QPointer<PagedListTab> self(this);
    // Takes what it needs by value and hands every list change to the UI thread through
    // Synchronize.
    batch.done = [self, editRow = command.editRow, query = ListRowsQuery(), keyField = ListRows().keyField,
                  fields = MasterFields()](HttpClient &client, qint64 key) {
        // With editRow the row is changed in place from what was sent, without a read.
        if (editRow) {
            Synchronize(self, [&](PagedListTab *w) { w->EditRowInPlace(key, editRow); });
            return;
        }
        MemTable fresh;
        PostGetPackData(fresh, client, 0, query.view, fields, query.sort, 1, keyField + QStringLiteral("=") + QString::number(key));
        Synchronize(self, [&](PagedListTab *w) { w->RefreshRow(key, fresh); });
    };
    // Deleted rows leave the list by their key.
    batch.removeRow = [this, keyField = ListRows().keyField](qint64 key) { RemoveListRow(keyField, key); };
    // After a delete the lines follow the row that is current now; none keeps a deleted bill's.
    if (command.deletes)
        batch.settled = [this] {
            d->lines->close();
            FollowFocusedRow();
        };
    // Forwards the batch's failure list to listeners.
    batch.finished = [this](const QString &failures) { emit BatchFinished(failures); };
    // Forwards that every unanswered row now has an answer.
    batch.caughtUp = [this] { emit BatchOutcomeKnown(); };
    StartTickedBatch(this, *Grid(), std::move(batch));
}
