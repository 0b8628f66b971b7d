/*
 * Gives a grid the shared styles, from Clt_DM1 when set, and NoDataText.
 */
#include "GridLook.h"

#include "Clt_DM2.h"
#include "GridView.h"
#include "LoginState.h"

void ApplyGridStyles(GridView &grid)
{
    grid.setStyles(Clt_DM1 ? Clt_DM1->cxStyleRepository1 : sharedGridStyles());
    grid.setEmptyText(NoDataText);
}
