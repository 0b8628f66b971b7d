/*
 * Registers the administration windows with the main window, each under the name of the action
 * that opens it. Modal windows are built on the stack, run with exec and return an int result. The
 * system log is a tab window, created on the heap with its owner as parent. RegisterAdmin calls
 * this together with the notice viewer, organisation, server refresh and server backup
 * registrations.
 */
#include "AdminRegistration.h"

#include "Clt_CallboardList.h"
#include "Clt_CallboardQuery1.h"
#include "Clt_MyCfg.h"
#include "Clt_NoteList.h"
#include "Clt_SysCfg.h"
#include "Clt_SysLog.h"
#include "Main.h"
#include "OrgRegistration.h"
#include "ServerBackup.h"
#include "ServerRefresh.h"

namespace {

// Notices, notes, system settings, system log, my settings.
void RegisterAdministration()
{
    // The notice list and the note list always return 0.
    TFrm_Main::RegisterModalWindow(QStringLiteral("dxBarLargeButton15Click"), [](QWidget *owner) {
        TFrm_Clt_CallboardList list(owner);
        list.exec();
        return 0;
    });
    TFrm_Main::RegisterModalWindow(QStringLiteral("dxBarLargeButton14Click"), [](QWidget *owner) {
        TFrm_Clt_NoteList list(owner);
        list.exec();
        return 0;
    });
    TFrm_Main::RegisterModalWindow(QStringLiteral("B_S_SysSetClick"), [](QWidget *owner) {
        TFrm_Clt_SysCfg settings(owner);
        settings.exec();
        // Only the system settings dialog can return 1, which it does when its settings were
        // saved.
        return settings.Saved ? 1 : 0;
    });
    TFrm_Main::RegisterTabWindow(QStringLiteral("B_S_SysLogClick"),
                                 [](QWidget *owner) -> QWidget * { return new TFrm_Clt_SysLog(owner); });
    TFrm_Main::RegisterModalWindow(QStringLiteral("dxBarLargeButton19Click"), [](QWidget *owner) {
        TFrm_Clt_MyCfg settings(owner);
        settings.exec();
        return 0;
    });
}

}  // namespace

void RegisterAdmin()
{
    // The notice viewer service is set first, then the windows of each subsystem.
    RegisterCallboardViewer();
    RegisterAdministration();
    RegisterOrganisation();
    RegisterServerRefresh();
    RegisterServerBackup();
}
