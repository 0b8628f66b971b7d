#include "LookupsRegistration.h"

#include "Clt_GridCfg.h"
#include "Services.h"

void RegisterLookups()
{
    Services().lookups.OpenGridCfgDialog.set([](const QString &gridName) { return OpenGridCfgDialog(gridName) == 1; });
}
