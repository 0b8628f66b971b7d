/*
 * Builds document numbers from a BillNumberRule: the example is the prefix followed by startno.
 * The prefix is billmark and separator, followed by the date part and the separator again when the
 * code type yields a date part. The two option lists are function statics built on first use, and
 * the normalisers map any value outside them to "自定义" or "0001". Example: code type 年月,
 * dateseparator off, billmark XS, separator "-" and startno 0001 give XS-yyyyMM-0001.
 */
#include "BillNumberRule.h"

const QStringList &BillCodeTypes()
{
    static const QStringList types = {QStringLiteral("年"), QStringLiteral("年月"), QStringLiteral("月年"),
                                      QStringLiteral("年月日"), QStringLiteral("月日年"), QStringLiteral("自定义")};
    return types;
}

const QStringList &BillStartNumbers()
{
    static const QStringList starts = {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("0001"),
                                       QStringLiteral("00001"), QStringLiteral("000001"), QStringLiteral("0000001"),
                                       QStringLiteral("00000001")};
    return starts;
}

QString NormalisedCodeType(const QString &codetype)
{
    return BillCodeTypes().contains(codetype) ? codetype : QStringLiteral("自定义");
}

QString NormalisedStartNumber(const QString &startno)
{
    return BillStartNumbers().contains(startno) ? startno : QStringLiteral("0001");
}

QString BillDatePart(const BillNumberRule &rule, const QDate &date)
{
    // dateseparator affects only the joints inside the date part; the separator around the date
    // part is always written.
    const QString s = rule.dateseparator ? rule.separator : QString();
    const QString y = date.toString(QStringLiteral("yyyy"));
    const QString m = date.toString(QStringLiteral("MM"));
    const QString d = date.toString(QStringLiteral("dd"));
    const QString &type = rule.codetype;
    if (type == QStringLiteral("年"))
        return y;
    if (type == QStringLiteral("年月"))
        return y + s + m;
    if (type == QStringLiteral("月年"))
        return m + s + y;
    if (type == QStringLiteral("年月日"))
        return y + s + m + s + d;
    if (type == QStringLiteral("月日年"))
        return m + s + d + s + y;
    // 自定义 and any unlisted type give an empty part, so the prefix also drops the separator that
    // would follow the date.
    return QString();
}

QString BillNumberPrefix(const BillNumberRule &rule, const QDate &date)
{
    const QString datePart = BillDatePart(rule, date);
    const QString head = rule.billmark + rule.separator;
    // Example: billmark XS, separator "-", type 年月日 with dateseparator on gives "XS-yyyy-MM-dd-";
    // with an empty date part it gives "XS-".
    return datePart.isEmpty() ? head : head + datePart + rule.separator;
}

QString BillNumberExample(const BillNumberRule &rule, const QDate &date)
{
    // startno is used exactly as stored; only NormalisedStartNumber brings it back to the listed
    // starts.
    return BillNumberPrefix(rule, date) + rule.startno;
}
