/*
 * Recomputes a bill's header totals from its line rows, using one UPDATE whose correlated
 * subqueries sum qty and amt over the lines that share the header's key.
 */
#include "BillTotals.h"

#include "Database.h"
#include "SqlTranslator.h"

#include <QString>
#include <QVariantList>

void storeLineTotals(Database &db, const BillTables &bill, std::optional<qint64> id)
{
    const QString table = sqlg::quoteIdentifier(QString::fromLatin1(bill.table));
    const QString key = sqlg::quoteIdentifier(QString::fromLatin1(bill.key));
    const QString lines = sqlg::quoteIdentifier(QString::fromLatin1(bill.detailTable));
    // The subquery takes %1 as the summed column, %2 as the lines table, %3 as the key and %4 as
    // the header table, so d.key is matched to the row being updated. The ifnull makes a bill with
    // no lines total 0, not null.
    const QString sum = QStringLiteral("(SELECT ifnull(sum(d.%1),0) FROM %2 d WHERE d.%3=%4.%3)");
    QString sql = QStringLiteral("UPDATE %1 SET totalqty=%2, totalamt=%3")
                      .arg(table, sum.arg(QStringLiteral("qty"), lines, key, table), sum.arg(QStringLiteral("amt"), lines, key, table));
    QVariantList params;
    if (id) {
        sql += QStringLiteral(" WHERE %1=?").arg(key);
        params << *id;
    }
    db.run(sql, params);
}
