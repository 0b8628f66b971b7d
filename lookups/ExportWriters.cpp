/*
 * Writes an ExportSheet to a file in one of five formats, with each writer putting the captions
 * first and then the rows in order. Every failure is thrown as an ExportError whose reason comes
 * from one text table indexed by ExportFailure. The text, HTML and XML writers stream through a
 * QSaveFile, so the target is replaced only at commit. The xlsx writer uses libxlsxwriter in
 * constant-memory mode and maps its error codes onto the same failures. Dates reach the writers as
 * serial days counted from excelEpoch.
 */
#include "ExportSheet.h"
#include "XlsWriter.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QTextStream>

#include <xlsxwriter.h>

#include <array>
#include <memory>

namespace {

// With this epoch, 1899-12-31 is day 1 and 1900-01-01 is day 2.
const QDate excelEpoch(1899, 12, 30);
// Only used to fill in the TextTooLong message.
constexpr int excelCellTextLimit = 32767;   // the most characters a cell of a workbook holds

// In the order of ExportFailure.
constexpr std::array FailureTexts{
    u"无法创建文件 %1（文件夹不存在、没有写入权限或文件正被其他程序使用）",
    u"无法写入文件 %1（磁盘已满或没有写入权限）",
    u"内存不足",
    u"有单元格的文字超过 %1 个字符，Excel 文件容纳不下",
    u"行数或列数超过 Excel 工作表的上限",
    u"Excel2003 文件最多 %1 行，要导出的有 %2 行",
    u"Excel2003 文件最多 %1 列",
    u"生成文件时出错",
};
// Adding an ExportFailure without adding its text here stops the build.
static_assert(FailureTexts.size() == size_t(LastExportFailure) + 1);

// Text formats: a value holding the separator, a quote or a line break is quoted, so that
// every line keeps its columns.
QString textField(const QString &value) {
    // A value such as a,b is written in quotes, and any quote inside a value is doubled.
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void commit(QSaveFile &file) {
    // Commit moves the written file over path; if it fails, the earlier file stays and the
    // system's error text becomes the detail.
    if (!file.commit())
        throw ExportError(ExportFailureText(ExportFailure::CannotWrite).arg(file.fileName()), file.errorString());
}

QSaveFile &openSave(QSaveFile &file) {
    // Returning the opened file lets the stream attach to it in the same expression.
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(ExportFailureText(ExportFailure::CannotCreate).arg(file.fileName()), file.errorString());
    return file;
}

void writeText(const ExportSheet &sheet, const QString &path) {
    QSaveFile file(path);
    QTextStream out(&openSave(file));
    out.setEncoding(QStringConverter::Utf8);
    // The byte order mark marks the file as UTF-8.
    out.setGenerateByteOrderMark(true);
    // Writes one line from a per-column value function, with commas between the values and CRLF at
    // the end.
    auto line = [&](auto valueOf) {
        for (int c = 0; c < sheet.columnCount(); ++c)
            out << (c ? QStringLiteral(",") : QString()) << textField(valueOf(c));
        out << "\r\n";
    };
    line([&](int c) { return sheet.caption(c); });
    for (int r = 0; r < sheet.rowCount(); ++r)
        line([&](int c) { return sheet.text(r, c); });
    // The stream must be flushed before the commit, or text still in its buffer would be missing
    // from the committed file.
    out.flush();
    commit(file);
}

void writeHtml(const ExportSheet &sheet, const QString &path) {
    QSaveFile file(path);
    QTextStream out(&openSave(file));
    out.setEncoding(QStringConverter::Utf8);
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n<table border=\"1\">\n<tr>";
    for (int c = 0; c < sheet.columnCount(); ++c)
        out << "<th>" << sheet.caption(c).toHtmlEscaped() << "</th>";
    out << "</tr>\n";
    for (int r = 0; r < sheet.rowCount(); ++r) {
        out << "<tr>";
        for (int c = 0; c < sheet.columnCount(); ++c)
            out << "<td>" << sheet.text(r, c).toHtmlEscaped() << "</td>";
        out << "</tr>\n";
    }
    out << "</table>\n</body></html>\n";
    out.flush();
    commit(file);
}

// XML Spreadsheet 2003: opens in spreadsheet programs with numbers and dates as such.
void writeXml(const ExportSheet &sheet, const QString &path) {
    QSaveFile file(path);
    QTextStream out(&openSave(file));
    out.setEncoding(QStringConverter::Utf8);
    // Date cells refer to style "d" (date only) and date-time cells to style "t".
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
           "<Styles><Style ss:ID=\"d\"><NumberFormat ss:Format=\"yyyy\\-mm\\-dd\"/></Style>"
           "<Style ss:ID=\"t\"><NumberFormat ss:Format=\"yyyy\\-mm\\-dd\\ hh:mm:ss\"/></Style></Styles>\n"
           "<Worksheet ss:Name=\"Sheet1\"><Table>\n<Row>";
    for (int c = 0; c < sheet.columnCount(); ++c)
        out << "<Cell><Data ss:Type=\"String\">" << sheet.caption(c).toHtmlEscaped() << "</Data></Cell>";
    out << "</Row>\n";
    for (int r = 0; r < sheet.rowCount(); ++r) {
        out << "<Row>";
        for (int c = 0; c < sheet.columnCount(); ++c) {
            const ExportCell cell = sheet.cell(r, c);
            switch (cell.kind) {
            case ExportCell::Empty:
                out << "<Cell/>";
                break;
            case ExportCell::Number:
            case ExportCell::Bool:
                // A Bool is written as its number, 0 or 1, and 17 significant digits keep a double
                // exact.
                out << "<Cell><Data ss:Type=\"Number\">" << QString::number(cell.number, 'g', 17) << "</Data></Cell>";
                break;
            case ExportCell::Date:
            case ExportCell::DateTime: {
                // Serial days are turned back into a date-time, rounded to the millisecond; for
                // example, 2.5 gives 1900-01-01T12:00:00.000.
                const QDateTime at = QDateTime(excelEpoch, QTime(0, 0)).addMSecs(qint64(cell.number * 86400000.0 + 0.5));
                out << "<Cell ss:StyleID=\"" << (cell.kind == ExportCell::Date ? "d" : "t")
                    << "\"><Data ss:Type=\"DateTime\">" << at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                    << "</Data></Cell>";
                break;
            }
            case ExportCell::Text:
                out << "<Cell><Data ss:Type=\"String\">" << cell.text.toHtmlEscaped() << "</Data></Cell>";
                break;
            }
        }
        out << "</Row>\n";
    }
    out << "</Table></Worksheet>\n</Workbook>\n";
    out.flush();
    commit(file);
}

// Each library error code maps to one failure text, and any code not listed gives Other.
QString xlsxFailureText(lxw_error error, const QString &path) {
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return ExportFailureText(ExportFailure::OutOfMemory);
    case LXW_ERROR_CREATING_XLSX_FILE:
        return ExportFailureText(ExportFailure::CannotCreate).arg(path);
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return ExportFailureText(ExportFailure::CannotWrite).arg(path);
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return ExportFailureText(ExportFailure::TextTooLong).arg(excelCellTextLimit);
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return ExportFailureText(ExportFailure::SheetTooLarge);
    default:
        return ExportFailureText(ExportFailure::Other);
    }
}

// libxlsxwriter's own text of the error is English: it is the detail, for the error log.
void check(lxw_error error, const QString &path) {
    // The first failed call throws, so the cells after it are never written.
    if (error != LXW_NO_ERROR)
        throw ExportError(xlsxFailureText(error, path), QString::fromUtf8(lxw_strerror(error)));
}

// The deleter closes the workbook if an exception leaves writeXlsx.
struct WorkbookCloser {
    void operator()(lxw_workbook *book) const { workbook_close(book); }
};

// Rows are written in order, so the workbook streams them (constant memory).
void writeXlsx(const ExportSheet &sheet, const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook_options options{};
    // In constant-memory mode rows must be written in increasing order, which the loops below
    // keep.
    options.constant_memory = LXW_TRUE;
    std::unique_ptr<lxw_workbook, WorkbookCloser> book(workbook_new_opt(name.constData(), &options));
    // A null workbook means the file could not be created; no library detail is available in that
    // case.
    if (!book)
        throw ExportError(ExportFailureText(ExportFailure::CannotCreate).arg(path));
    lxw_worksheet *ws = workbook_add_worksheet(book.get(), nullptr);
    lxw_format *date = workbook_add_format(book.get());
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(book.get());
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    // Each column with a number format gets its own format object; a null entry writes numbers in
    // the general format.
    std::vector<lxw_format *> numbers(size_t(sheet.columnCount()), nullptr);
    QByteArray utf8;
    for (int c = 0; c < sheet.columnCount(); ++c) {
        // utf8 lives outside the loop so that its bytes stay valid while the call reads them.
        utf8 = sheet.caption(c).toUtf8();
        check(worksheet_write_string(ws, 0, lxw_col_t(c), utf8.constData(), nullptr), path);
        // The pixel width is divided by 7 to get character units; for example, 70 px gives 10.
        check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), sheet.width(c) / 7.0, nullptr), path);
        const QByteArray format = sheet.numberFormat(c).toUtf8();
        if (!format.isEmpty()) {
            numbers[size_t(c)] = workbook_add_format(book.get());
            format_set_num_format(numbers[size_t(c)], format.constData());
        }
    }
    for (int r = 0; r < sheet.rowCount(); ++r) {
        // Row 0 holds the captions, so sheet row r goes to worksheet row r + 1.
        const lxw_row_t row = lxw_row_t(r + 1);
        for (int c = 0; c < sheet.columnCount(); ++c) {
            const ExportCell cell = sheet.cell(r, c);
            const lxw_col_t col = lxw_col_t(c);
            switch (cell.kind) {
            case ExportCell::Empty:
                break;
            case ExportCell::Number:
                check(worksheet_write_number(ws, row, col, cell.number, numbers[size_t(c)]), path);
                break;
            case ExportCell::Date:
            case ExportCell::DateTime:
                check(worksheet_write_number(ws, row, col, cell.number, cell.kind == ExportCell::Date ? date : dateTime), path);
                break;
            case ExportCell::Bool:
                // Any non-zero number counts as true.
                check(worksheet_write_boolean(ws, row, col, cell.number != 0, nullptr), path);
                break;
            case ExportCell::Text:
                utf8 = cell.text.toUtf8();
                check(worksheet_write_string(ws, row, col, utf8.constData(), nullptr), path);
                break;
            }
        }
    }
    // release() hands the workbook to this close so the deleter does not close it again; close's
    // own error, such as a failure writing the zip, is checked.
    check(workbook_close(book.release()), path);
}

} // namespace

QString ExportFailureText(ExportFailure failure) {
    return QString::fromUtf16(FailureTexts[size_t(failure)]);
}

double ExcelSerial(const QDate &date) {
    // Dates before the epoch give negative serials.
    return double(excelEpoch.daysTo(date));
}

double ExcelSerial(const QDateTime &dateTime) {
    // The time adds the fraction of a day that has passed; for example, noon adds 0.5.
    return ExcelSerial(dateTime.date()) + dateTime.time().msecsSinceStartOfDay() / 86400000.0;
}

QString ExcelNumberFormat(const QString &delphiFormat, int decimalPlaces) {
    // Only the section before the first ';' is used.
    const QString section = delphiFormat.section(u';', 0, 0);
    int decimals = decimalPlaces;
    bool thousands = false;
    if (!section.isEmpty()) {
        const int point = section.indexOf(u'.');
        // A comma before the point turns on thousands grouping. For example, ",0.00" gives
        // "#,##0.00", and "0.###" counts three decimals and gives "0.000".
        thousands = section.left(point < 0 ? section.size() : point).contains(u',');
        decimals = 0;
        if (point >= 0)
            for (int i = point + 1; i < section.size() && (section[i] == u'0' || section[i] == u'#'); ++i)
                ++decimals;
        // A section with no 0 or # yields an empty format, which means general.
        if (!section.contains(u'0') && !section.contains(u'#'))
            return QString();
    }
    // With an empty display format, decimalPlaces decides: 2 gives "0.00", and a negative value
    // gives general.
    if (decimals < 0)
        return QString();
    QString format = thousands ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        format += u'.' + QString(decimals, u'0');
    return format;
}

void WriteExportFile(const ExportSheet &sheet, ExportFormat format, const QString &path) {
    switch (format) {
    case ExportFormat::Xlsx:
        // Only the xlsx writer writes straight to path, so only its failure needs the partly
        // written file removed.
        try {
            writeXlsx(sheet, path);
        } catch (const ExportError &) {
            QFile::remove(path);   // no half-written workbook is left behind
            throw;
        }
        return;
    case ExportFormat::Xls: WriteXls(sheet, path); return;
    case ExportFormat::Text: writeText(sheet, path); return;
    case ExportFormat::Html: writeHtml(sheet, path); return;
    case ExportFormat::Xml: writeXml(sheet, path); return;
    }
}
