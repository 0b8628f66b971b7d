#pragma once

#include <QList>
#include <QString>

class GridView;
class MemTable;

// The record key in keyField of rows' table row; 0 for no row or no such field.
qint64 KeyOfRow(const MemTable &rows, const QString &keyField, int tableRow);
// The table row of the record key; -1 when none.
int RowOfKey(const MemTable &rows, const QString &keyField, qint64 key);

// A grid's current and ticked rows by record key: while a step runs, rows of records deleted
// elsewhere may leave and others move.
struct GridPlace {
    qint64 current = 0;
    QList<qint64> ticked;
};
GridPlace GridPlaceOf(const GridView &grid, const MemTable &rows, const QString &keyField);
// The current row and the ticks again, on the rows their records still have; a current row
// whose record left leaves the current row where it is.
void RestoreGridPlace(GridView &grid, const MemTable &rows, const QString &keyField, const GridPlace &place);
