#include "AdminRegistration.h"

#include "Clt_CallboardQuery1.h"

void RegisterAdmin()
{
    RegisterCallboardViewer();
}
