#include "LookupsRegistration.h"

#include "Clt_GridCfg.h"
#include "GridHelpers.h"
#include "ConfiguredLayoutSteps.h"
#include "Services.h"

void RegisterLookups()
{
    Services().lookups.OpenGridCfgDialog.set([](const QString &gridName) { return OpenGridCfgDialog(gridName) == 1; });
    Services().lookups.ExportGrid.set([](QWidget *form, GridView &grid) { return ExportGridToFile(form, grid); });
    Services().lookups.MakeListLayoutSteps.set([](const ConfiguredGrids &grids) -> std::unique_ptr<ListLayoutSteps> {
        return std::make_unique<ConfiguredLayoutSteps>(grids, SharedComboImages());
    });
}
