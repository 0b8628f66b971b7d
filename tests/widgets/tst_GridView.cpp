/*
 * GUI tests of GridView over a real MemTable. init resets the member table to seven fields and
 * three rows, makes a new grid, gives it the standard columns and shows it, so each test starts
 * unsorted and unfiltered. Tests reach the MemTableModel through grid->model() and the QTableView
 * through grid->view(), using real mouse and key events wherever behaviour hangs on them.
 * currentRow, setCurrentRow and selectedRows speak in table rows, while view indexes are shown
 * rows; the two differ once the grid is sorted or filtered.
 */
#include "GridStyles.h"
#include "GridView.h"
#include "MemTable.h"
#include "MemTableModel.h"
#include "TestImages.h"

#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QToolTip>
#include <QSignalSpy>
#include <QtTest>

// The grid over a real MemTable: names, quantities (one null), prices, a flag, a picture.
class TestWidgetsGridView : public QObject {
    Q_OBJECT

    MemTable table;
    // Replaced in every init; the member table lives across tests and is reset there with
    // clearFields.
    std::unique_ptr<GridView> grid;


    static GridColumn column(const QString &field, const QString &caption) {
        GridColumn c;
        c.field = field;
        c.caption = caption;
        return c;
    }

    // Reads the column's display texts in shown order, top to bottom.
    QStringList columnTexts(int column) const {
        QStringList texts;
        for (int row = 0; row < grid->rowCount(); ++row)
            texts << grid->model()->displayText(row, column);
        return texts;
    }

    // The columns follow the table's field order, so column index equals field index here: name,
    // qty, price, ok, state, pic, and the hidden secret.
    QList<GridColumn> standardColumns() const {
        GridColumn name = column("name", "名称");
        GridColumn qty = column("qty", "数量");
        qty.footerKind = SummaryKind::Sum;
        GridColumn price = column("price", "单价");
        price.kind = ColumnKind::Number;
        price.decimalPlaces = 2;
        price.footerKind = SummaryKind::Average;
        // The footer averages 1.5, 2.25 and 10.0: 13.75 / 3 = 4.58333…, shown as 4.583 by this
        // format.
        price.footerFormat = "0.000";
        GridColumn ok = column("ok", "有效");
        GridColumn state = column("state", "状态");
        state.kind = ColumnKind::ImageCombo;
        QPixmap dot(8, 8);
        dot.fill(Qt::blue);
        state.images = {dot};
        state.items = {{qint64(0), 0, "待打印"}, {qint64(1), -1, "已打印"}};
        GridColumn pic = column("pic", "图片");
        pic.kind = ColumnKind::Image;
        GridColumn hidden = column("secret", "隐藏");
        hidden.visible = false;
        return {name, qty, price, ok, state, pic, hidden};
    }

    // The editor of the first row's quantity, its text replaced by typed, in an active window.
    QLineEdit *openQuantityEditor(const QString &typed) {
        grid->setEditable(true);
        grid->activateWindow();
        // Returning null lets the caller's QVERIFY fail before any typing goes to a missing
        // editor.
        if (!QTest::qWaitForWindowActive(grid.get()))
            return nullptr;
        grid->setCurrentRow(0);
        grid->editCurrentRow(1);
        // indexWidget gives the editor open on shown cell (0,1); anything other than a QLineEdit
        // counts as no editor.
        auto *editor = qobject_cast<QLineEdit *>(grid->view()->indexWidget(grid->view()->model()->index(0, 1)));
        if (!editor)
            return nullptr;
        // Selecting everything first makes the typed text replace the stored 5.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        return editor;
    }

    void clickHeader(int column) {
        QHeaderView *header = grid->view()->horizontalHeader();
        // Clicks the middle of the section, in header viewport coordinates.
        QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    void init() {
        table.clearFields();
        table.addField({"name", FieldType::WideString});
        table.addField({"qty", FieldType::Int32});
        table.addField({"price", FieldType::Double});
        table.addField({"ok", FieldType::Boolean});
        table.addField({"state", FieldType::Int32});
        table.addField({"pic", FieldType::Blob});
        table.addField({"secret", FieldType::WideString});
        table.open();
        // Row 0 has a 40x20 red PNG. Row 1 has a null quantity and no picture. Row 2 has a null
        // flag, state 9 with no matching item, and bytes that are no image.
        table.appendLoadedRow({QString("张三"), qint64(5), 1.5, true, qint64(0), FilledPngBytes(40, 20, Qt::red), QString("x1")});
        table.appendLoadedRow({QString("李四"), QVariant(), 2.25, false, qint64(1), QVariant(), QString("x2")});
        table.appendLoadedRow({QString("王五"), qint64(7), 10.0, QVariant(), qint64(9), QByteArray("not a picture"), QString("zz")});
        grid = std::make_unique<GridView>();
        grid->resize(700, 300);
        grid->setTable(&table);
        grid->setColumns(standardColumns());
        grid->setFooterVisible(true);
        grid->show();
        // Waiting for exposure lets later grabs and clicks land on a laid-out, painted view.
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    }

    void cellsShowTheirKinds() {
        MemTableModel *m = grid->model();
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->columnCount(), 7);
        QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("张三"));
        // A null integer displays as empty text, not as 0.
        QCOMPARE(m->data(m->index(1, 1)).toString(), QString());            // null quantity
        QCOMPARE(m->data(m->index(1, 2)).toString(), QStringLiteral("2.25"));
        // decimalPlaces 2 pads 10 to 10.00, even though the table holds the double 10.0.
        QCOMPARE(m->data(m->index(2, 2)).toString(), QStringLiteral("10.00"));
        QCOMPARE(m->data(m->index(0, 3), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(m->data(m->index(1, 3), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(m->data(m->index(0, 4)).toString(), QStringLiteral("待打印"));
        QVERIFY(!m->data(m->index(0, 4), Qt::DecorationRole).value<QPixmap>().isNull());
        QCOMPARE(m->data(m->index(2, 4)).toString(), QStringLiteral("9"));   // a value without an item
        QCOMPARE(m->data(m->index(0, 5), MemTableModel::ImageRole).value<QPixmap>().size(), QSize(40, 20));
        // Bytes that are no image give a null pixmap.
        QVERIFY(m->data(m->index(2, 5), MemTableModel::ImageRole).value<QPixmap>().isNull());
        QVERIFY(m->data(m->index(1, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
        QVERIFY(grid->view()->horizontalHeader()->isSectionHidden(6));
        // The name column sets no width and gets 100 pixels.
        QCOMPARE(grid->view()->horizontalHeader()->sectionSize(0), 100);
        grid->grab();   // paints every kind of cell
    }

    void missingFieldGivesEmptyCells() {
        // A column whose field is not in the table still gives one row per record, with empty
        // text.
        grid->setColumns({column("nosuchfield", "无")});
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->model()->displayText(0, 0), QString());
    }

    void rowNumbersFollowTheShownOrder() {
        QTableView *view = grid->view();
        // Vertical header numbers start at 1.
        QCOMPARE(grid->model()->headerData(0, Qt::Vertical).toInt(), 1);
        QCOMPARE(grid->model()->headerData(2, Qt::Vertical).toInt(), 3);
        QVERIFY(view->verticalHeader()->isVisible());
        QVERIFY(view->verticalHeader()->width() >= 35);
        // Sorting by quantity puts row 1's null first; the top row is still numbered 1, because
        // numbers count shown rows.
        clickHeader(1);
        QCOMPARE(grid->model()->headerData(0, Qt::Vertical).toInt(), 1);
        QCOMPARE(grid->model()->sourceRow(0), 1);   // the null quantity first
    }

    void footerSumsLeaveNullsOut() {
        // 5 + 7 = 12 with the null left out; the price footer is the 4.583 average; the name
        // column has no summary.
        QCOMPARE(grid->footerText(1), QStringLiteral("12"));
        QCOMPARE(grid->footerText(2), QStringLiteral("4.583"));
        QCOMPARE(grid->footerText(0), QString());
        // The filter leaves only 王五, and the footer follows the shown rows: 7.
        grid->setFilterText("王");
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->footerText(1), QStringLiteral("7"));
    }

    void footerWordWhenFirstColumnHasNoSummary() {
        QList<GridColumn> columns = standardColumns();
        columns[0].footerKind = SummaryKind::Count;
        columns[0].footerFormat = "合计";
        grid->setColumns(columns);
        QCOMPARE(grid->footerText(0), QStringLiteral("合计"));
        // A closed table has no rows, yet the word has no number in it and stays.
        table.close();
        grid->refresh();
        QCOMPARE(grid->footerText(0), QStringLiteral("合计"));
    }

    // A boolean cell shows a whole check box, ticked or not, not a speck.
    void checkBoxCellsDrawABox() {
        QTableView *view = grid->view();
        const QImage shown = view->viewport()->grab().toImage();
        for (int row : {0, 1}) {
            const QRect cell = view->visualRect(view->model()->index(row, 3)).adjusted(2, 2, -2, -2);
            const QImage inside = shown.copy(cell);
            const QRgb background = inside.pixel(0, 0);
            int marked = 0;
            for (int y = 0; y < inside.height(); ++y)
                for (int x = 0; x < inside.width(); ++x)
                    marked += inside.pixel(x, y) != background;
            QVERIFY2(marked >= 20, qPrintable(QString::number(marked)));
        }
    }

    void emptyTextIsDrawnOnlyWithoutRows() {
        const QString text = QStringLiteral("提示：当前没有可显示的数据！");
        grid->setEmptyText(text);
        QVERIFY(!grid->showsEmptyText());
        // Closing and reopening keeps the fields but leaves no rows.
        table.close();
        table.open();
        grid->refresh();
        QVERIFY(grid->showsEmptyText());
        QImage withText = grid->view()->viewport()->grab().toImage();
        grid->setEmptyText(QString());
        QImage without = grid->view()->viewport()->grab().toImage();
        QVERIFY(withText != without);   // the text reaches the screen
        grid->setEmptyText(text);
        // While an update is open the grid says nothing about an empty table; endUpdate shows the
        // text again.
        grid->beginUpdate();
        QVERIFY(!grid->showsEmptyText());   // nothing to say while loading
        grid->endUpdate();
        QVERIFY(grid->showsEmptyText());
    }

    void headerClickSorts() {
        clickHeader(0);
        QCOMPARE(grid->model()->sortColumn(), 0);
        // Pinyin li, wang, zhang give this ascending order; descending reverses it.
        QCOMPARE(columnTexts(0), (QStringList{"李四", "王五", "张三"}));   // by pinyin
        clickHeader(0);
        QCOMPARE(columnTexts(0), (QStringList{"张三", "王五", "李四"}));
        clickHeader(2);
        // Text order would put "10.00" first.
        QCOMPARE(columnTexts(2), (QStringList{"1.50", "2.25", "10.00"}));   // by value, not text
        grid->clearSort();
        QCOMPARE(columnTexts(0), (QStringList{"张三", "李四", "王五"}));
        // clearSort brings back table order and removes the header's sort indicator.
        QCOMPARE(grid->view()->horizontalHeader()->sortIndicatorSection(), -1);
    }

    void sortKeepsTheCurrentRowAndCursor() {
        grid->setCurrentRow(2);
        // Setting the current row also moves the table's record cursor.
        QCOMPARE(table.recNo(), 2);
        clickHeader(0);
        QCOMPARE(grid->currentRow(), 2);
        // Shown order after the sort is 李四, 王五, 张三, so table row 2 sits at shown row 1.
        QCOMPARE(grid->view()->currentIndex().row(), 1);   // 王五 is second by pinyin
        // moveCurrent steps through shown rows: one down from 王五 is 张三, table row 0, and the
        // record cursor follows. From the last shown row there is nowhere to go, so the next step
        // fails.
        QVERIFY(grid->moveCurrent(1));
        QCOMPARE(grid->currentRow(), 0);                     // 张三
        QCOMPARE(table.recNo(), 0);
        QVERIFY(!grid->moveCurrent(1));
    }

    void refreshShowsTheTablesCursor() {
        // refresh takes the current row from the table's record cursor.
        table.setRecNo(1);
        grid->refresh();
        QCOMPARE(grid->currentRow(), 1);
    }

    void multiSelectionInShownOrder() {
        grid->setMultiSelect(true);
        clickHeader(0);   // 李四, 王五, 张三
        QTableView *view = grid->view();
        auto rowCentre = [view](int row) {
            return QPoint(view->columnViewportPosition(0) + 5, view->rowViewportPosition(row) + view->rowHeight(row) / 2);
        };
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
        // Shown row 0 is 李四, table row 1, and shown row 2 is 张三, table row 0, so the result is {1,
        // 0}.
        QCOMPARE(grid->selectedRows(), (QList<int>{1, 0}));
    }

    // The ticks are the user's: a right-click on a ticked row moves the current row only, one on
    // another row picks that row, so the current row is always highlighted; a reset of the table
    // gives the ticks back when they are set again.
    void ticksSurviveARightClickAndAReset() {
        grid->setCheckBoxSelect(true);
        grid->setSelectedRows({0, 2});
        QCOMPARE(grid->selectedRows(), (QList<int>{0, 2}));
        QTableView *view = grid->view();
        auto rowCentre = [view](int row) {
            return QPoint(view->columnViewportPosition(0) + 5, view->rowViewportPosition(row) + view->rowHeight(row) / 2);
        };
        const QPoint second = rowCentre(1);
        // A right-click on ticked row 2 makes it current and leaves both ticks.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, rowCentre(2));
        QCOMPARE(grid->currentRow(), 2);
        QCOMPARE(grid->selectedRows(), (QList<int>{0, 2}));
        // A right-click on unticked row 1 replaces the ticks with that row alone.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, second);
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(grid->selectedRows(), (QList<int>{1}));
        // beginUpdate and endUpdate act as a reset; the ticks set afterwards take effect whole, so
        // only row 2 is ticked.
        grid->setSelectedRows({0, 2});
        grid->beginUpdate();
        grid->endUpdate();
        grid->setSelectedRows({2});
        QCOMPARE(grid->selectedRows(), (QList<int>{2}));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);   // a left click still picks one row
        QCOMPARE(grid->selectedRows(), (QList<int>{1}));
    }

    // A click in the indicator ticks or unticks its row. The current row, whose lines a list
    // shows, stays a highlighted one: a row ticked becomes current, unticking another row leaves
    // the current row, unticking the current row moves it to the nearest ticked row.
    void indicatorClicksKeepTheCurrentRowTicked() {
        grid->setCheckBoxSelect(true);
        QHeaderView *indicator = grid->view()->verticalHeader();
        const auto click = [indicator](int row) {
            QTest::mouseClick(indicator->viewport(), Qt::LeftButton, {},
                              QPoint(indicator->width() / 2, indicator->sectionViewportPosition(row) + 4));
        };
        QSignalSpy moved(grid.get(), &GridView::currentRowChanged);
        click(0);
        // Ticking row 0 and then row 1 leaves row 1, the last ticked, as current.
        click(1);
        QCOMPARE(grid->selectedRows(), (QList<int>{0, 1}));
        QCOMPARE(grid->currentRow(), 1);
        moved.clear();
        click(0);
        QCOMPARE(grid->selectedRows(), QList<int>{1});
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(moved.size(), 0);   // no lines of the unticked row are read
        click(2);
        // Ticking row 2 makes it current; unticking it moves the current row to the nearest ticked
        // row, 1.
        click(2);
        QCOMPARE(grid->currentRow(), 1);
        // Unticking the last ticked row leaves nothing ticked.
        click(1);
        QCOMPARE(grid->selectedRows(), QList<int>());
        QCOMPARE(grid->currentRow(), 1);   // no ticked row left to move to
    }

    // Auto-fit shares the width in the columns' proportions (the operation log's 90/90/150/150/400),
    // hidden columns left out, the last ending at the edge, also after a resize.
    void autoFitKeepsTheColumnsProportions() {
        QList<GridColumn> columns;
        // Five columns share the name field and differ only in width.
        for (int width : {90, 90, 150, 150, 400}) {
            GridColumn c = column("name", "名称");
            c.width = width;
            columns << c;
        }
        // With the 150 column hidden, the visible widths add up to 90 + 90 + 150 + 400 = 730.
        columns[2].visible = false;
        grid->setColumns(columns);
        grid->setAutoFitColumns(true);
        QHeaderView *header = grid->view()->horizontalHeader();
        for (int width : {700, 1100}) {
            grid->resize(width, 300);
            const int shown = grid->view()->viewport()->width();
            // The sections fill the viewport exactly, with no gap and no scrolling.
            QCOMPARE(header->length(), shown);
            // The last column gets 400/730 of the viewport, within a pixel; for a viewport of 680
            // that is 372.
            QVERIFY(qAbs(header->sectionSize(4) - shown * 400 / 730) <= 1);
            QVERIFY(qAbs(header->sectionSize(0) - header->sectionSize(1)) <= 1);
            // Cross-multiplied to avoid division: fourth / first ≈ 150 / 90, with a tolerance of
            // 150, about 1.7 pixels of rounding on the fourth column.
            QVERIFY(qAbs(header->sectionSize(3) * 90 - header->sectionSize(0) * 150) <= 150);
        }
    }

    // A narrow width still shows the caption and the longest image-combo text whole: picture,
    // margins and the bold text of a selected row, also after the styles change the font.
    void widthsFitTheirCaptionAndComboTexts() {
        QList<GridColumn> columns = standardColumns();
        columns[3].caption = QStringLiteral("停用标志");
        columns[3].width = 20;
        columns[4].width = 20;
        QPixmap printer(24, 24);
        printer.fill(Qt::darkYellow);
        columns[4].images = {printer};
        grid->setColumns(columns);
        QHeaderView *header = grid->view()->horizontalHeader();
        // A column already wider than its caption needs keeps its own width.
        QCOMPARE(header->sectionSize(0), 100);   // wide enough already: its own width
        GridStyles styles = sharedGridStyles();
        // The check runs at two font sizes, because each setStyles must widen the columns again.
        for (int pixels : {12, 20}) {
            styles.font.setPixelSize(pixels);
            grid->setStyles(styles);
            // Widened from the 20 pixels asked for, to more than the caption's width in the header
            // font.
            QVERIFY(header->sectionSize(3) > header->fontMetrics().horizontalAdvance(QStringLiteral("停用标志")));
            QStyleOptionViewItem selected;
            selected.initFrom(grid->view()->viewport());
            // A selected row is the widest case, since its text is bold; the delegate's size hint
            // for it is the width the column must reach.
            selected.state |= QStyle::State_Selected;
            selected.widget = grid->view();
            const QModelIndex printing = grid->view()->model()->index(0, 4);   // "待打印" with its picture
            QCOMPARE(printing.data().toString(), QStringLiteral("待打印"));
            // The delegate's size hint includes the 24-pixel picture and the margins around the
            // text.
            const QSize needed = grid->view()->itemDelegate()->sizeHint(selected, printing);
            QVERIFY2(header->sectionSize(4) >= needed.width(),
                     qPrintable(QStringLiteral("%1 < %2").arg(header->sectionSize(4)).arg(needed.width())));
        }
    }

    void filterIgnoresHiddenColumns() {
        // zz is only in the hidden secret column, so no row matches.
        grid->setFilterText("zz");
        QCOMPARE(grid->rowCount(), 0);
        grid->setFilterText("李");
        QCOMPARE(grid->rowCount(), 1);
        // 李四 is table row 1.
        QCOMPARE(grid->model()->sourceRow(0), 1);
        grid->setFilterText(QString());
        QCOMPARE(grid->rowCount(), 3);
    }

    void updateReadsNothingWhileTheTableIsRefilled() {
        // While the update is open the model shows no rows and returns invalid data, so nothing
        // reads the table as it is rebuilt with another structure.
        grid->beginUpdate();
        QCOMPARE(grid->rowCount(), 0);
        QVERIFY(!grid->model()->data(grid->model()->index(0, 0)).isValid());
        table.clearFields();    // new structure, as a reload brings
        table.addField({"qty", FieldType::Int32});
        table.addField({"name", FieldType::WideString});
        table.open();
        table.appendLoadedRow({qint64(3), QString("新")});
        // A paint forced during the rebuild must read nothing from the half-built table.
        grid->view()->viewport()->repaint();
        grid->endUpdate();
        QCOMPARE(grid->rowCount(), 1);
        // Columns find their fields by name: the table now has qty first, yet the grid's name and
        // qty columns show 新 and sum 3.
        QCOMPARE(grid->model()->displayText(0, 0), QStringLiteral("新"));
        QCOMPARE(grid->footerText(1), QStringLiteral("3"));
    }

    void enterAndDoubleClickActivate() {
        QSignalSpy spy(grid.get(), &GridView::rowActivated);
        grid->setCurrentRow(1);
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        // The signal carries the table row; the grid is unsorted, so shown row 1 is table row 1.
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
    }

    // A text that is no value of its field is refused with a tip at the cell, in the server's
    // words, and its editor stays open with the text, whichever way the operator leaves it;
    // Esc gives the edit up.
    void refusedValueKeepsItsEditor_data() {
        QTest::addColumn<QString>("wayOut");
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("Tab") << "Tab";
        QTest::newRow("a click on another row") << "click";
        QTest::newRow("the window's commit") << "commitEdit";
    }

    void refusedValueKeepsItsEditor() {
        QFETCH(QString, wayOut);
        QLineEdit *editor = openQuantityEditor("1x2");
        QVERIFY(editor);
        QTableView *view = grid->view();
        const QModelIndex cell = view->model()->index(0, 1);
        // Each row leaves the editor another way; the results must be the same for all of them.
        if (wayOut == "Enter" || wayOut == "Tab") {
            QTest::keyClick(editor, wayOut == "Enter" ? Qt::Key_Return : Qt::Key_Tab);
        } else if (wayOut == "click") {
            const QRect other = view->visualRect(view->model()->index(2, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, other.center());
        } else {
            // commitEdit reports the refusal by returning false.
            QVERIFY(!grid->commitEdit());
        }
        // QTRY_VERIFY polls, since the tip may appear after the event that caused it.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("【数量】的值类型不正确：1x2"));
        QCOMPARE(view->indexWidget(cell), editor);
        QCOMPARE(editor->text(), QStringLiteral("1x2"));
        QCOMPARE(view->currentIndex(), cell);
        QTRY_VERIFY(editor->hasFocus());
        // The stored quantity is still 5.
        QCOMPARE(table.value(0, 1), QVariant(qint64(5)));

        // Esc closes the editor without posting, and the 5 stays.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!view->indexWidget(cell));
        QCOMPARE(table.value(0, 1), QVariant(qint64(5)));
    }

    // Enter in an editor posts its value and moves to the next cell once; the view never
    // commits or closes an editor it no longer has (the suite fails on Qt's warning of that).
    void enterPostsAndMovesOnOnce() {
        QLineEdit *editor = openQuantityEditor("12");
        QVERIFY(editor);
        QTableView *view = grid->view();
        // Enter posts 12, closes the editor and moves the current cell one column right.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!view->indexWidget(view->model()->index(0, 1)));
        QCOMPARE(table.value(0, 1), QVariant(qint64(12)));
        QCOMPARE(view->currentIndex(), view->model()->index(0, 2));
        QTest::qWait(0);   // the delegate's own commit of the Enter has run
        QVERIFY(!QToolTip::isVisible());
        QTest::keyClick(view, Qt::Key_Return);   // Enter outside an editor moves on as well
        QCOMPARE(view->currentIndex(), view->model()->index(0, 3));
    }

    void manyRows() {
        MemTable big;
        big.addField({"id", FieldType::Int32});
        big.addField({"name", FieldType::WideString});
        big.open();
        const int rows = 100000;
        big.reserveRows(rows);
        for (int i = 0; i < rows; ++i)
            big.appendLoadedRow({qint64((i * 7919) % rows), QStringLiteral("名称%1").arg(i)});
        GridColumn id = column("id", "编号");
        id.footerKind = SummaryKind::Max;
        grid->setTable(&big);
        grid->setColumns({id, column("name", "名称")});
        QCOMPARE(grid->rowCount(), rows);
        QCOMPARE(grid->footerText(0), QString::number(rows - 1));
        grid->model()->sort(0, Qt::DescendingOrder);
        QCOMPARE(grid->model()->displayText(0, 0), QString::number(rows - 1));
        QCOMPARE(grid->model()->displayText(rows - 1, 0), QStringLiteral("0"));
        grid->view()->scrollToBottom();
        QCOMPARE(grid->model()->headerData(rows - 1, Qt::Vertical).toInt(), rows);
        grid->grab();
        // big is local to this test while the grid outlives it until the next init, so the grid is
        // pointed back at the member table before big goes.
        grid->setTable(&table);
    }
};

QTEST_MAIN(TestWidgetsGridView)
#include "tst_GridView.moc"
