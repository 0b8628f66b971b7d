#pragma once

#include "GridColumn.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class GridView;
class MemTable;
class QWidget;

// What sets one list's columns apart from another's: the key fields that lead the field
// list, and which column kinds and summaries its rows set up.
struct ColumnBuildVariant {
    QString keyFields;
    bool pictureSettings = false;      // kind 1: centred pictures
    QStringList imageComboFields;      // kind 3: fields with known items ("billsource" ...)
    bool currencySettings = false;     // kind 4: decimals and display format from the row
    bool groupsAndFooters = false;     // grouping, group summaries and footer summaries
    bool subtotalLabel = false;        // the first column's group footers read "小计"
    bool readAllFields = false;        // the rows request reads "*", whatever the columns show
};

// The staff and customer lists: key "staffid" or "companyid".
ColumnBuildVariant PlainColumns(const QString &keyField);
// The bill queries: part 0 the row grid (key "inoutid"), 1 the line grid ("inoutid,inoutdetailid").
ColumnBuildVariant BillQueryColumns(const QString &keyFields, int part);
ColumnBuildVariant MovementColumns();     // "goodsid,by_mid,billtype", grouped, "合计" and "小计"
ColumnBuildVariant StockQueryColumns();   // "goodsid", grouped, "合计"
ColumnBuildVariant SampleListColumns();   // "goodsid", centred pictures, printqty as "待打印"
ColumnBuildVariant SampleMaterialColumns();   // the sample list's lines: "goodsid,goodsmaterialsid"

// The grids of one list whose columns come from the operator's grid configuration: the row
// grid, whose configuration also captions the list's labels, and the optional line grid.
struct ConfiguredGrids {
    QString rowsName;
    ColumnBuildVariant rows;
    QString linesName;                  // empty: no line grid
    ColumnBuildVariant lines;
    bool labels = false;                // the list has labels to caption
};

// The grid services a list window runs in its layout pipeline (configuration, then rows,
// then labels) and for its export. The grid configuration provides the real ones
// (lookups.MakeListLayoutSteps); the fall-back keeps the columns the rows have.
class ListLayoutSteps {
public:
    virtual ~ListLayoutSteps() = default;
    // Worker thread: reads what the grid's columns are built from.
    virtual void loadLayout(const QString &gridName) = 0;
    // UI thread: gives the grid its columns; returns the field list of the rows request.
    virtual QString buildColumns(GridView &grid, const QString &gridName) = 0;
    // UI thread, after every rows load.
    virtual void rowsLoaded(GridView &grid) = 0;
    // UI thread, after the first rows load of a layout: the captions of the labels in container.
    virtual void applyLabels(QWidget &container) = 0;
    // UI thread: the grid's rows to a file the operator picks.
    virtual void exportGrid(GridView &grid, QWidget &window) = 0;
    // UI thread, after buildColumns: whether the operator can configure that grid's columns
    // (it has configuration rows or defaults); lists of fixed columns cannot.
    virtual bool configurable(const QString &) const { return false; }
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

// The steps a list gets unless it sets its own: those of the grid configuration when that
// subsystem is registered and the list names a grid, else DataSetLayoutSteps.
std::unique_ptr<ListLayoutSteps> DefaultLayoutSteps(const ConfiguredGrids &grids);

// One column per field of table, captioned with the field's name.
QList<GridColumn> ColumnsOfTable(const MemTable &table);
