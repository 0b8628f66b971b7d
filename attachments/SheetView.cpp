#include "SheetView.h"

#include "Workbook.h"

#include <QTabWidget>
#include <QTableWidget>

QString ColumnLetters(int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

void ClearSpreadSheet(QTabWidget &sheets)
{
    while (sheets.count() > 0) {
        QWidget *page = sheets.widget(0);
        sheets.removeTab(0);
        delete page;
    }
}

namespace {

QTableWidget *sheetTable(const SheetCells &cells)
{
    const int columns = std::max(cells.columnCount(), 26);
    const int rows = std::max(int(cells.rows.size()), 100);
    auto *table = new QTableWidget(rows, columns);
    QStringList letters;
    for (int c = 0; c < columns; ++c)
        letters << ColumnLetters(c);
    table->setHorizontalHeaderLabels(letters);
    for (int r = 0; r < cells.rows.size(); ++r)
        for (int c = 0; c < cells.rows[r].size(); ++c)
            if (!cells.rows[r][c].isEmpty())
                table->setItem(r, c, new QTableWidgetItem(cells.rows[r][c]));
    return table;
}

}  // namespace

bool LoadSpreadSheetContent(QTabWidget &sheets, const QByteArray &bytes)
{
    ClearSpreadSheet(sheets);
    try {
        const Workbook book = Workbook::fromBytes(bytes);
        QList<SheetCells> all;
        for (int i = 0; i < book.sheetNames().size(); ++i)
            all << book.sheet(i);
        for (const SheetCells &cells : all)
            sheets.addTab(sheetTable(cells), cells.name);
        return true;
    } catch (const WorkbookError &e) {
        qWarning("The workbook cannot be shown: %s", qPrintable(e.reason()));
        return false;
    }
}
