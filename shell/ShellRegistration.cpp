/*
 * Registers the shell's pieces with the main window: the welcome home page, the server tools, the
 * online update, the update log and the modal About box. It also fills two shell service entries.
 */
#include "ShellRegistration.h"

#include "About.h"
#include "Clt_UpdateLog.h"
#include "Main.h"
#include "PC_UpdateVer.h"
#include "ServerTools.h"
#include "Services.h"
#include "XT_Welcome.h"

void RegisterShell()
{
    TFrm_Main::RegisterHomePage([](QWidget *owner) { return new TFrm_XT_Welcome(owner); });
    RegisterServerTools();
    RegisterOnlineUpdate();
    RegisterUpdateLog();
    TFrm_Main::RegisterModalWindow("B_M_AboutClick", [](QWidget *owner) {
        TFrm_About about(owner);
        about.exec();
        return 0;
    });
    // Both entries do nothing while Frm_Main is null.
    Services().shell.QuitClient.set([] {
        if (Frm_Main)
            Frm_Main->QuitClient();
    });
    Services().shell.ReloadSettings.set([] {
        if (Frm_Main)
            Frm_Main->ReloadSettings();
    });
}
