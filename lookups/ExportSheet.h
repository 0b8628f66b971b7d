#pragma once

#include <QDateTime>
#include <QString>

#include <stdexcept>

// One cell as the export writers take it. Numbers, dates (Excel serial days) and flags keep
// their native kind for the workbook formats; text is what the grid shows.
struct ExportCell {
    enum Kind { Empty, Number, Date, DateTime, Bool, Text };
    Kind kind = Empty;
    double number = 0;
    QString text;
};

// The rows to write, read one cell at a time so that a large grid is never copied.
class ExportSheet {
public:
    virtual ~ExportSheet() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString caption(int column) const = 0;
    virtual int width(int column) const = 0;              // pixels
    virtual QString numberFormat(int column) const = 0;   // Excel number format; empty: general
    virtual ExportCell cell(int row, int column) const = 0;
    virtual QString text(int row, int column) const = 0;  // the shown text
};

// A writer's failure, with the reason the operator reads.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
    QString reason() const { return QString::fromStdString(what()); }
};

enum class ExportFormat { Xlsx, Xls, Text, Html, Xml };

// Writes the sheet (captions first, then the rows) to path; throws ExportError.
void WriteExportFile(const ExportSheet &sheet, ExportFormat format, const QString &path);

// Days since 1899-12-30, as the workbook formats count dates.
double ExcelSerial(const QDate &date);
double ExcelSerial(const QDateTime &dateTime);
// A display format of the grid (",0.00", "0.###") as an Excel number format ("#,##0.00").
QString ExcelNumberFormat(const QString &delphiFormat, int decimalPlaces);
