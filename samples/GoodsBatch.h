#pragma once

#include <QDateTime>
#include <QString>

class MemTable;

// The assignments of a batch update: field set to id (an id below 1 empties the field,
// except the use flag, which takes 0 and 1), and the two stamps.
QString BatchValueText(const QString &field, int id, const QDateTime &now, int opId);

// The batch update's dictionaries, by mode: table, id column of the samples, name column of the list.
struct PatchTarget {
    QString caption;   // "更新样品材质为："
    QString table;
    QString keyField;
    QString nameField;
};
// Modes 0 to 6; the use flag (-10) has no table.
PatchTarget PatchTargetOf(int mode);

// What one batch update sets: field to id, and the list's name column byField to name.
struct BatchPatch {
    QString field;
    int id = 0;
    QString byField;   // empty for the use flag
    QString name;
};
// Into the table's current row being edited, for the columns it has: the name, and the id
// (a flag column takes id != 0).
void WritePatchToRow(MemTable &rows, const BatchPatch &patch);
