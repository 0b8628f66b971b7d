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

// Why an export failed, as the operator is told it: one table of texts, filled in with arg().
enum class ExportFailure {
    CannotCreate,     // %1 file
    CannotWrite,      // %1 file
    OutOfMemory,
    TextTooLong,      // %1 characters, the most a cell holds
    SheetTooLarge,    // more rows or columns than a worksheet holds
    TooManyRows,      // %1 the most rows, %2 the rows to export
    TooManyColumns,   // %1 the most columns
    Other,
};
inline constexpr ExportFailure LastExportFailure = ExportFailure::Other;

QString ExportFailureText(ExportFailure failure);

// A writer's failure: the reason the operator reads (from ExportFailureText) and the technical
// detail for the error log (the library's or the system's own text, often English; may be empty).
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString &reason, const QString &detail = QString())
        : std::runtime_error(reason.toStdString()), detail_(detail) {}
    QString reason() const { return QString::fromStdString(what()); }
    QString detail() const { return detail_; }

private:
    QString detail_;
};

enum class ExportFormat { Xlsx, Xls, Text, Html, Xml };

// Writes the sheet (captions first, then the rows) to path; throws ExportError.
void WriteExportFile(const ExportSheet &sheet, ExportFormat format, const QString &path);

// Days since 1899-12-30, as the workbook formats count dates.
double ExcelSerial(const QDate &date);
double ExcelSerial(const QDateTime &dateTime);
// A display format of the grid (",0.00", "0.###") as an Excel number format ("#,##0.00").
QString ExcelNumberFormat(const QString &delphiFormat, int decimalPlaces);
