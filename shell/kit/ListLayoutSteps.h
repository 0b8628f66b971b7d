#pragma once

#include "GridColumn.h"

#include <QList>
#include <QString>

class GridView;
class MemTable;
class QWidget;

// The grid services a list window runs in its layout pipeline (configuration, then rows,
// then labels) and for its export. The grid configuration provides the real ones; the
// default keeps the columns the rows have.
class ListLayoutSteps {
public:
    virtual ~ListLayoutSteps() = default;
    // Worker thread: reads what the grid's columns are built from.
    virtual void loadLayout(const QString &gridName) = 0;
    // UI thread: gives the grid its columns; returns the field list of the rows request.
    virtual QString buildColumns(GridView &grid, const QString &gridName) = 0;
    // UI thread, after every rows load.
    virtual void rowsLoaded(GridView &grid) = 0;
    // UI thread, after the first rows load of a layout: the captions of the window's labels.
    virtual void applyLabels(QWidget &window) = 0;
    // UI thread: the grid's rows to a file the operator picks.
    virtual void exportGrid(GridView &grid, QWidget &window) = 0;
};

// Without a grid configuration: every field is read ("*") and shown under its own name, in
// the order of the rows' fields. No label captions, no export.
class DataSetLayoutSteps : public ListLayoutSteps {
public:
    void loadLayout(const QString &) override {}
    QString buildColumns(GridView &grid, const QString &gridName) override;
    void rowsLoaded(GridView &grid) override;
    void applyLabels(QWidget &) override {}
    void exportGrid(GridView &, QWidget &) override {}
};

// One column per field of table, captioned with the field's name.
QList<GridColumn> ColumnsOfTable(const MemTable &table);
