#pragma once

#include <QDateTime>
#include <QString>

// Templates carry Delphi format strings; these turn them into text.

// "yyyy-mm-dd hh:nn:ss" style; "mm" right after an hour means minutes.
QString delphiDateTimeFormatToQt(const QString &format);
QString formatDelphiDateTime(const QString &format, const QDateTime &value);

// FormatFloat patterns: "0.00", "#,##0.00", "#.##", optional text before and after.
QString formatDelphiFloat(const QString &pattern, double value);

// Format() specifiers for one number: "%2.2f", "%.2n" (thousands), "%g", "%d", "%e", "%m".
// Text around the specifier is kept. An unknown specifier gives the plain number.
QString formatDelphiNumber(const QString &format, double value, QChar decimalSeparator);
