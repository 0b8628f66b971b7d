// The rights grid's mouse and menu: only the left button toggles a cell; the row and column
// commands act on the cell selected last and do nothing before one was selected.
#include "MemTable.h"
#include "StaffRightsGrid.h"

#include <QMenu>
#include <QtTest>

namespace {

// Centre of a module's cell for one action, in viewport coordinates, for the mouse clicks.
QPoint cellCentre(StaffRightsGrid &grid, int module, int action)
{
    // Rows are module - 1 since modules count from 1; columns 0 and 1 hold the number and caption,
    // so the first action lands in column 2.
    const int column = action - StaffRights::FirstAction + 2;
    return grid.visualRect(grid.model()->index(module - 1, column)).center();
}

QString cellText(StaffRightsGrid &grid, int module, int action)
{
    // Same mapping as cellCentre; a ticked cell displays "√" and an unticked one nothing.
    return grid.model()->index(module - 1, action - StaffRights::FirstAction + 2).data(Qt::DisplayRole).toString();
}

// The cells showing "√", as codes.
QStringList shownCodes(StaffRightsGrid &grid)
{
    // Scans every module and action and turns each shown tick into its code, e.g. module 3 action
    // 2 into "0100302".
    QStringList codes;
    for (int module = 1; module <= StaffRights::ModuleCount; ++module)
        for (int action = StaffRights::FirstAction; action <= StaffRights::LastAction; ++action)
            if (cellText(grid, module, action) == QStringLiteral("√"))
                codes << StaffRights::Code(module, action);
    return codes;
}

void triggerMenu(StaffRightsGrid &grid, const QString &caption)
{
    // Menu entries are matched by exact caption.
    for (QAction *action : grid.PopupMenu2()->actions())
        if (action->text() == caption) {
            action->trigger();
            return;
        }
    // Records a failure naming the caption and returns from this helper; the caller goes on.
    QFAIL(qPrintable(caption));
}

} // namespace

class TestAdminRightsGrid : public QObject {
    Q_OBJECT

private slots:
    void layout();
    void onlyTheLeftButtonToggles();
    void rowAndColumnCommandsNeedASelectedCell();
    void ticksSetThroughTheRightsAreShown();
};

void TestAdminRightsGrid::layout()
{
    StaffRightsGrid grid;
    // One row per module, 26, and ten columns: number, caption and eight actions, so 26 × 8 = 208
    // cells in all.
    QCOMPARE(grid.rowCount(), 26);
    QCOMPARE(grid.columnCount(), 10);
    QCOMPARE(grid.horizontalHeaderItem(2)->text(), QStringLiteral("浏览"));
    QCOMPARE(grid.horizontalHeaderItem(9)->text(), QStringLiteral("打印"));
    QCOMPARE(grid.item(25, 1)->text(), QStringLiteral("权限设置"));
    QCOMPARE(grid.item(25, 0)->text(), QStringLiteral("26"));
    QStringList menu;
    for (QAction *action : grid.PopupMenu2()->actions())
        menu << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(menu, (QStringList{"添加所有权限", "清除所有权限", "-", "添加本行所有权限", "清除本行所有权限", "-",
                                "添加本列所有权限", "清除本列所有权限"}));
}

void TestAdminRightsGrid::onlyTheLeftButtonToggles()
{
    StaffRightsGrid grid;
    grid.resize(900, 700);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // A left click flips both the right and the shown cell.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 3, 2));
    QVERIFY(grid.Rights().Ticked(3, 2));
    QCOMPARE(cellText(grid, 3, 2), QStringLiteral("√"));
    // Right clicks change no right, whatever cell they land on; the popup menu is hidden again
    // afterwards.
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, cellCentre(grid, 3, 2));
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, cellCentre(grid, 4, 5));
    grid.PopupMenu2()->hide();
    QVERIFY(grid.Rights().Ticked(3, 2));
    QVERIFY(!grid.Rights().Ticked(4, 5));
    // A second left click on the same cell unticks it.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 3, 2));
    QVERIFY(!grid.Rights().Ticked(3, 2));
    QCOMPARE(cellText(grid, 3, 2), QString());
    // The number and caption columns toggle nothing.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.model()->index(2, 1)).center());
    // Ticking and unticking the same cell leaves no changes, and the click on the caption column
    // added none.
    QVERIFY(!grid.Rights().HasChanges());
}

void TestAdminRightsGrid::rowAndColumnCommandsNeedASelectedCell()
{
    StaffRightsGrid grid;
    grid.resize(900, 700);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // No cell selected yet: both commands do nothing.
    triggerMenu(grid, QStringLiteral("添加本行所有权限"));
    triggerMenu(grid, QStringLiteral("添加本列所有权限"));
    QVERIFY(grid.Rights().TickedCodes().isEmpty());

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 6, 8));   // ticks 0100608
    triggerMenu(grid, QStringLiteral("添加本行所有权限"));
    // The row command ticks all eight actions of module 6.
    QCOMPARE(grid.Rights().TickedCodes().size(), 8);
    triggerMenu(grid, QStringLiteral("添加本列所有权限"));
    // The column command adds the 25 other modules for that action; module 26 shows it too.
    QCOMPARE(grid.Rights().TickedCodes().size(), 8 + 25);
    QCOMPARE(cellText(grid, 26, 8), QStringLiteral("√"));
    triggerMenu(grid, QStringLiteral("清除本行所有权限"));
    // Clearing row 6 removes its eight, the column's tick there included, leaving 25.
    QCOMPARE(grid.Rights().TickedCodes().size(), 25);
    triggerMenu(grid, QStringLiteral("添加所有权限"));
    // All 208 cells.
    QCOMPARE(grid.Rights().TickedCodes().size(), 208);
    triggerMenu(grid, QStringLiteral("清除所有权限"));
    QVERIFY(grid.Rights().TickedCodes().isEmpty());
    // Clearing all empties the cells as well as the rights.
    QCOMPARE(cellText(grid, 1, 2), QString());
}

void TestAdminRightsGrid::ticksSetThroughTheRightsAreShown()
{
    StaffRightsGrid grid;
    StaffRights &rights = grid.Rights();
    // Setting through the rights object shows on the grid without any further call.
    rights.Set(3, 2, true);
    rights.Set(6, 9, true);
    QCOMPARE(shownCodes(grid), (QStringList{"0100302", "0100609"}));
    rights.Set(3, 2, false);
    // Module 30 lies past the 26 rows: no cell shows it.
    rights.Set(30, 2, true);   // outside the grid
    QCOMPARE(shownCodes(grid), QStringList{"0100609"});
    // Row 1's eight plus the tick left at module 6, action 9.
    rights.SetRow(1, true);
    QCOMPARE(shownCodes(grid).size(), 8 + 1);
    // Column 9 adds 26 ticks but shares module 1, action 9 with row 1, and 6, 9 was already set: 9
    // + 26 - 2 = 33.
    rights.SetColumn(9, true);
    QCOMPARE(shownCodes(grid).size(), 8 + 25);
    rights.SetAll(true);
    QCOMPARE(shownCodes(grid).size(), 208);

    // Detail rows as loaded from the server: an id and a code.
    MemTable rows;
    rows.addField(FieldDef{QStringLiteral("authoritydetailid"), FieldType::Int64});
    rows.addField(FieldDef{QStringLiteral("tablecode"), FieldType::WideString});
    rows.open();
    rows.appendLoadedRow({qint64(7), QStringLiteral("0102605")});
    rows.appendLoadedRow({qint64(8), QStringLiteral("0200302")});   // another prefix: not a cell
    // Load replaces every tick, the full grid set before included, with the loaded codes; a code
    // with another prefix shows nowhere.
    rights.Load(rows);
    QCOMPARE(shownCodes(grid), QStringList{"0102605"});
    // Module 26, action 5 is the loaded code, so toggling it empties the grid.
    rights.Toggle(26, 5);
    QVERIFY(shownCodes(grid).isEmpty());
    rights.SetAll(true);
    // Clear removes every tick, here after SetAll.
    rights.Clear();
    QVERIFY(shownCodes(grid).isEmpty());
}

QTEST_MAIN(TestAdminRightsGrid)
#include "tst_admin_rights_grid.moc"
