// Export of 100 000 rows x 30 columns from a grid to xlsx, beside a bare libxlsxwriter loop
// that writes the same cells straight from the MemTable with the same workbook options.
//   bench_export [rows]
#include "BenchRows.h"
#include "ExportSheet.h"
#include "GridHelpers.h"
#include "GridView.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>

namespace {

void bareLoop(const MemTable &table, const QString &path)
{
    lxw_workbook_options options{};
    // Constant-memory mode makes libxlsxwriter write each row out as it goes, so rows must come in
    // ascending order: the header in row 0 first, then table row r as sheet row r + 1.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(path.toLocal8Bit().constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < table.fieldCount(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), table.field(c).name.toUtf8().constData(), nullptr);
    // One buffer is reused for every string cell and holds the bytes while worksheet_write_string
    // reads them.
    std::string text;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < table.fieldCount(); ++c) {
            const FieldType type = table.field(c).type;
            const lxw_row_t row = lxw_row_t(r + 1);
            // Null cells are skipped and stay empty in the sheet.
            if (table.isNull(r, c))
                continue;
            if (isStringType(type)) {
                text = table.storedBytes(r, c);
                worksheet_write_string(sheet, row, lxw_col_t(c), text.c_str(), nullptr);
            } else if (type == FieldType::Boolean) {
                worksheet_write_boolean(sheet, row, lxw_col_t(c), table.value(r, c).toBool(), nullptr);
            } else if (type == FieldType::Date) {
                // The Julian day less 2415019 is written as a number under the yyyy-mm-dd format;
                // for example, 2023-01-01, Julian day 2459946, becomes 44927.
                worksheet_write_number(sheet, row, lxw_col_t(c), double(table.value(r, c).toDate().toJulianDay() - 2415019),
                                       date);
            } else {
                // Int32 and Double fields, and any other type not matched above, go out as
                // numbers.
                worksheet_write_number(sheet, row, lxw_col_t(c), table.value(r, c).toDouble(), nullptr);
            }
        }
    }
    workbook_close(book);
}

} // namespace

int main(int argc, char **argv)
{
    // Without a display the offscreen platform is used, unless the caller has already chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A count of zero, or text that atoi cannot read, gives 1 row.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    constexpr int runs = 3;
    QTemporaryDir dir;

    MemTable table;
    defineBenchFields(table);
    fillBenchRows(table, rows);
    GridView grid;
    grid.setTable(&table);
    QList<GridColumn> columns;
    for (int c = 0; c < table.fieldCount(); ++c) {
        GridColumn column;
        column.field = column.caption = table.field(c).name;
        columns << column;
    }
    grid.setColumns(columns);

    const QString barePath = dir.filePath(QStringLiteral("bare.xlsx")), gridPath = dir.filePath(QStringLiteral("grid.xlsx"));
    // Each writer overwrites its own file on each of the three runs, and the fastest run of each
    // is kept.
    const double bareMs = bestMs(runs, [&] { bareLoop(table, barePath); });
    const double gridMs = bestMs(runs, [&] { WriteExportFile(*GridExportSheet(grid), ExportFormat::Xlsx, gridPath); });
    std::printf("rows x columns              %d x %d\n", rows, table.fieldCount());
    std::printf("bare libxlsxwriter loop     %.1f ms\n", bareMs);
    std::printf("grid export to xlsx         %.1f ms (%.1f MB)\n", gridMs, QFileInfo(gridPath).size() / 1e6);
    const double ratio = gridMs / bareMs;
    // The goal is met when the grid export takes at most one and a half times as long as the bare
    // loop.
    std::printf("RATIO export / bare         %.2f  (limit 1.50: %s)\n", ratio, ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
