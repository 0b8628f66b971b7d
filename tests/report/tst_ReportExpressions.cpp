/*
 * Table-driven QtTest cases for the report expression layer. Memo texts with bracketed expressions
 * are compiled and expanded against a context of fixed field and variable values. Raw values are
 * formatted by display rules, and data-set names are mapped to bind indexes. Each test slot takes
 * one row at a time from its _data twin through QFETCH, so a new case is a new row, not new code.
 * FixedContext supplies every value the expression rows use, so each expected string in
 * memoText_data can be worked out from its constants.
 */
#include "DisplayFormat.h"
#include "ExprEvaluator.h"
#include "MemoText.h"
#include "PrintFixture.h"
#include "ReportData.h"
#include "ReportSetup.h"

#include <QTest>

namespace {

// Fields of "frxDBDataset1" from a fixed row; Page 2 of 5, line 7.
class FixedContext : public ExprContext {
public:
    // The report function table is filled once here, and functions() hands out this same table.
    // Every IIF, AmtToCN, FormatFloat and other call in the rows resolves against it.
    FixedContext() { RegisterReportFunctions(functions_); }
    QVariant field(const QString &dataSet, const QString &name) const override
    {
        // Data-set names match without regard to case, as the data set name case row needs. Any
        // other set gives a null QVariant, which the unknown data set row expects to print as
        // nothing.
        if (dataSet.compare(QLatin1String("frxDBDataset1"), Qt::CaseInsensitive) != 0)
            return {};
        // Lowering the name lets BILLCODE find billcode; the Chinese field name has no case, so it
        // matches unchanged.
        const QString n = name.toLower();
        if (n == QLatin1String("billcode")) return QStringLiteral("RK001");
        // qty and price are doubles, so qty * price gives 3 * 12.5 = 37.5. count is an integer, so
        // -count + 2 stays integral at -5.
        if (n == QLatin1String("qty")) return 3.0;
        if (n == QLatin1String("price")) return 12.5;
        if (n == QLatin1String("count")) return qint64(7);
        if (n == QStringLiteral("名称")) return QStringLiteral("红色T恤");
        return {};
    }
    QVariant variable(const QString &name) const override
    {
        const QString n = name.toLower();
        // Page# and Page both answer 2, so [Page#] and [<Page#>] print alike.
        if (n == QLatin1String("page#") || n == QLatin1String("page")) return qint64(2);
        if (n == QLatin1String("totalpages#")) return qint64(5);
        if (n == QLatin1String("line#")) return qint64(7);
        if (n == QLatin1String("date")) return QDate(2024, 3, 5);
        // Now is six hours past the midnight of Date: Now - Date = 6 / 24 = 0.25 day, and Now >
        // Date holds in the date comparison row.
        if (n == QLatin1String("now")) return QDateTime(QDate(2024, 3, 5), QTime(6, 0));
        return {};
    }
    // Every aggregate yields 42 whatever its node, so the SUM row checks only that an aggregate
    // call is routed here and its result printed.
    QVariant aggregate(const ExprNode &) const override { return 42.0; }
    const ReportFunctions &functions() const override { return functions_; }

private:
    ReportFunctions functions_;
};

} // namespace

class TestReportExpressions : public QObject {
    Q_OBJECT
private slots:
    void memoText_data();
    void memoText();
    void displayFormat_data();
    void displayFormat();
    void dataSetNames_data();
    void dataSetNames();
};

void TestReportExpressions::memoText_data()
{
    // A text may hold several parts split on "|"; the expected value joins their results with "|"
    // in the same order.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("literal only") << "入库单" << "入库单";
    QTest::newRow("angle field") << "[<frxDBDataset1.\"billcode\">]" << "RK001";
    QTest::newRow("bare field") << "编号：[frxDBDataset1.\"billcode\"]" << "编号：RK001";
    QTest::newRow("field name case") << "[frxDBDataset1.\"BILLCODE\"]" << "RK001";
    QTest::newRow("data set name case") << "[FRXDBDATASET1.\"billcode\"]" << "RK001";
    QTest::newRow("plain field name") << "[frxDBDataset1.billcode]" << "RK001";
    QTest::newRow("chinese field") << "[<frxDBDataset1.\"名称\">]" << "红色T恤";
    QTest::newRow("unknown field is empty") << "[<frxDBDataset1.\"nothing\">]" << "";
    QTest::newRow("unknown data set is empty") << "[<frxDBDataset9.\"billcode\">]" << "";
    QTest::newRow("arithmetic") << "[<frxDBDataset1.\"qty\"> * <frxDBDataset1.\"price\">]" << "37.5";
    QTest::newRow("precedence") << "[1 + 2 * 3]" << "7";
    QTest::newRow("parentheses") << "[(1 + 2) * 3]" << "9";
    // div truncates 7 / 2 to 3 and mod leaves 1; the space between the brackets is literal text
    // and stays in the output.
    QTest::newRow("integer division") << "[7 div 2] [7 mod 2]" << "3 1";
    QTest::newRow("unary minus") << "[-<frxDBDataset1.\"count\"> + 2]" << "-5";
    QTest::newRow("division by zero") << "[1 / 0]|[1 div 0]|[5 mod 0]"
                                      << "#错误：除数为零|#错误：除数为零|#错误：除数为零";
    QTest::newRow("string joining") << "['No. ' + <frxDBDataset1.\"billcode\">]" << "No. RK001";
    QTest::newRow("number joined to text") << "['第' + IntToStr(<Page#>) + '页']" << "第2页";
    QTest::newRow("quote in string") << "['it''s']" << "it's";
    QTest::newRow("bracket in string") << "['[a]' + 'b']" << "[a]b";
    QTest::newRow("comparison") << "[IIF(<frxDBDataset1.\"qty\"> >= 3, 'many', 'few')]" << "many";
    QTest::newRow("comparison of texts") << "[IIF(<frxDBDataset1.\"billcode\"> = 'RK001', 'yes', 'no')]" << "yes";
    QTest::newRow("not equal and or") << "[IIF((1 <> 2) and not (2 > 3) or false, 'T', 'F')]" << "T";
    // The division by zero sits in the branch not taken, so IIF must evaluate only the chosen
    // branch; evaluating both would print the error instead of a.
    QTest::newRow("iif evaluates one branch") << "[IIF(true, 'a', 1 / 0)]" << "a";
    QTest::newRow("functions of text") << "[UpperCase('ab')][LowerCase('CD')][Trim('  x ')][Length('四个字符')]" << "ABcdx4";
    // Positions are 1-based: Copy from character 3 for 4 characters gives 2024, and the first 05
    // starts at character 9.
    QTest::newRow("copy and pos") << "[Copy('RK20240305', 3, 4)] [Pos('05', 'RK20240305')]" << "2024 9";
    QTest::newRow("function name case") << "[uppercase('ab')]" << "AB";
    QTest::newRow("format float") << "[FormatFloat('#,##0.00', 1234567.891)]" << "1,234,567.89";
    // The expected 2 and 4 mean Round takes halves to the even neighbour, while Trunc drops the
    // fraction toward zero, so -2.7 becomes -2.
    QTest::newRow("round halves to even, trunc") << "[Round(2.5)] [Round(3.5)] [Round(-2.6)] [Trunc(-2.7)]" << "2 4 -3 -2";
    QTest::newRow("format date") << "[FormatDateTime('yyyy\"年\"mm\"月\"dd\"日\"', <Date>)]" << "2024年03月05日";
    QTest::newRow("system values") << "第 [Page#] 页 共 [TotalPages#] 页 行 [Line#]" << "第 2 页 共 5 页 行 7";
    QTest::newRow("angle system value") << "[<Page#>]" << "2";
    QTest::newRow("aggregate") << "[SUM(<frxDBDataset1.\"qty\">, MasterData1)]" << "42";
    QTest::newRow("AmtToCN") << "[AmtToCN(126.5)]" << "壹佰贰拾陆元伍角";
    QTest::newRow("AmtToCN of a field product") << "[AmtToCN(<frxDBDataset1.\"qty\"> * <frxDBDataset1.\"price\">)]"
                                                << "叁拾柒元伍角";
    QTest::newRow("AmtToCN any case") << "[amttocn(5)]" << "伍元整";
    QTest::newRow("NumToCN") << "[NumToCN('7')][NumToCN('-')][NumToCN('x')]" << "柒负零";
    QTest::newRow("AmtToNum flag and amount") << "[AmtToNum(2, 1234.5)][AmtToNum(3, 1234.5)][AmtToNum(0, 1234.5)]"
                                              << "430";
    QTest::newRow("unknown function is empty") << "a[NoSuchFunction(1, 2)]b" << "ab";
    // A text that cannot be parsed, or has no closing bracket, is printed unchanged rather than
    // dropped.
    QTest::newRow("broken expression stays as written") << "x[1 +]y" << "x[1 +]y";
    QTest::newRow("unclosed bracket stays as written") << "[frxDBDataset1.\"billcode\"" << "[frxDBDataset1.\"billcode\"";
    QTest::newRow("two expressions") << "[1][2]" << "12";
    // 5000 nested parentheses and a chain of 100000 additions must come back verbatim; the
    // moderate nesting row shows that shallow nesting still evaluates.
    const QString deep = QString(5000, QLatin1Char('(')) + QStringLiteral("1") + QString(5000, QLatin1Char(')'));
    QTest::newRow("hostile nesting stays as written") << QStringLiteral("[%1]").arg(deep) << QStringLiteral("[%1]").arg(deep);
    const QString chain = QStringLiteral("1") + QStringLiteral("+1").repeated(100000);
    QTest::newRow("hostile chain stays as written") << QStringLiteral("[%1]").arg(chain) << QStringLiteral("[%1]").arg(chain);
    QTest::newRow("moderate nesting") << "[((((((((((1+1))))))))))]" << "2";

    // Numbers and conversions as Delphi has them; what cannot be evaluated says so.
    QTest::newRow("exponents") << "[1e300] [2.5E-3 * 2] [1e+2]" << "1e+300 0.005 100";
    QTest::newRow("beyond the double range stays as written") << "[1e400]" << "[1e400]";
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so an exact 9007199254740992 shows
    // that integer literals stay 64-bit. Adding 1 to the largest 64-bit value leaves the integers
    // and prints as a double.
    QTest::newRow("64-bit integers are exact") << "[9007199254740993 - 1] [9223372036854775807 + 1]"
                                               << "9007199254740992 9.22337203685478e+18";
    // The lowest 64-bit value divided by -1 would be 2^63, one past the largest, so div reports
    // overflow. mod, whose result is 0, succeeds.
    QTest::newRow("div and mod of the lowest integer by -1") << "[-9223372036854775808 mod -1] [-9223372036854775808 div -1]"
                                                             << "0 #错误：整数除法溢出";
    // A literal beyond 64 bits is read as the double 1e+20, and div then refuses it as out of
    // integer range.
    QTest::newRow("div beyond 64 bits") << "[99999999999999999999 div -1]" << "#错误：div：1e+20 超出整数范围";
    QTest::newRow("div by -1") << "[7 div -1] [7 mod -2]" << "-7 1";
    QTest::newRow("float overflow") << "[1e300 * 1e300]" << "#错误：浮点数溢出";
    QTest::newRow("StrToInt") << "[StrToInt(' 42') + 1]|[StrToInt('99999999999999999999')]|[StrToInt('abc')]"
                              << "43|#错误：“99999999999999999999”不是有效的整数|#错误：“abc”不是有效的整数";
    QTest::newRow("StrToFloat") << "[StrToFloat('2,5') * 2]|[StrToFloat('x')]" << "5|#错误：“x”不是有效的浮点数";
    QTest::newRow("conversions out of range") << "[Round(1e300)]|[Trunc(-1e19)]|[IntToStr(1e19)]"
                                              << "#错误：Round：1e+300 超出整数范围|"
                                                 "#错误：Trunc：-1e+19 超出整数范围|"
                                                 "#错误：IntToStr：1e+19 超出整数范围";
    QTest::newRow("conversions in range") << "[IntToStr(9223372036854775807)] [Round(-2.5)] [Trunc(1e18)]"
                                          << "9223372036854775807 -2 1000000000000000000";
    // Copy clamps huge counts and starts. A count of 1e300 takes the rest of the string. A start
    // of -1e300 with count 2 yields nothing, and so does a start past the end, giving bc overall.
    QTest::newRow("Copy saturates") << "[Copy('abc', 2, 1e300)][Copy('abc', -1e300, 2)][Copy('abc', 1e300, 2)]" << "bc";
    QTest::newRow("AmtToNum place out of range") << "[AmtToNum(1e20, 5)]|[AmtToNum(-3, 5)]"
                                                 << "#错误：AmtToNum：1e+20 超出整数范围|";
    // An error value passes unchanged through concatenation and function calls, so the bracket
    // prints only the error text, without the leading x.
    QTest::newRow("an error goes through operators and functions") << "['x' + IntToStr(1 div 0)] [UpperCase(1 / 0)]"
                                                                     << "#错误：除数为零 #错误：除数为零";
    QTest::newRow("an error condition") << "[IIF(1 / 0, 'a', 'b')]" << "#错误：除数为零";
    // Adding or subtracting a number moves Date by whole days and still prints as a date; Date -
    // Date is the number 0.
    QTest::newRow("date arithmetic") << "[Date + 1] [1 + Date] [Date - 1] [Date - Date] [Now - Date]"
                                     << "2024-03-06 2024-03-06 2024-03-04 0 0.25";
    QTest::newRow("dates compare as days") << "[IIF(Date + 1 > Date, 'later', 'not')] [IIF(Now > Date, 'after', 'not')]"
                                           << "later after";
    // A plain number used as a date counts days, and its fraction is the time of day, so .5 gives
    // 12:00.
    QTest::newRow("numbers as dates") << "[FormatDateTime('yyyy-mm-dd hh:nn', 45356.5)]" << "2024-03-05 12:00";
    QTest::newRow("date out of range") << "[Date + 1e9]" << "#错误：日期超出范围";
    // After the expression, #n takes a number format, #d a date pattern and #b the true,false
    // words. %2,2f writes a decimal comma, #000 pads to three digits, and 2 under %2.1f prints
    // 2.0.
    QTest::newRow("inline formats") << "[<frxDBDataset1.\"price\"> #n%2,2f]|[frxDBDataset1.\"qty\" #n#000]|"
                                       "[Date #dyyyy\"年\"mm\"月\"]|[<Page#> #n%2.1f]|[1 = 1 #b是,否]"
                                    << "12,50|003|2024年03月|2.0|是";
    // A # inside a name such as Page#, or inside a quoted string, belongs to that token and starts
    // no format.
    QTest::newRow("a # in a name or text is no format") << "[Page#]|['#n%2.2f']" << "2|#n%2.2f";
}

void TestReportExpressions::memoText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const FixedContext context;
    // Cases may hold several texts, separated by "|", each expanded on its own.
    QStringList out;
    // Each part gets its own compile and expansion, so an error or a broken bracket in one part
    // leaves the others alone. reportText turns each value into its printed string.
    for (const QString &part : text.split(QLatin1Char('|')))
        out << expandMemoText(compileMemoText(part), context, [](const QVariant &v) { return reportText(v); });
    QCOMPARE(out.join(QLatin1Char('|')), expected);
}

void TestReportExpressions::displayFormat_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    // FormatKind values travel as int columns, and displayFormat turns them back with
    // FormatKind(kind).
    const int numeric = int(FormatKind::Numeric), date = int(FormatKind::DateTime), boolean = int(FormatKind::Boolean);
    QTest::newRow("two decimals") << QVariant(12.5) << numeric << "%2.2f" << "12.50";
    QTest::newRow("thousands") << QVariant(1234567.5) << numeric << "%2.2n" << "1,234,567.50";
    QTest::newRow("general") << QVariant(25.0) << numeric << "%g" << "25";
    QTest::newRow("text around") << QVariant(3.0) << numeric << "¥%.2f元" << "¥3.00元";
    QTest::newRow("numeric text") << QVariant(QStringLiteral("7.5")) << numeric << "%2.2f" << "7.50";
    QTest::newRow("float pattern") << QVariant(0.5) << numeric << "0.00" << "0.50";
    // 2.675 is stored as a double just below 2.675, so the expected 2.68 means rounding works from
    // the decimal digits, half away from zero.
    QTest::newRow("halves away from zero in decimal") << QVariant(2.675) << numeric << "%2.2f" << "2.68";
    QTest::newRow("negative halves away from zero") << QVariant(-1234.565) << numeric << "%.2n" << "-1,234.57";
    // -0.001 rounds to zero at two decimals and must print without a minus sign.
    QTest::newRow("rounded to zero has no sign") << QVariant(-0.001) << numeric << "%2.2f" << "0.00";
    // A precision of 99999999 is cut down; the expected text has 18 decimals.
    QTest::newRow("hostile precision is bounded") << QVariant(1.5) << numeric << "%.99999999f" << "1.500000000000000000";
    // With a section after ;, negative values use that section and drop their sign, so -3 prints
    // as (3.00).
    QTest::newRow("negative section") << QVariant(-3.0) << numeric << "0.00;(0.00)" << "(3.00)";
    QTest::newRow("null stays empty") << QVariant() << numeric << "%2.2f" << "";
    // Text that is not a number passes through a number format unchanged, while 7,5 with a decimal
    // comma is read as 7.5 in the row below.
    QTest::newRow("text under a number format") << QVariant(QStringLiteral("合计")) << numeric << "%2.2f" << "合计";
    QTest::newRow("decimal-comma text") << QVariant(QStringLiteral("7,5")) << numeric << "%2.2f" << "7.50";
    QTest::newRow("an error under a number format") << reportError(QStringLiteral("除数为零")) << numeric << "%2.2f"
                                                    << "#错误：除数为零";
    QTest::newRow("date") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 30))) << date << "yyyy-mm-dd" << "2024-03-05";
    QTest::newRow("minutes after hours") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))) << date
                                         << "yyyy-mm-dd hh:nn:ss" << "2024-03-05 09:07:03";
    QTest::newRow("mm after hh") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 7))) << date << "hh:mm" << "09:07";
    QTest::newRow("boolean words") << QVariant(true) << boolean << "是,否" << "是";
}

void TestReportExpressions::displayFormat()
{
    QFETCH(QVariant, value);
    QFETCH(int, kind);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    DisplayFormatRule displayFormat;
    displayFormat.kind = FormatKind(kind);
    displayFormat.format = format;
    QCOMPARE(formatDisplayValue(value, displayFormat), expected);
}

void TestReportExpressions::dataSetNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    // One row per standard name, each expecting to map back to the index it was built from.
    for (int i = 0; i < ReportData::kCount; ++i)
        QTest::newRow(qPrintable(ReportData::standardName(i))) << ReportData::standardName(i) << i;
    // Matching ignores case, and the trailing number n maps to index n - 1, so FRXdbDATASET3 gives
    // 2.
    QTest::newRow("any case") << QStringLiteral("FRXdbDATASET3") << 2;
    QTest::newRow("past the last") << QStringLiteral("frxDBDataset6") << -1;
    QTest::newRow("no number") << QStringLiteral("frxDBDataset") << -1;
    QTest::newRow("number zero") << QStringLiteral("frxDBDataset0") << -1;
    QTest::newRow("two digits") << QStringLiteral("frxDBDataset12") << -1;
    // U+0661, the Arabic-Indic digit one, is not accepted as the set's digit.
    QTest::newRow("another digit") << QStringLiteral("frxDBDataset\u0661") << -1;
    QTest::newRow("another name") << QStringLiteral("frxUserDataset1") << -1;
    QTest::newRow("one letter off") << QStringLiteral("frxDBDatasex1") << -1;
    // U+017F, long s, case-folds to s and is accepted. U+00DF, sharp s, folds to ss, two letters,
    // and is rejected.
    QTest::newRow("a letter folding to one of the name's") << QStringLiteral("frxDBData\u017Fet2") << 1;
    QTest::newRow("a letter not folding to one") << QStringLiteral("frxDBData\u00DFet2") << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestReportExpressions::dataSetNames()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(ReportData::indexOf(name), index);
}

QTEST_GUILESS_MAIN(TestReportExpressions)
#include "tst_ReportExpressions.moc"
