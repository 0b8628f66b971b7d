#include "GridPlace.h"

#include "GridView.h"
#include "MemTable.h"

qint64 KeyOfRow(const MemTable &rows, const QString &keyField, int tableRow)
{
    return tableRow < 0 || tableRow >= rows.rowCount() || !rows.hasField(keyField) ? 0
                                                                               : rows.value(tableRow, keyField).toLongLong();
}

int RowOfKey(const MemTable &rows, const QString &keyField, qint64 key)
{
    for (int row = 0; key > 0 && row < rows.rowCount(); ++row)
        if (KeyOfRow(rows, keyField, row) == key)
            return row;
    return -1;
}

GridPlace GridPlaceOf(const GridView &grid, const MemTable &rows, const QString &keyField)
{
    GridPlace place{KeyOfRow(rows, keyField, grid.currentRow()), {}};
    for (int tableRow : grid.selectedRows())
        place.ticked << KeyOfRow(rows, keyField, tableRow);
    return place;
}

// Rows are found without moving the table's cursor, which is the grid's current row: the
// current row changes once, and only when its record is still there.
void RestoreGridPlace(GridView &grid, const MemTable &rows, const QString &keyField, const GridPlace &place)
{
    if (const int row = RowOfKey(rows, keyField, place.current); row >= 0)
        grid.setCurrentRow(row);
    QList<int> ticked;
    for (qint64 key : place.ticked)
        if (const int row = RowOfKey(rows, keyField, key); row >= 0)
            ticked << row;
    grid.setSelectedRows(ticked);
}
