#pragma once

#include "GridColumn.h"

#include <QString>

// The codes of a grid configuration row and what they stand for.

// d_colproperties 0..8: the name of the editor class the column takes ("TcxTextEditProperties"
// ...); empty for any other code (the column keeps the grid's default editor).
QString PropertiesClassNameOf(int code);
// d_colproperties: the grid's editor kind for it; Default for codes outside 0..8.
ColumnKind ColumnKindOf(int code);

// d_groupfooterkind, d_totalfooterkind: 0 average, 1 count, 2 maximum, 3 minimum, 4 none,
// 5 sum; any other code: none.
SummaryKind SummaryKindOf(int code);

// Where a summary shows: 0 in the group footer, 1 in the group row.
enum class SummaryPosition { Footer, GroupRow };
// d_groupfooterposition, d_totalfooterposition; codes other than 1 show in the footer.
SummaryPosition SummaryPositionOf(int code);
