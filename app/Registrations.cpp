/*
 * Registers each subsystem in a fixed order, then disables commands that have nothing to do, all
 * before the main window exists.
 */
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

// Each id is converted as Latin-1 text, so ids must be plain ASCII command names.
void DisableCommands(std::initializer_list<const char *> commandIds)
{
    for (const char *id : commandIds)
        TFrm_Main::DisableCommand(QString::fromLatin1(id));
}

// Commands that have nothing to do: "数据导入" of the system menu does nothing.
void DisableIdleCommands()
{
    DisableCommands({"B_S_InputDataClick"});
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
    DisableIdleCommands();
}
