/*
 * Builds the event log's grid columns: an image combo that maps loginflag 0 and 1 to their texts
 * and bill-source pictures, then four read-only text columns.
 */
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
    // Without the data module the type column has no pictures, but its texts still show.
    if (Clt_DM1)
        kind.images = QList<QPixmap>(Clt_DM1->cxImgs_BillSource.begin(), Clt_DM1->cxImgs_BillSource.end());
    kind.items = {{QVariant(0), 0, QStringLiteral("电脑端")}, {QVariant(1), 1, QStringLiteral("手机端")}};
    const auto text = [](const char *field, const char *caption, int width) {
        return MakeGridColumn(field, caption, width, true);
    };
    return {kind, text("by_op", "操作员", 90), text("opdate", "操作时间", 150), text("billcode", "单据编号", 150),
            text("opcontent", "事件", 400)};
}
