/*
 * Registers the main window's import commands as modal windows: two command ids open the
 * sheet-import wizard, each with its own import kind, and a third opens the file-import dialog
 * with ReferBillType 0.
 */
#include "ImportsRegistration.h"

#include "Clt_InputData1.h"
#include "Clt_InputFile1.h"
#include "Main.h"

namespace {

void registerSheetImport(const char *commandId, int importKind)
{
    // importKind is captured by value, so each command keeps its own kind after this function
    // returns.
    TFrm_Main::RegisterModalWindow(QString::fromLatin1(commandId), [importKind](QWidget *owner) {
        TFrm_Clt_InputData1 wizard(owner, importKind);
        wizard.exec();
        return 0;
    });
}

}  // namespace

void RegisterImports()
{
    registerSheetImport("B_B_Input_GoodsInfoClick", ImportKinds::Samples);
    registerSheetImport("B_B_CustomerInputClick", ImportKinds::Customers);
    TFrm_Main::RegisterModalWindow(QStringLiteral("B_B_Input_GoodsPic1Click"), [](QWidget *owner) {
        TFrm_Clt_InputFile1 dialog(owner);
        dialog.ReferBillType = 0;
        dialog.exec();
        return 0;
    });
}
