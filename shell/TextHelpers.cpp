/*
 * Pure text helpers: SQL quoting, query-tree conditions, GUIDs, ID-card birth dates and money
 * texts. Both money paths start in RoundedCents, which turns a double into integer cents or
 * nothing. AmountToCapital splits the cents into integer digits plus jiao and fen; IntegerCapital
 * writes the digits with unit words and asks GroupWordForZero whether a group-closing zero still
 * needs its group word. AmountDigitAt instead reads one character of the "digits.dd" text built by
 * CentsText.
 */
#include "TextHelpers.h"

#include "DelphiFormat.h"

#include <QDate>
#include <QUrl>
#include <QUuid>
#include <QtGlobal>

#include <cmath>
#include <optional>

namespace {

// Indexed by the digit value; callers pass only 0..9.
const char *const kCapitalDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};

// Unit word of an integer digit by its position from the right (1 = units).
const char *const kUnitWords[] = {"", "元", "拾", "佰", "仟", "万", "拾", "佰", "仟", "亿",
                                  "拾", "佰", "仟", "万亿", "拾", "佰", "仟", "亿亿"};
// Below this an amount has at most the 17 integer digits the unit words cover, and its
// cents fit in 64 bits.
constexpr double kAmountLimit = 9e16;

QString DigitWord(int digit)
{
    return QString::fromUtf8(kCapitalDigits[digit]);
}

// The amount in cents, halves away from zero; the tiny extra absorbs the
// representation error of values such as 2.675. Empty when it does not fit.
std::optional<qint64> RoundedCents(double amount)
{
    // 9e16 × 100 = 9e18 is below 2^63 ≈ 9.22e18, so the scaled value always converts to qint64.
    if (!std::isfinite(amount) || std::fabs(amount) >= kAmountLimit)
        return std::nullopt;
    // 2.675 × 100 is 267.49999999999997; adding 0.500000001 gives 268.000000001, which truncates
    // to 268. The same amount negated gives -268.
    const double scaled = amount > 0 ? amount * 100 + 0.500000001 : amount * 100 - 0.500000001;
    return qint64(std::trunc(scaled));
}

// Cents as "[-]digits.dd", the way reports write an amount with two decimals.
QString CentsText(qint64 cents)
{
    // Negation cannot overflow, because cents stay far from the qint64 limits. Example: -5 gives
    // magnitude 5, so "-" + "0" + "." + "05" is "-0.05".
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// The unit word that closes a group of four digits (元, 万, 亿, ...), written when the
// group's leading digit is zero: 元 always, the others only when a digit of their group
// is not zero.
QString GroupWordForZero(const QString &digits, int position)
{
    // Position 1 is the units digit; 元 closes every amount that has an integer part.
    if (position == 1)
        return QString::fromUtf8(kUnitWords[1]);
    // Scans up to three higher digits of the same group of four. In "100000", position 5 (万) sits
    // at index 1 and index 0 is '1', so 万 is written. In "100000000", indices 3, 2 and 1 are all
    // '0', so 万 is left out.
    const int index = digits.size() - position;   // index of this digit in the text
    for (int above = 1; above <= 3 && index - above >= 0; ++above) {
        if (digits[index - above] != QLatin1Char('0'))
            return QString::fromUtf8(kUnitWords[position]);
    }
    return QString();
}

QString IntegerCapital(const QString &digits, bool whole)
{
    const bool singleZero = digits == QLatin1String("0");
    QString text;
    bool zeroPending = false;
    // A run of zeros inside a group only sets zeroPending, so "1001" writes a single 零 before the
    // next digit: 壹仟零壹元.
    for (int i = 0; i < digits.size(); ++i) {
        const int digit = digits[i].digitValue();
        const int position = digits.size() - i;
        if (digit != 0) {
            if (zeroPending)
                text += DigitWord(0);
            zeroPending = false;
            text += DigitWord(digit) + QString::fromUtf8(kUnitWords[position]);
        } else if ((position - 1) % 4 != 0) {
            zeroPending = true;
        } else {
            // A lone "0" writes 零元 for a whole amount; for an amount with cents it writes nothing,
            // so 0.50 becomes just 伍角.
            if (singleZero && whole)
                text += DigitWord(0);
            if (!singleZero || whole)
                text += GroupWordForZero(digits, position);
            // A zero at a group's end clears the pending 零; the group word, or nothing at all,
            // stands in its place.
            zeroPending = false;
        }
    }
    return text;
}

bool IsAsciiDigits(const QString &text)
{
    // Empty text counts as all digits.
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

QString QuoteSqlText(const QString &text)
{
    // Only apostrophes are doubled; the caller's string is left unchanged because a copy is
    // edited.
    QString quoted = text;
    return quoted.replace(QLatin1Char('\''), QLatin1String("''"));
}

QString QuotedSqlText(const QString &text)
{
    return QLatin1Char('\'') + QuoteSqlText(text) + QLatin1Char('\'');
}

QString BuildFilterCondition(const QString &word, const QString &field)
{
    struct Period { const char *word; const char *unit; int ago; };
    // ago 0 is the current unit and 1 the previous one. "上月" on billdate gives
    // "datediff(month,billdate,getdate())=1". The field is inserted as given.
    static const Period periods[] = {
        {"今日", "day", 0},   {"昨日", "day", 1},   {"本周", "week", 0}, {"上周", "week", 1},
        {"本月", "month", 0}, {"上月", "month", 1}, {"今年", "year", 0}, {"去年", "year", 1},
    };
    for (const Period &period : periods) {
        if (word == QString::fromUtf8(period.word))
            return QStringLiteral("datediff(%1,%2,getdate())=%3").arg(QLatin1String(period.unit), field).arg(period.ago);
    }
    struct State { const char *word; const char *condition; };
    static const State states[] = {
        {"待审核", "billstate=0"}, {"已审核", "billstate=1"}, {"已作废", "billstate=2"},
        {"待发货", "sndstatus=0"}, {"已发货", "sndstatus=1"},
    };
    for (const State &state : states) {
        if (word == QString::fromUtf8(state.word))
            return QLatin1String(state.condition);
    }
    // An unknown word yields a condition that matches every row.
    return QStringLiteral("1=1");
}

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString BirthDateFromIdCard(const QString &number)
{
    QString year, month, day;
    if (number.size() == 15) {
        // Fifteen-character numbers carry a two-digit year, read as 19xx. The date sits at
        // characters 6..11 here and at 6..13 in the eighteen-character form.
        year = QLatin1String("19") + number.mid(6, 2);
        month = number.mid(8, 2);
        day = number.mid(10, 2);
    } else if (number.size() == 18) {
        year = number.mid(6, 4);
        month = number.mid(10, 2);
        day = number.mid(12, 2);
    } else {
        return QString();
    }
    // The digit check comes before toInt, so signs or spaces cannot slip through; QDate then
    // rejects dates such as month 13 or 02-30.
    if (!IsAsciiDigits(year + month + day))
        return QString();
    const QDate date(year.toInt(), month.toInt(), day.toInt());
    // The Delphi form's "mm" means month, hence the conversion.
    return date.isValid() ? date.toString(QtDateTimeFormat(QStringLiteral("yyyy-mm-dd"))) : QString();
}

bool FileSizeAllowed(qint64 sizeKb)
{
    // 51200 KB = 50 × 1024 KB; exactly 50 MB is still allowed.
    return sizeKb <= 51200;
}

QString FormatOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

QString UrlPathEncode(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString AmountToCapital(double amount)
{
    const std::optional<qint64> cents = RoundedCents(amount);
    if (!cents)
        return QString();
    // Example: 10.05 becomes 1005 cents, so digits is "10", jiao 0 and fen 5.
    const qint64 magnitude = *cents < 0 ? -*cents : *cents;
    const QString digits = QString::number(magnitude / 100);
    const int jiao = int(magnitude / 10 % 10);
    const int fen = int(magnitude % 10);
    const bool whole = jiao == 0 && fen == 0;

    QString text = *cents < 0 ? QString::fromUtf8("负") : QString();
    text += IntegerCapital(digits, whole);
    if (whole)
        return text + QString::fromUtf8("整");
    // A zero jiao between a non-zero integer part and a non-zero fen writes 零, as in 壹拾元零伍分. With
    // an integer part of "0", 0.05 gives just 伍分.
    if (jiao != 0)
        text += DigitWord(jiao) + QString::fromUtf8("角");
    else if (digits != QLatin1String("0"))
        text += DigitWord(0);
    if (fen != 0)
        text += DigitWord(fen) + QString::fromUtf8("分");
    return text;
}

QString CapitalDigit(const QString &digit)
{
    if (digit == QLatin1String("-"))
        return QString::fromUtf8("负");
    // Only one ASCII digit maps to its word; "12", "" or "x" all give 零.
    if (digit.size() == 1 && digit[0] >= QLatin1Char('0') && digit[0] <= QLatin1Char('9'))
        return DigitWord(digit[0].digitValue());
    return DigitWord(0);
}

QString AmountDigitAt(int place, double amount)
{
    const std::optional<qint64> cents = RoundedCents(amount);
    if (!cents)
        return QString();
    // For 1234.5 the text is "1234.50", length 7. Place 0 is at(7) '0', place 1 is at(6) '5', and
    // place 2 is at(4) '4', which skips the '.' at 5. Place 3 is at(3) '3' and place 5 is at(1)
    // '1'; place 6 needs length 8, so it is empty.
    const QString text = CentsText(*cents);
    const int length = int(text.size());
    // Positions below count from 1, as in the written form "12.34".
    auto at = [&text](int position) { return QString(text[position - 1]); };
    switch (place) {
    case 0: return at(length);
    case 1: return at(length - 1);
    case 2: return at(length - 3);
    case 3: case 4: case 5: case 6: case 7: case 8:
        return length >= place + 2 ? at(length - (place + 1)) : QString();
    // For "123456789.00" (length 12) this is left(2) = "12": every digit above the millions.
    case 9: return length >= 11 ? text.left(length - 10) : QString();
    default: return QString();
    }
}

QString QtDateTimeFormat(const QString &delphiFormat)
{
    return delphiDateTimeFormatToQt(delphiFormat);
}

QString FormatDateTime(const QString &delphiFormat, const QDateTime &dateTime)
{
    return formatDelphiDateTime(delphiFormat, dateTime);
}
