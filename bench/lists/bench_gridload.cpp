// Loading a page of 100 000 rows x 30 columns into a GridView grouped by two columns with
// group footers and footer sums, beside the same load into a plain table model over the same
// MemTable shown in a plain QTableView. Both views are shown and paint their first screen.
//   bench_gridload [rows]
#include "BenchRows.h"
#include "GridView.h"
#include "GroupedRowsModel.h"
#include "MemTableModel.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QTableView>

#include <cstdio>

namespace {

// The least a model over the table can be: its cells as text.
class PlainModel : public QAbstractTableModel {
public:
    explicit PlainModel(MemTable &table) : m_table(table) {}
    void beginLoad() { beginResetModel(); }
    void endLoad() { endResetModel(); }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_table.rowCount(); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_table.fieldCount(); }
    QVariant data(const QModelIndex &index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        return displayText(m_table.field(index.column()).type, m_table.value(index.row(), index.column()));
    }

private:
    MemTable &m_table;
};

QList<GridColumn> benchColumns()
{
    QList<GridColumn> columns;
    for (int c = 0; c < 30; ++c) {
        GridColumn column;
        column.field = QStringLiteral("f%1").arg(c);
        column.caption = column.field;
        column.width = 60;
        if (c >= 14 && c < 17) {
            column.kind = ColumnKind::Number;
            column.displayFormat = QStringLiteral(",0.00");
            column.footerKind = column.groupKind = SummaryKind::Sum;
            column.footerFormat = column.groupFormat = column.displayFormat;
        }
        columns << column;
    }
    columns[0].footerKind = columns[0].groupKind = SummaryKind::Count;
    columns[0].footerFormat = QStringLiteral("合计");
    columns[0].groupFormat = QStringLiteral("小计");
    return columns;
}

void paint(QWidget &widget)
{
    widget.repaint();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    constexpr int runs = 5;

    MemTable table;
    defineBenchFields(table);

    QTableView plainView;
    PlainModel plain(table);
    plainView.setModel(&plain);
    plainView.resize(1200, 700);
    plainView.show();
    const double fillMs = bestMs(runs, [&] { fillBenchRows(table, rows); });
    const double plainMs = bestMs(runs, [&] {
        plain.beginLoad();
        fillBenchRows(table, rows);
        plain.endLoad();
        paint(plainView);
    });
    plainView.setModel(nullptr);

    GridView grid;
    grid.setTable(&table);
    grid.setColumns(benchColumns());
    grid.setGroupColumns({4, 5});   // store, then colour
    grid.setFooterVisible(true);
    grid.resize(1200, 700);
    grid.show();
    QString total;
    const double gridMs = bestMs(runs, [&] {
        grid.beginUpdate();
        fillBenchRows(table, rows);
        grid.endUpdate();
        paint(grid);
        total = grid.footerText(14);
    });

    const int shown = grid.shownRows()->rowCount();
    const double ratio = gridMs / plainMs;
    std::printf("rows x columns              %d x 30\n", rows);
    std::printf("grouped rows shown          %d (%d group and footer rows)\n", shown, shown - rows);
    std::printf("footer sum f14              %s\n", qPrintable(total));
    std::printf("fill the MemTable alone     %.1f ms (part of both loads below)\n", fillMs);
    std::printf("plain model, load + paint   %.1f ms (view part %.1f ms)\n", plainMs, plainMs - fillMs);
    std::printf("GridView grouped, same      %.1f ms (view part %.1f ms)\n", gridMs, gridMs - fillMs);
    std::printf("RATIO grid / plain          %.2f  (limit 2.00: %s)\n", ratio, ratio <= 2.0 ? "met" : "NOT met");
    return 0;
}
