/*
 * Shows the server's log entries of one record in a modal list. ShowOpLog sets the record id and
 * log flag and runs the dialog. The base class calls Start at the first show, and Start reads
 * every matching v_xt_log row, ordered by logid.
 */
#include "Clt_OpLog.h"

#include "ui_Clt_OpLog.h"

#include "EventLogColumns.h"
#include "GridView.h"
#include "Services.h"

TFrm_Clt_OpLog::TFrm_Clt_OpLog(QWidget *owner) : ModalRowList(owner), ui(std::make_unique<Ui::Frm_Clt_OpLog>())
{
    ui->setupUi(this);
    SetGrid(ui->cxGrid1);
    ui->cxGrid1->setColumns(EventLogColumns());
    ui->cxGrid1->setAutoFitColumns(true);
    // The export button is enabled only when an export service is registered, and the click checks
    // for it again.
    ui->SpBtAdd->setEnabled(bool(Services().lookups.ExportGrid));
    connect(ui->SpBtAdd, &QAbstractButton::clicked, this, &TFrm_Clt_OpLog::SpBtAddClick);
    connect(ui->SpBtClose, &QAbstractButton::clicked, this, &QDialog::reject);
}

TFrm_Clt_OpLog::~TFrm_Clt_OpLog() = default;

void TFrm_Clt_OpLog::Start()
{
    ReadRows({QStringLiteral("v_xt_log"), QStringLiteral("*"), QStringLiteral("logid asc"),
              QStringLiteral("billid=") + QString::number(LogRecordId) + QStringLiteral(" and logflag=")
                  + QString::number(LogFlag)});
}

void TFrm_Clt_OpLog::SpBtAddClick()
{
    if (const auto &exportGrid = Services().lookups.ExportGrid)
        exportGrid(this, *ui->cxGrid1);
}

void TFrm_Clt_OpLog::ShowOpLog(QWidget *owner, int recordId, int logFlag)
{
    TFrm_Clt_OpLog log(owner);
    log.LogRecordId = recordId;
    log.LogFlag = logFlag;
    log.exec();
}
