#pragma once

#include <QByteArray>

class QTabWidget;

// A workbook in a spreadsheet control: one tab per sheet, each a table of its cells with
// the sheet's column letters and row numbers. The cells can be edited; nothing is saved.
// Bytes that hold no readable workbook leave the control empty; false then.
bool LoadSpreadSheetContent(QTabWidget &sheets, const QByteArray &bytes);
// Removes every sheet.
void ClearSpreadSheet(QTabWidget &sheets);

// "A" for column 0, "Z", "AA", ...
QString ColumnLetters(int column);
