/*
 * Checks the logic under the grid without showing a widget. formatDelphiFloat turns a number into
 * text by a Delphi-style format string. summaryValue and summaryText compute and format the footer
 * summaries of a MemTable column. Data rows pair inputs with the exact text expected.
 */
#include "DelphiFormat.h"
#include "GridSummary.h"
#include "MemTable.h"

#include <QtTest>

// Number display formats and footer summaries, without a screen.
class TestWidgetsGridLogic : public QObject {
    Q_OBJECT

private slots:
    void formats_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("fixed") << "0.00" << 1234.5 << "1234.50";
        QTest::newRow("thousands") << ",0.00" << 1234567.891 << "1,234,567.89";
        QTest::newRow("hash thousands") << "#,##0.00" << -1234.5 << "-1,234.50";
        // 2.675 is stored in binary just below 2.675, so plain binary rounding gives 2.67; 2.68
        // needs rounding half up on the decimal digits.
        QTest::newRow("half up in decimal") << "0.00" << 2.675 << "2.68";
        QTest::newRow("carry") << "0.00" << 0.995 << "1.00";
        // 9.5 under "0" rounds to 10, carrying into one more integer digit.
        QTest::newRow("carry into a new digit") << "0" << 9.5 << "10";
        QTest::newRow("optional decimals") << "0.##" << 1.5 << "1.5";
        // A "#" in the integer part drops the leading zero, so 0.5 shows as ".5".
        QTest::newRow("no integer zero") << "#.##" << 0.5 << ".5";
        // -0.001 rounds to 0.00 and the minus sign goes with it.
        QTest::newRow("rounds to zero has no sign") << "0.00" << -0.001 << "0.00";
        // Sections split by ';' are positive;negative;zero. The negative section brings its own
        // sign marks, so -3 shows as (3.00) with no minus.
        QTest::newRow("negative section") << "0.00;(0.00)" << -3.0 << "(3.00)";
        QTest::newRow("zero section") << "0.00;-0.00;零" << 0.0 << "零";
        QTest::newRow("text around") << "合计：0.00元" << 3.5 << "合计：3.50元";
        QTest::newRow("currency sign") << "¥,0.00" << 1000.0 << "¥1,000.00";
        QTest::newRow("word only") << "合计" << 12.0 << "合计";
        // Text in single or double quotes is literal, so a quoted # is no placeholder and a quoted
        // ';' splits no section.
        QTest::newRow("quoted placeholder") << "'#'0" << 5.0 << "#5";
        QTest::newRow("semicolon in quotes") << "\"a;b\"0" << 7.0 << "a;b7";
        QTest::newRow("no format") << "" << 1.25 << "1.25";
        // Twelve integer digits still round to exact cents: .345 gives .35.
        QTest::newRow("large") << ",0.00" << 123456789012.345 << "123,456,789,012.35";
    }
    void formats() {
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatDelphiFloat(format, value), text);
    }

    void summaries_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        // qty: 5, null, 7, -2; price: 1.5, 2.25, null, null; name: b, a, null, c; nothing: all null
        QTest::newRow("sum skips nulls") << 1 << int(SummaryKind::Sum) << "" << "10";
        // Only the three non-null quantities 5, 7 and -2 count; their sum is 10.
        QTest::newRow("count of values") << 1 << int(SummaryKind::Count) << "" << "3";
        // Average 10 / 3 = 3.333…, shown as 3.33 by "0.00".
        QTest::newRow("average of values") << 1 << int(SummaryKind::Average) << "0.00" << "3.33";
        QTest::newRow("min") << 1 << int(SummaryKind::Min) << "" << "-2";
        QTest::newRow("max") << 1 << int(SummaryKind::Max) << "" << "7";
        // Prices 1.5 + 2.25 = 3.75; the two nulls are skipped.
        QTest::newRow("float sum") << 2 << int(SummaryKind::Sum) << "" << "3.75";
        QTest::newRow("formatted sum") << 2 << int(SummaryKind::Sum) << ",0.00" << "3.75";
        QTest::newRow("text min") << 0 << int(SummaryKind::Min) << "" << "a";
        QTest::newRow("text max") << 0 << int(SummaryKind::Max) << "" << "c";
        // A format with no placeholder replaces the count of 3 with the word.
        QTest::newRow("count as a word") << 0 << int(SummaryKind::Count) << "合计" << "合计";
        // A column of nulls has no sum: the null value formats to an empty string, whatever the
        // format, while a count of nothing is 0.
        QTest::newRow("sum of nothing") << 3 << int(SummaryKind::Sum) << "0.00" << "";
        QTest::newRow("count of nothing") << 3 << int(SummaryKind::Count) << "" << "0";
        QTest::newRow("none") << 1 << int(SummaryKind::None) << "" << "";
    }
    void summaries() {
        QFETCH(int, col);
        QFETCH(int, kind);
        QFETCH(QString, format);
        QFETCH(QString, text);
        // A fresh table for each row; Int32 values are given as qint64, which appendLoadedRow
        // takes as loaded data.
        MemTable t;
        t.addField({"name", FieldType::WideString});
        t.addField({"qty", FieldType::Int32});
        t.addField({"price", FieldType::Double});
        t.addField({"nothing", FieldType::Double});
        t.open();
        t.appendLoadedRow({QString("b"), qint64(5), 1.5, QVariant()});
        t.appendLoadedRow({QString("a"), QVariant(), 2.25, QVariant()});
        t.appendLoadedRow({QVariant(), qint64(7), QVariant(), QVariant()});
        t.appendLoadedRow({QString("c"), qint64(-2), QVariant(), QVariant()});
        // summaryValue gives a QVariant, null when there is nothing to summarise, and summaryText
        // formats it.
        QCOMPARE(summaryText(summaryValue(t, col, SummaryKind(kind)), format), text);
    }

    void summaryOverChosenRows() {
        MemTable t;
        t.addField({"qty", FieldType::Int32});
        t.open();
        for (int i = 1; i <= 4; ++i)
            t.appendLoadedRow({qint64(i)});
        // The fourth argument picks table rows: rows 1 and 3 hold 2 and 4, so the sum is 6. An
        // empty choice gives a null sum rather than 0.
        QCOMPARE(summaryValue(t, 0, SummaryKind::Sum, {1, 3}).toLongLong(), 6);
        QVERIFY(summaryValue(t, 0, SummaryKind::Sum, {}).isNull());
    }
};

// Runs with a core application only, since nothing is shown.
QTEST_GUILESS_MAIN(TestWidgetsGridLogic)
#include "tst_GridLogic.moc"
