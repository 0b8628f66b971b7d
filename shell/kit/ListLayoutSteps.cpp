/*
 * Builds the ColumnBuildVariant presets that give each list its key fields and column settings,
 * chooses a list's layout steps, and implements the fall-back DataSetLayoutSteps. That fall-back
 * clears the grid's columns when they are built and asks for every field. After each rows load it
 * rebuilds the columns from the table's own fields.
 */
#include "ListLayoutSteps.h"

#include "GridView.h"
#include "MemTable.h"
#include "Services.h"

ColumnBuildVariant PlainColumns(const QString &keyField)
{
    ColumnBuildVariant v;
    v.keyFields = keyField;
    v.pictureSettings = true;
    return v;
}

ColumnBuildVariant SampleListColumns()
{
    // Starts from PlainColumns, so the sample list keeps its centred pictures and only adds
    // printqty.
    ColumnBuildVariant v = PlainColumns(QStringLiteral("goodsid"));
    v.imageComboFields = {QStringLiteral("printqty")};
    return v;
}

ColumnBuildVariant SampleMaterialColumns()
{
    ColumnBuildVariant v;
    v.keyFields = QStringLiteral("goodsid,goodsmaterialsid");
    return v;
}

ColumnBuildVariant BillQueryColumns(const QString &keyFields, int part)
{
    ColumnBuildVariant v;
    v.keyFields = keyFields;
    // Only part 0, the row grid, gets the source and state combos; any other part keeps just the
    // currency settings.
    if (part == 0)
        v.imageComboFields = {QStringLiteral("billsource"), QStringLiteral("billstate"), QStringLiteral("printqty")};
    v.currencySettings = true;
    return v;
}

ColumnBuildVariant MovementColumns()
{
    ColumnBuildVariant v;
    v.keyFields = QStringLiteral("goodsid,by_mid,billtype");
    v.imageComboFields = {QStringLiteral("billsource")};
    v.currencySettings = true;
    v.groupsAndFooters = true;
    v.subtotalLabel = true;
    return v;
}

ColumnBuildVariant StockQueryColumns()
{
    ColumnBuildVariant v;
    v.keyFields = QStringLiteral("goodsid");
    v.pictureSettings = true;
    v.currencySettings = true;
    v.groupsAndFooters = true;
    return v;
}

std::unique_ptr<ListLayoutSteps> DefaultLayoutSteps(const ConfiguredGrids &grids)
{
    const auto &make = Services().lookups.MakeListLayoutSteps;
    // The registered factory is asked only when the list names a row grid; a missing factory or a
    // null result falls back to DataSetLayoutSteps.
    if (!grids.rowsName.isEmpty() && make)
        if (std::unique_ptr<ListLayoutSteps> steps = make(grids))
            return steps;
    return std::make_unique<DataSetLayoutSteps>();
}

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
    // The grid is left without columns here; rowsLoaded fills them once the table has fields.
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
    // Field names are compared in order, so a grid already showing a, b over a table with fields
    // a, b is not given new columns.
    if (shown != wanted && !columns.isEmpty())   // a failed read keeps the columns shown
        grid.setColumns(columns);
}
