// Excel 97-2003 workbooks through freexl, which reads only from a file: bytes in memory go
// through a temporary file first.
#include "CellText.h"
#include "WorkbookFormat.h"

#include <QTemporaryFile>

#include <freexl.h>

namespace {

QString freexlReason(int code)
{
    switch (code) {
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("文件已损坏或被篡改");
    case FREEXL_BIFF_OBFUSCATED:
    case FREEXL_BIFF_INVALID_BOF:
        return QStringLiteral("文件不是可读取的Excel工作簿");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    default:
        return QStringLiteral("文件不是可读取的Excel工作簿（错误 %1）").arg(code);
    }
}

void check(int code)
{
    if (code != FREEXL_OK)
        throw WorkbookError(freexlReason(code));
}

QString cellText(const FreeXL_CellValue &v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return NumberCellText(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:       // freexl gives these as "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss"
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return QString::fromUtf8(v.value.text_value);
    default:
        return QString();
    }
}

class XlsWorkbook : public WorkbookFormat {
public:
    explicit XlsWorkbook(const QByteArray &bytes)
    {
        QTemporaryFile file;
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
            throw WorkbookError(QStringLiteral("无法写入临时文件：") + file.errorString());
        check(freexl_open(QFile::encodeName(file.fileName()).constData(), &handle_));
        unsigned int count = 0;
        check(freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count));
        for (unsigned int i = 0; i < count; ++i) {
            const char *name = nullptr;
            check(freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name));
            names_ << QString::fromUtf8(name);
        }
    }
    ~XlsWorkbook() override
    {
        if (handle_)
            freexl_close(handle_);
    }

    QStringList sheetNames() const override { return names_; }

    SheetCells sheet(int index) const override
    {
        if (index < 0 || index >= names_.size())
            throw WorkbookError(QStringLiteral("工作表不存在"));
        check(freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)));
        unsigned int rowCount = 0;
        unsigned short columnCount = 0;
        check(freexl_worksheet_dimensions(handle_, &rowCount, &columnCount));
        SheetCells cells;
        cells.name = names_[index];
        for (unsigned int r = 0; r < rowCount; ++r) {
            QStringList row;
            row.reserve(columnCount);
            for (unsigned short c = 0; c < columnCount; ++c) {
                FreeXL_CellValue v;
                check(freexl_get_cell_value(handle_, r, c, &v));
                row << cellText(v);
            }
            cells.rows << row;
        }
        SquareRows(cells.rows);
        return cells;
    }

private:
    const void *handle_ = nullptr;
    QStringList names_;
};

}  // namespace

std::unique_ptr<WorkbookFormat> OpenXls(const QByteArray &bytes)
{
    return std::make_unique<XlsWorkbook>(bytes);
}
