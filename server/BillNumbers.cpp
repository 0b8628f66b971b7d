/*
 * Issues numbers for document series. firstFreeNumber reads the series rule from xt_billconfig and
 * adds the department's mark when departmentlimit is set. It then builds the prefix and the
 * counter key, and walks serials upward from the stored lastno until the code is absent from the
 * target table. nextBillNumber writes the chosen serial back to sys_billno under the counter key.
 * previewBillNumber returns the same code without writing anything.
 */
#include "BillNumbers.h"

#include "Database.h"
#include "SqlTranslator.h"

namespace {

// The ifnull defaults turn missing text settings into empty strings before they are normalised.
// The last three columns are integers, where any nonzero value means true.
SeriesRule readSeriesRule(Database &db, qint64 billId)
{
    Statement s = db.query(QStringLiteral("SELECT ifnull(billmark,''), ifnull(codetype,''), ifnull(separator,''), "
                                          "ifnull(startno,''), dateseparator, notype, departmentlimit "
                                          "FROM xt_billconfig WHERE billid=?"),
                           {billId});
    // A billid with no configuration row throws, so no number is made without a rule.
    if (!s.step())
        throw DbError("no numbering rule for this series");
    SeriesRule rule;
    // The braces fill BillNumberRule in the order of selected columns 0 to 4, so reordering either
    // side shifts the values.
    rule.number = {s.text(0), NormalisedCodeType(s.text(1)), s.text(2), NormalisedStartNumber(s.text(3)),
                   s.integer(4) != 0};
    rule.notype = s.integer(5) != 0;
    rule.departmentlimit = s.integer(6) != 0;
    return rule;
}

// The department's own mark, else its number; empty without a department.
QString departmentMark(Database &db, qint64 departmentId)
{
    if (departmentId <= 0)
        return QString();
    return db.scalar(QStringLiteral("SELECT coalesce(nullif(billmark,''), tablecode, '') FROM aa_department "
                                    "WHERE departmentid=?"),
                     {departmentId})
        .toString();
}

BillNumberRule withDepartment(const SeriesRule &rule, const QString &departmentMark)
{
    BillNumberRule number = rule.number;
    // The mark is appended to billmark, so it comes before the date part in both the prefix and
    // the counter key. Without departmentlimit, a given mark is ignored.
    if (rule.departmentlimit)
        number.billmark += departmentMark;
    return number;
}

}  // namespace

QString seriesPrefix(const SeriesRule &rule, const QDate &date, const QString &departmentMark)
{
    return BillNumberPrefix(withDepartment(rule, departmentMark), date);
}

QString seriesCounterKey(const SeriesRule &rule, const QDate &date, const QString &departmentMark)
{
    // Without notype the counter key is the full prefix, so each new date part starts a counter of
    // its own.
    if (!rule.notype)
        return seriesPrefix(rule, date, departmentMark);
    const BillNumberRule number = withDepartment(rule, departmentMark);
    // A key no prefix can equal, so the running counter never meets a per-period one.
    return number.billmark + number.separator + QStringLiteral("\x1f*");
}

// Forwards the plain rule, with no department or series options.
QString billNumberPrefix(const BillNumberRule &rule, const QDate &today)
{
    return BillNumberPrefix(rule, today);
}

namespace {

// nextBillNumber stores counterKey and serial, and returns code.
struct TakenNumber {
    QString code;
    QString counterKey;
    qint64 serial = 0;
};

TakenNumber firstFreeNumber(Database &db, const BillNumberRequest &request)
{
    const SeriesRule rule = readSeriesRule(db, request.billId);
    // The department is only looked up when the rule puts its mark in the number.
    const QString mark = rule.departmentlimit ? departmentMark(db, request.departmentId) : QString();
    const QDate date = request.now.date();
    const QString prefix = seriesPrefix(rule, date, mark);
    TakenNumber n;
    n.counterKey = seriesCounterKey(rule, date, mark);
    // A lastno that converts to 0, as a null does, makes the first serial max(1, startno).
    const qint64 last = db.scalar(QStringLiteral("SELECT lastno FROM sys_billno WHERE billid=? AND prefix=?"),
                                  {request.billId, n.counterKey})
                            .toLongLong();
    const QString &startno = rule.number.startno;
    // The table and column are quoted identifiers because SQL cannot bind names as parameters.
    const QString exists = QStringLiteral("SELECT count(*) FROM ") + sqlg::quoteIdentifier(request.table)
                           + QStringLiteral(" WHERE ") + sqlg::quoteIdentifier(request.codeColumn) + QStringLiteral("=?");
    // A number typed in by hand may already hold the next serial: pass over it.
    for (n.serial = std::max(last + 1, startno.toLongLong());; ++n.serial) {
        // The width is startno's length. With startno "0001", serial 12 gives "0012". A wider
        // serial is not cut, so 12345 stays "12345".
        n.code = prefix + QString::number(n.serial).rightJustified(int(startno.size()), u'0');
        if (db.scalar(exists, {n.code}).toInt() == 0)
            break;
    }
    return n;
}

}  // namespace

QString nextBillNumber(Database &db, const BillNumberRequest &request)
{
    const TakenNumber n = firstFreeNumber(db, request);
    // Stores the serial actually used, not lastno+1, so the numbers passed over are not tried
    // again. The conflict clause needs (billid, prefix) to be unique.
    db.run(QStringLiteral("INSERT INTO sys_billno (billid, prefix, lastno) VALUES (?,?,?) "
                          "ON CONFLICT(billid, prefix) DO UPDATE SET lastno=excluded.lastno"),
           {request.billId, n.counterKey, n.serial});
    return n.code;
}

// Writes no counter, so the code can differ from what a later nextBillNumber returns if numbers
// are taken in between.
QString previewBillNumber(Database &db, const BillNumberRequest &request)
{
    return firstFreeNumber(db, request).code;
}

QString nextBillNumber(Database &db, qint64 billId, const QString &table, const QDateTime &now)
{
    BillNumberRequest request;
    request.billId = billId;
    request.table = table;
    request.now = now;
    return nextBillNumber(db, request);
}

qint64 recordSeries(QStringView table)
{
    static const std::pair<const char *, qint64> series[] = {{"aa_goods", 1}, {"aa_company", 2}, {"aa_staff", 3}};
    // Case is ignored, so "AA_GOODS" also maps to 1.
    for (const auto &[name, id] : series)
        if (table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return id;
    return 0;
}
