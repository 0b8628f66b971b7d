// The client: start-up sequence, then the main window until it ends.
#include "About.h"
#include "Clt_CallboardQuery1.h"
#include "Clt_UpdateLog.h"
#include "Main.h"
#include "PC_UpdateVer.h"
#include "ServerTools.h"
#include "Startup.h"
#include "XT_Welcome.h"

#include <QApplication>

namespace {

// The shell's own windows behind the main window's commands; the other subsystems register
// theirs here as they arrive.
void RegisterWindows()
{
    TFrm_Main::RegisterHomePage([](QWidget *owner) { return new TFrm_XT_Welcome(owner); });
    RegisterServerTools();
    RegisterOnlineUpdate();
    RegisterUpdateLog();
    RegisterCallboardViewer();
    TFrm_Main::RegisterModalWindow("B_M_AboutClick", [](QWidget *owner) {
        TFrm_About about(owner);
        about.exec();
        return 0;
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    RegisterWindows();
    return RunClient(QApplication::arguments());
}
