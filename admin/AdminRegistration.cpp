#include "AdminRegistration.h"

#include "Clt_CallboardQuery1.h"
#include "OrgRegistration.h"

void RegisterAdmin()
{
    RegisterCallboardViewer();
    RegisterOrganisation();
}
