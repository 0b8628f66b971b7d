#pragma once

#include "GridColumn.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

class GridView;
class MemTable;

// Codes of the grid configuration rows.
ColumnKind ColumnKindOf(int code);              // d_colproperties 0..8
SummaryKind SummaryKindOf(int code);            // 0 average, 1 count, 2 max, 3 min, 4 none, 5 sum
bool SummaryInGroupRow(int positionCode);       // 0 in the group footer, 1 in the group row

// What sets one list's columns apart from another's: the key fields that lead the field
// list, and which column kinds and summaries its rows set up.
struct ColumnBuildVariant {
    QString keyFields;
    bool pictureSettings = false;      // kind 1: centred pictures
    QStringList imageComboFields;      // kind 3: fields with known items ("billsource" ...)
    bool currencySettings = false;     // kind 4: decimals and display format from the row
    bool groupsAndFooters = false;     // grouping, group summaries and footer summaries
    bool subtotalLabel = false;        // the first column's group footers read "小计"
};

// The staff and customer lists: key "staffid" or "companyid".
ColumnBuildVariant PlainColumns(const QString &keyField);
// The bill queries: part 0 the row grid (key "inoutid"), 1 the line grid ("inoutid,inoutdetailid").
ColumnBuildVariant BillQueryColumns(const QString &keyFields, int part);
ColumnBuildVariant MovementColumns();     // "goodsid,by_mid,billtype", grouped, "合计" and "小计"
ColumnBuildVariant StockQueryColumns();   // "goodsid", grouped, "合计"

// The pictures of the image-combo columns.
struct ComboImages {
    QList<QPixmap> billSource;    // 0 "电脑端", 1 "手机端"
    QList<QPixmap> billStatus;    // 0 "待审核"
    QList<QPixmap> printStatus;   // 0 "待打印"
};

struct GridBuild {
    QList<GridColumn> columns;
    QList<int> groupColumns;      // outermost first
    QString fields;               // the rows request's field list
    bool footer = false;          // some column has a footer summary
};

// Columns from configuration rows (the s_gridcfg columns; the rows to show, in their order).
// One column per row, nothing de-duplicated: the field list is the key fields, then every
// row's s_truecolname and, when set, its s_bycolname. The last grouped row is the outermost
// grouping. With groups and footers, the first row without a footer of its own reads "合计"
// in the footer (and, with the subtotal label, "小计" in every group footer).
GridBuild BuildColumnsFromConfig(const MemTable &config, const ColumnBuildVariant &variant,
                                 const ComboImages &images = {});

// Rebuilds grid from the rows: the target table's rows no longer match and are closed, every
// column, grouping and summary of a previous build goes. Returns the field list.
QString BuildGridColumnsFromConfig(const MemTable &config, GridView &grid, MemTable *target,
                                   const ColumnBuildVariant &variant, const ComboImages &images = {});
