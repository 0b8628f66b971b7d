/*
 * Handles the opener's side of a record editor's write. GridRecordSink takes its rows from its
 * grid's table and moves the grid to a written row, or leaves it where it is.
 * RecordSink::removeRecord drops a row by key. WriteSavedRow copies the saved record into the
 * opener's table, editing the row with that key or appending a new one, and posts only when every
 * field went in.
 */
#include "RecordSink.h"

#include "GridView.h"
#include "MemTable.h"

MemTable *GridRecordSink::records() const
{
    return grid_ ? grid_->table() : nullptr;
}

void GridRecordSink::showWrittenRow(int row, bool added, bool editorGoesOn)
{
    // When the editor goes on and the grid keeps its row, the grid is not moved, and the table's
    // cursor is put back on the grid's current row.
    if (grid_ && !(editorGoesOn && keepsRow_))
        grid_->setCurrentRow(row);
    else if (grid_ && grid_->currentRow() >= 0 && grid_->table())
        grid_->table()->setRecNo(grid_->currentRow());   // the write moved the cursor
    if (added && rowAdded_)
        rowAdded_();
}

void RecordSink::removeRecord(const QString &keyField, qint64 key)
{
    MemTable *rows = records();
    // A key of zero or less, a missing key field or an unknown key removes nothing, and rowRemoved
    // is not called.
    if (!rows || !rows->isOpen() || key <= 0 || !rows->hasField(keyField) || !rows->locate(keyField, key))
        return;
    rows->deleteRow();
    rowRemoved();
}

void GridRecordSink::rowRemoved()
{
    if (rowRemoved_)
        rowRemoved_();
}

int WriteSavedRow(const MemTable &saved, MemTable &records, const QString &keyField, qint64 key,
                  const QStringList &kept)
{
    if (!records.isOpen())
        return -1;
    if (saved.recNo() < 0)
        throw MemTableError("No saved row to write");
    if (key > 0 && records.hasField(keyField) && records.locate(keyField, key))
        records.edit();
    else
        records.append();
    try {
        for (int col = 0; col < records.fieldCount(); ++col) {
            const QString name = records.field(col).name;
            const int from = saved.fieldIndex(name);
            // Kept names match case-insensitively; fields that saved lacks keep their value.
            if (from >= 0 && !kept.contains(name, Qt::CaseInsensitive))
                records.setFieldValue(col, saved.value(saved.recNo(), from));
        }
    } catch (...) {
        // Cancelling drops the half-written edit or append, so records stay as they were before
        // the error is rethrown.
        records.cancel();
        throw;
    }
    records.post();
    return records.recNo();
}
