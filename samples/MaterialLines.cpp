/*
 * Keeps raw-material lines stamped by watching their table. After a line is inserted or changed
 * outside an open edit, it edits that row once more to set amt, the operator and a whole-second
 * time, then goes back to the current record.
 */
#include "MaterialLines.h"

#include "LoginState.h"

MaterialLineStamp::MaterialLineStamp(MemTable &lines, Clock clock) : lines_(&lines), clock_(std::move(clock))
{
    lines.addObserver(this);
}

MaterialLineStamp::~MaterialLineStamp()
{
    if (lines_)
        lines_->removeObserver(this);
}

void MaterialLineStamp::tableChanged(const TableChange &change)
{
    // stamping_ keeps the stamp's own post from re-entering; changes made during an open edit are
    // stamped once they are posted.
    if (stamping_ || !lines_ || lines_->isEditing())
        return;
    if (change.kind == TableChange::RowInserted || change.kind == TableChange::RowChanged)
        stamp(change.row);
}

void MaterialLineStamp::stamp(int row)
{
    MemTable &t = *lines_;
    // Rows whose state is Unchanged get no stamp.
    if (row < 0 || row >= t.rowCount() || t.rowState(row) == RowState::Unchanged)
        return;
    stamping_ = true;
    const int current = t.recNo();
    try {
        t.setRecNo(row);
        const QDateTime now = clock_();
        // Drops milliseconds: 10:15:30.750 becomes 10:15:30.
        const QDateTime second(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
        t.edit();
        if (t.hasField(u"amt"))
            t.setFieldValue(u"amt", t.fieldValue(u"price").toDouble() * t.fieldValue(u"qty").toDouble());
        if (t.hasField(u"opid"))
            t.setFieldValue(u"opid", OpId);
        if (t.hasField(u"by_op"))
            t.setFieldValue(u"by_op", OpName);
        if (t.hasField(u"opdate"))
            t.setFieldValue(u"opdate", second);
        t.post();
        if (current >= 0 && current < t.rowCount())
            t.setRecNo(current);
    } catch (const MemTableError &e) {
        // An edit left open by the failure is cancelled, so the table is not left in edit mode.
        if (t.isEditing())
            t.cancel();
        qWarning("A raw-material line was not stamped: %s", e.what());
    }
    stamping_ = false;
}
