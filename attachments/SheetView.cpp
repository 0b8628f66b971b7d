#include "SheetView.h"

#include "Workbook.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>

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

// One sheet's cells seen as a grid of at least 100 rows and 26 columns; only the cells that
// hold text take room, and so do the ones the operator types into.
class SheetModel : public QAbstractTableModel {
public:
    SheetModel(SheetCells cells, QObject *parent) : QAbstractTableModel(parent), cells_(std::move(cells)) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : std::max(cells_.rowCount, 100);
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : std::max(cells_.columnCount, 26);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        const auto edited = edits_.constFind(place(index));
        return edited != edits_.cend() ? *edited : cells_.text(index.row(), index.column());
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        edits_.insert(place(index), value.toString());
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return orientation == Qt::Horizontal ? ColumnLetters(section) : QString::number(section + 1);
    }

private:
    static quint64 place(const QModelIndex &index) { return quint64(index.row()) << 32 | quint32(index.column()); }

    SheetCells cells_;
    QHash<quint64, QString> edits_;
};

QTableView *sheetTable(SheetCells cells)
{
    auto *table = new QTableView;
    table->setModel(new SheetModel(std::move(cells), table));
    // one line a row, as a spreadsheet shows its cells
    table->setWordWrap(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    return table;
}

}  // namespace

bool LoadSpreadSheetContent(QTabWidget &sheets, const QByteArray &bytes)
{
    ClearSpreadSheet(sheets);
    try {
        const Workbook book = Workbook::fromBytes(bytes);
        for (SheetCells &cells : book.allSheets()) {
            const QString name = cells.name;
            sheets.addTab(sheetTable(std::move(cells)), name);
        }
        return true;
    } catch (const WorkbookError &e) {
        ClearSpreadSheet(sheets);
        qWarning("The workbook cannot be shown: %s", qPrintable(e.reason()));
        return false;
    } catch (const std::bad_alloc &) {
        ClearSpreadSheet(sheets);
        qWarning("The workbook cannot be shown: out of memory");
        return false;
    }
}
