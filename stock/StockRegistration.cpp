/*
 * RegisterStock fills the stock service slots with handlers and maps main-window commands to the
 * windows they open. All three print slots go through one PrintEngine built lazily from the data
 * module's report, data sets and clients. Jobs that arrive without an owner are given the active
 * window. ShowBill runs the bill editor modally and returns whether a bill was saved. Because the
 * engine reads Clt_DM1 only when the first print runs, registering has no such precondition, but
 * printing does.
 */
#include "StockRegistration.h"

#include "AA_ModalAdd1.h"
#include "AA_ModalEdit1.h"
#include "Clt_DM2.h"
#include "Clt_OpLog.h"
#include "LabelPrinting.h"
#include "Main.h"
#include "PR_PrintCfgList.h"
#include "PrintEngine.h"
#include "ST_InOutDetail1.h"
#include "ST_InOutQuery1.h"
#include "ST_StockTotal.h"
#include "Services.h"

#include <QApplication>

namespace {

ScreenPrintSurface &Screen()
{
    // Screen() is first called while the engine's arguments are evaluated, so this static finishes
    // constructing before the engine and is destroyed after it, outliving the engine that uses it.
    static ScreenPrintSurface screen;
    return screen;
}

// The data module's report, data sets and clients serve every job; made on first use, after start-up.
PrintEngine &SharedEngine()
{
    static PrintEngine engine(Clt_DM1->frxReport1,
                              {&Clt_DM1->FDM_Print1, &Clt_DM1->FDM_Print2, &Clt_DM1->FDM_Print3, &Clt_DM1->FDM_Print4,
                               &Clt_DM1->FDM_Print5},
                              Clt_DM1->NHP_Print, Clt_DM1->NHP_File1, Screen());
    return engine;
}

} // namespace

void RegisterStock()
{
    StockServices &stock = Services().stock;
    stock.PrintBillReport.set([](const ReportJob &job) {
        // The job arrives as a const reference, so the owner is filled in on a copy; the caller's
        // job is left as it was.
        ReportJob owned = job;
        if (!owned.owner)
            owned.owner = QApplication::activeWindow();
        SharedEngine().PrintBillReport(owned);
    });
    stock.PrintBillReports.set([](QList<ReportJob> jobs) {
        // The list is taken by value, so each job's missing owner can be set in place before the
        // batch is printed.
        for (ReportJob &job : jobs)
            if (!job.owner)
                job.owner = QApplication::activeWindow();
        SharedEngine().PrintBillReports(jobs);
    });
    stock.PrintSampleLabels.set([](QWidget *owner, int styleId, const QList<qint64> &goodsIds, MemTable *list) {
        PrintSampleLabels(SharedEngine(), owner, styleId, goodsIds, list);
    });
    // All three commands open the same add dialog; nothing here tells the three bill kinds apart.
    for (const char *command : {"B_C_NewRKClick", "B_C_NewCKClick", "B_C_NewBJClick"})
        TFrm_Main::RegisterTabWindow(QLatin1String(command), [](QWidget *owner) { return new TFrm_AA_ModalAdd1(owner); });
    stock.ShowBill.set([](QWidget *owner, int billKind, int billId, bool changeable) {
        TFrm_AA_ModalEdit1 window(owner);
        window.BillId = billId;
        window.BillType = billKind;
        // A bill that may not be changed opens view-only; changeable true gives ViewOnly false.
        window.ViewOnly = !changeable;
        window.exec();
        // exec() blocks until the dialog closes, so BillSaved is read only after the user has
        // finished with it.
        return window.BillSaved;
    });
    stock.ShowOpLog.set(&TFrm_Clt_OpLog::ShowOpLog);
    stock.ShowInOutDetail.set(&TFrm_ST_InOutDetail1::ShowInOutDetail);
    // The main window sets InOutQueryMode just before it creates either stock bill query.
    for (const char *command : {"B_C_QueryRKClick", "B_C_QueryCKClick"})
        TFrm_Main::RegisterTabWindow(QLatin1String(command), [](QWidget *owner) -> QWidget * {
            // InOutQueryMode is read each time the lambda runs, not when it is registered, so the
            // mode set just before creation is the one used.
            return new TFrm_ST_InOutQuery1(InOutQueryMode, owner);
        });
    TFrm_Main::RegisterTabWindow(QStringLiteral("B_C_QueryBJClick"),
                                 [](QWidget *owner) -> QWidget * { return new TFrm_ST_QuotationQuery1(owner); });
    TFrm_Main::RegisterTabWindow(QStringLiteral("B_C_StockListClick"),
                                 [](QWidget *owner) -> QWidget * { return new TFrm_ST_StockTotal(owner); });
    TFrm_Main::RegisterModalWindow("dxBarLargeButton17Click", [](QWidget *owner) {
        TFrm_PR_PrintCfgList dialog(owner);
        dialog.exec();
        // The dialog's result is ignored; this entry always returns 0.
        return 0;
    });
}
