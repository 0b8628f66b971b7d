#pragma once

#include <QString>

// Cells as the workbook import shows them: whole numbers without a fraction, other numbers in
// their shortest exact form, dates "yyyy-mm-dd", date-times "yyyy-mm-dd hh:mm:ss".
QString NumberCellText(double value);
// serial: days since 1899-12-30 (1904 mode already added); a date with no time of day shows as a date.
QString DateCellText(double serial);
QString BoolCellText(bool value);
// "F" + the column number from 1, the name of a column without a header.
QString UnnamedColumn(int column);
// Whether an Excel number format code shows a date or a time.
bool IsDateFormat(const QString &code);
// Whether a number format id that the file does not define is one of Excel's date formats.
bool IsBuiltInDateFormat(int id);
