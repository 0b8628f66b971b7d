#include "EventLogColumns.h"

#include "Clt_DM2.h"

QList<GridColumn> EventLogColumns()
{
    GridColumn kind;
    kind.field = QStringLiteral("loginflag");
    kind.caption = QStringLiteral("类型");
    kind.width = 90;
    kind.kind = ColumnKind::ImageCombo;
    kind.readOnly = true;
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
