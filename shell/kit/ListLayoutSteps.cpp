#include "ListLayoutSteps.h"

#include "GridView.h"
#include "MemTable.h"

QList<GridColumn> ColumnsOfTable(const MemTable &table)
{
    QList<GridColumn> columns;
    for (int i = 0; i < table.fieldCount(); ++i) {
        GridColumn column;
        column.field = table.field(i).name;
        column.caption = column.field;
        columns << column;
    }
    return columns;
}

QString DataSetLayoutSteps::buildColumns(GridView &grid, const QString &)
{
    grid.clearColumns();
    return QStringLiteral("*");
}

void DataSetLayoutSteps::rowsLoaded(GridView &grid)
{
    if (!grid.table())
        return;
    const QList<GridColumn> columns = ColumnsOfTable(*grid.table());
    QStringList shown, wanted;
    for (const GridColumn &c : grid.columns())
        shown << c.field;
    for (const GridColumn &c : columns)
        wanted << c.field;
    if (shown != wanted && !columns.isEmpty())   // a failed read keeps the columns shown
        grid.setColumns(columns);
}
