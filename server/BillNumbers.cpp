#include "BillNumbers.h"

#include "Database.h"
#include "SqlTranslator.h"

QString billNumberPrefix(const BillNumberRule &rule, const QDate &today)
{
    const QString sep = rule.dateseparator ? rule.separator : QString();
    const QString y = today.toString(QStringLiteral("yyyy"));
    const QString m = today.toString(QStringLiteral("MM"));
    const QString d = today.toString(QStringLiteral("dd"));
    QString datePart;
    if (rule.codetype == QStringLiteral("年"))
        datePart = y;
    else if (rule.codetype == QStringLiteral("年月"))
        datePart = y + sep + m;
    else if (rule.codetype == QStringLiteral("月年"))
        datePart = m + sep + y;
    else if (rule.codetype == QStringLiteral("年月日"))
        datePart = y + sep + m + sep + d;
    else if (rule.codetype == QStringLiteral("月日年"))
        datePart = m + sep + d + sep + y;
    return datePart.isEmpty() ? rule.billmark + rule.separator : rule.billmark + rule.separator + datePart + rule.separator;
}

QString nextBillNumber(Database &db, qint64 billId, const QString &table, const QDateTime &now)
{
    Statement s = db.query(QStringLiteral("SELECT ifnull(billmark,''), ifnull(codetype,''), ifnull(separator,''), "
                                          "ifnull(startno,'0001'), dateseparator FROM xt_billconfig WHERE billid=?"),
                           {billId});
    if (!s.step())
        throw DbError("no numbering rule for this series");
    BillNumberRule rule{s.text(0), s.text(1), s.text(2), s.text(3), s.integer(4) != 0};
    if (rule.startno.isEmpty())
        rule.startno = QStringLiteral("0001");
    const QString prefix = billNumberPrefix(rule, now.date());
    qint64 last = db.scalar(QStringLiteral("SELECT lastno FROM sys_billno WHERE billid=? AND prefix=?"), {billId, prefix})
                      .toLongLong();
    qint64 next = std::max(last + 1, rule.startno.toLongLong());
    const QString exists = QStringLiteral("SELECT count(*) FROM ") + sqlg::quoteIdentifier(table)
                           + QStringLiteral(" WHERE tablecode=?");
    QString code;
    for (;; ++next) {
        code = prefix + QString::number(next).rightJustified(int(rule.startno.size()), u'0');
        if (db.scalar(exists, {code}).toInt() == 0)
            break;
    }
    db.run(QStringLiteral("INSERT INTO sys_billno (billid, prefix, lastno) VALUES (?,?,?) "
                          "ON CONFLICT(billid, prefix) DO UPDATE SET lastno=excluded.lastno"),
           {billId, prefix, next});
    return code;
}
