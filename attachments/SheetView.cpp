/*
 * Shows workbook sheets as editable tables without building the full spreadsheet grid.
 * ReadSpreadSheetContent reads each sheet into a SheetGrid, whose shown rows and columns come from
 * ShownLines. LoadSpreadSheetContent replaces the tab control's pages with one QTableView per
 * grid. Each table sits over a SheetModel that maps table positions to sheet positions and keeps
 * typed text in an overlay of edits.
 */
#include "SheetView.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

namespace {

// A spreadsheet's own bounds and its first screen.
constexpr int SheetRows = 1048576;
constexpr int SheetColumns = 16384;
constexpr int MinimumRows = 100;
constexpr int MinimumColumns = 26;

// One sheet as a grid of its shown rows and columns (SheetGrid); only the cells that hold text
// take room, and so do the ones the operator types into.
class SheetModel : public QAbstractTableModel {
public:
    SheetModel(SheetGrid grid, QObject *parent) : QAbstractTableModel(parent), grid_(std::move(grid)) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(grid_.rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(grid_.columns.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        // Model positions index the shown lines; the sheet's own row and column come from those
        // vectors.
        const int row = grid_.rows[index.row()], column = grid_.columns[index.column()];
        const auto edited = edits_.constFind(place(row, column));
        const SheetCell *cell = grid_.cells.cell(row, column);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // Typed text wins over the cell's text; a place with neither shows an empty string.
            return edited != edits_.cend() ? *edited : cell ? cell->text : QString();
        case Qt::TextAlignmentRole:
            // Only an unedited number cell aligns right, so typed text aligns left even over a
            // number.
            return QVariant::fromValue(Qt::AlignVCenter | (edited == edits_.cend() && cell && cell->number ? Qt::AlignRight : Qt::AlignLeft));
        default:
            return {};
        }
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
            return false;
        // Edits go into the overlay under their sheet place; the grid's cells never change.
        edits_.insert(place(grid_.rows[index.row()], grid_.columns[index.column()]), value.toString());
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        const std::vector<int> &lines = orientation == Qt::Horizontal ? grid_.columns : grid_.rows;
        if (role != Qt::DisplayRole || section < 0 || section >= int(lines.size()))
            return {};
        // Letters and one-based numbers of the sheet's own lines, so the stretches ShownLines
        // leaves out show as jumps in the headers.
        return orientation == Qt::Horizontal ? ColumnLetters(lines[section]) : QString::number(lines[section] + 1);
    }

private:
    // Row in the high 32 bits, column in the low 32, so each place gets its own key; quint32 keeps
    // the column's bits out of the row half.
    static quint64 place(int row, int column) { return quint64(row) << 32 | quint32(column); }

    SheetGrid grid_;
    QHash<quint64, QString> edits_;
};

QTableView *sheetTable(SheetGrid grid)
{
    auto *table = new QTableView;
    table->setModel(new SheetModel(std::move(grid), table));
    // one line a row, as a spreadsheet shows its cells
    table->setWordWrap(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    return table;
}

SheetGrid gridOf(SheetCells cells)
{
    std::vector<int> rows, columns;
    // Only consecutive repeats are dropped from rows, which relies on the cells coming by row,
    // then column; columns come in any order and are sorted and deduplicated.
    for (const SheetCell &cell : cells.cells) {   // by row, then column
        if (rows.empty() || rows.back() != cell.row)
            rows.push_back(cell.row);
        columns.push_back(cell.column);
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    // SheetRows - 1 and SheetColumns - 1 are the last zero-based lines, so padding stops at the
    // sheet's edge.
    SheetGrid grid{std::move(cells), ShownLines(rows, MinimumRows, SheetRows - 1),
                   ShownLines(columns, MinimumColumns, SheetColumns - 1)};
    return grid;
}

}  // namespace

QString ColumnLetters(int column)
{
    QString letters;
    // Bijective base 26: for column 27, n = 28 gives 'B', then n = 1 gives 'A', so "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

std::vector<int> ShownLines(const std::vector<int> &held, int minimum, int last)
{
    std::vector<int> shown;
    int next = 0;   // the first line not yet passed
    for (int line : held) {
        if (line - next <= MaxShownGap)
            for (int empty = next; empty < line; ++empty)
                shown.push_back(empty);
        shown.push_back(line);
        next = line + 1;
    }
    for (; int(shown.size()) < minimum && next <= last; ++next)
        shown.push_back(next);
    return shown;
}

void ClearSpreadSheet(QTabWidget &sheets)
{
    while (sheets.count() > 0) {
        QWidget *page = sheets.widget(0);
        // removeTab leaves the page alive, so it is deleted here, after it has left the control.
        sheets.removeTab(0);
        delete page;
    }
}

SpreadSheetContent ReadSpreadSheetContent(const QByteArray &bytes)
{
    try {
        SpreadSheetContent content;
        for (SheetCells &cells : Workbook::fromBytes(bytes).allSheets())
            content.sheets << gridOf(std::move(cells));
        return content;
    } catch (const WorkbookError &e) {
        // The sheets stay empty and failure carries the workbook's own reason.
        return {{}, e.reason()};
    } catch (const std::bad_alloc &) {
        return {{}, QStringLiteral("内存不足，无法读取工作簿")};
    }
}

void LoadSpreadSheetContent(QTabWidget &control, QList<SheetGrid> sheets)
{
    ClearSpreadSheet(control);
    for (SheetGrid &grid : sheets) {
        const QString name = grid.cells.name;
        control.addTab(sheetTable(std::move(grid)), name);
    }
}
