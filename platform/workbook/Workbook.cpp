#include "Workbook.h"

#include "CellText.h"
#include "WorkbookFormat.h"

#include <QFile>

namespace {

const QByteArray CompoundFileMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
const QByteArray ZipMagic("PK\x03\x04", 4);

bool isBlank(const QStringList &row)
{
    for (const QString &cell : row)
        if (!cell.isEmpty())
            return false;
    return true;
}

}  // namespace

void SquareRows(QList<QStringList> &rows)
{
    while (!rows.isEmpty() && isBlank(rows.last()))
        rows.removeLast();
    qsizetype width = 0;
    for (const QStringList &row : rows)
        width = std::max(width, row.size());
    // trailing columns that no row fills
    while (width > 0) {
        bool used = false;
        for (const QStringList &row : rows)
            used = used || (row.size() >= width && !row[width - 1].isEmpty());
        if (used)
            break;
        --width;
    }
    if (qint64(width) * rows.size() > MaxSheetCells)
        throw WorkbookError(QStringLiteral("工作表过大"));
    for (QStringList &row : rows)
        row.resize(width);
}

SheetTable SheetAsTable(const SheetCells &cells)
{
    SheetTable table;
    if (cells.rows.isEmpty())
        return table;
    table.columns = cells.rows.first();
    for (int c = 0; c < table.columns.size(); ++c)
        if (table.columns[c].trimmed().isEmpty())
            table.columns[c] = UnnamedColumn(c);
    table.records = cells.rows.mid(1);
    return table;
}

Workbook::Workbook(std::unique_ptr<WorkbookFormat> format) : format_(std::move(format)) {}
Workbook::Workbook(Workbook &&) noexcept = default;
Workbook &Workbook::operator=(Workbook &&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::open(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(file.errorString());
    return fromBytes(file.readAll());
}

Workbook Workbook::fromBytes(const QByteArray &bytes)
{
    if (bytes.startsWith(CompoundFileMagic))
        return Workbook(OpenXls(bytes));
    if (bytes.startsWith(ZipMagic))
        return Workbook(OpenXlsx(bytes));
    throw WorkbookError(QStringLiteral("文件不是Excel工作簿"));
}

QStringList Workbook::sheetNames() const
{
    return format_->sheetNames();
}

SheetCells Workbook::sheet(int index) const
{
    return format_->sheet(index);
}

SheetCells Workbook::sheet(const QString &name) const
{
    const int index = int(sheetNames().indexOf(name));
    if (index < 0)
        throw WorkbookError(QStringLiteral("工作表不存在：") + name);
    return sheet(index);
}
