// libFuzzer harness of the workbook reader (.xls and .xlsx, told apart by their first bytes):
// any bytes are either refused with a WorkbookError that has a reason, or read into sheets
// whose cells hold text, lie inside the sheet's bounds and come in row and column order.

#include "Workbook.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void check(const SheetCells &sheet)
{
    for (qsizetype i = 0; i < sheet.cells.size(); ++i) {
        const SheetCell &cell = sheet.cells[i];
        if (cell.text.isEmpty())
            fail("an empty cell is kept");
        if (cell.row < 0 || cell.column < 0 || cell.row >= sheet.rowCount || cell.column >= sheet.columnCount)
            fail("a cell outside the sheet's bounds");
        if (i > 0 && std::pair(sheet.cells[i - 1].row, sheet.cells[i - 1].column) >= std::pair(cell.row, cell.column))
            fail("cells out of order");
        if (sheet.text(cell.row, cell.column) != cell.text)
            fail("a cell that its place does not find");
    }
}

}  // namespace

// libgsf leaks a directory entry (about 120 bytes) when it refuses some damaged compound
// directories; a plain C program shows the same. Its frames are found only by the slow unwinder.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:gsf_infile_msole_new\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const Workbook book = Workbook::fromBytes(bytes);
        const QStringList names = book.sheetNames();
        const QList<SheetCells> sheets = book.allSheets();
        if (sheets.size() != names.size())
            fail("a sheet for each name");
        for (const SheetCells &sheet : sheets)
            check(sheet);
    } catch (const WorkbookError &e) {
        if (e.reason().isEmpty())
            fail("a refusal without a reason");
    }
    return 0;
}
