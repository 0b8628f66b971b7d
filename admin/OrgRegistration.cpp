/*
 * Fills the main window's command tables and the admin services with the organisation windows. The
 * staff and customer lists open as tabs, while the department list and the password change run as
 * modal dialogs. The three edit services each run a record editor modally. Each registration only
 * stores a function, and nothing opens until the main window or a lookup calls it.
 */
#include "OrgRegistration.h"

#include "AA_StaffList.h"
#include "Clt_CompanyEdit1.h"
#include "Clt_CompanyList.h"
#include "Clt_DepartmentEdit1.h"
#include "Clt_DepartmentList.h"
#include "Clt_StaffEdit1.h"
#include "Clt_UserChangePWD.h"
#include "Main.h"
#include "RecordSink.h"
#include "Services.h"

namespace {

// An editMode of 0 passes 0 as the editor's first argument and any other value passes 1. The
// editor lives on the stack, so it is gone once exec returns.
template <class Editor>
void runEditor(QWidget *owner, int editMode, RecordSink &sink)
{
    Editor editor(editMode == 0 ? 0 : 1, &sink, owner);
    editor.exec();
}

// Always returns 0, whatever the dialog's result was.
template <class Dialog>
int runModal(QWidget *owner)
{
    Dialog dialog(owner);
    dialog.exec();
    return 0;
}

} // namespace

void RegisterOrganisation()
{
    TFrm_Main::RegisterModalWindow(QStringLiteral("B_B_DepartmentListClick"), runModal<TFrm_Clt_DepartmentList>);
    TFrm_Main::RegisterTabWindow(QStringLiteral("B_B_StaffListClick"),
                                 [](QWidget *owner) { return new TFrm_AA_StaffList(owner); });
    TFrm_Main::RegisterTabWindow(QStringLiteral("B_B_CustomerListClick"),
                                 [](QWidget *owner) { return new TFrm_Clt_CompanyList(owner); });
    TFrm_Main::RegisterModalWindow(QStringLiteral("B_S_EditMyPWDClick"), runModal<TFrm_Clt_UserChangePWD>);
    AdminServices &admin = Services().admin;
    admin.EditDepartment.set(runEditor<TFrm_Clt_DepartmentEdit1>);
    admin.EditStaff.set(runEditor<TFrm_AA_StaffEdit1>);
    admin.EditCompany.set(runEditor<TFrm_Clt_CompanyEdit1>);
}
