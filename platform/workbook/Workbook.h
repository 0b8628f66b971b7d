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

// The cells of one sheet as text, from row 1 and column 1 on; every row as long as the widest.
// Rows with nothing in them are kept, so that index i is the sheet's row i + 1.
struct SheetCells {
    QString name;
    QList<QStringList> rows;
    int columnCount() const { return rows.isEmpty() ? 0 : int(rows.first().size()); }
};

// A sheet as a table: row 1 gives the column names (an empty one is "F" + its column number),
// the rows below are the records; records[i] is the sheet's row i + 2.
struct SheetTable {
    QStringList columns;
    QList<QStringList> records;
};

SheetTable SheetAsTable(const SheetCells &cells);

class WorkbookFormat;

// An .xls or .xlsx workbook, recognised by its content, not by its name. Every call throws
// WorkbookError for a file it cannot read; a hostile file is refused, never followed.
class Workbook {
public:
    static Workbook open(const QString &path);
    static Workbook fromBytes(const QByteArray &bytes);
    Workbook(Workbook &&) noexcept;
    Workbook &operator=(Workbook &&) noexcept;
    ~Workbook();

    QStringList sheetNames() const;
    SheetCells sheet(int index) const;
    // The sheet of that name; throws WorkbookError when there is none.
    SheetCells sheet(const QString &name) const;

private:
    explicit Workbook(std::unique_ptr<WorkbookFormat> format);
    std::unique_ptr<WorkbookFormat> format_;
};
