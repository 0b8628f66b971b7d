/*
 * Table-driven checks of the money-text helpers: AmountToCapital writes an amount in capital
 * Chinese numerals with yuan, jiao and fen, CapitalDigit maps one character to its capital
 * numeral, and AmountDigitAt picks the digit printed at one place of an amount. The rows pin down
 * half-up rounding to the fen, how signs and zero runs are written, and which inputs give an empty
 * text. No application object is created, so the helpers must work without one.
 */
#include "TextHelpers.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestShellMoneyTexts : public QObject {
    Q_OBJECT
private slots:
    void amountToCapital_data();
    void amountToCapital();
    void capitalDigit_data();
    void capitalDigit();
    void amountDigitAt_data();
    void amountDigitAt();
};

// The rows require the whole-yuan suffix only when there are no jiao or fen, no yuan part for an
// amount below one yuan that has cents, a single zero word for each run of zeros, including runs
// across the ten-thousand and hundred-million groups, and no sign when the amount rounds to zero.
void TestShellMoneyTexts::amountToCapital_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "零元整";
    QTest::newRow("units") << 5.0 << "伍元整";
    QTest::newRow("negative") << -5.0 << "负伍元整";
    QTest::newRow("negative with cents") << -12.34 << "负壹拾贰元叁角肆分";
    QTest::newRow("jiao only") << 0.5 << "伍角";
    QTest::newRow("fen only") << 0.05 << "伍分";
    QTest::newRow("jiao and fen") << 0.55 << "伍角伍分";
    QTest::newRow("zero jiao") << 10.05 << "壹拾元零伍分";
    QTest::newRow("no fen") << 12.5 << "壹拾贰元伍角";
    QTest::newRow("zeros in the middle") << 1005.0 << "壹仟零伍元整";
    QTest::newRow("zero between groups") << 100010000.0 << "壹亿零壹万元整";
    QTest::newRow("round ten thousands") << 100000.0 << "壹拾万元整";
    QTest::newRow("round millions") << 1000000.0 << "壹佰万元整";
    QTest::newRow("empty wan group") << 100000001.0 << "壹亿零壹元整";
    QTest::newRow("round hundred millions") << 100000000.0 << "壹亿元整";
    QTest::newRow("zero before units of wan") << 1020304.0 << "壹佰零贰万零叁佰零肆元整";
    QTest::newRow("all digits") << 123456789.12 << "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分";
    QTest::newRow("wan yi") << 1000000000000.0 << "壹万亿元整";
    QTest::newRow("seventeen digits") << 1e16 << "壹亿亿元整";
    // 2.675 has no exact double form and is stored just below the half, yet it must round up to 8
    // fen, so rounding cannot simply work on the raw double.
    QTest::newRow("round half up") << 2.675 << "贰元陆角捌分";
    QTest::newRow("below half a fen") << 0.004 << "零元整";
    QTest::newRow("negative below half a fen") << -0.004 << "零元整";
    QTest::newRow("half a fen") << 0.005 << "壹分";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "";
    // 1e16 still gives a text but 1e17 does not, so an amount too large for its cents to fit is
    // rejected in the same way as NaN and infinity.
    QTest::newRow("too large for cents") << 1e17 << "";
}

void TestShellMoneyTexts::amountToCapital()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(AmountToCapital(amount), text);
}

void TestShellMoneyTexts::capitalDigit_data()
{
    QTest::addColumn<QString>("digit");
    QTest::addColumn<QString>("word");
    const char *const words[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    for (int digit = 0; digit <= 9; ++digit)
        QTest::addRow("%d", digit) << QString::number(digit) << QString::fromUtf8(words[digit]);
    // Only a single ASCII digit or a minus sign has a word of its own; anything else, including a
    // full-width digit, several digits or an empty text, gives the zero word.
    QTest::newRow("minus") << "-" << "负";
    QTest::newRow("empty") << "" << "零";
    QTest::newRow("point") << "." << "零";
    QTest::newRow("two digits") << "12" << "零";
    QTest::newRow("full-width digit") << "５" << "零";
}

void TestShellMoneyTexts::capitalDigit()
{
    QFETCH(QString, digit);
    QFETCH(QString, word);
    QCOMPARE(CapitalDigit(digit), word);
}

// Places count up from the fen: 0 is fen, 1 jiao, 2 units, 3 tens and so on up to 8 for millions,
// while 9 takes everything above the millions as one string (123456789.0 gives "12"). A minus sign
// fills the first place above the highest digit, or leads the place-9 text; places outside 0 to 9
// and NaN give an empty text.
void TestShellMoneyTexts::amountDigitAt_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("digit");
    QTest::newRow("fen") << 0 << 12.34 << "4";
    QTest::newRow("jiao") << 1 << 12.34 << "3";
    QTest::newRow("units") << 2 << 12.34 << "2";
    QTest::newRow("tens") << 3 << 12.34 << "1";
    QTest::newRow("above the highest digit") << 4 << 12.34 << "";
    QTest::newRow("millions") << 8 << 1234567.0 << "1";
    QTest::newRow("above the millions") << 9 << 123456789.0 << "12";
    QTest::newRow("nothing above the millions") << 9 << 1234567.0 << "";
    QTest::newRow("minus above the highest digit") << 4 << -12.34 << "-";
    QTest::newRow("minus above the millions") << 9 << -123456789.0 << "-12";
    // The units place is always filled, with 0 when the amount is below one yuan.
    QTest::newRow("units of a cents amount") << 2 << 0.05 << "0";
    QTest::newRow("rounded like the capital text") << 0 << 2.675 << "8";
    QTest::newRow("unknown place") << 10 << 12.34 << "";
    QTest::newRow("negative place") << -1 << 12.34 << "";
    QTest::newRow("not a number") << 0 << std::numeric_limits<double>::quiet_NaN() << "";
}

void TestShellMoneyTexts::amountDigitAt()
{
    QFETCH(int, place);
    QFETCH(double, amount);
    QFETCH(QString, digit);
    QCOMPARE(AmountDigitAt(place, amount), digit);
}

QTEST_APPLESS_MAIN(TestShellMoneyTexts)
#include "tst_MoneyTexts.moc"
