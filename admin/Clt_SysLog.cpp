/*
 * Shows the server's event log as a paged list filtered by one condition at a time: either a
 * period picked in the tree or a keyword search, and each replaces the other. The current
 * condition is kept in condition_, passed to RestartRows on every change and returned again by
 * ListRowsQuery against the view v_xt_log. The delete command runs a ticked batch that sends one
 * delete request per log id. The row menu exports through the shared grid export service.
 */
#include "Clt_SysLog.h"

#include "Clt_ShowBillInfo.h"
#include "EnterChain.h"
#include "EventLogColumns.h"
#include "GridView.h"
#include "HttpClient.h"
#include "ListLayoutSteps.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "Requests.h"
#include "Services.h"
#include "TextHelpers.h"
#include "WaitStep.h"
#include "TickedBatch.h"
#include "Worker.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// This is the same text as the "今日" entry of the period table. It also matches the tree node
// selected at start, so the first load and the highlighted node agree.
const QString TodayCondition = QStringLiteral("datediff(day,opdate,getdate())=0");

// The log's own columns; the export goes through the shared grid export.
class SysLogLayout : public ListLayoutSteps {
public:
    void loadLayout(const QString &) override {}
    // Sets the fixed event log columns instead of a stored layout, and returns "*" rather than a
    // configured field list.
    QString buildColumns(GridView &grid, const QString &) override
    {
        grid.setColumns(EventLogColumns());
        grid.setAutoFitColumns(true);   // the event text takes what the other columns leave
        return QStringLiteral("*");
    }
    void rowsLoaded(GridView &) override {}
    void applyLabels(QWidget &) override {}
    void exportGrid(GridView &grid, QWidget &window) override
    {
        // When no export service is registered, the user only gets a tip that export is
        // unavailable.
        if (Services().lookups.ExportGrid)
            Services().lookups.ExportGrid(&window, grid);
        else
            ShowTip(QStringLiteral("导出功能不可用！"), &window);
    }
};

}  // namespace

QString SysLogPeriodCondition(const QString &nodeText)
{
    // Each period compares opdate with the server's current date in whole days, weeks, months or
    // years; 0 is the current unit and 1 the one before. For example, "上周" gives
    // datediff(week,opdate,getdate())=1.
    static const QHash<QString, QString> periods = {
        {QStringLiteral("今日"), QStringLiteral("datediff(day,opdate,getdate())=0")},
        {QStringLiteral("昨日"), QStringLiteral("datediff(day,opdate,getdate())=1")},
        {QStringLiteral("本周"), QStringLiteral("datediff(week,opdate,getdate())=0")},
        {QStringLiteral("上周"), QStringLiteral("datediff(week,opdate,getdate())=1")},
        {QStringLiteral("本月"), QStringLiteral("datediff(month,opdate,getdate())=0")},
        {QStringLiteral("上月"), QStringLiteral("datediff(month,opdate,getdate())=1")},
        {QStringLiteral("今年"), QStringLiteral("datediff(year,opdate,getdate())=0")},
        {QStringLiteral("去年"), QStringLiteral("datediff(year,opdate,getdate())=1")}};
    // Any text not in the table, including the root "全部", falls back to 1=1, which keeps every
    // row.
    return periods.value(nodeText, QStringLiteral("1=1"));
}

QString SysLogSearchCondition(const QString &text)
{
    // Apostrophes are doubled before the text goes between quotes, so O'Neil becomes like
    // '%O''Neil%'. The emptiness test runs on the quoted text.
    const QString t = QuoteSqlText(text);
    if (t.isEmpty())
        return QStringLiteral("1=1");
    QStringList parts;
    // Each of the five fields gets a contains match. The matches are joined by or inside
    // parentheses, so a row is kept when any field holds the text.
    for (const char *field : {"billcode", "opdate", "opcontent", "by_op", "by_opcode"})
        parts << QLatin1String(field) + QStringLiteral(" like '%") + t + QStringLiteral("%'");
    return u'(' + parts.join(QStringLiteral(" or ")) + u')';
}

TFrm_Clt_SysLog::TFrm_Clt_SysLog(QWidget *owner)
    : ListWindow(QStringLiteral("系统日志"), QStringLiteral("系统日志"), owner), condition_(TodayCondition)
{
    SetLayoutSteps(std::make_unique<SysLogLayout>());
    Grid()->setCheckBoxSelect(true);
    Grid()->setToolTip(QStringLiteral("单击右键更多操作......"));

    auto *pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setHeaderHidden(true);
    auto *root = new QTreeWidgetItem(QStringList{QStringLiteral("全部")});
    for (const char *word : {"今日", "昨日", "本周", "上周", "本月", "上月", "今年", "去年"})
        root->addChild(new QTreeWidgetItem(QStringList{QString::fromUtf8(word)}));
    tree_->addTopLevelItem(root);
    root->setExpanded(true);
    // Selecting the first child, "今日", keeps the tree in step with the TodayCondition set in the
    // initializer.
    tree_->setCurrentItem(root->child(0));
    pages->addTab(tree_, QStringLiteral("日期"));
    Splitter1()->insertWidget(0, pages);
    SetPaneSize(Splitter1(), 0, 160);
    connect(tree_, &QTreeWidget::itemClicked, this, &TFrm_Clt_SysLog::TreeView1Click);

    auto *label = new QLabel(QStringLiteral("请输入查询关键词："));
    edit_ = new QLineEdit;
    edit_->setObjectName(QStringLiteral("Edit1"));
    edit_->setPlaceholderText(QStringLiteral("操作员/单据编号/事件等"));
    auto *search = new QToolButton;
    search->setObjectName(QStringLiteral("SpeedButton3"));
    search->setText(QStringLiteral("查询"));
    search->setAutoRaise(true);
    SearchBar()->addWidget(label);
    SearchBar()->addWidget(edit_);
    SearchBar()->addWidget(search);
    connect(search, &QToolButton::clicked, this, &TFrm_Clt_SysLog::Search);
    // Enter in the keyword edit runs the same search as the button.
    new EnterChain(QList<QWidget *>{edit_}, [this] { Search(); });

    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("SpBtDel"));
    remove->setText(QStringLiteral("删除"));
    remove->setAutoRaise(true);
    AddCommand(remove);
    connect(remove, &QToolButton::clicked, this, &TFrm_Clt_SysLog::SpBtDelClick);

    AddRowCommands({RowCommand(QStringLiteral("导出数据"), [this] { ExportRows(); })});
}

ListWindow::RowsQuery TFrm_Clt_SysLog::ListRowsQuery() const
{
    // Ordering by logid descending puts the newest entries first.
    return {QStringLiteral("v_xt_log a"), QStringLiteral("logid desc"), condition_};
}

void TFrm_Clt_SysLog::TreeView1Click()
{
    const QTreeWidgetItem *node = tree_->currentItem();
    if (!node)
        return;
    // Only child nodes carry a period. The root has no parent and shows every entry.
    condition_ = node->parent() ? SysLogPeriodCondition(node->text(0)) : QStringLiteral("1=1");
    RestartRows(condition_);
}

void TFrm_Clt_SysLog::Search()
{
    // A search replaces the period condition rather than narrowing it.
    condition_ = SysLogSearchCondition(edit_->text());
    RestartRows(condition_);
}

void TFrm_Clt_SysLog::SpBtDelClick()
{
    // The batch asks once, then sends PostDelete1 on xt_log for each key with the condition
    // logid=<key>, for example logid=42. removeRow drops the list row of a key, and the collected
    // failure text is passed on through DeleteFinished.
    TickedBatch batch;
    batch.question = QStringLiteral("是否确定删除？");
    batch.waitText = WaitDeleteText;
    batch.table = QStringLiteral("xt_log");
    batch.keyField = QStringLiteral("logid");
    batch.deletes = true;
    batch.send = [](HttpClient &client, qint64 key) {
        return PostDelete1(client, QStringLiteral("xt_log"), QStringLiteral("logid=") + QString::number(key));
    };
    batch.removeRow = [this](qint64 key) { RemoveListRow(u"logid", key); };
    batch.finished = [this](const QString &failures) { emit DeleteFinished(failures); };
    StartTickedBatch(this, *Grid(), std::move(batch));
}
