/*
 * The "系统字典" list window: a tree of SystemDictionaries beside the ListWindow grid, which shows the
 * rows of the chosen dictionary. SelectDictionary swaps dictionary_ and reloads the rows through
 * LoadListRows, whose query comes from ListRowsQuery. Add and edit check a right, then open
 * TFrm_AA_BaseEdit1 modally over the list's Sink. Delete hands the ticked rows to
 * StartTickedBatch. ShowModal runs the window in a local event loop, which the Closed signal from
 * closeEvent ends.
 */
#include "AA_BaseList.h"

#include "ui_AA_BaseList.h"

#include "AA_BaseEdit1.h"
#include "CategoryTree.h"
#include "Clt_ShowBillInfo.h"
#include "GridHelpers.h"
#include "GridView.h"
#include "HttpClient.h"
#include "ListLayoutSteps.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "RecordSink.h"
#include "Requests.h"
#include "Rights.h"
#include "WaitStep.h"
#include "TickedBatch.h"
#include "WindowHelpers.h"
#include "Worker.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>

namespace {

// The field name is read as Latin-1 and the caption as UTF-8, so the Chinese captions below decode
// correctly.
GridColumn column(const char *field, const char *caption, ColumnKind kind, bool readOnly, int width)
{
    GridColumn c;
    c.field = QString::fromLatin1(field);
    c.caption = QString::fromUtf8(caption);
    c.kind = kind;
    c.readOnly = readOnly;
    c.width = width;
    return c;
}

// The dictionary's fixed columns, all in view beside the tree at the form's size; every field
// is read.
class DictionaryLayout : public ListLayoutSteps {
public:
    void loadLayout(const QString &) override {}
    QString buildColumns(GridView &grid, const QString &) override
    {
        grid.setColumns({column("name", "名称", ColumnKind::Text, false, 130),
                         column("namecode", "助记码", ColumnKind::Text, true, 100),
                         column("defaultflag", "默认标志", ColumnKind::CheckBox, false, 70),
                         column("useflag", "停用标志", ColumnKind::CheckBox, true, 70)});
        // The "*" field list means every field of the table is read.
        return QStringLiteral("*");
    }
    void rowsLoaded(GridView &) override {}
    void applyLabels(QWidget &) override {}
    void exportGrid(GridView &grid, QWidget &window) override { ExportGridToFile(&window, grid); }
};

QString refusal(const char *action)
{
    // The tip text names the base-data menu path, the "系统字典" window and the refused action.
    return RightRefusalText(RightMenuPath::BaseData, QStringLiteral("系统字典"), QString::fromUtf8(action));
}

} // namespace

TFrm_AA_BaseList::TFrm_AA_BaseList(QWidget *owner)
    : ListWindow(QStringLiteral("系统字典"), QStringLiteral("系统字典"), owner),
      ui(std::make_unique<Ui::Frm_AA_BaseList>()), dictionary_(SystemDictionaries().first())
{
    setObjectName(QStringLiteral("Frm_AA_BaseList"));
    setWindowFlags(Qt::Dialog);
    resize(598, 544);
    // The designer form is built into a holder that stays hidden. Its buttons are handed to
    // AddCommand, and the splitter takes the tree, so the parts are used outside the holder.
    auto *parts = new QWidget(this);
    ui->setupUi(parts);
    parts->hide();
    AddCommand(ui->SpBtAdd);
    AddCommand(ui->SpBtEdit);
    AddCommand(ui->SpBtDelete);
    Splitter1()->insertWidget(0, ui->TreeView1);
    // The grid pane at index 1 takes all extra width, while the tree keeps the width of its
    // minimum.
    Splitter1()->setStretchFactor(1, 1);
    SetPaneSize(Splitter1(), 0, ui->TreeView1->minimumWidth());   // the dictionaries' short names
    if (auto *paging = findChild<QWidget *>(QStringLiteral("Panel4")))
        paging->hide();   // every row is read at once
    ReadAllRows();
    SetLayoutSteps(std::make_unique<DictionaryLayout>());

    const QIcon icon = TreeNodeIcon(*ui->TreeView1->style());
    // The items are added in the order of SystemDictionaries, so a top-level index equals a
    // dictionary index, which SelectDictionary relies on.
    for (const Dictionary &d : SystemDictionaries())
        (new QTreeWidgetItem(ui->TreeView1, {d.listCaption}))->setIcon(0, icon);
    ui->TreeView1->setCurrentItem(ui->TreeView1->topLevelItem(0));
    connect(ui->TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { SelectDictionary(ui->TreeView1->indexOfTopLevelItem(item)); });

    GridView *grid = Grid();
    ApplyGridStyles(*grid);
    grid->setToolTip(QStringLiteral("单击右键更多操作......"));
    grid->setCheckBoxSelect(true);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &GridView::rowActivated, this, [this](int row) {
        // A negative row, meaning no row, opens nothing.
        if (row >= 0)
            SpBtEditClick();
    });
    AddRowCommands({RowCommand(QStringLiteral("导出数据"), [this] { ExportClick(); })});
    connect(ui->SpBtAdd, &QAbstractButton::clicked, this, &TFrm_AA_BaseList::SpBtAddClick);
    connect(ui->SpBtEdit, &QAbstractButton::clicked, this, &TFrm_AA_BaseList::SpBtEditClick);
    connect(ui->SpBtDelete, &QAbstractButton::clicked, this, &TFrm_AA_BaseList::SpBtDeleteClick);
}

TFrm_AA_BaseList::~TFrm_AA_BaseList() = default;

void TFrm_AA_BaseList::ShowModal(QWidget *owner)
{
    // The list lives on the stack. The loop blocks until Closed, and the list is destroyed when
    // ShowModal returns.
    TFrm_AA_BaseList list(owner);
    list.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(&list, &TFrm_AA_BaseList::Closed, &loop, &QEventLoop::quit);
    CentreWindow(&list);
    list.show();
    loop.exec();
}

QTreeWidget *TFrm_AA_BaseList::TreeView1() const { return ui->TreeView1; }
Dictionary TFrm_AA_BaseList::CurrentDictionary() const { return dictionary_; }

void TFrm_AA_BaseList::SelectDictionary(int node)
{
    // indexOfTopLevelItem gives -1 for an item that is not top-level, so such clicks and
    // out-of-range calls are ignored.
    if (node < 0 || node >= SystemDictionaries().size())
        return;
    dictionary_ = SystemDictionaries()[node];
    // Keeps the tree's highlight in step when this is called directly rather than by a click.
    ui->TreeView1->setCurrentItem(ui->TreeView1->topLevelItem(node));
    LoadListRows();
}

ListWindow::RowsQuery TFrm_AA_BaseList::ListRowsQuery() const
{
    // Rows with the default flag come first, then rows ordered by name, filtered by the
    // dictionary's own condition.
    return {dictionary_.table, QStringLiteral("defaultflag desc,name asc"), dictionary_.condition};
}

void TFrm_AA_BaseList::SpBtAddClick()
{
    if (!HasRight(QStringLiteral("0100103"))) {
        ShowTip(refusal("新增"), this);
        return;
    }
    OpenEditor(0);
}

void TFrm_AA_BaseList::SpBtEditClick()
{
    if (!HasRight(QStringLiteral("0100104"))) {
        ShowTip(refusal("修改"), this);
        return;
    }
    // An empty grid has no current row to edit, so nothing opens.
    if (Grid()->rowCount() == 0)
        return;
    OpenEditor(1);
}

void TFrm_AA_BaseList::OpenEditor(int editMode)
{
    // exec blocks until the editor closes, and a saved entry lands in this list's Sink rows.
    TFrm_AA_BaseEdit1 editor(dictionary_, editMode, &Sink(), this);
    editor.exec();
}

void TFrm_AA_BaseList::SpBtDeleteClick()
{
    if (!HasRight(QStringLiteral("0100105"))) {
        ShowTip(refusal("删除"), this);
        return;
    }
    TickedBatch batch;
    batch.question = QStringLiteral("是否确定删除？");
    batch.waitText = WaitDeleteText;
    batch.table = dictionary_.table;
    batch.keyField = dictionary_.keyField;
    batch.deletes = true;
    // table and keyField are copied into send. For a key field "id" and key 7, the delete
    // condition is "id=7".
    batch.send = [table = dictionary_.table, keyField = dictionary_.keyField](HttpClient &client, qint64 key) {
        return PostDelete1(client, table, keyField + QStringLiteral("=") + QString::number(key));
    };
    batch.removeRow = [this](qint64 key) { RemoveListRow(dictionary_.keyField, key); };
    // The batch's text is ignored. Only the signal is sent.
    batch.finished = [this](const QString &) { emit DeleteFinished(); };
    StartTickedBatch(this, *Grid(), std::move(batch));
}

void TFrm_AA_BaseList::ExportClick()
{
    if (!HasRight(QStringLiteral("0100108"))) {
        ShowTip(refusal("导出"), this);
        return;
    }
    ExportRows();
}

void TFrm_AA_BaseList::closeEvent(QCloseEvent *event)
{
    ListWindow::closeEvent(event);
    // Closed is emitted only for an accepted close, so a refused close leaves ShowModal's loop
    // running.
    if (event->isAccepted())
        emit Closed();
}
