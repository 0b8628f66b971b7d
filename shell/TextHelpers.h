#pragma once

#include <QDateTime>
#include <QString>

// Small pure text helpers shared by many forms. None touches the server or a window.

// it's -> it''s: user text placed between apostrophes in a condition or value list.
QString QuoteSqlText(const QString &text);
// it's -> 'it''s': the same text as one quoted SQL literal.
QString QuotedSqlText(const QString &text);

// Condition of a query-tree node: period words ("今日", "上月", ...) on field,
// state words ("待审核", "已发货", ...) on their fixed columns, "1=1" for any other word.
QString BuildFilterCondition(const QString &word, const QString &field);

// A new random GUID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
QString NewGuidText();

// Birth date of a 15- or 18-character ID card number as "yyyy-mm-dd"; empty when
// the number has another length or holds no valid date.
QString BirthDateFromIdCard(const QString &number);

// Uploads are limited to 50 MB.
bool FileSizeAllowed(qint64 sizeKb);

// 5.1 -> "5.1", 5 -> "5.0": numbers as they appear in paths, titles and pool names.
QString FormatOneDecimal(double value);

// Percent-encoding of the UTF-8 bytes; only letters, digits and "-._~" stay, so the
// result cannot end a path segment or add a query key.
QString UrlPathEncode(const QString &text);

// Money texts; also the report functions AmtToCN, NumToCN and AmtToNum.
// Amounts are brought to cents with halves away from zero (2.675 -> 2.68).
// 10.05 -> "壹拾元零伍分"; empty for amounts whose cents do not fit in 64 bits
// (NaN, infinity, 9e16 and more).
QString AmountToCapital(double amount);
// "0".."9" -> "零".."玖", "-" -> "负", anything else -> "零".
QString CapitalDigit(const QString &digit);
// One place of the amount written with two decimals: 0 fen, 1 jiao, 2 units, 3..8
// tens to millions, 9 everything above the millions; empty when the amount has no
// such place. A "-" comes out at the place above the highest digit.
QString AmountDigitAt(int place, double amount);

// The shell's names for the Delphi date-time helpers of DelphiFormat.h:
// "yyyy-mm-dd hh:nn:ss" -> "yyyy-MM-dd hh:mm:ss", and FormatDateTime("yyyy-mm-dd", now).
QString QtDateTimeFormat(const QString &delphiFormat);
QString FormatDateTime(const QString &delphiFormat, const QDateTime &dateTime);
