#pragma once

#include "GridColumn.h"
#include "ListLayoutSteps.h"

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
