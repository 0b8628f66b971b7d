#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// A workbook that cannot be read, with the reason the operator reads.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
    QString reason() const { return QString::fromStdString(what()); }
};

struct SheetCell {
    int row = 0;      // from 0: the sheet's row 1
    int column = 0;   // from 0: column A
    QString text;
    bool number = false;   // a number or a date, shown as text; a spreadsheet aligns it right
};

// The cells of one sheet that hold text, by row and then column; empty cells take no room.
struct SheetCells {
    QString name;
    QList<SheetCell> cells;
    int rowCount = 0;      // the last row holding a cell, plus one
    int columnCount = 0;   // the last column holding a cell, plus one

    QString text(int row, int column) const;
    // The cell at that place; null when none holds text there.
    const SheetCell *cell(int row, int column) const;
    // The row's texts, columnCount wide.
    QStringList row(int row) const;
};

// A sheet as a table: row 1 gives the column names (an empty one is "F" + its column number),
// the rows below are the records; record(i) is the sheet's row i + 2.
struct SheetTable {
    QStringList columns;
    SheetCells cells;
    int recordCount() const { return std::max(cells.rowCount - 1, 0); }
    QStringList record(int index) const { return cells.row(index + 1); }
};

SheetTable SheetAsTable(const SheetCells &cells);

class WorkbookFormat;

// How much a workbook may hold before it is refused as too large.
struct WorkbookLimits {
    qint64 sheetCells = 2000000;      // cells that hold text, in one sheet
    qint64 workbookCells = 4000000;   // in all the sheets read together
    qint64 sharedStrings = 2000000;
};

// An .xls or .xlsx workbook, recognised by its content, not by its name. Every call throws
// WorkbookError for a file it cannot read, running out of memory included; a hostile file is
// refused, never followed.
class Workbook {
public:
    static Workbook open(const QString &path, const WorkbookLimits &limits = {});
    static Workbook fromBytes(const QByteArray &bytes, const WorkbookLimits &limits = {});
    Workbook(Workbook &&) noexcept;
    Workbook &operator=(Workbook &&) noexcept;
    ~Workbook();

    QStringList sheetNames() const;
    SheetCells sheet(int index) const;
    // The sheet of that name; throws WorkbookError when there is none.
    SheetCells sheet(const QString &name) const;
    // Every sheet, within one limit on the cells of them all.
    QList<SheetCells> allSheets() const;

private:
    Workbook(std::unique_ptr<WorkbookFormat> format, const WorkbookLimits &limits);
    std::unique_ptr<WorkbookFormat> format_;
    WorkbookLimits limits_;
};
