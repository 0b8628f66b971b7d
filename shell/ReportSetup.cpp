#include "ReportSetup.h"

#include "ReportFunctions.h"
#include "TextHelpers.h"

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
                       return QVariant(AmountDigitAt(int(reportNumber(a.value(0))), reportNumber(a.value(1))));
                   }});
}
