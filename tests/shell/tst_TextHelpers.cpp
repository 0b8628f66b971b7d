/*
 * Pins the text helpers that build SQL text, filter conditions, dates, URLs and identifiers. Each
 * _data and test pair feeds one helper row by row, and the remaining slots call a helper directly
 * a few times. The format cases fix how Delphi date patterns map to Qt patterns and how
 * FormatDateTime applies them.
 */
#include "TextHelpers.h"

#include <QRegularExpression>
#include <QTest>

class TestShellTextHelpers : public QObject {
    Q_OBJECT
private slots:
    void quoteSqlText_data();
    void quoteSqlText();
    void filterCondition_data();
    void filterCondition();
    void birthDate_data();
    void birthDate();
    void fileSizeLimit();
    void oneDecimal();
    void urlPathEncode_data();
    void urlPathEncode();
    void guidTextsAreFreshAndWellFormed();
    void delphiFormats_data();
    void delphiFormats();
    void formatDateTime();
};

void TestShellTextHelpers::quoteSqlText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    // QuoteSqlText only doubles each apostrophe, so the text stays a single SQL literal. Every
    // other character is left as it is.
    QTest::newRow("apostrophe") << "it's" << "it''s";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("only apostrophes") << "''" << "''''";
    QTest::newRow("injection attempt") << "x' or '1'='1" << "x'' or ''1''=''1";
    QTest::newRow("no apostrophe") << "红色T恤" << "红色T恤";
}

void TestShellTextHelpers::quoteSqlText()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(QuoteSqlText(text), quoted);
}

void TestShellTextHelpers::filterCondition_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("condition");
    // The date column passed in, here a.billdate, goes inside datediff. The compared number is 0
    // for the current period and 1 for the one before.
    QTest::newRow("today") << "今日" << "datediff(day,a.billdate,getdate())=0";
    QTest::newRow("yesterday") << "昨日" << "datediff(day,a.billdate,getdate())=1";
    QTest::newRow("this week") << "本周" << "datediff(week,a.billdate,getdate())=0";
    QTest::newRow("last week") << "上周" << "datediff(week,a.billdate,getdate())=1";
    QTest::newRow("this month") << "本月" << "datediff(month,a.billdate,getdate())=0";
    QTest::newRow("last month") << "上月" << "datediff(month,a.billdate,getdate())=1";
    QTest::newRow("this year") << "今年" << "datediff(year,a.billdate,getdate())=0";
    QTest::newRow("last year") << "去年" << "datediff(year,a.billdate,getdate())=1";
    QTest::newRow("to audit") << "待审核" << "billstate=0";
    QTest::newRow("audited") << "已审核" << "billstate=1";
    QTest::newRow("void") << "已作废" << "billstate=2";
    QTest::newRow("to send") << "待发货" << "sndstatus=0";
    QTest::newRow("sent") << "已发货" << "sndstatus=1";
    // Any word that does not match exactly gives 1=1, which holds for every row. This includes an
    // empty word and one with a trailing blank.
    QTest::newRow("root node") << "全部单据" << "1=1";
    QTest::newRow("empty word") << "" << "1=1";
    QTest::newRow("word with extra blank") << "今日 " << "1=1";
}

void TestShellTextHelpers::filterCondition()
{
    QFETCH(QString, word);
    QFETCH(QString, condition);
    QCOMPARE(BuildFilterCondition(word, QStringLiteral("a.billdate")), condition);
}

void TestShellTextHelpers::birthDate_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    // A 15-digit number carries a two-digit year at offset 6 and gets 19 in front, so 800305
    // becomes 1980-03-05. An 18-digit number carries a four-digit year at the same offset.
    QTest::newRow("15 digits") << "110105800305123" << "1980-03-05";
    QTest::newRow("18 digits") << "11010519991231123X" << "1999-12-31";
    // The date must exist: 2000 is a leap year and 1900 is not. Month 13, day 00, lengths other
    // than 15 and 18, and non-digit date characters all give an empty string.
    QTest::newRow("18 digits, leap day") << "110105200002291234" << "2000-02-29";
    QTest::newRow("18 digits, no leap day") << "110105190002291234" << "";
    QTest::newRow("month 13") << "110105801305123" << "";
    QTest::newRow("day 00") << "110105198003001234" << "";
    QTest::newRow("16 digits") << "1101051980030512" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("letters in the date") << "11010519a0030512" "34" << "";
    QTest::newRow("blank in the date") << "110105 80305123" << "";
}

void TestShellTextHelpers::birthDate()
{
    QFETCH(QString, number);
    QFETCH(QString, date);
    QCOMPARE(BirthDateFromIdCard(number), date);
}

void TestShellTextHelpers::fileSizeLimit()
{
    // 51200 is allowed and one more is not; zero is allowed.
    QVERIFY(FileSizeAllowed(0));
    QVERIFY(FileSizeAllowed(51200));
    QVERIFY(!FileSizeAllowed(51201));
}

void TestShellTextHelpers::oneDecimal()
{
    // Always one digit after the point, and large whole numbers keep plain notation.
    QCOMPARE(FormatOneDecimal(5.1), QStringLiteral("5.1"));
    QCOMPARE(FormatOneDecimal(5), QStringLiteral("5.0"));
    QCOMPARE(FormatOneDecimal(12345), QStringLiteral("12345.0"));
}

void TestShellTextHelpers::urlPathEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    // Letters and digits pass through. Everything else becomes one %XX per UTF-8 byte in
    // upper-case hex, so 星 becomes three escapes.
    QTest::newRow("letters and digits") << "abc123" << "abc123";
    QTest::newRow("chinese as utf-8") << "星禾" << "%E6%98%9F%E7%A6%BE";
    QTest::newRow("blank") << "a b" << "a%20b";
    // Characters that would add query keys or end the path are encoded too.
    QTest::newRow("query signs") << "x&type=1?#/" << "x%26type%3D1%3F%23%2F";
}

void TestShellTextHelpers::urlPathEncode()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(UrlPathEncode(text), encoded);
}

void TestShellTextHelpers::guidTextsAreFreshAndWellFormed()
{
    // Requires upper-case hex in braces with 8-4-4-4-12 groups, and two calls must differ.
    static const QRegularExpression form(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString first = NewGuidText();
    const QString second = NewGuidText();
    QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(form.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
}

void TestShellTextHelpers::delphiFormats_data()
{
    QTest::addColumn<QString>("delphi");
    QTest::addColumn<QString>("qt");
    // Delphi writes minutes as nn and months as mm, while Qt uses mm and MM. So mm becomes minutes
    // only right after an hour, as in hh:mm, and becomes a month anywhere else, including after
    // seconds.
    QTest::newRow("date") << "yyyy-mm-dd" << "yyyy-MM-dd";
    QTest::newRow("minutes as nn") << "yyyy-mm-dd hh:nn:ss" << "yyyy-MM-dd hh:mm:ss";
    QTest::newRow("mm after hh is minutes") << "yyyy-mm-dd hh:mm:ss" << "yyyy-MM-dd hh:mm:ss";
    QTest::newRow("mm after ss is the month") << "hh:mm:ss mm" << "hh:mm:ss MM";
    QTest::newRow("compact") << "yyyymmdd" << "yyyyMMdd";
    // A bare non-pattern letter such as T is wrapped in apostrophes. Upper-case pattern letters
    // are lowered, slashes become dashes, and double-quoted text becomes single-quoted.
    QTest::newRow("letter T kept") << "yyyymmddThhnnss" << "yyyyMMdd'T'hhmmss";
    QTest::newRow("upper case") << "YYYY-MM-DD HH:NN" << "yyyy-MM-dd hh:mm";
    QTest::newRow("short forms") << "yy/m/d h:n:s" << "yy-M-d h:m:s";
    QTest::newRow("quoted text") << "yyyy'年'mm\"月\"" << "yyyy'年'MM'月'";
    QTest::newRow("quoted apostrophe-free letters") << "'at' hh" << "'at' hh";
    QTest::newRow("milliseconds") << "hh:nn:ss.zzz" << "hh:mm:ss.zzz";
}

void TestShellTextHelpers::delphiFormats()
{
    QFETCH(QString, delphi);
    QFETCH(QString, qt);
    QCOMPARE(QtDateTimeFormat(delphi), qt);
}

void TestShellTextHelpers::formatDateTime()
{
    const QDateTime moment(QDate(2022, 3, 14), QTime(9, 5, 7));
    // FormatDateTime takes a Delphi pattern. Here mm after hh gives minutes 05, a single m gives
    // month 3 without padding, and characters such as 年 pass through.
    QCOMPARE(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:mm:ss"), moment), QStringLiteral("2022-03-14 09:05:07"));
    QCOMPARE(FormatDateTime(QStringLiteral("yyyymmddThhnnss"), moment), QStringLiteral("20220314T090507"));
    QCOMPARE(FormatDateTime(QStringLiteral("yyyy年m月d日"), moment), QString::fromUtf8("2022年3月14日"));
}

QTEST_APPLESS_MAIN(TestShellTextHelpers)
#include "tst_TextHelpers.moc"
