#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringView>

// Delphi format strings, as report templates, grid settings and the program's own texts carry
// them. Numbers are rounded half away from zero in decimal, from the shortest text that reads
// back as the value, so that 2.675 with two decimals gives 2.68 as the user expects.

// Date-time format ("yyyy-mm-dd hh:nn:ss", "mm" right after an hour meaning minutes) -> Qt format
// ("yyyy-MM-dd hh:mm:ss"). Handles y, m, d, h, n, s, z, quoted text and "/" (the date separator
// "-"); other letters are kept as literal text.
QString delphiDateTimeFormatToQt(const QString &format);
// FormatDateTime: the date-time as text in a Delphi format.
QString formatDelphiDateTime(const QString &format, const QDateTime &value);

// FormatFloat: up to three sections "positive;negative;zero"; '0' a digit that is always shown,
// '#' a digit shown when significant, '.' the decimal point, ',' anywhere in the integer part
// turns on thousands separators; text in quotes and any other character is copied. The integer
// digits appear at the first placeholder. A format without placeholders yields its text alone.
// An empty format gives up to 15 significant digits.
QString formatDelphiFloat(QStringView format, double value);

// Format() with one number: "%2.2f", "%.2n" (thousands), "%g", "%d", "%e", "%m". Text around the
// specifier is kept; without a specifier the plain number comes out.
QString formatDelphiNumber(const QString &format, double value, QChar decimalSeparator);
