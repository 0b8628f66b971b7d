#pragma once

#include "GridColumnConfig.h"
#include "GridColumnsBuilder.h"
#include "ListLayoutSteps.h"
#include "MemTable.h"

#include <optional>

// The layout steps of a list from the operator's grid configuration: the shown configuration
// rows of each grid are read on the layout worker and turned into the grid's columns and field
// list on the UI thread; the row grid's label rows, read on the same worker, caption the list's
// labels; the export writes the grid to a file the operator picks. One object per layout load,
// so the rows a load reads are only ever built by that load.
class ConfiguredLayoutSteps : public ListLayoutSteps {
public:
    ConfiguredLayoutSteps(const ConfiguredGrids &grids, const ComboImages &images);

    void loadLayout(const QString &gridName) override;
    QString buildColumns(GridView &grid, const QString &gridName) override;
    void rowsLoaded(GridView &) override {}
    void applyLabels(QWidget &container) override;
    void exportGrid(GridView &grid, QWidget &window) override;
    bool configurable(const QString &gridName) const override;

private:
    bool isLines(const QString &gridName) const;

    ConfiguredGrids grids_;
    ComboImages images_;
    MemTable rowsConfig_;
    MemTable linesConfig_;
    bool rowsConfigured_ = false;
    bool linesConfigured_ = false;
    bool labelsRead_ = false;
    std::optional<GridColumnConfigs> labels_;
};

// The images of the image-combo columns from the shared data module (none before it exists).
ComboImages SharedComboImages();
