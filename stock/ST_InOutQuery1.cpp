/*
 * Implements the bill query tab for one bill kind, taking caption, grids, views, sort orders,
 * search entries, key fields and right module from the BillQueryKind that BillQueryOf returns. The
 * constructor sets up the paged list with a period tree on billdate and a lines grid for the
 * focused bill, then adds the commands. Audit, un-audit and delete all go through RunBillBatch,
 * which fills a BatchCommand and hands it to RunBatchCommand with a sender for each key. Printing
 * lists the kind's bill styles from the local print table and builds one report job per selected
 * row. ShowSavedBillInQueries reaches every open query of a kind through the application's widget
 * list.
 */
#include "ST_InOutQuery1.h"

#include "GridView.h"
#include "BillSaveRequest.h"
#include "ListLayoutSteps.h"
#include "LocalStore.h"
#include "LoginState.h"
#include "MemTable.h"
#include "Messages.h"
#include "Requests.h"
#include "Rights.h"
#include "Services.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>

TFrm_ST_InOutQuery1::TFrm_ST_InOutQuery1(int billKind, QWidget *owner)
    : PagedListTab(BillQueryOf(billKind).caption, BillQueryOf(billKind).rowsGrid, owner), kind_(BillQueryOf(billKind))
{
    // Quotations (kind 2) get their own object name; every other kind shares the stock query name.
    setObjectName(billKind == 2 ? QStringLiteral("Frm_ST_QuotationQuery1") : QStringLiteral("Frm_ST_InOutQuery1"));
    SetColumnVariant(BillQueryColumns(kind_.keyField, 0));
    SetPeriodTree(QStringLiteral("billdate"));
    SetSearchEntries(kind_.searches);
    // The lines of the focused bill are linked through the same keyField as the bill list.
    EnableLines(kind_.linesCaption, kind_.linesGrid,
                {kind_.linesView, kind_.linesSort, kind_.keyField, BillQueryColumns(kind_.lineKeyFields, 1)});

    // Makes a toolbar button whose caption comes from a UTF-8 literal and whose click runs slot.
    // The button is returned so a caller can adjust it, as the print button does.
    auto command = [this](const char *caption, const char *name, void (TFrm_ST_InOutQuery1::*slot)()) {
        auto *button = new QToolButton;
        button->setText(QString::fromUtf8(caption));
        button->setObjectName(QLatin1String(name));
        connect(button, &QToolButton::clicked, this, slot);
        AddCommand(button);
        return button;
    };
    command("审核", "SpBtAdd", &TFrm_ST_InOutQuery1::SpBtAddClick);
    command("反审核", "SpBtEdit", &TFrm_ST_InOutQuery1::SpBtEditClick);
    command("删除", "SpBtDelete", &TFrm_ST_InOutQuery1::SpBtDeleteClick);
    // Print is greyed out without a report service; PrintSelectedBills checks the service again.
    command("打印", "SpeedButton19", &TFrm_ST_InOutQuery1::SpeedButton19Click)
        ->setEnabled(bool(Services().stock.PrintBillReports));

    QAction *edit = RowCommand(QStringLiteral("修改单据"), [this] { N8Click(); });
    edit->setObjectName(QStringLiteral("N8"));
    edit->setEnabled(bool(Services().stock.ShowBill));
    QAction *log = RowCommand(QStringLiteral("操作日志"), [this] { N9Click(); });
    log->setObjectName(QStringLiteral("N9"));
    log->setEnabled(bool(Services().stock.ShowOpLog));
    AddRowCommands({edit, log});
    connect(Grid(), &GridView::rowActivated, this, [this](int row) {
        if (row >= 0)
            N8Click();
    });
}

TFrm_ST_InOutQuery1::~TFrm_ST_InOutQuery1() = default;

PagedListTab::RowsSource TFrm_ST_InOutQuery1::ListRows() const
{
    return {kind_.view, kind_.sort, kind_.keyField, kind_.fixedCondition};
}

bool TFrm_ST_InOutQuery1::Allowed(const char *action, const char *word)
{
    // Right codes are the kind's module followed by a two-digit action: 04 edit, 05 delete, 06
    // audit, 07 un-audit, 09 print.
    if (HasRight(kind_.rightModule + QLatin1String(action)))
        return true;
    ShowTip(RightRefusalText(RightMenuPath::StaffDirectory, kind_.module, QString::fromUtf8(word)), this);
    return false;
}

qint64 TFrm_ST_InOutQuery1::CurrentKey() const
{
    const int row = Grid()->currentRow();
    // Returns 0 when there is no current row or the list lacks the key column; N8Click treats 0 as
    // no bill.
    return row < 0 || !Rows().hasField(kind_.keyField) ? 0 : Rows().value(row, kind_.keyField).toLongLong();
}

void TFrm_ST_InOutQuery1::RunBillBatch(int proflag, const char *action, const char *word, const char *question)
{
    BatchCommand command;
    command.right = kind_.rightModule + QLatin1String(action);
    command.refusal = RightRefusalText(RightMenuPath::StaffDirectory, kind_.module, QString::fromUtf8(word));
    command.question = QString::fromUtf8(question);
    command.waitText = WaitSaveText;
    command.table = BillKindNamesOf(kind_.billKind).masterTable;
    // Only proflag 2 marks the batch as deleting.
    command.deletes = proflag == 2;
    // A request that never reached the server reads as a failure, never as done.
    command.send = [proflag, billKind = kind_.billKind](HttpClient &client, qint64 key) {
        // The key is narrowed to int for the request.
        return PostYesNoDelBill(client, 1, proflag, billKind, int(key));
    };
    RunBatchCommand(command);
}

// Each command pairs a proflag with its right action: audit 0/06, un-audit 1/07, delete 2/05.
void TFrm_ST_InOutQuery1::SpBtAddClick() { RunBillBatch(0, "06", "审核", "是否确定审核？"); }
void TFrm_ST_InOutQuery1::SpBtEditClick() { RunBillBatch(1, "07", "反审核", "是否确定反审核？"); }
void TFrm_ST_InOutQuery1::SpBtDeleteClick() { RunBillBatch(2, "05", "删除", "是否确定删除？"); }

void TFrm_ST_InOutQuery1::SpeedButton19Click()
{
    if (!Allowed("09", "打印"))
        return;
    auto *menu = new QMenu(this);
    // The menu deletes itself when closed, so each click builds a fresh menu without piling up old
    // ones.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("PM_Print"));
    QSqlQuery query(LocalStore::database(LocalFile::PrintCfg));
    // flag1=1 selects bill styles and flag2 the bill kind; styles are ordered by defaultstyle,
    // then curno.
    query.prepare(QStringLiteral("select RecID,stylename,flag2 from printcfg where flag1=1 and flag2=? "
                                 "order by defaultstyle,curno asc"));
    query.addBindValue(kind_.billKind);
    // On failure the tip is shown, next() yields no row and an empty menu still pops up.
    if (!query.exec())
        ShowTip(LoggedFailureText(QStringLiteral("读取打印样式失败！"), query.lastError().text()), this);
    while (query.next()) {
        const int styleId = query.value(0).toInt();
        // styleId is captured by value, so each item prints with its own style.
        QAction *item = menu->addAction(query.value(1).toString(), this, [this, styleId] { PrintSelectedBills(styleId); });
        item->setObjectName(QStringLiteral("DefaultName_") + QString::number(styleId));
    }
    PopupBelow(findChild<QToolButton *>(QStringLiteral("SpeedButton19")), menu);
}

void TFrm_ST_InOutQuery1::PrintSelectedBills(int styleId)
{
    const auto &print = Services().stock.PrintBillReports;
    if (!print)
        return;
    // All jobs are made first: the window may close during a job's output.
    QList<ReportJob> jobs;
    const QList<int> rows = Grid()->selectedRows();
    // Walks selectedRows from last to first, so the jobs run in reverse of that list's order; each
    // job points at the shared row list.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        ReportJob job;
        job.recordId = int(Rows().value(*row, kind_.keyField).toLongLong());
        job.keyField = kind_.keyField;
        job.list = &Rows();
        job.markFlag = 1;
        job.styleId = styleId;
        job.owner = this;
        jobs << job;
    }
    print(jobs);
}

void TFrm_ST_InOutQuery1::N8Click()
{
    if (!Allowed("04", "修改") || Rows().rowCount() == 0)
        return;
    const auto &showBill = Services().stock.ShowBill;
    const qint64 id = CurrentKey();
    // The row is refreshed only when the bill window reports true.
    if (showBill && id > 0 && showBill(this, kind_.billKind, int(id), true))
        RefreshCurrentRow();
}

void TFrm_ST_InOutQuery1::N9Click()
{
    const auto &showOpLog = Services().stock.ShowOpLog;
    if (Rows().rowCount() > 0 && showOpLog)
        showOpLog(this, int(CurrentKey()), kind_.logFlag);
}

void ShowSavedBillInQueries(int billKind, qint64 billId)
{
    // Every open query whose mode equals billKind shows the saved bill, whichever tab it is in.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *query = qobject_cast<TFrm_ST_InOutQuery1 *>(widget); query && query->QueryMode() == billKind)
            query->ShowSavedRow(billId);
}

// The quotation query is the bill query fixed to kind 2.
TFrm_ST_QuotationQuery1::TFrm_ST_QuotationQuery1(QWidget *owner) : TFrm_ST_InOutQuery1(2, owner) {}
