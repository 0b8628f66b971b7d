#pragma once

#include <QIcon>

// The toolbar pictures of the attachment windows, by their place in the toolbar image list:
// 0 add, 1 edit, 2 delete, 3 exit, 4 first, 5 previous, 6 next, 7 last, 8 export,
// 9 pending, 10 sent, 11 failed.
QIcon ToolbarImage(int index);
