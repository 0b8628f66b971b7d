#pragma once

#include "GridView.h"

#include <QList>

// The columns of the server's event log (v_xt_log) as the operation log and the system log
// show them: 类型 with the bill-source pictures, 操作员, 操作时间, 单据编号, 事件, read-only, in the
// proportions 90/90/150/150/400 that an auto-fitting grid shares out.
QList<GridColumn> EventLogColumns();
