#pragma once

#include "BillNumberRule.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

class Database;

// The numbering engine of every series of xt_billconfig: samples 1, customers 2, staff 3,
// stock-in 4, stock-out 5, quotations 6. Numbers come from the rule as it is when the number is
// taken, so a changed rule applies from the next number on.

// A series' rule with the options that decide which counter a number comes from.
struct SeriesRule {
    BillNumberRule number;
    bool notype = false;           // one counter across all periods instead of one per period
    bool departmentlimit = false;  // one counter per department, its mark in the number
};

// The number's text before the serial: billmark, the department's mark, then as BillNumberPrefix.
QString seriesPrefix(const SeriesRule &rule, const QDate &date, const QString &departmentMark);
// The counter a number of that prefix is taken from: the prefix itself, or with notype the part
// before the date.
QString seriesCounterKey(const SeriesRule &rule, const QDate &date, const QString &departmentMark);

// billmark [S] date part [S]: kept for the callers that want the plain prefix.
QString billNumberPrefix(const BillNumberRule &rule, const QDate &today);

// The series that numbers the records of table when they are saved (samples 1, customers 2,
// staff 3); 0 for any other table. A record's save takes numbers from that series only.
qint64 recordSeries(QStringView table);

struct BillNumberRequest {
    qint64 billId = 0;
    QString table;                                  // where the numbers are stored
    QString codeColumn = QStringLiteral("tablecode");
    qint64 departmentId = 0;                        // used under departmentlimit
    QDateTime now;
};

// The next unused number of the request's series; must run inside the caller's transaction
// (which serialises the counter). Throws DbError when the series has no rule.
QString nextBillNumber(Database &db, const BillNumberRequest &request);
// The number nextBillNumber would give now, without taking it.
QString previewBillNumber(Database &db, const BillNumberRequest &request);
// The same for table's tablecode, without a department.
QString nextBillNumber(Database &db, qint64 billId, const QString &table, const QDateTime &now);
