#pragma once

#include <QString>
#include <QStringView>

// Formats a number by a Delphi-style format, as the grid configuration stores them:
// up to three sections "positive;negative;zero"; '0' a digit that is always shown, '#' a digit
// shown when significant, '.' the decimal point, ',' anywhere in the integer part turns on
// thousands separators; text in quotes and any other character is copied. The integer digits
// appear at the first integer placeholder. A format without placeholders yields its text alone.
// An empty format gives up to 15 significant digits.
QString formatFloat(QStringView format, double value);
