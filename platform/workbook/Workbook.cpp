/*
 * Opens a workbook from a file or from bytes, picks the .xls or .xlsx reader by the leading bytes,
 * and hands each sheet read to that reader with a cell budget. SheetBuilder gathers cells in any
 * order, and finish sorts them so that SheetCells can find a place by binary search. The entry
 * points run their reads through guarded, so running out of memory reaches the caller as a
 * WorkbookError.
 */
#include "Workbook.h"

#include "CellText.h"
#include "WorkbookFormat.h"

#include <QFile>

#include <algorithm>
#include <new>

namespace {

const QByteArray CompoundFileMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
const QByteArray ZipMagic("PK\x03\x04", 4);

// A file is read whole: one larger than any workbook the limits let through is not read at all.
constexpr qint64 MaxFileBytes = qint64(512) << 20;

// Excel 2.x to 4.x wrote their records straight into the file, starting with a BOF record
// (0x0009, 0x0209 or 0x0409) of 4 to 16 bytes.
bool isOldBinaryWorkbook(const QByteArray &bytes)
{
    return bytes.size() >= 4 && bytes[0] == 0x09 && (bytes[1] == 0x00 || bytes[1] == 0x02 || bytes[1] == 0x04)
           && bytes[2] >= 4 && bytes[2] <= 16 && bytes[3] == 0;
}

CellBudget sheetBudget(const QString &name, qint64 cells)
{
    // The budget carries its own refusal text naming the sheet and the limit, so a format reader
    // can throw it without knowing either.
    return {cells, QStringLiteral("文件过大：工作表“%1”的单元格超过%2个").arg(name).arg(cells)};
}

// Runs a read; running out of memory becomes a refusal like any other.
template <typename Read>
auto guarded(Read read)
{
    try {
        return read();
    } catch (const std::bad_alloc &) {
        throw WorkbookError(QStringLiteral("内存不足，无法读取工作簿"));
    }
}

}  // namespace

void ThrowDamaged(const QString &part)
{
    throw WorkbookError(QStringLiteral("文件内容已损坏：") + part);
}

void ThrowTooManySharedStrings(qint64 limit)
{
    throw WorkbookError(QStringLiteral("文件过大：共享字符串超过%1个").arg(limit));
}

void ThrowEncrypted()
{
    throw WorkbookError(QStringLiteral("文件已加密，无法读取"));
}

void SheetBuilder::add(int row, int column, const QString &text, bool number)
{
    if (text.isEmpty())
        return;
    // Counts stored cells, including ones that a later cell at the same place will replace in
    // finish, so rewriting one cell still spends budget.
    if (qint64(cells_.size()) >= budget_.cells)
        throw WorkbookError(budget_.exceeded);
    cells_.push_back({row, column, text, number});
}

SheetCells SheetBuilder::finish()
{
    const auto before = [](const SheetCell &a, const SheetCell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    // A stable sort keeps cells at one place in the order they were added, so the loop below keeps
    // the last one added.
    std::stable_sort(cells_.begin(), cells_.end(), before);
    SheetCells sheet;
    sheet.name = name_;
    sheet.cells.reserve(qsizetype(cells_.size()));
    for (SheetCell &cell : cells_) {
        // After sorting, a cell not strictly after the last kept one shares its place and replaces
        // it: adding "a" then "b" at (0,1) leaves "b".
        if (!sheet.cells.isEmpty() && !before(sheet.cells.last(), cell))
            sheet.cells.last() = std::move(cell);
        else
            sheet.cells.append(std::move(cell));
        sheet.rowCount = std::max(sheet.rowCount, sheet.cells.last().row + 1);
        sheet.columnCount = std::max(sheet.columnCount, sheet.cells.last().column + 1);
    }
    cells_.clear();
    return sheet;
}

const SheetCell *SheetCells::cell(int row, int column) const
{
    // Relies on the row-then-column order that finish produces; without it, lower_bound misses
    // cells.
    const auto at = std::lower_bound(cells.cbegin(), cells.cend(), std::pair(row, column),
                                     [](const SheetCell &c, std::pair<int, int> place) {
                                         return std::pair(c.row, c.column) < place;
                                     });
    return at != cells.cend() && at->row == row && at->column == column ? &*at : nullptr;
}

QString SheetCells::text(int row, int column) const
{
    const SheetCell *at = cell(row, column);
    return at ? at->text : QString();
}

QStringList SheetCells::row(int row) const
{
    // Starts with columnCount empty strings; every cell's column is below columnCount, so the
    // indexing stays in range.
    QStringList texts(columnCount);
    auto at = std::lower_bound(cells.cbegin(), cells.cend(), row,
                               [](const SheetCell &c, int r) { return c.row < r; });
    for (; at != cells.cend() && at->row == row; ++at)
        texts[at->column] = at->text;
    return texts;
}

SheetTable SheetAsTable(const SheetCells &cells)
{
    SheetTable table;
    table.cells = cells;
    if (cells.rowCount == 0)
        return table;
    // Row 0 supplies the names; a blank or whitespace-only name becomes "F" plus its column number
    // from 1.
    table.columns = cells.row(0);
    for (int c = 0; c < table.columns.size(); ++c)
        if (table.columns[c].trimmed().isEmpty())
            table.columns[c] = UnnamedColumn(c);
    return table;
}

Workbook::Workbook(std::unique_ptr<WorkbookFormat> format, const WorkbookLimits &limits)
    : format_(std::move(format)), limits_(limits)
{
}
Workbook::Workbook(Workbook &&) noexcept = default;
Workbook &Workbook::operator=(Workbook &&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::open(const QString &path, const WorkbookLimits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("无法打开文件：") + file.errorString());
    // Checked before readAll, because the whole file is then held in memory.
    if (file.size() > MaxFileBytes)
        throw WorkbookError(QStringLiteral("文件过大：超过%1 MB").arg(MaxFileBytes >> 20));
    return guarded([&] { return fromBytes(file.readAll(), limits); });
}

Workbook Workbook::fromBytes(const QByteArray &bytes, const WorkbookLimits &limits)
{
    return guarded([&] {
        // Only the leading bytes decide; the file's name and extension play no part.
        if (bytes.startsWith(CompoundFileMagic))
            return Workbook(OpenXls(bytes, limits), limits);
        if (bytes.startsWith(ZipMagic))
            return Workbook(OpenXlsx(bytes, limits), limits);
        if (isOldBinaryWorkbook(bytes))
            throw WorkbookError(QStringLiteral("不支持的旧版Excel格式（Excel 4.0及更早），请在Excel中另存为.xls或.xlsx"));
        throw WorkbookError(QStringLiteral("文件不是Excel工作簿"));
    });
}

QStringList Workbook::sheetNames() const
{
    return format_->sheetNames();
}

SheetCells Workbook::sheet(int index) const
{
    // Checked first, because the budget below indexes sheetNames() with the same index.
    if (index < 0 || index >= sheetNames().size())
        throw WorkbookError(QStringLiteral("工作表不存在"));
    return guarded([&] { return format_->sheet(index, sheetBudget(sheetNames()[index], limits_.sheetCells)); });
}

SheetCells Workbook::sheet(const QString &name) const
{
    // Exact, case-sensitive match; when two sheets share a name, the first wins.
    const int index = int(sheetNames().indexOf(name));
    if (index < 0)
        throw WorkbookError(QStringLiteral("工作表不存在：") + name);
    return sheet(index);
}

QList<SheetCells> Workbook::allSheets() const
{
    return guarded([&] {
        QList<SheetCells> sheets;
        qint64 left = limits_.workbookCells;
        const QString exceeded = QStringLiteral("文件过大：工作簿的单元格总数超过%1个").arg(limits_.workbookCells);
        for (int i = 0; i < sheetNames().size(); ++i) {
            const CellBudget own = sheetBudget(sheetNames()[i], limits_.sheetCells);
            // When less of the workbook total is left than one sheet may hold, the sheet reads
            // with what is left and the workbook message. With the default limits, two full sheets
            // of 2000000 leave 0, and a third sheet throws on its first cell that holds text.
            sheets << format_->sheet(i, left < own.cells ? CellBudget{left, exceeded} : own);
            // Subtracts the cells kept after duplicates were merged, which can be fewer than the
            // budget spent while reading.
            left -= sheets.last().cells.size();
        }
        return sheets;
    });
}
