#include "Registrations.h"

#include "AdminRegistration.h"
#include "AttachmentsRegistration.h"
#include "LookupsRegistration.h"
#include "Main.h"
#include "SamplesRegistration.h"
#include "Services.h"
#include "ShellRegistration.h"
#include "StockRegistration.h"

#include <initializer_list>

namespace {

void DisableCommands(std::initializer_list<const char *> commandIds)
{
    for (const char *id : commandIds)
        TFrm_Main::DisableCommand(QString::fromLatin1(id));
}

void DisableEntries(std::initializer_list<ServiceEntryState *> entries)
{
    for (ServiceEntryState *entry : entries)
        entry->disable();
}

// The subsystems not built yet: their commands stay disabled and their entry points empty.
// Each block gives way to that subsystem's own registration when it arrives.
void DisablePendingSubsystems()
{
    ClientServices &services = Services();
    // Stock documents, quotations and printing.
    DisableCommands({"B_C_StockListClick", "B_C_QueryBJClick", "B_C_QueryRKClick", "B_C_QueryCKClick"});
    DisableEntries({&services.stock.ShowOpLog, &services.stock.ShowInOutDetail});
    // Attachments and data import; "数据导入" of the system menu does nothing.
    DisableCommands({"B_S_InputDataClick"});
    DisableEntries({&services.attachments.ShowAttachments});
}

} // namespace

void RegisterSubsystems()
{
    RegisterShell();
    RegisterLookups();
    RegisterAdmin();
    RegisterStock();
    RegisterAttachments();
    RegisterSamples();
    DisablePendingSubsystems();
}
