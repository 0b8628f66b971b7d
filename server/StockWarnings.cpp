#include "StockWarnings.h"

QString stockWarningsSql()
{
    // "minstock<>0" and "maxstock<>0" are the conditions of ix_goods_belowmin and
    // ix_goods_abovemax: written out, they let SQLite count from those indexes.
    return QStringLiteral(
        "SELECT (SELECT count(*) FROM aa_goods WHERE useflag=0 AND minstock<>0 AND stock<minstock),"
        " (SELECT count(*) FROM aa_goods WHERE useflag=0 AND maxstock<>0 AND stock>maxstock)");
}
