// Loading a page of 100 000 rows x 30 columns into a GridView grouped by two columns with
// group footers and footer sums, beside the same load into a plain table model over a MemTable
// of the same rows shown in a plain QTableView. Both views are shown and paint their first
// screen. The views' part is timed apart from the table fill; the two take turns, each first in
// every other round, and the ratio is taken round by round.
//   bench_gridload [rows]
#include "BenchRows.h"
#include "BenchSpread.h"
#include "GridView.h"
#include "GroupedRowsModel.h"
#include "MemTableModel.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <vector>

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

    MemTable plainTable, gridTable;
    defineBenchFields(plainTable);
    defineBenchFields(gridTable);
    const double fillMs = bestMs(runs, [&] { fillBenchRows(plainTable, rows); });

    QTableView plainView;
    PlainModel plain(plainTable);
    plainView.setModel(&plain);
    plainView.resize(1200, 700);
    plainView.show();

    GridView grid;
    grid.setTable(&gridTable);
    grid.setColumns(benchColumns());
    grid.setGroupColumns({4, 5});   // store, then colour
    grid.setFooterVisible(true);
    grid.resize(1200, 700);
    grid.show();

    // Each load fills its table untimed, then times its view taking the rows and painting; each
    // view first in every other round.
    QString total;
    std::vector<double> plainMs, gridMs;
    const auto plainLoad = [&] {
        plain.beginLoad();
        fillBenchRows(plainTable, rows);
        QElapsedTimer plainTimer;
        plainTimer.start();
        plain.endLoad();
        paint(plainView);
        plainMs.push_back(plainTimer.nsecsElapsed() / 1e6);
    };
    const auto gridLoad = [&] {
        grid.beginUpdate();
        fillBenchRows(gridTable, rows);
        QElapsedTimer gridTimer;
        gridTimer.start();
        grid.endUpdate();
        paint(grid);
        total = grid.footerText(14);
        gridMs.push_back(gridTimer.nsecsElapsed() / 1e6);
    };
    for (int round = 0; round < runs; ++round) {
        if (round % 2 == 0) {
            plainLoad();
            gridLoad();
        } else {
            gridLoad();
            plainLoad();
        }
    }

    const int shown = grid.shownRows()->rowCount();
    const Spread p = spreadOf(plainMs), g = spreadOf(gridMs), ratio = spreadOf(ratiosOf(gridMs, plainMs));
    std::printf("rows x columns              %d x 30; %d rounds, min / median / max\n", rows, runs);
    std::printf("grouped rows shown          %d (%d group and footer rows)\n", shown, shown - rows);
    std::printf("footer sum f14              %s\n", qPrintable(total));
    std::printf("fill the MemTable alone     %.1f ms (best; apart from both views below)\n", fillMs);
    std::printf("plain model, view + paint   %.1f / %.1f / %.1f ms\n", p.min, p.median, p.max);
    std::printf("GridView grouped, same      %.1f / %.1f / %.1f ms\n", g.min, g.median, g.max);
    std::printf("with the fill               %.2f (grid load / plain load, medians)\n", (g.median + fillMs) / (p.median + fillMs));
    std::printf("RATIO grid / plain (views)  median %.2f (min %.2f, max %.2f)  limit 2.00: %s\n", ratio.median, ratio.min,
                ratio.max, ratio.median <= 2.0 ? "met" : "NOT met");
    return 0;
}
