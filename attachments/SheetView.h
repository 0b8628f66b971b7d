#pragma once

#include "Workbook.h"

#include <QByteArray>

#include <vector>

class QTabWidget;

// A workbook in a spreadsheet control: one tab per sheet, each a table of its cells with the
// sheet's column letters and row numbers, numbers and dates aligned right. The cells can be
// edited; nothing is saved.

// One sheet's cells and the rows and columns that take room on the screen (ShownLines).
struct SheetGrid {
    SheetCells cells;
    std::vector<int> rows;      // the sheet's row numbers (from 0) shown, in order
    std::vector<int> columns;   // its column numbers (from 0) shown, in order
};

// What the viewer shows of a workbook, read on a worker: its sheets, or why there are none.
struct SpreadSheetContent {
    QList<SheetGrid> sheets;
    QString failure;
};
SpreadSheetContent ReadSpreadSheetContent(const QByteArray &bytes);
// Fills the control with the sheets (UI thread).
void LoadSpreadSheetContent(QTabWidget &control, QList<SheetGrid> sheets);
// Removes every sheet.
void ClearSpreadSheet(QTabWidget &sheets);

// The lines (rows or columns) a sheet shows, from the sorted lines that hold a cell: each of
// them, the empty ones between two of them when there are at most MaxShownGap, and empty ones
// after the last until minimum are shown (never past last). Longer empty stretches are left
// out, so that a grid costs what its cells hold, not the places they span.
constexpr int MaxShownGap = 100;
std::vector<int> ShownLines(const std::vector<int> &held, int minimum, int last);

// "A" for column 0, "Z", "AA", ...
QString ColumnLetters(int column);
