/*
 * Checks a PopupEdit whose popup is a GridPicker over a three-row MemTable of staff ids, names and
 * name codes. init builds a new window before each test. The edit is read-only, its popupRequested
 * opens the popup, and the test itself answers the picker's rowPicked: it writes the key and name
 * of the picked row into the edit, or clears the edit when the row is negative, and then hides the
 * popup. The tests drive keys, typing and mouse clicks on the picker's search edit and grid, and
 * check the edit's text and key.
 */
#include "ActivityIndicator.h"
#include "GridView.h"
#include "MemTable.h"
#include "PopupEdit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

// A picker of operators as the login dialog uses it: the owner fills the edit from the row picked.
class TestWidgetsPopupEdit : public QObject {
    Q_OBJECT

    MemTable rows;
    std::unique_ptr<QWidget> window;
    PopupEdit *edit = nullptr;
    GridPicker *picker = nullptr;

private slots:
    // rows is a member that outlives each test, so its fields are cleared before they are defined
    // again.
    void init() {
        rows.clearFields();
        rows.addField({"staffid", FieldType::Int32});
        rows.addField({"name", FieldType::WideString});
        rows.addField({"namecode", FieldType::WideString});
        rows.open();
        rows.appendLoadedRow({qint64(11), QString("张三"), QString("ZS")});
        rows.appendLoadedRow({qint64(12), QString("李四"), QString("LS")});
        rows.appendLoadedRow({qint64(13), QString("张小明"), QString("ZXM")});

        // Assigning a new window deletes the previous one, along with the edit that is its child.
        window = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(window.get());
        edit = new PopupEdit(window.get());
        edit->setReadOnly(true);
        layout->addWidget(edit);
        picker = new GridPicker;
        GridColumn name;
        name.field = "name";
        GridColumn code;
        code.field = "namecode";
        picker->grid()->setTable(&rows);
        picker->grid()->setColumns({name, code});
        edit->setPopupWidget(picker);
        edit->setPopupSize(QSize(300, 200));
        connect(edit, &PopupEdit::popupRequested, edit, &PopupEdit::showPopup);
        // A negative row means nothing was picked, as on an empty list. Column 0, staffid, becomes
        // the key, and column 1, name, becomes the shown text.
        connect(picker, &GridPicker::rowPicked, edit, [this](int row) {
            if (row < 0)
                edit->clearValue();
            else
                edit->setValue(rows.value(row, 0), rows.value(row, 1).toString());
            edit->hidePopup();
        });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The key clicks in downKeyAsksForTheDropDown go to the focused edit.
        edit->setFocus();
    }

    void downKeyAsksForTheDropDown() {
        QSignalSpy asked(edit, &PopupEdit::popupRequested);
        QTest::keyClick(edit, Qt::Key_Down);
        QCOMPARE(asked.count(), 1);
        QVERIFY(edit->isPopupVisible());
        QVERIFY(picker->searchEdit()->hasFocus());
        // The popup may open below the edit or, when there is no room, above it; each side allows
        // one pixel of slack.
        QVERIFY(picker->grid()->window()->geometry().top() >= edit->mapToGlobal(QPoint(0, edit->height())).y() - 1
                || picker->grid()->window()->geometry().bottom() <= edit->mapToGlobal(QPoint(0, 0)).y() + 1);
    }

    void typingNarrowsThenCtrlEnterPicks() {
        edit->showPopup();
        QLineEdit *search = picker->searchEdit();
        // Only 张小明 (ZXM) is left after "zx". QTRY waits, because the filter may be applied after
        // the keys.
        QTest::keyClicks(search, "zx");
        QTRY_COMPARE(picker->grid()->rowCount(), 1);
        QTest::keyClick(search, Qt::Key_Down);
        // currentRow is 2, the row's place in the table, even though the filtered grid shows a
        // single row.
        QCOMPARE(picker->grid()->currentRow(), 2);
        QTest::keyClick(search, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("张小明"));
        QCOMPARE(edit->key().toInt(), 13);
        QVERIFY(!edit->isPopupVisible());
        QCOMPARE(edit->cursorPosition(), int(edit->text().size()));
    }

    void upAndDownMoveThroughTheRows() {
        edit->showPopup();
        QLineEdit *search = picker->searchEdit();
        // After two Downs the current row is 1, so the first Down lands on row 0. The table's own
        // cursor, recNo, follows the grid.
        QTest::keyClick(search, Qt::Key_Down);
        QTest::keyClick(search, Qt::Key_Down);
        QCOMPARE(picker->grid()->currentRow(), 1);
        QCOMPARE(rows.recNo(), 1);
        QTest::keyClick(search, Qt::Key_Up);
        QCOMPARE(picker->grid()->currentRow(), 0);
        QTest::keyClick(search, Qt::Key_Up);   // stays on the first row
        QCOMPARE(picker->grid()->currentRow(), 0);
        QCOMPARE(search->text(), QString());   // the keys were not typed
    }

    // A plain Return asks the owner to search, passing the text as typed, quote included; only
    // Ctrl+Return picks, and the popup stays open.
    void enterAsksTheOwnerToSearch() {
        edit->showPopup();
        QSignalSpy searched(picker, &GridPicker::searchRequested);
        picker->searchEdit()->setText(QStringLiteral("李'"));
        QTest::keyClick(picker->searchEdit(), Qt::Key_Return);
        QCOMPARE(searched.count(), 1);
        QCOMPARE(searched.at(0).at(0).toString(), QStringLiteral("李'"));
        QVERIFY(edit->isPopupVisible());
    }

    void doubleClickPicks() {
        edit->showPopup();
        QVERIFY(QTest::qWaitForWindowExposed(picker->window()));
        QTableView *view = picker->grid()->view();
        // Row 1 must be laid out below row 0, so the click point at 5, 3 falls inside its first
        // cell.
        QVERIFY(view->rowViewportPosition(1) > 0);
        QPoint at(view->columnViewportPosition(0) + 5, view->rowViewportPosition(1) + 3);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);   // a double click starts with a press
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(edit->text(), QStringLiteral("李四"));
        QCOMPARE(edit->key().toInt(), 12);
    }

    void pickOnAnEmptyListClears() {
        edit->setValue(11, "张三");
        // Closing and opening empties the rows, and refresh lets the grid see that. Ctrl+Return
        // then picks no row, and the handler clears the value set before.
        rows.close();
        rows.open();
        picker->grid()->refresh();
        edit->showPopup();
        QTest::keyClick(picker->searchEdit(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!edit->key().isValid());
    }

    // The indicator's visibility and animation both follow setActive, in both directions.
    void activityShowsAndStops() {
        ActivityIndicator *busy = picker->activity();
        edit->showPopup();
        busy->setActive(true);
        QVERIFY(busy->isVisible() && busy->isAnimating());
        busy->setActive(false);
        QVERIFY(!busy->isVisible() && !busy->isAnimating());
    }
};

QTEST_MAIN(TestWidgetsPopupEdit)
#include "tst_PopupEdit.moc"
