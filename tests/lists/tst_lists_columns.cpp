// The column builder over configuration rows, and the grouped grid it sets up.
#include "ConfigRows.h"
#include "GridColumnsBuilder.h"
#include "GridView.h"
#include "GroupedRowsModel.h"
#include "MemTableModel.h"

#include <QTableView>
#include <QtTest>

// Registers QList<CfgRow> with the meta-type system, so the _data slots can declare it as a QTest
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(QList<CfgRow>)

namespace {

// These are the test's own names for the builder's variants. The data tables store them as int,
// and each test casts back with Variant(variant) before it calls variantOf.
enum class Variant { Plain, BillRows, BillLines, Movements, StockQuery, NoKeys };

// Maps a test variant to the builder's ColumnBuildVariant. The key field lists given here are what
// the expected field lists start with; for example, BillLines makes an empty config yield
// "inoutid,inoutdetailid". BillRows and BillLines differ only in the key list and the second
// argument. kindSettingsByVariant shows that pair changing which combo items are known: billstate
// gets one item under BillRows and none under BillLines.
ColumnBuildVariant variantOf(Variant v)
{
    switch (v) {
    case Variant::Plain: return PlainColumns(QStringLiteral("staffid"));
    case Variant::BillRows: return BillQueryColumns(QStringLiteral("inoutid"), 0);
    case Variant::BillLines: return BillQueryColumns(QStringLiteral("inoutid,inoutdetailid"), 1);
    case Variant::Movements: return MovementColumns();
    case Variant::StockQuery: return StockQueryColumns();
    case Variant::NoKeys: return ColumnBuildVariant();
    }
    // Reached only if v holds a value outside the enumerators; it then gives the same default
    // variant as NoKeys.
    return {};
}

// Joins the built columns' field names with commas, so a data row can state the whole column list
// as one string. A build with no columns gives "".
QString fieldsOf(const GridBuild &build)
{
    QStringList fields;
    for (const GridColumn &c : build.columns)
        fields << c.field;
    return fields.join(u',');
}

// A movements table: store, goods, quantity and amount.
void fillMoves(MemTable &t)
{
    // Fields must be added before open(), and appendLoadedRow then takes its values in this field
    // order.
    t.addField({QStringLiteral("goodsid"), FieldType::Int32});
    t.addField({QStringLiteral("store"), FieldType::WideString, 20});
    t.addField({QStringLiteral("goods"), FieldType::WideString, 20});
    t.addField({QStringLiteral("qty"), FieldType::Int32});
    t.addField({QStringLiteral("amount"), FieldType::Double});
    t.open();
    // Stores alternate 乙库, 甲库 by table row. So 甲库 holds rows 1 and 3 (qty 2+7=9, amount
    // 2.25+0.5=2.75) and 乙库 holds rows 0 and 2 (qty 5+1=6, amount 1.5+4.0=5.50). These are the
    // sums the grouped tests expect, with 15 as the qty total.
    t.appendLoadedRow({1, QStringLiteral("乙库"), QStringLiteral("布"), 5, 1.5});
    t.appendLoadedRow({2, QStringLiteral("甲库"), QStringLiteral("纱"), 2, 2.25});
    t.appendLoadedRow({3, QStringLiteral("乙库"), QStringLiteral("纱"), 1, 4.0});
    t.appendLoadedRow({4, QStringLiteral("甲库"), QStringLiteral("纱"), 7, 0.5});
}

// Renders every shown row of the grouped model as a string. Group rows become "G:" plus their
// text. Footer rows become "F:" plus all their cells joined by '|', so an empty cell leaves "||".
// Data rows become their number, a colon and the text of column 1, which is the store column in
// both grids built here.
QStringList shownRows(const GridView &grid)
{
    const GroupedRowsModel &rows = *grid.shownRows();
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        switch (rows.rowKind(r)) {
        case GroupedRowsModel::RowKind::Group:
            out << QStringLiteral("G:") + rows.groupText(r);
            break;
        case GroupedRowsModel::RowKind::Footer: {
            QStringList cells;
            for (int c = 0; c < rows.columnCount(); ++c)
                cells << rows.index(r, c).data().toString();
            out << QStringLiteral("F:") + cells.join(u'|');
            break;
        }
        case GroupedRowsModel::RowKind::Data:
            // dataRowNumber counts data rows in shown order from 1: the expected lists read
            // 1,2,3,4 whatever table rows they stand for. currentRow and selectedRows report table
            // rows instead.
            out << QString::number(rows.dataRowNumber(r)) + QStringLiteral(":") + rows.index(r, 1).data().toString();
            break;
        }
    }
    return out;
}

// The movements grouped by store as their configuration gives it: quantities summed in the
// footer rows and the footer bar, amounts summed in the group rows.
void showMovesByStore(GridView &grid, MemTable &moves)
{
    CfgRow goods{"goods", "品名"};
    // The fifth initialiser marks the row as grouped. Store is the second configured row, so the
    // grid groups by column 1.
    CfgRow store{"store", "仓库", {}, 0, true};
    CfgRow qty{"qty", "数量"};
    qty.footer = qty.groupFooter = true;
    // Summary code 5 is the code summariesAndLabels expects to read as a sum. So qty is totalled
    // both in every group's footer row and in the footer bar.
    qty.footerKind = qty.groupKind = 5;
    qty.format = QStringLiteral("0");
    CfgRow amount{"amount", "金额", {}, 4};
    amount.groupFooter = true;
    amount.groupKind = 5;
    amount.groupPosition = 1;   // in the group row
    // Group rows show this sum in brackets with two decimals, e.g. "(2.75)" for 甲库.
    amount.format = QStringLiteral("0.00");
    MemTable cfg;
    fillConfig(cfg, {goods, store, qty, amount});
    // The table is set before building. Passing nullptr as the third argument leaves moves open;
    // in rebuildingTwiceLeavesNothingOfTheFirst, passing the table closes it.
    grid.setTable(&moves);
    BuildGridColumnsFromConfig(cfg, grid, nullptr, MovementColumns());
}

} // namespace

// Each _data slot fills a table of rows, and QtTest runs the matching slot once per row. The other
// slots each build their own MemTable and GridView.
class TestListsColumns : public QObject {
    Q_OBJECT

private slots:
    void fieldListAndColumns_data();
    void fieldListAndColumns();
    void kindSettingsByVariant_data();
    void kindSettingsByVariant();
    void summariesAndLabels_data();
    void summariesAndLabels();
    void groupedGridShowsGroupsFootersAndTotals();
    void everyGroupLevelSummarisesItsOwnRows();
    void groupsCloseAndOpen();
    void rebuildingTwiceLeavesNothingOfTheFirst();
    void imageComboShowsOnlyKnownValues();
};

void TestListsColumns::fieldListAndColumns_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QList<CfgRow>>("rows");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QList<int>>("groups");

    // An empty configuration still yields the variant's key fields, but no columns and no groups.
    QTest::newRow("no rows: the key fields alone") << int(Variant::BillLines) << QList<CfgRow>{}
        << "inoutid,inoutdetailid" << "" << QList<int>{};
    // The server refuses a field list that starts with an empty name.
    QTest::newRow("no key fields: the first column leads") << int(Variant::NoKeys)
        << QList<CfgRow>{{"tablecode", "编号"}, {"name", "名称"}} << "tablecode,name" << "tablecode,name" << QList<int>{};
    // The same field configured twice is neither merged nor dropped: it appears twice in both the
    // field list and the columns.
    QTest::newRow("duplicates are kept") << int(Variant::Plain)
        << QList<CfgRow>{{"name", "姓名"}, {"name", "姓名2"}} << "staffid,name,name" << "name,name" << QList<int>{};
    // The third initialiser is a companion field. It follows its column in the field list, so
    // "storeid" lands between by_store and billno, yet it gets no column of its own.
    QTest::newRow("companion field behind its column") << int(Variant::BillRows)
        << QList<CfgRow>{{"by_store", "仓库", "storeid"}, {"billno", "单号"}}
        << "inoutid,by_store,storeid,billno" << "by_store,billno" << QList<int>{};
    // Plain builds no groups, so the grouped flag on a is dropped.
    QTest::newRow("grouping ignored without groups") << int(Variant::Plain)
        << QList<CfgRow>{{"a", "A", {}, 0, true}} << "staffid,a" << "a" << QList<int>{};
    // Movements leads the field list with goodsid, by_mid and billtype. The grouped rows a, c and
    // d sit at column indexes 0, 2 and 3. The group list holds them last first, {3, 2, 0}, so d is
    // the outermost group; the ungrouped b is left out.
    QTest::newRow("last grouped row is outermost") << int(Variant::Movements)
        << QList<CfgRow>{{"a", "A", {}, 0, true}, {"b", "B"}, {"c", "C", {}, 0, true}, {"d", "D", {}, 0, true}}
        << "goodsid,by_mid,billtype,a,b,c,d" << "a,b,c,d" << QList<int>{3, 2, 0};
}

void TestListsColumns::fieldListAndColumns()
{
    QFETCH(int, variant);
    QFETCH(QList<CfgRow>, rows);
    MemTable cfg;
    fillConfig(cfg, rows);
    // Only the configuration table and the variant reach the builder. No grid is involved, so the
    // result is checked as plain data.
    const GridBuild build = BuildColumnsFromConfig(cfg, variantOf(Variant(variant)));
    QTEST(build.fields, "fields");
    QTEST(fieldsOf(build), "columns");
    QTEST(build.groupColumns, "groups");
}

void TestListsColumns::kindSettingsByVariant_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("columnKind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("items");

    // Config kind 4 becomes a Number column and kind 3 an ImageCombo column in every row below.
    // ColumnKind values are cast to int to fit the data column.
    const int number = int(ColumnKind::Number), combo = int(ColumnKind::ImageCombo);
    // The bill query and stock query variants keep the configured ",0.00" and two decimals on a
    // kind-4 column, while Plain resets them to "" and -1.
    QTest::newRow("currency in the bill query") << int(Variant::BillRows) << 4 << "amount" << number << ",0.00" << 2 << 0;
    QTest::newRow("currency in the stock query") << int(Variant::StockQuery) << 4 << "amount" << number << ",0.00" << 2 << 0;
    QTest::newRow("currency plain: defaults") << int(Variant::Plain) << 4 << "amount" << number << "" << -1 << 0;
    // The number of combo items a kind-3 column gets depends on both variant and field. billstate
    // gets 1 in the row grid and 0 in the line grid. billsource gets 2 in the row grid and in
    // movements. printqty gets 0 in movements, and any field gets 0 in Plain.
    QTest::newRow("billstate in the row grid") << int(Variant::BillRows) << 3 << "billstate" << combo << "" << -1 << 1;
    QTest::newRow("billsource in the row grid") << int(Variant::BillRows) << 3 << "billsource" << combo << "" << -1 << 2;
    QTest::newRow("billstate in the line grid") << int(Variant::BillLines) << 3 << "billstate" << combo << "" << -1 << 0;
    QTest::newRow("movements know billsource") << int(Variant::Movements) << 3 << "billsource" << combo << "" << -1 << 2;
    QTest::newRow("movements do not know printqty") << int(Variant::Movements) << 3 << "printqty" << combo << "" << -1 << 0;
    QTest::newRow("plain combo: no items") << int(Variant::Plain) << 3 << "billsource" << combo << "" << -1 << 0;
    // A kind code the builder does not know falls back to a Text column.
    QTest::newRow("unknown kind code reads as text") << int(Variant::Plain) << 42 << "x" << int(ColumnKind::Text) << "" << -1 << 0;
}

// Every case configures the same format ",0.00" and two decimals, so the expected values show
// whether the variant keeps or resets them. The caption and a width of 80 are expected alike for
// every variant and kind.
void TestListsColumns::kindSettingsByVariant()
{
    QFETCH(int, variant);
    QFETCH(int, kind);
    QFETCH(QString, field);
    CfgRow row{field, QStringLiteral("列")};
    row.kind = kind;
    row.format = QStringLiteral(",0.00");
    row.decimals = 2;
    MemTable cfg;
    fillConfig(cfg, {row});
    const GridBuild build = BuildColumnsFromConfig(cfg, variantOf(Variant(variant)));
    QCOMPARE(build.columns.size(), 1);
    const GridColumn &c = build.columns.first();
    QTEST(int(c.kind), "columnKind");
    QTEST(c.displayFormat, "format");
    QTEST(c.decimalPlaces, "decimals");
    QTEST(int(c.items.size()), "items");
    QCOMPARE(c.caption, QStringLiteral("列"));
    QCOMPARE(c.width, 80);
}

// Each entry of footers and groupSums is "kind:format" for one built column, in column order.
// footerBar says whether the build asks for a footer bar.
void TestListsColumns::summariesAndLabels_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QList<CfgRow>>("rows");
    QTest::addColumn<QStringList>("footers");   // per column: kind:format
    QTest::addColumn<QStringList>("groupSums");
    QTest::addColumn<bool>("footerBar");

    CfgRow first{"goods", "品名"};
    CfgRow qty{"qty", "数量"};
    qty.footer = true;
    qty.footerKind = 5;
    qty.format = QStringLiteral("0");
    qty.groupFooter = true;
    qty.groupKind = 5;
    // A copy of the first row with its own count footer (code 1) and format "0 条". It shows that a
    // configured footer wins over the variant's label.
    CfgRow firstWithFooter = first;
    firstWithFooter.footer = true;
    firstWithFooter.footerKind = 1;
    firstWithFooter.format = QStringLiteral("0 条");
    // Movements gives a first column without its own footer a count, labelled 合计 in the footer and
    // 小计 in the group footer. The stock query gives only the 合计 one. A first row with its own
    // footer keeps it and gets no 小计. Plain sets no summaries and no footer bar, even though qty
    // asks for sums.
    QTest::newRow("movements: 合计 and 小计 on the first column") << int(Variant::Movements)
        << QList<CfgRow>{first, qty} << QStringList{"count:合计", "sum:0"} << QStringList{"count:小计", "sum:0"} << true;
    QTest::newRow("stock query: 合计 only") << int(Variant::StockQuery)
        << QList<CfgRow>{first, qty} << QStringList{"count:合计", "sum:0"} << QStringList{"none:", "sum:0"} << true;
    QTest::newRow("a first row with its own footer") << int(Variant::Movements)
        << QList<CfgRow>{firstWithFooter, qty} << QStringList{"count:0 条", "sum:0"} << QStringList{"none:", "sum:0"} << true;
    QTest::newRow("plain variant: no summaries") << int(Variant::Plain)
        << QList<CfgRow>{first, qty} << QStringList{"none:", "none:"} << QStringList{"none:", "none:"} << false;
}

void TestListsColumns::summariesAndLabels()
{
    QFETCH(int, variant);
    QFETCH(QList<CfgRow>, rows);
    MemTable cfg;
    fillConfig(cfg, rows);
    const GridBuild build = BuildColumnsFromConfig(cfg, variantOf(Variant(variant)));
    // Names summary kinds for the expected strings. Any kind other than the three listed reads
    // "other", so an unexpected kind shows up in the failure message.
    auto name = [](SummaryKind k) {
        switch (k) {
        case SummaryKind::Count: return QStringLiteral("count");
        case SummaryKind::Sum: return QStringLiteral("sum");
        case SummaryKind::None: return QStringLiteral("none");
        default: return QStringLiteral("other");
        }
    };
    QStringList footers, groups;
    for (const GridColumn &c : build.columns) {
        footers << name(c.footerKind) + u':' + c.footerFormat;
        groups << name(c.groupKind) + u':' + c.groupFormat;
    }
    QTEST(footers, "footers");
    QTEST(groups, "groupSums");
    QTEST(build.footer, "footerBar");
}

// Grouped by store, the groups come in value order with a footer row each; the footer bar
// totals every row; the first column's footer cells read "合计" and "小计".
void TestListsColumns::groupedGridShowsGroupsFootersAndTotals()
{
    MemTable moves;
    fillMoves(moves);
    GridView grid;
    showMovesByStore(grid, moves);
    QVERIFY(grid.isFooterVisible());
    QCOMPARE(grid.groupColumns(), QList<int>{1});
    // The 甲库 group comes first. Its group row carries the amount sum 2.25+0.5 in the "0.00"
    // format. Its footer row reads 小计, nothing for store, 9 for qty and nothing for amount, since
    // amount is summed in the group row instead. 乙库 follows with 5.50 and 6.
    QCOMPARE(shownRows(grid), (QStringList{
        "G:仓库 : 甲库  (2.75)", "1:甲库", "2:甲库", "F:小计||9|",
        "G:仓库 : 乙库  (5.50)", "3:乙库", "4:乙库", "F:小计||6|"}));
    QCOMPARE(grid.footerText(0), QStringLiteral("合计"));
    QCOMPARE(grid.footerText(2), QStringLiteral("15"));
    // rowCount counts table rows, four, not the eight shown rows.
    QCOMPARE(grid.rowCount(), 4);

    // Data rows map to their table rows, group rows to none; moving passes over group rows.
    grid.focusFirstRow();
    QCOMPARE(grid.currentRow(), 1);   // 纱 of 甲库, the first shown data row
    // The data rows in shown order are table rows 1, 3, 0, 2, so two steps forward from row 1 land
    // on row 0.
    QVERIFY(grid.moveCurrent(2));
    QCOMPARE(grid.currentRow(), 0);   // over the footer and the next group row
    grid.setMultiSelect(true);
    grid.view()->selectAll();
    // With multi-select on, selectedRows lists table rows in shown order, not table order.
    QCOMPARE(grid.selectedRows(), (QList<int>{1, 3, 0, 2}));

    // A posted value moves its row to the other group.
    moves.setRecNo(0);
    moves.edit();
    moves.setFieldValue(u"store", QStringLiteral("甲库"));
    moves.post();
    QCOMPARE(shownRows(grid).first(), QStringLiteral("G:仓库 : 甲库  (4.25)"));
    QCOMPARE(shownRows(grid).at(4), QStringLiteral("F:小计||14|"));
}

// A click on a group row's box, a double-click on the row and Left / Right on it close and open
// its group; the sums stay those of all the rows, and a reload opens every group again.
void TestListsColumns::groupsCloseAndOpen()
{
    MemTable moves;
    fillMoves(moves);
    GridView grid;
    showMovesByStore(grid, moves);
    // The grid is shown and exposed, so that viewport positions map to rows for the mouse clicks
    // below.
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QStringList open{"G:仓库 : 甲库  (2.75)", "1:甲库", "2:甲库", "F:小计||9|",
                           "G:仓库 : 乙库  (5.50)", "3:乙库", "4:乙库", "F:小计||6|"};
    QCOMPARE(shownRows(grid), open);
    QTableView *view = grid.view();
    // Gives the viewport y of a row's vertical centre, so a click lands inside that row whatever
    // its height.
    const auto rowMiddle = [view](int row) { return view->rowViewportPosition(row) + view->rowHeight(row) / 2; };
    grid.focusFirstRow();
    QCOMPARE(grid.currentRow(), 1);

    // The box of 甲库: its rows and footer go, the current row onto its group row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(9, rowMiddle(0)));
    const QStringList firstClosed{"G:仓库 : 甲库  (2.75)", "G:仓库 : 乙库  (5.50)", "3:乙库", "4:乙库", "F:小计||6|"};
    QCOMPARE(shownRows(grid), firstClosed);
    QCOMPARE(view->currentIndex().row(), 0);
    // Closing hides rows only in the shown model: the footer bar still totals all four rows, and
    // rowCount stays 4.
    QCOMPARE(grid.footerText(2), QStringLiteral("15"));
    QCOMPARE(grid.rowCount(), 4);

    // With the closed group row current, Right opens it and Left closes it again.
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(shownRows(grid), open);
    QTest::keyClick(view, Qt::Key_Left);
    QCOMPARE(shownRows(grid), firstClosed);
    // After 甲库 is closed, shown row 1 is 乙库's group row. The double-click closes that group, and
    // only the two group rows remain.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(200, rowMiddle(1)));
    QCOMPARE(shownRows(grid), (QStringList{"G:仓库 : 甲库  (2.75)", "G:仓库 : 乙库  (5.50)"}));

    // A record made current opens its group; an edit in place leaves the other one closed.
    grid.setCurrentRow(2);
    // Table row 2 is in 乙库, so making it current opens that group again while 甲库 stays closed.
    QCOMPARE(grid.currentRow(), 2);
    QCOMPARE(shownRows(grid), firstClosed);
    // Table row 3 is in 甲库. Raising its amount from 0.5 to 1.5 changes the group sum to
    // 2.25+1.5=3.75, and the unchanged row count shows 甲库 is still closed.
    moves.setRecNo(3);
    moves.edit();
    moves.setFieldValue(u"amount", 1.5);
    moves.post();
    QCOMPARE(shownRows(grid).first(), QStringLiteral("G:仓库 : 甲库  (3.75)"));
    QCOMPARE(shownRows(grid).size(), firstClosed.size());

    // A beginUpdate/endUpdate pair acts as the reload that opens every group again, back to the
    // eight rows of the open list.
    grid.beginUpdate();
    grid.endUpdate();
    QCOMPARE(shownRows(grid).size(), open.size());
}

// Grouped by store and then goods, each footer row counts, sums and averages the rows of its
// own group at its level; nulls are left out and a text column sums to nothing.
void TestListsColumns::everyGroupLevelSummarisesItsOwnRows()
{
    MemTable moves;
    fillMoves(moves);
    // Adds a fifth row, 乙库/布, with a null qty, so its group has two rows but only one qty value.
    moves.appendLoadedRow({5, QStringLiteral("乙库"), QStringLiteral("布"), QVariant(), 3.0});
    // Builds a column with only field, caption and group summary set. These columns are given to
    // the grid directly, not through the config builder.
    auto column = [](const char *field, const char *caption, SummaryKind kind, const char *format) {
        GridColumn c;
        c.field = QString::fromUtf8(field);
        c.caption = QString::fromUtf8(caption);
        c.groupKind = kind;
        c.groupFormat = QString::fromUtf8(format);
        return c;
    };
    GridView grid;
    grid.setTable(&moves);
    // Store and goods are text columns: store asks for a sum and gets an empty cell, and goods
    // asks for none.
    grid.setColumns({column("goodsid", "编号", SummaryKind::Count, ""), column("store", "仓库", SummaryKind::Sum, ""),
                     column("goods", "品名", SummaryKind::None, ""), column("qty", "数量", SummaryKind::Sum, ""),
                     column("amount", "金额", SummaryKind::Average, "0.000")});
    // Grouped by store, then by goods inside each store. 甲库/纱 holds table rows 1 and 3: count 2,
    // qty 9, average amount (2.25+0.5)/2 = 1.375. The 甲库 footer repeats this, since 纱 is its only
    // goods. 乙库/布 holds rows 0 and 4: count 2, qty 5 with the null left out, average (1.5+3.0)/2.
    // 乙库/纱 holds row 2 alone. The 乙库 footer counts 3, sums 6 and averages (1.5+3.0+4.0)/3 = 2.833.
    grid.setGroupColumns({1, 2});
    QCOMPARE(shownRows(grid), (QStringList{
        "G:仓库 : 甲库", "G:品名 : 纱", "1:甲库", "2:甲库", "F:2|||9|1.375", "F:2|||9|1.375",
        "G:仓库 : 乙库", "G:品名 : 布", "3:乙库", "4:乙库", "F:2|||5|2.250",
                         "G:品名 : 纱", "5:乙库", "F:1|||1|4.000", "F:3|||6|2.833"}));
}

void TestListsColumns::rebuildingTwiceLeavesNothingOfTheFirst()
{
    MemTable moves;
    fillMoves(moves);
    CfgRow store{"store", "仓库", {}, 0, true};
    CfgRow qty{"qty", "数量"};
    qty.footer = qty.groupFooter = true;
    qty.footerKind = qty.groupKind = 5;
    MemTable cfg;
    fillConfig(cfg, {store, qty});
    GridView grid;
    grid.setTable(&moves);
    // Passing the data table as the third argument closes it.
    BuildGridColumnsFromConfig(cfg, grid, &moves, StockQueryColumns());
    QVERIFY(!moves.isOpen());   // the target's rows no longer match the columns
    // Clearing the fields and filling again gives moves its fields and four rows back. The grid
    // can then show the first build: 2 group rows, 4 data rows and 2 footer rows.
    moves.clearFields();
    fillMoves(moves);
    QCOMPARE(grid.shownRows()->rowCount(), 2 + 4 + 2);

    // Builds a second time from a goods-only config. The stock query puts goodsid ahead of the
    // configured fields.
    fillConfig(cfg, {CfgRow{"goods", "品名"}});
    const QString fields = BuildGridColumnsFromConfig(cfg, grid, nullptr, StockQueryColumns());
    QCOMPARE(fields, QStringLiteral("goodsid,goods"));
    // Nothing of the first build remains: one column, no group columns, the four data rows
    // ungrouped, and no group summary.
    QCOMPARE(grid.columns().size(), 1);
    QVERIFY(grid.groupColumns().isEmpty());
    QCOMPARE(grid.shownRows()->rowCount(), 4);
    QCOMPARE(grid.footerText(0), QStringLiteral("合计"));   // the new first column's label only
    QCOMPARE(grid.columns().first().groupKind, SummaryKind::None);
    // The stock query still turns the footer bar on for the single column. The empty config below
    // turns it off together with the columns.
    QVERIFY(grid.isFooterVisible());

    fillConfig(cfg, {});
    BuildGridColumnsFromConfig(cfg, grid, nullptr, StockQueryColumns());
    QVERIFY(grid.columns().isEmpty());
    QVERIFY(!grid.isFooterVisible());
}

void TestListsColumns::imageComboShowsOnlyKnownValues()
{
    MemTable bills;
    bills.addField({QStringLiteral("inoutid"), FieldType::Int32});
    bills.addField({QStringLiteral("billstate"), FieldType::Int32});
    bills.addField({QStringLiteral("printqty"), FieldType::Int32});
    bills.open();
    bills.appendLoadedRow({1, 0, 0});
    bills.appendLoadedRow({2, 1, 3});
    MemTable cfg;
    // Kind 3 makes both columns image combos in the bill row variant.
    CfgRow state{"billstate", "状态", {}, 3};
    CfgRow printed{"printqty", "打印", {}, 3};
    fillConfig(cfg, {state, printed});
    QPixmap picture(8, 8);
    picture.fill(Qt::red);
    GridView grid;
    grid.setTable(&bills);
    BuildGridColumnsFromConfig(cfg, grid, nullptr, BillQueryColumns(QStringLiteral("inoutid"), 0),
                               ComboImages{{picture, picture}, {picture}, {picture}});
    const MemTableModel &model = *grid.model();
    // Value 0 has an item in both columns, so row 0 shows its text and a picture.
    QCOMPARE(model.displayText(0, 0), QStringLiteral("待审核"));
    QCOMPARE(model.displayText(0, 1), QStringLiteral("待打印"));
    QVERIFY(model.index(0, 0).data(Qt::DecorationRole).isValid());
    // billstate 1 and printqty 3 have no item, so row 1 shows empty text and printqty no picture.
    QCOMPARE(model.displayText(1, 0), QString());
    QCOMPARE(model.displayText(1, 1), QString());
    QVERIFY(!model.index(1, 1).data(Qt::DecorationRole).isValid());
}

QTEST_MAIN(TestListsColumns)
#include "tst_lists_columns.moc"
