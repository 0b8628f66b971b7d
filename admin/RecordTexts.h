#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class MemTable;

// One field of a record as an editor's control holds it, for the value lists of an insert
// and the assignments of an update.
struct FieldValue {
    enum class Kind { Text, Date, Id, Flag };
    QString name;
    Kind kind = Kind::Text;
    QString text;     // Text
    QDate date;       // Date; invalid: no date
    qint64 id = 0;    // Id; 0: none
    bool flag = false;

    static FieldValue Text(const QString &name, const QString &text);
    static FieldValue Date(const QString &name, const QDate &date);
    static FieldValue Id(const QString &name, qint64 id);
    static FieldValue Flag(const QString &name, bool flag);
};


// The field list and the value list of an insert, in the order added.
struct InsertLists {
    QStringList names;
    QStringList values;
    // Empty texts, missing dates and ids 0 are left out unless sendEmpty.
    void add(const FieldValue &field, bool sendEmpty = false);
    void add(const QList<FieldValue> &fields, bool sendEmpty = false);
    void addRaw(const QString &name, const QString &value);
    QString fldname() const { return names.join(u','); }
    QString fldcontent() const { return values.join(u','); }
};

// "field=value" for every field that differs from the current row of loaded (a closed table
// or one without a current row counts as empty): texts as typed, dates as "yyyy-mm-dd" texts,
// ids as numbers, flags as booleans. A cleared date is written "=null", a cleared id "=NULL".
QStringList ChangedAssignments(const QList<FieldValue> &fields, const MemTable &loaded);
bool FieldChanged(const FieldValue &field, const MemTable &loaded);

// The update stamps of the editors that carry them: "updatetime='now'" and "updateopid=id".
QStringList UpdateStamps(const QDateTime &now, int opId);
// The insert's stamps: startdate, updatetime, updateopid.
void AddInsertStamps(InsertLists &lists, const QDateTime &now, int opId);
