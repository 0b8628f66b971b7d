/*
 * Checks that a MemTable reports each row change to its observers and that MemTableModel turns
 * those reports into the Qt model signals a view needs. Recorder writes each TableChange as a
 * short text, so each row of tableTellsItsChanges compares what was heard after one step with an
 * expected list. The later tests attach a MemTableModel under QAbstractItemModelTester, then write
 * rows, sort, detach, reload or destroy the table, and compare the names it shows. fill gives
 * every table an id and a name field, and appendRow writes a row through append and post, as a
 * window does.
 */
#include "DataSetStream.h"
#include "MemTable.h"
#include "MemTableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

// A table's changes reach the model that shows it, with the model signals a view needs,
// so that no window has to refresh after it wrote a row.
namespace {

// Holds each report as "kind row", for example "inserted 2"; a reset names no row and stands
// alone.
struct Recorder : MemTableObserver {
    QStringList heard;
    bool destroyed = false;
    void tableChanged(const TableChange &change) override {
        // The array is indexed by change.kind, so its order has to match the kinds' values or the
        // texts would name the wrong change.
        static const char *names[] = {"reset", "inserted", "changed", "removing", "removed"};
        heard << (change.kind == TableChange::Reset ? QStringLiteral("reset")
                                                    : QStringLiteral("%1 %2").arg(names[change.kind]).arg(change.row));
    }
    // The flag is what observerHearsTheTableGo checks after the table has gone out of scope.
    void tableDestroyed() override { destroyed = true; }
};

// Clears the fields first, so the same table can be filled again, as the detached test does. Ids
// run from 1, and the table ends on its first row.
void fill(MemTable &table, const QStringList &names) {
    table.clearFields();
    table.addField({QStringLiteral("id"), FieldType::Int32});
    table.addField({QStringLiteral("name"), FieldType::WideString, 20});
    table.open();
    int id = 0;
    for (const QString &name : names)
        table.appendLoadedRow({++id, name});
    table.first();
}

// In tableTellsItsChanges this gives "inserted 2" on append and "changed 2" on post: the row is
// reported when it appears, and again when its values are written.
void appendRow(MemTable &table, int id, const QString &name) {
    table.append();
    table.setFieldValue(u"id", id);
    table.setFieldValue(u"name", name);
    table.post();
}

// The id field becomes model column 0 and the name field column 1, which shownNames reads.
QList<GridColumn> columns() {
    GridColumn id, name;
    id.field = QStringLiteral("id");
    name.field = QStringLiteral("name");
    return {id, name};
}

// Reads column 1 in model row order, so the result shows the order the model presents, sorted or
// not.
QStringList shownNames(const MemTableModel &model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.displayText(row, 1);
    return names;
}

} // namespace

using TableStep = std::function<void(MemTable &)>;
// Needed so that a std::function can be stored in a QTest data column and fetched back with
// QFETCH.
Q_DECLARE_METATYPE(TableStep)

class TestWidgetsMemTableModel : public QObject {
    Q_OBJECT

private slots:
    // Each step runs on a table holding 甲 at row 0 and 乙 at row 1, so a new row is row 2.
    void tableTellsItsChanges_data() {
        QTest::addColumn<TableStep>("step");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("append and post") << TableStep([](MemTable &t) { appendRow(t, 9, "新"); })
                                         << QStringList{"inserted 2", "changed 2"};
        QTest::newRow("edit and post") << TableStep([](MemTable &t) {
            t.setRecNo(1);
            t.edit();
            t.setFieldValue(u"name", QStringLiteral("改"));
            t.post();
        }) << QStringList{"changed 1"};
        // Posting a value equal to the old one reports nothing.
        QTest::newRow("edit that changes nothing") << TableStep([](MemTable &t) {
            t.edit();
            t.setFieldValue(u"name", t.fieldValue(u"name"));
            t.post();
        }) << QStringList{};
        QTest::newRow("edit cancelled") << TableStep([](MemTable &t) {
            t.edit();
            t.setFieldValue(u"name", QStringLiteral("改"));
            t.cancel();
        }) << QStringList{};
        // A cancelled append is reported as removed, with "removing" before and "removed" after,
        // the pair a model needs around a removal.
        QTest::newRow("append cancelled") << TableStep([](MemTable &t) {
            t.append();
            t.cancel();
        }) << QStringList{"inserted 2", "removing 2", "removed 2"};
        QTest::newRow("delete") << TableStep([](MemTable &t) {
            t.first();
            t.deleteRow();
        }) << QStringList{"removing 0", "removed 0"};
        // Loading a whole table is one reset, not one report per row.
        QTest::newRow("a stream load is one reset") << TableStep([](MemTable &t) {
            MemTable other;
            fill(other, {"x", "y", "z"});
            readDataSetStream(writeDataSetStream(other), t);
        }) << QStringList{"reset"};
        QTest::newRow("a copy is one reset") << TableStep([](MemTable &t) {
            MemTable other;
            fill(other, {"x"});
            t.copyFrom(other);
        }) << QStringList{"reset"};
        // Nothing is reported while a MemTableChanges batch is alive. When the outer batch ends,
        // one reset covers the append, the close and the open.
        QTest::newRow("nested batches tell once at the end") << TableStep([](MemTable &t) {
            MemTableChanges outer(t);
            {
                MemTableChanges inner(t);
                appendRow(t, 5, "五");
            }
            t.close();
            t.open();
        }) << QStringList{"reset"};
        // Moving the cursor, locating a row and merging the change log leave the rows as they
        // were.
        QTest::newRow("cursor and change log are no changes") << TableStep([](MemTable &t) {
            t.last();
            t.locate(u"name", QStringLiteral("甲"));
            t.mergeChangeLog();
        }) << QStringList{};
    }
    // The second comparison, made after removeObserver, shows that a removed observer hears no
    // later append.
    void tableTellsItsChanges() {
        QFETCH(TableStep, step);
        QFETCH(QStringList, heard);
        MemTable table;
        fill(table, {"甲", "乙"});
        Recorder recorder;
        table.addObserver(&recorder);
        step(table);
        QCOMPARE(recorder.heard, heard);
        table.removeObserver(&recorder);
        appendRow(table, 8, "八");
        QCOMPARE(recorder.heard, heard);
    }

    // The recorder outlives the table, so the only way the flag can be set is a report made as the
    // table is destroyed.
    void observerHearsTheTableGo() {
        Recorder recorder;
        {
            MemTable table;
            table.addObserver(&recorder);
        }
        QVERIFY(recorder.destroyed);
    }

    // The view gets rows inserted, data changed and rows removed without a refresh; the
    // tester checks that the model keeps Qt's model contract throughout.
    void rowWrittenBackShowsAtOnce() {
        MemTable table;
        fill(table, {"甲", "乙"});
        MemTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTable(&table);
        model.setColumns(columns());
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // Argument 1 of rowsInserted is the first new row: 2, after 甲 and 乙.
        appendRow(table, 3, "丙");
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        QCOMPARE(shownNames(model), (QStringList{"甲", "乙", "丙"}));

        table.setRecNo(0);
        table.edit();
        table.setFieldValue(u"name", QStringLiteral("甲二"));
        table.post();
        // The append has already emitted dataChanged, so the count is at least two; only the last
        // signal, from this edit, is checked for row 0.
        QVERIFY(changed.count() >= 2);
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 0);
        QCOMPARE(shownNames(model), (QStringList{"甲二", "乙", "丙"}));

        // Deleting 乙 at row 1 must come as rowsRemoved for row 1 without a reset; so far no step
        // has needed one.
        table.setRecNo(1);
        table.deleteRow();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(shownNames(model), (QStringList{"甲二", "丙"}));
        QCOMPARE(reset.count(), 0);

        // A stream round trip into the same table replaces its rows, which is one modelReset.
        readDataSetStream(writeDataSetStream(table), table);
        QCOMPARE(reset.count(), 1);
    }

    // In a sorted view a removal takes the row that was removed from the table, and the rows
    // after it keep their values; a new row shows at the end until the next sort.
    void sortedViewFollowsRemovalsAndInserts() {
        MemTable table;
        // The table holds c, a, d, b, so row 0 is "c"; in the view sorted by name it is at row 2.
        fill(table, {"c", "a", "d", "b"});
        MemTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTable(&table);
        model.setColumns(columns());
        model.sort(1, Qt::AscendingOrder);
        QCOMPARE(shownNames(model), (QStringList{"a", "b", "c", "d"}));

        table.setRecNo(0);   // "c"
        table.deleteRow();
        QCOMPARE(shownNames(model), (QStringList{"a", "b", "d"}));
        // "0" sorts before "a", but it shows at the end because a new row does not resort the
        // view.
        appendRow(table, 7, "0");
        QCOMPARE(shownNames(model), (QStringList{"a", "b", "d", "0"}));
        table.locate(u"name", QStringLiteral("d"));
        // Editing "d" keeps it in place under its new value, "dd".
        table.edit();
        table.setFieldValue(u"name", QStringLiteral("dd"));
        table.post();
        QCOMPARE(shownNames(model), (QStringList{"a", "b", "dd", "0"}));
    }

    // While detached (the table refilled elsewhere) the model reads and follows nothing;
    // refresh() takes up the table as it is.
    void detachedModelIgnoresChangesUntilRefresh() {
        MemTable table;
        fill(table, {"甲"});
        MemTableModel model;
        model.setTable(&table);
        model.setColumns(columns());
        // After detach the model reports zero rows and emits nothing, even while the table grows
        // and is refilled.
        model.detach();
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        appendRow(table, 2, "乙");
        fill(table, {"x", "y", "z"});
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(model.rowCount(), 0);
        // refresh shows the three rows fill left, and the model follows the table again: one more
        // append gives four rows.
        model.refresh();
        QCOMPARE(shownNames(model), (QStringList{"x", "y", "z"}));
        appendRow(table, 4, "w");
        QCOMPARE(model.rowCount(), 4);
    }

    // The table is destroyed while the model still points at it; afterwards the model must hold no
    // table and show no rows.
    void tableGoneBeforeTheModel() {
        MemTableModel model;
        {
            MemTable table;
            fill(table, {"甲"});
            model.setTable(&table);
            model.setColumns(columns());
            QCOMPARE(model.rowCount(), 1);
        }
        QCOMPARE(model.table(), nullptr);
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestWidgetsMemTableModel)
#include "tst_MemTableModel.moc"
