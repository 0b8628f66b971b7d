/*
 * Builds sample xlsx files and times work for the import benchmarks. writeSampleSheet writes a
 * header row plus rows data rows of seven columns through libxlsxwriter, and bestMs runs a
 * callback several times and keeps the fastest run.
 */
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <xlsxwriter.h>

#include <algorithm>
#include <functional>
#include <limits>

// A sample sheet of rows records: code, name, model, remark, two amounts, a date.
inline bool writeSampleSheet(const QString &path, int rows, const char *codePrefix = "B")
{
    lxw_workbook_options options{};
    // In constant-memory mode, libxlsxwriter requires rows to be written in ascending order, which
    // the loops below follow.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(path.toUtf8().constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "样品");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    const char *headers[] = {"样品编号", "样品名称", "规格型号", "备注", "入库价", "最大库存", "日期型1"};
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c], nullptr);
    for (int r = 1; r <= rows; ++r) {
        // With prefix "B" and r = 42 this gives "B000042"; rightJustified pads to six digits but
        // never truncates longer numbers.
        const QByteArray code = QByteArray(codePrefix) + QByteArray::number(r).rightJustified(6, '0');
        worksheet_write_string(sheet, lxw_row_t(r), 0, code.constData(), nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 1, ("导入样品" + QByteArray::number(r)).constData(), nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 2, ("M-" + QByteArray::number(r % 97)).constData(), nullptr);
        worksheet_write_string(sheet, lxw_row_t(r), 3, "基准测试", nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 4, 10.5 + r % 13, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 5, r % 50, nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 6, 45000 + r % 400, date);
    }
    // Only the result of closing is checked; the results of the earlier write calls are ignored.
    return workbook_close(book) == LXW_NO_ERROR;
}

// The best of runs timings, in milliseconds.
inline double bestMs(int runs, const std::function<void()> &work)
{
    // Starting at the largest double means the first run always replaces it; if runs is zero or
    // less, that value is returned.
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}
