#pragma once

#include "MemTable.h"

#include <span>
#include <vector>

// One column of a "PR_Print" data set: its name in the templates, its type and the column of
// the server's view it is read from.
struct PrintColumn {
    const char *name;
    FieldType type;
    const char *source;
};

// The columns "PR_Print" answers for a style kind (0 label, 1 bill), a bill kind (0 stock-in,
// 1 stock-out, 2 quotation) and a part (0 master, 1 detail); none for kinds it does not know.
// Labels have one set for both parts.
std::span<const PrintColumn> PrintDataColumns(int styleKind, int billKind, int part);
std::vector<FieldDef> PrintDataFields(int styleKind, int billKind, int part);
