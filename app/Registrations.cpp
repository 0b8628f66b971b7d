#include "Registrations.h"

#include "AdminRegistration.h"
#include "LookupsRegistration.h"
#include "Main.h"
#include "Services.h"
#include "ShellRegistration.h"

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
    // Sample records.
    DisableCommands({"B_B_GoodsListClick"});
    DisableEntries({&services.samples.PickSamples});
    // Stock documents, quotations and printing.
    DisableCommands({"B_C_StockListClick", "B_C_NewBJClick", "B_C_QueryBJClick", "B_C_NewRKClick",
                     "B_C_QueryRKClick", "B_C_NewCKClick", "B_C_QueryCKClick", "dxBarLargeButton17Click"});
    DisableEntries({&services.stock.ShowOpLog, &services.stock.PrintBillReport, &services.stock.PrintLabelReport,
                    &services.stock.ShowInOutDetail});
    // Attachments and data import.
    DisableCommands({"B_B_CustomerInputClick", "B_B_Input_GoodsInfoClick", "B_B_Input_GoodsPic1Click",
                     "B_S_InputDataClick"});
    DisableEntries({&services.attachments.ShowAttachments});
    // Organisation and administration: what is not built of it yet.
    DisableCommands({"B_B_DepartmentListClick", "B_B_StaffListClick", "B_B_CustomerListClick",
                     "dxBarLargeButton14Click", "dxBarLargeButton15Click", "dxBarLargeButton19Click",
                     "B_S_SysSetClick", "B_S_SysLogClick", "B_S_EditMyPWDClick"});
    DisableEntries({&services.admin.EditDepartment, &services.admin.EditStaff, &services.admin.EditCompany});
}

} // namespace

void RegisterSubsystems()
{
    RegisterShell();
    RegisterLookups();
    RegisterAdmin();
    DisablePendingSubsystems();
}
