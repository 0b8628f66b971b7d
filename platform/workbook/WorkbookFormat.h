#pragma once

#include "Workbook.h"

// What each file format reads; Workbook picks one by the file's first bytes.
class WorkbookFormat {
public:
    virtual ~WorkbookFormat() = default;
    virtual QStringList sheetNames() const = 0;
    virtual SheetCells sheet(int index) const = 0;
};

std::unique_ptr<WorkbookFormat> OpenXlsx(const QByteArray &bytes);
std::unique_ptr<WorkbookFormat> OpenXls(const QByteArray &bytes);

// The most cells a sheet's square grid may hold, empty ones included.
inline constexpr qint64 MaxSheetCells = 10000000;

// Grows the rows to one width and pads missing rows up to the last one that holds a cell;
// throws WorkbookError when the grid would exceed MaxSheetCells.
void SquareRows(QList<QStringList> &rows);
