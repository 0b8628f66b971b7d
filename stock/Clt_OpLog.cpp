#include "Clt_OpLog.h"

#include "ui_Clt_OpLog.h"

#include "Clt_DM2.h"
#include "GridView.h"
#include "Services.h"

namespace {

QList<GridColumn> OpLogColumns()
{
    GridColumn kind;
    kind.field = QStringLiteral("loginflag");
    kind.caption = QStringLiteral("类型");
    kind.width = 90;
    kind.kind = ColumnKind::ImageCombo;
    if (Clt_DM1)
        kind.images = QList<QPixmap>(Clt_DM1->cxImgs_BillSource.begin(), Clt_DM1->cxImgs_BillSource.end());
    kind.items = {{QVariant(0), 0, QStringLiteral("电脑端")}, {QVariant(1), 1, QStringLiteral("手机端")}};
    auto text = [](const char *field, const char *caption, int width) {
        GridColumn c;
        c.field = QLatin1String(field);
        c.caption = QString::fromUtf8(caption);
        c.width = width;
        c.readOnly = true;
        return c;
    };
    return {kind, text("by_op", "操作员", 90), text("opdate", "操作时间", 150), text("billcode", "单据编号", 150),
            text("opcontent", "事件", 400)};
}

} // namespace

TFrm_Clt_OpLog::TFrm_Clt_OpLog(QWidget *owner) : ModalRowList(owner), ui(std::make_unique<Ui::Frm_Clt_OpLog>())
{
    ui->setupUi(this);
    SetGrid(ui->cxGrid1);
    ui->cxGrid1->setColumns(OpLogColumns());
    ui->cxGrid1->setAutoFitColumns(true);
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

void TFrm_Clt_OpLog::ShowOpLog(int recordId, int logFlag)
{
    TFrm_Clt_OpLog log;
    log.LogRecordId = recordId;
    log.LogFlag = logFlag;
    log.exec();
}
