#pragma once

#include <QDateTime>
#include <QString>

class Database;

struct BillNumberRule {
    QString billmark;
    QString codetype;
    QString separator;
    QString startno;
    bool dateseparator = false;
};

// billmark [S] date part [S] serial, the date part as codetype and dateseparator say.
QString billNumberPrefix(const BillNumberRule &rule, const QDate &today);

// The next unused number of series billId (xt_billconfig) for table's tablecode;
// must run inside the caller's transaction. Throws DbError when the series has no rule.
QString nextBillNumber(Database &db, qint64 billId, const QString &table, const QDateTime &now);
