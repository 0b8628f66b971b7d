#pragma once

#include <QString>

// One row (kc_dy, kc_gy): the samples in use whose stock is below their minimum and above their
// maximum, each counted from aa_goods through its partial index alone.
QString stockWarningsSql();
