/*
 * Wires the hooks in Services().lookups to their implementations and registers three modal windows
 * with the main window under click names. The lambdas keep no state between calls. Each call sets
 * every hook again.
 */
#include "LookupsRegistration.h"

#include "AA_BaseList.h"
#include "Clt_GridCfg.h"
#include "GridHelpers.h"
#include "ConfiguredLayoutSteps.h"
#include "Clt_TreeList.h"
#include "GridColumnConfig.h"
#include "HttpClient.h"
#include "LabelCaptions.h"
#include "LookupPlacement.h"
#include "Main.h"
#include "Services.h"

void RegisterLookups()
{
    LookupServices &lookups = Services().lookups;
    // The dialog counts as confirmed only when it returns 1; any other result gives false.
    lookups.OpenGridCfgDialog.set(
        [](QWidget *owner, const QString &gridName) { return OpenGridCfgDialog(owner, gridName) == 1; });
    lookups.ExportGrid.set([](QWidget *form, GridView &grid) { return ExportGridToFile(form, grid); });
    lookups.MakeListLayoutSteps.set([](const ConfiguredGrids &grids) -> std::unique_ptr<ListLayoutSteps> {
        return std::make_unique<ConfiguredLayoutSteps>(grids, SharedComboImages());
    });
    // The label configuration is read over a fresh client when this hook is called, not when the
    // returned function runs. The rows, possibly empty, are captured by value, so the function can
    // be applied to several containers without another read.
    lookups.ReadLabelCaptions.set([](const QString &gridName) -> std::function<void(QWidget &)> {
        HttpClient client;
        const std::optional<GridColumnConfigs> rows = LoadLabelCfg(client, gridName);
        return [rows](QWidget &container) { ApplyLabelCaptions(container, rows); };
    });
    lookups.PlaceOneColumnLookup.set(PlaceOneColumnLookup);
    lookups.PlaceTwoColumnLookup.set(PlaceTwoColumnLookup);
    // No chosen node gives no pick; otherwise four of the node's fields are copied into the pick.
    lookups.PickCategory.set([](QWidget *owner, const QString &table) -> std::optional<CategoryPick> {
        const std::optional<CategoryNode> node = TFrm_Clt_TreeList::PickCategory(owner, table);
        if (!node)
            return std::nullopt;
        return CategoryPick{node->id, node->name, node->levelCode, node->tableCode};
    });

    // Each window is shown modally, and its handler returns 0 whatever the window did.
    TFrm_Main::RegisterModalWindow(QStringLiteral("B_B_BaseListClick"), [](QWidget *owner) {
        TFrm_AA_BaseList::ShowModal(owner);
        return 0;
    });
    TFrm_Main::RegisterModalWindow(QStringLiteral("B_B_GoodsTypeClick"), [](QWidget *owner) {
        TFrm_Clt_TreeList::ShowManage(owner, QStringLiteral("aa_goodstype"));
        return 0;
    });
    TFrm_Main::RegisterModalWindow(QStringLiteral("B_B_CustomerTypeClick"), [](QWidget *owner) {
        TFrm_Clt_TreeList::ShowManage(owner, QStringLiteral("aa_companytype"));
        return 0;
    });
}
