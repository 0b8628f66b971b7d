#include "TickedBatch.h"

#include "GridPlace.h"
#include "GridView.h"
#include "MemTable.h"
#include "Messages.h"
#include "Worker.h"
#include "WriteStep.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

// The keys of the rows in the order the grid shows them.
QList<qint64> shownKeys(const GridView &grid, const MemTable &rows, const QString &keyField)
{
    QList<std::pair<int, qint64>> shown;
    for (int tableRow = 0; tableRow < rows.rowCount(); ++tableRow)
        if (const int viewRow = grid.viewRowOf(tableRow); viewRow >= 0)
            shown.append({viewRow, KeyOfRow(rows, keyField, tableRow)});
    std::sort(shown.begin(), shown.end());
    QList<qint64> keys;
    for (const auto &row : std::as_const(shown))
        keys << row.second;
    return keys;
}

// After rows were deleted: the current row stays if it is still there, else the next row the
// grid showed before, else the one before it, and it is not ticked by that; the ticked rows
// that remain keep their ticks, and no other row has one.
void placeAfterDelete(GridView &grid, const MemTable &rows, const QString &keyField, const QList<qint64> &shown,
                      const GridPlace &before)
{
    GridPlace after{0, before.ticked};
    const qsizetype at = shown.indexOf(before.current);
    QList<qint64> candidates = at < 0 ? QList<qint64>() : shown.mid(at);
    for (qsizetype i = at - 1; i >= 0; --i)
        candidates << shown[i];
    for (qint64 key : std::as_const(candidates))
        if (RowOfKey(rows, keyField, key) >= 0) {
            after.current = key;
            break;
        }
    RestoreGridPlace(grid, rows, keyField, after);
}

} // namespace

void StartTickedBatch(QWidget *list, GridView &grid, TickedBatch batch)
{
    MemTable *rows = grid.table();
    if (!rows || !rows->isOpen() || rows->rowCount() == 0)
        return;
    const QList<int> ticked = grid.selectedRows();
    if (ticked.isEmpty()) {
        ShowTip(NothingTickedText, list);
        return;
    }
    if (!batch.question.isEmpty() && !AskQuestion(batch.question, list))
        return;

    BatchWrite write;
    write.text = batch.waitText;
    write.table = batch.table;
    write.kind = batch.kind;
    write.work = batch.work.toUtf8();
    // The grid is not held: its rows stay in view (the form takes no input meanwhile), and
    // every change of its table comes through Synchronize.
    for (int tableRow : ticked)
        write.rows.append({grid.rowNumber(grid.viewRowOf(tableRow)), KeyOfRow(*rows, batch.keyField, tableRow)});
    write.send = [send = batch.send](HttpClient &client, const QVariant &key) { return send(client, key.toLongLong()); };

    const QPointer<GridView> view(&grid);
    auto removeRow = batch.removeRow ? batch.removeRow : [view, keyField = batch.keyField](qint64 key) {
        if (view && view->table()->locate(keyField, key))
            view->table()->deleteRow();
    };
    write.done = [view, deletes = batch.deletes, removeRow, done = batch.done](HttpClient &client, const QVariant &key) {
        if (!deletes) {
            if (done)
                done(client, key.toLongLong());
            return;
        }
        Synchronize(view, [&](GridView *) { removeRow(key.toLongLong()); });
    };
    // A row whose record another operator deleted leaves the list, whatever the command.
    write.gone = [view, removeRow](HttpClient &, const QVariant &key) {
        Synchronize(view, [&](GridView *) { removeRow(key.toLongLong()); });
    };
    // The current row and the ticks stay by key: rows whose records were deleted, here or
    // elsewhere, may have left.
    write.settled = [view, batch, place = GridPlaceOf(grid, *rows, batch.keyField),
                     shown = shownKeys(grid, *rows, batch.keyField)] {
        if (view && batch.deletes)
            placeAfterDelete(*view, *view->table(), batch.keyField, shown, place);
        else if (view)
            RestoreGridPlace(*view, *view->table(), batch.keyField, place);
        if (batch.settled)
            batch.settled();
    };
    write.finished = batch.finished;
    write.caughtUp = batch.caughtUp;
    StartBatchWrite(list, std::move(write));
}
