/*
 * Builds a list's layout from the operator's grid configuration. loadLayout reads one grid's
 * configuration rows into that grid's table and, for the row grid, its label captions.
 * buildColumns later turns the same grid's rows into columns, records whether any existed and
 * closes the table, so loadLayout must come before buildColumns for each grid. applyLabels only
 * uses labels that loadLayout read.
 */
#include "ConfiguredLayoutSteps.h"

#include "Clt_DM2.h"
#include "GridHelpers.h"
#include "GridView.h"
#include "HttpClient.h"
#include "LabelCaptions.h"

ConfiguredLayoutSteps::ConfiguredLayoutSteps(const ConfiguredGrids &grids, const ComboImages &images)
    : grids_(grids), images_(images)
{
}

bool ConfiguredLayoutSteps::isLines(const QString &gridName) const
{
    // Only a non-empty lines name that matches, and differs from the rows name, selects the lines
    // grid; every other name goes to the rows grid.
    return !grids_.linesName.isEmpty() && gridName == grids_.linesName && gridName != grids_.rowsName;
}

void ConfiguredLayoutSteps::loadLayout(const QString &gridName)
{
    HttpClient client;
    const bool lines = isLines(gridName);
    LoadGridCfgTable(lines ? linesConfig_ : rowsConfig_, client, gridName, true);
    // Labels are read only for the row grid, and only when grids_.labels asks for them.
    if (!lines && grids_.labels) {
        labels_ = LoadLabelCfg(client, gridName);
        labelsRead_ = true;
    }
}

bool ConfiguredLayoutSteps::configurable(const QString &gridName) const
{
    return isLines(gridName) ? linesConfigured_ : rowsConfigured_;
}

QString ConfiguredLayoutSteps::buildColumns(GridView &grid, const QString &gridName)
{
    const bool lines = isLines(gridName);
    MemTable &config = lines ? linesConfig_ : rowsConfig_;
    const ColumnBuildVariant &variant = lines ? grids_.lines : grids_.rows;
    const QString fields = BuildGridColumnsFromConfig(config, grid, grid.table(), variant, images_);
    (lines ? linesConfigured_ : rowsConfigured_) = config.isOpen() && config.rowCount() > 0;
    // After this close, a second buildColumns without a new loadLayout would see a closed table
    // and mark the grid unconfigured.
    config.close();
    // With readAllFields the columns are still built, but "*" is returned instead of their field
    // list.
    return variant.readAllFields ? QStringLiteral("*") : fields;
}

void ConfiguredLayoutSteps::applyLabels(QWidget &container)
{
    if (labelsRead_)
        ApplyLabelCaptions(container, labels_);
}

void ConfiguredLayoutSteps::exportGrid(GridView &grid, QWidget &window)
{
    ExportGridToFile(&window, grid);
}

ComboImages SharedComboImages()
{
    // Before the data module exists, every image list is empty.
    if (!Clt_DM1)
        return {};
    return {QList<QPixmap>(Clt_DM1->cxImgs_BillSource.begin(), Clt_DM1->cxImgs_BillSource.end()),
            QList<QPixmap>(Clt_DM1->cxImgs_BillStatus.begin(), Clt_DM1->cxImgs_BillStatus.end()),
            QList<QPixmap>(Clt_DM1->cxImgs_PrintStatus.begin(), Clt_DM1->cxImgs_PrintStatus.end())};
}
