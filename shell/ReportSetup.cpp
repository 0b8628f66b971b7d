/*
 * Adds three functions to the report function list. Each comes with its declaration text, a
 * caption, a description and a lambda over the argument list. Missing arguments reach the lambdas
 * as null values through QVariantList::value.
 */
#include "ReportSetup.h"

#include "ReportFunctions.h"
#include "ReportMessages.h"
#include "TextHelpers.h"

#include <algorithm>

void RegisterReportFunctions(ReportFunctions &functions)
{
    functions.add(QStringLiteral("AmtToCN"),
                  {QStringLiteral("function AmtToCN(dAmt: Double): String;"), QStringLiteral("小写金额转大写"),
                   QStringLiteral("小写金额转大写的函数"),
                   [](const QVariantList &a) { return QVariant(AmountToCapital(reportNumber(a.value(0)))); }});
    functions.add(QStringLiteral("NumToCN"),
                  {QStringLiteral("function NumToCN(sTmp: String): String;"), QStringLiteral("数字转大写"),
                   QStringLiteral("数字转大写的函数"),
                   [](const QVariantList &a) { return QVariant(CapitalDigit(reportText(a.value(0)))); }});
    functions.add(QStringLiteral("AmtToNum"),
                  {QStringLiteral("function AmtToNum(iFlag: Integer,dMoney: Double): String;"),
                   QStringLiteral("金额转数字"), QStringLiteral("金额转数字的函数"), [](const QVariantList &a) {
                       // Places run 0..9; anything else has no digit, however large.
                       const std::optional<qint64> place = reportInteger(a.value(0));
                       // A place that does not read as an integer gives a report error that names
                       // the function and the argument as text.
                       if (!place)
                           return reportError(reportMessage(ReportMessage::IntegerRange)
                                                  .arg(QStringLiteral("AmtToNum"), reportText(a.value(0))));
                       // Clamped before narrowing, so no qint64 is cut to int: 1000000 becomes 10
                       // and -5 becomes -1, both outside 0..9.
                       const int bounded = int(std::clamp<qint64>(*place, -1, 10));
                       return QVariant(AmountDigitAt(bounded, reportNumber(a.value(1))));
                   }});
}
